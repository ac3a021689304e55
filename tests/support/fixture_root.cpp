/*
 * Builds a throwaway directory tree in which a device path such as /proc/stat becomes a file below
 * the root. Laying a node first clears what stood at its path, so it can change between file,
 * directory and symlink. shared_root creates one tree on first use and exports its path.
 */
#include "tests/support/fixture_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace android::testing {

fixture_root::fixture_root() {
    std::string tmpl = (fs::temp_directory_path() / "zelm-root-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real path.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

fixture_root::~fixture_root() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void fixture_root::write(const std::string& node, const std::string& content) const {
    // Joined as strings: with the / operator an absolute node would replace the root.
    fs::path p = path_ + node;
    fs::create_directories(p.parent_path());
    std::error_code ec;
    // Removes a symlink itself, not its target; otherwise the stream would write through it.
    fs::remove_all(p, ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void fixture_root::remove(const std::string& node) const {
    std::error_code ec;
    fs::remove_all(path_ + node, ec);
}

void fixture_root::make_dir(const std::string& node) const {
    std::error_code ec;
    fs::remove_all(path_ + node, ec);
    fs::create_directories(path_ + node);
}

void fixture_root::symlink(const std::string& target, const std::string& node) const {
    fs::path p = path_ + node;
    fs::create_directories(p.parent_path());
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_symlink(target, p);
}

fixture_root& shared_root() {
    static fixture_root root;
    static bool exported = [] {
        setenv("ZELM_ROOT", root.path().c_str(), 1);
        return true;
    }();
    (void)exported;
    return root;
}

}  // namespace android::testing
