// The host seam: fixture-root node opening and the build.prop property layer.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "os/host/system_properties.h"
#include "os/node_file.h"
#include "os/zelm_os.h"
#include "tests/support/fixture_root.h"

namespace android {
namespace {

using testing::shared_root;

std::string read_all(int fd) {
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

TEST(OpenNode, PrefixesAbsolutePathsWithTheRoot) {
    shared_root().write("/sys/test/node", "42\n");
    ASSERT_STREQ(host_root(), shared_root().path().c_str());
    int fd = open_node("/sys/test/node");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_all(fd), "42\n");
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

TEST(OpenNode, FailuresMatchTheDevice) {
    shared_root().remove("/sys/test/missing");
    EXPECT_EQ(open_node("/sys/test/missing"), -1);
    // A node that was never selected must not open the fixture root itself.
    EXPECT_EQ(open_node(""), -1);
    shared_root().symlink("/nonexistent/target", "/sys/test/dangling");
    EXPECT_EQ(open_node("/sys/test/dangling"), -1);
}

TEST(OpenNode, FollowsLinksToHostNodes) {
    shared_root().symlink("/proc/stat", "/proc/stat");
    int fd = open_node("/proc/stat");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_all(fd).compare(0, 3, "cpu"), 0);
    close(fd);
}

// ---- a root at the path limit: the prefixed path must fit PATH_MAX bytes,
// its NUL included, and a longer one is refused without being built (under
// AddressSanitizer a write past the path buffer ends the process).
//
// The root is read once per process, so each case runs in a child forked
// before anything has read it: GoogleTest runs the *DeathTest suites before
// all others, and forks (without exec, which an emulator cannot follow) at
// each EXPECT_EXIT. The child ends with _exit so as not to run the parent's
// destructors, which would remove the shared fixture root.

struct root_limit_case {
    const char* what;
    size_t root_length;
    const char* node;
    bool opens;
};

// Pads `base` with directories to exactly `length` bytes.
std::string root_of_length(const std::string& base, size_t length) {
    std::string root = base;
    while (root.size() + 201 < length) root += "/" + std::string(200, 'd');
    if (root.size() < length) root += "/" + std::string(length - root.size() - 1, 'e');
    return root;
}

[[noreturn]] void child_exit(int status, const char* message) {
    if (message != nullptr) fprintf(stderr, "%s\n", message);
    fflush(stderr);
    _exit(status);
}

// Runs in the child: exits 0 when the node opens (and reads back) or is refused as it should.
[[noreturn]] void open_under_root(const root_limit_case& c) {
    const std::string base = shared_root().path();
    const std::string root = root_of_length(base, c.root_length);
    if (root.size() != c.root_length) child_exit(2, "cannot pad the root to the length wanted");
    if (c.opens) shared_root().write(root.substr(base.size()) + c.node, "ok\n");
    setenv("ZELM_ROOT", root.c_str(), 1);
    if (c.root_length < PATH_MAX && host_root() != root) {
        child_exit(3, "the fixture root was read before this child started: the test must run first");
    }
    // The readers' open (node_open) decides as open_node does.
    errno = 0;
    node_file file;
    const bool reader_opened = node_open(&file, c.node, kAttributeReadCap);
    const int reader_errno = errno;
    if (reader_opened) node_close(&file);
    if (reader_opened != c.opens || (!c.opens && reader_errno != ENAMETOOLONG)) {
        child_exit(1, "node_open decided otherwise than open_node should");
    }
    errno = 0;
    const int fd = open_node(c.node);
    if (c.opens) {
        if (fd >= 0 && read_all(fd) == "ok\n") child_exit(0, nullptr);
        child_exit(1, "the node did not open and read back");
    }
    if (fd == -1 && errno == ENAMETOOLONG) child_exit(0, nullptr);
    child_exit(1, "the path was not refused as too long");
}

TEST(OpenNodeDeathTest, RootAtThePathLimit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const root_limit_case cases[] = {
        {"root and node one byte short of PATH_MAX", PATH_MAX - 7, "/sys/n", true},
        {"root and node exactly PATH_MAX", PATH_MAX - 7, "/sys/nn", false},
        {"root of PATH_MAX - 1 bytes", PATH_MAX - 1, "/sys/n", false},
        {"root of PATH_MAX bytes", PATH_MAX, "/sys/n", false},
    };
    for (const root_limit_case& c : cases) {
        EXPECT_EXIT(open_under_root(c), ::testing::ExitedWithCode(0), "") << c.what;
    }
}

std::string get_prop(const char* name, int* length = nullptr) {
    char value[PROP_VALUE_MAX + 8];
    memset(value, 'X', sizeof(value));
    int n = __system_property_get(name, value);
    if (length) *length = n;
    EXPECT_EQ(static_cast<size_t>(n), strlen(value));
    EXPECT_LT(n, PROP_VALUE_MAX);
    EXPECT_EQ(value[PROP_VALUE_MAX], 'X') << "wrote past the 92-byte value";
    return value;
}

struct prop_case {
    const char* what;
    std::string file;
    const char* name;
    std::string value;
};

void PrintTo(const prop_case& c, std::ostream* os) { *os << c.what; }

class BuildProp : public ::testing::TestWithParam<prop_case> {};

TEST_P(BuildProp, ReadsAsAndroid) {
    const prop_case& c = GetParam();
    shared_root().write("/system/build.prop", c.file);
    int length = -1;
    EXPECT_EQ(get_prop(c.name, &length), c.value);
    EXPECT_EQ(static_cast<size_t>(length), c.value.size());
}

const std::string k91(91, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildProp,
    ::testing::Values(
        prop_case{"plain", "ro.board.platform=msm8998\n", "ro.board.platform", "msm8998"},
        prop_case{"among others", "# comment\n\nro.a=1\nro.board.platform=sdm845\nro.b=2\n",
                  "ro.board.platform", "sdm845"},
        prop_case{"first definition wins", "ro.x=first\nro.x=second\n", "ro.x", "first"},
        prop_case{"crlf dropped", "ro.x=val\r\nro.y=1\r\n", "ro.x", "val"},
        prop_case{"last line without newline", "ro.a=1\nro.x=tail", "ro.x", "tail"},
        prop_case{"value keeps spaces and '='", "ro.x= a=b \n", "ro.x", " a=b "},
        prop_case{"name is everything before the first '='", "ro.x =1\nro.x=2\n", "ro.x", "2"},
        prop_case{"commented definition ignored", "#ro.x=1\nro.x=2\n", "ro.x", "2"},
        prop_case{"line without '=' ignored", "ro.x\nro.x=2\n", "ro.x", "2"},
        prop_case{"prefix of a longer name", "ro.xy=1\n", "ro.x", ""},
        prop_case{"longer name than wanted", "ro.x=1\n", "ro.xy", ""},
        prop_case{"empty value", "ro.x=\nro.x=2\n", "ro.x", ""},
        prop_case{"unset", "ro.a=1\n", "ro.x", ""},
        prop_case{"91 bytes kept", "ro.x=" + k91 + "\n", "ro.x", k91},
        prop_case{"200 bytes cut to 91", "ro.x=" + std::string(200, 'v') + "\n", "ro.x", k91},
        prop_case{"92 bytes then CR cut to 91", "ro.x=" + k91 + "w\r\n", "ro.x", k91},
        prop_case{"NUL ends the value", std::string("ro.x=ab\0cd\n", 11), "ro.x", "ab"}),
    [](const ::testing::TestParamInfo<prop_case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(BuildPropFile, MissingFileOrDirectoryReadsEmpty) {
    shared_root().remove("/system/build.prop");
    EXPECT_EQ(get_prop("ro.board.platform"), "");
    shared_root().make_dir("/system/build.prop");
    EXPECT_EQ(get_prop("ro.board.platform"), "");
    shared_root().remove("/system/build.prop");
}

TEST(BuildPropFile, IsReadAfreshOnEveryCall) {
    shared_root().write("/system/build.prop", "ro.x=1\n");
    EXPECT_EQ(get_prop("ro.x"), "1");
    shared_root().write("/system/build.prop", "ro.x=2\n");
    EXPECT_EQ(get_prop("ro.x"), "2");
}

TEST(BuildPropFile, FindsAValueBeyondAnyBuffer) {
    std::string file(100000, '#');
    file += "\nro.long=" + std::string(5000, 'z') + "\nro.x=far\n";
    shared_root().write("/system/build.prop", file);
    EXPECT_EQ(get_prop("ro.x"), "far");
    EXPECT_EQ(get_prop("ro.long"), std::string(91, 'z'));
}

// A build.prop that never ends or never answers: the lookup returns, with
// what an empty or a truncated file gives.
TEST(BuildPropFile, NeverEndingOrSilentFilesReadEmpty) {
    const std::string fifo = shared_root().path() + "/system/build.prop";
    shared_root().write("/system/build.prop", "");  // its directory
    shared_root().remove("/system/build.prop");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(get_prop("ro.board.platform"), "") << "a FIFO without a writer";
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        shared_root().symlink(device, "/system/build.prop");
        EXPECT_EQ(get_prop("ro.board.platform"), "");
    }
    shared_root().remove("/system/build.prop");
}

TEST(BuildPropFile, NothingPastTheReadCapIsRead) {
    const std::string line = "ro.board.platform=sdm845\n";
    const std::string lead = "#" + std::string(kBuildPropReadCap - line.size() - 2, 'c') + "\n";
    shared_root().write("/system/build.prop", lead + line + "ro.chipname=zorvex3200\n");
    EXPECT_EQ(get_prop("ro.board.platform"), "sdm845") << "the line ending at the cap";
    EXPECT_EQ(get_prop("ro.chipname"), "") << "the line after it";
    shared_root().remove("/system/build.prop");
}

TEST(OpenNode, NeverWaitsForAFifosWriter) {
    const std::string fifo = shared_root().path() + "/sys/test/fifo";
    shared_root().write("/sys/test/fifo", "");
    shared_root().remove("/sys/test/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    node_file file;
    ASSERT_TRUE(node_open(&file, "/sys/test/fifo", 100));
    char buf[16];
    EXPECT_EQ(node_read(&file, buf, sizeof(buf)), 0u) << "no writer: the end";
    node_close(&file);
    EXPECT_EQ(file.fd, -1);

    // A writer that holds the FIFO and writes nothing more: what it wrote,
    // then the end, never a wait.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "42\n", 3), 3);
    ASSERT_TRUE(node_open(&file, "/sys/test/fifo", 100));
    EXPECT_EQ(node_read(&file, buf, sizeof(buf)), 3u);
    EXPECT_EQ(node_read(&file, buf, sizeof(buf)), 0u);
    node_close(&file);
    close(writer);
    shared_root().remove("/sys/test/fifo");
}

TEST(OpenNode, ReadsStopAtTheCap) {
    shared_root().symlink("/dev/zero", "/sys/test/zero");
    node_file file;
    ASSERT_TRUE(node_open(&file, "/sys/test/zero", 10000));
    char buf[4096];
    size_t total = 0, n;
    while ((n = node_read(&file, buf, sizeof(buf))) > 0) total += n;
    EXPECT_EQ(total, 10000u);
    node_close(&file);
    shared_root().remove("/sys/test/zero");
}

TEST(BuildPropLookup, SplitFeedsGiveTheSameValue) {
    const std::string file = "ro.a=1\r\nro.board.platform=msm8976\r\n";
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        build_prop_lookup lookup;
        build_prop_begin(&lookup, "ro.board.platform");
        build_prop_feed(&lookup, file.data(), cut);
        build_prop_feed(&lookup, file.data() + cut, file.size() - cut);
        char value[PROP_VALUE_MAX];
        EXPECT_EQ(build_prop_finish(&lookup, value), 7) << "cut at " << cut;
        EXPECT_STREQ(value, "msm8976");
    }
}

}  // namespace
}  // namespace android
