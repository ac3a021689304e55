// Shared pieces of the fuzz harnesses: a fixture root of their own, the
// library's module-wide state put back between inputs, a silent log and a
// recording report channel, and stdio streams over fuzz bytes for the
// fscanf reference scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "detect/report_port.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"

// A broken invariant is a crash for libFuzzer: it keeps the input.
#define FUZZ_CHECK(cond, ...)                                                     \
    do {                                                                          \
        if (!(cond)) {                                                            \
            fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                                         \
            fputc('\n', stderr);                                                  \
            abort();                                                              \
        }                                                                         \
    } while (0)

namespace android::fuzz {

// The detector's state and the profile within their ranges and consistent
// with each other; `after` names the step just run in a failure's message.
void check_library_state(const char* after);

constexpr platform_kind kAllKinds[] = {PLATFORM_OTHER, PLATFORM_FOUR_CPU, PLATFORM_EIGHT_CPU,
                                       PLATFORM_CHIP_FAMILY};

// Creates the harness's fixture root (under /dev/shm where it exists) and
// points ZELM_ROOT at it. Call from LLVMFuzzerInitialize, before the library
// opens its first node; the directory is removed when the process exits.
void init_fixture_root();

// Writes `length` bytes at the device path `node` under the fixture root,
// creating its directories and replacing a directory that stands there.
void put_node(const char* node, const char* data, size_t length);
// Removes whatever stands at `node` (file or directory tree).
void remove_node(const char* node);
// Makes `node` a directory: it opens, but reading it fails (EISDIR).
void make_node_dir(const char* node);

// Detector, profile, core samples, report count and hook back to their
// initial values: the library's one reset.
using android::reset_library_state;

// Reports sent through load_detect_sendmsg since the last reset, and the
// first kRecordedReports of them in order (what a replay compares).
extern long g_report_count;
constexpr long kRecordedReports = 4096;
extern report_stat g_reports[kRecordedReports];
// Runs inside load_detect_sendmsg after the report was counted, as a managed
// callback would (nullptr for none).
extern void (*g_report_hook)(report_stat state);

// A read-only stream over the first `length` bytes of `data`, cut at the
// whole-value read cap as the library's readings cut a node; an empty input
// is an empty stream. Close with fclose.
FILE* open_bytes(const char* data, size_t length);

// Selects the platform by board name (and chip name) as initialisation would
// classify it, without reading any node.
void select_platform(const char* board, const char* chip);

// The whole-value harnesses' reading of their input as a node: the library
// reset, the platform `board`/`chip` selected and the input laid as `node`,
// which `profile_path` (one of the profile's path buffers; nullptr where the
// reading's node is fixed) is made to name. The reading under test then
// opens the node as a tick would.
void lay_whole_value_node(const char* board, const char* chip, const char* node, const char* data,
                          size_t size, char* profile_path = nullptr);

}  // namespace android::fuzz
