#include "os/host/system_properties.h"

#include <cstring>

#include "os/node_file.h"
#include "os/zelm_os.h"

namespace android {

namespace {

constexpr size_t kMaxValue = PROP_VALUE_MAX - 1;  // 91 bytes, then the NUL

void end_line(build_prop_lookup* p) {
    if (p->in_value && !p->found) {
        size_t n = p->value_length;
        if (n > 0 && p->last == '\r') --n;  // CRLF files keep no "\r" in values
        if (n > kMaxValue) n = kMaxValue;
        p->value[n] = '\0';
        // A NUL inside the value ends it, as it would end the C string.
        p->result_length = strlen(p->value);
        p->found = true;
    }
    p->at_line_start = true;
    p->skip_line = false;
    p->in_value = false;
    p->name_pos = 0;
    p->value_length = 0;
    p->last = '\0';
}

}  // namespace

void build_prop_begin(build_prop_lookup* p, const char* name) {
    memset(p, 0, sizeof(*p));
    p->name = name;
    p->name_length = strlen(name);
    p->at_line_start = true;
}

bool build_prop_feed(build_prop_lookup* p, const char* data, size_t length) {
    for (size_t i = 0; i < length && !p->found; ++i) {
        char c = data[i];
        if (c == '\n') {
            end_line(p);
            continue;
        }
        if (p->at_line_start) {
            p->at_line_start = false;
            if (c == '#') p->skip_line = true;
        }
        if (p->skip_line) continue;
        if (p->in_value) {
            if (p->value_length < sizeof(p->value) - 1) p->value[p->value_length] = c;
            ++p->value_length;
            p->last = c;
        } else if (c == '=') {
            if (p->name_pos == p->name_length) {
                p->in_value = true;
            } else {
                p->skip_line = true;
            }
        } else if (p->name_pos < p->name_length && c == p->name[p->name_pos]) {
            ++p->name_pos;
        } else {
            p->skip_line = true;
        }
    }
    return !p->found;
}

int build_prop_finish(build_prop_lookup* p, char* value) {
    end_line(p);  // a last line without "\n" still counts
    if (!p->found) {
        value[0] = '\0';
        return 0;
    }
    memcpy(value, p->value, p->result_length + 1);
    return static_cast<int>(p->result_length);
}

}  // namespace android

extern "C" int __system_property_get(const char* name, char* value) {
    using namespace android;
    build_prop_lookup lookup;
    build_prop_begin(&lookup, name);

    // Read through the node helper: a FIFO at build.prop reads as an empty
    // file, and /dev/zero or an endless file ends at the cap.
    node_file file;
    if (node_open(&file, "/system/build.prop", kBuildPropReadCap)) {
        char chunk[4096];
        size_t n;
        while ((n = node_read(&file, chunk, sizeof(chunk))) > 0) {
            if (!build_prop_feed(&lookup, chunk, n)) break;
        }
        node_close(&file);
    }
    return build_prop_finish(&lookup, value);
}
