// The host's build.prop layer: any file contents, fed in pieces of any size,
// give the value a plain reading of the file gives, NUL-terminated and at most
// 91 bytes long.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz/fuzz_support.h"
#include "os/host/system_properties.h"

namespace {

constexpr size_t kMaxValue = 91;

// The file read whole: the first line "name=value" whose name is `name`;
// blank lines, "#" lines and lines without "=" do not count.
std::string reference_value(const std::string& file, const std::string& name) {
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        std::string line = file.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.compare(0, eq, name) != 0 || eq != name.size()) continue;
        std::string value = line.substr(eq + 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        return value.substr(0, strlen(value.c_str()));  // a NUL ends the C string
    }
    return "";
}

std::string lookup(const std::string& file, const char* name, size_t piece) {
    android::build_prop_lookup lookup;
    android::build_prop_begin(&lookup, name);
    for (size_t pos = 0; pos < file.size(); pos += piece) {
        size_t n = file.size() - pos < piece ? file.size() - pos : piece;
        if (!android::build_prop_feed(&lookup, file.data() + pos, n)) break;
    }
    // Guard bytes after the 92 the contract allows: a longer write hits them.
    char value[92 + 8];
    memset(value, 0x5a, sizeof(value));
    int length = android::build_prop_finish(&lookup, value);
    FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) <= kMaxValue, "length %d", length);
    FUZZ_CHECK(value[length] == '\0', "value not terminated at its length %d", length);
    FUZZ_CHECK(strlen(value) == static_cast<size_t>(length), "length %d, strlen %zu", length,
               strlen(value));
    for (size_t i = 92; i < sizeof(value); ++i) {
        FUZZ_CHECK(value[i] == 0x5a, "byte %zu written past the 92-byte value", i);
    }
    return std::string(value, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    // The two properties the library reads, the empty name, and the name of
    // the input's first line, so mutations of names get matched too.
    std::string first = file.substr(0, file.find_first_of("=\n"));
    first = first.substr(0, strlen(first.c_str()));
    if (first.size() > 100) first.resize(100);
    const char* names[] = {"ro.board.platform", "ro.chipname", "", first.c_str()};
    for (const char* name : names) {
        const std::string want = reference_value(file, name);
        // Pieces of one byte, of a prime size, of the host layer's read size, whole.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{512}, file.size() + 1}) {
            const std::string got = lookup(file, name, piece);
            FUZZ_CHECK(got == want, "name \"%s\", pieces of %zu: got \"%s\", want \"%s\"", name,
                       piece, got.c_str(), want.c_str());
        }
    }
    return 0;
}
