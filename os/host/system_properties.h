// Host stand-in for the device's property service: values come from the
// fixture root's system/build.prop, parsed as Android's own build.prop.
#pragma once

#include <cstddef>

namespace android {

// Incremental build.prop lookup, so a file of any size is read through a small
// stack buffer and a fuzzer or test can feed bytes directly.
struct build_prop_lookup {
    const char* name;   // property wanted
    size_t name_length;
    // per line
    bool at_line_start;
    bool skip_line;     // comment, name mismatch, or value already found
    bool in_value;
    size_t name_pos;
    size_t value_length;  // bytes of the value seen on this line
    char last;            // last value byte seen (for the trailing "\r")
    // result
    bool found;
    char value[92 + 1];   // first 92 bytes seen; cut to 91 when the line ends
    size_t result_length;
};

void build_prop_begin(build_prop_lookup* lookup, const char* name);
// Returns false once the value is known and nothing later can change it.
bool build_prop_feed(build_prop_lookup* lookup, const char* data, size_t length);
// Ends the input and writes the value (or "") to `value`; returns its length.
int build_prop_finish(build_prop_lookup* lookup, char* value);

}  // namespace android
