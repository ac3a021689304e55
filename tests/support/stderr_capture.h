// Captures what the process writes to standard error (file descriptor 2), where
// the host's liblog prints every log message, and splits it into log records.
#pragma once

#include <string>
#include <vector>

namespace android::testing {

// Redirects fd 2 to a temporary file from construction until finish() or destruction.
class stderr_capture {
  public:
    stderr_capture();
    ~stderr_capture();
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;

    // Puts fd 2 back and returns everything written to it meanwhile.
    std::string finish();

  private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

// One message as liblog prints it on the host: "TAG P MM-DD hh:mm:ss  PID  TID message\n".
struct log_record {
    std::string tag;
    char priority = '?';  // 'E' for error
    std::string message;  // exactly as logged, newlines included
};

// Splits captured text into records. A line that does not start with a log
// prefix continues the message before it (a message that holds newlines).
// Text before the first record is ignored.
std::vector<log_record> parse_log_records(const std::string& text);

// The messages of the records with `tag`, in order.
std::vector<std::string> log_messages(const std::string& text, const std::string& tag);

}  // namespace android::testing
