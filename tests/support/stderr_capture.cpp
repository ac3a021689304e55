/*
 * Redirects the stderr descriptor into a temporary file, gives back what was written there, and
 * splits such text into log records. The constructor keeps a duplicate of the old descriptor,
 * which finish restores before it reads the file; saved_fd_ doubles as the mark that a capture is
 * still running.
 */
#include "tests/support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <stdexcept>

namespace android::testing {

stderr_capture::stderr_capture() {
    std::string tmpl =
            (std::filesystem::temp_directory_path() / "zelm-stderr-XXXXXX").string();
    capture_fd_ = mkstemp(tmpl.data());
    if (capture_fd_ < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the file alive, so no name is left to delete later.
    unlink(tmpl.c_str());
    // Text already buffered belongs to the old stderr and must go out before the switch.
    std::cerr.flush();
    fflush(stderr);
    saved_fd_ = dup(STDERR_FILENO);
    if (saved_fd_ < 0 || dup2(capture_fd_, STDERR_FILENO) < 0) {
        if (saved_fd_ >= 0) close(saved_fd_);
        close(capture_fd_);
        throw std::runtime_error("cannot redirect stderr");
    }
}

stderr_capture::~stderr_capture() { finish(); }

std::string stderr_capture::finish() {
    // A second call, such as the destructor's after an explicit finish, returns empty text.
    if (saved_fd_ < 0) return {};
    std::cerr.flush();
    fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);
    saved_fd_ = -1;

    std::string text;
    char buf[4096];
    ssize_t n;
    off_t offset = 0;
    // Reads by explicit offset, because the descriptor shares its file position with the
    // redirected stderr, which stands past the written text.
    while ((n = pread(capture_fd_, buf, sizeof(buf), offset)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        offset += n;
    }
    close(capture_fd_);
    capture_fd_ = -1;
    return text;
}

std::vector<log_record> parse_log_records(const std::string& text) {
    static const std::regex prefix(
            R"(^(\S+) ([VDIWEFS]) \d\d-\d\d \d\d:\d\d:\d\d +\d+ +\d+ )");
    std::vector<log_record> records;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, next - pos);
        std::smatch m;
        if (std::regex_search(line, m, prefix)) {
            log_record r;
            r.tag = m[1];
            r.priority = m[2].str()[0];
            r.message = line.substr(static_cast<size_t>(m.length(0)));
            records.push_back(r);
        } else if (!records.empty()) {
            // A line with no prefix continues the previous message; before the first record it is
            // dropped.
            records.back().message += line;
        }
        pos = next;
    }
    // liblog ends every message with a newline of its own.
    for (log_record& r : records) {
        if (!r.message.empty() && r.message.back() == '\n') r.message.pop_back();
    }
    return records;
}

std::vector<std::string> log_messages(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    for (const log_record& r : parse_log_records(text)) {
        if (r.tag == tag) out.push_back(r.message);
    }
    return out;
}

}  // namespace android::testing
