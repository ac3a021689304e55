// A fake node tree in a temporary directory, used as the fixture root.
#pragma once

#include <string>

namespace android::testing {

class fixture_root {
  public:
    fixture_root();   // creates a fresh directory under $TMPDIR
    ~fixture_root();  // removes it
    fixture_root(const fixture_root&) = delete;
    fixture_root& operator=(const fixture_root&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` at the device path `node` (e.g. "/proc/stat"), creating directories.
    void write(const std::string& node, const std::string& content) const;
    void remove(const std::string& node) const;
    void make_dir(const std::string& node) const;
    void symlink(const std::string& target, const std::string& node) const;

  private:
    std::string path_;
};

// The host seam reads ZELM_ROOT once per process, so every test binary points it at
// one directory for its whole life; tests lay their nodes into it through this object.
fixture_root& shared_root();

}  // namespace android::testing
