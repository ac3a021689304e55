#include "platform/platform_profile.h"

#include <cstring>
#include <initializer_list>

#include "os/node_file.h"
#include "os/zelm_os.h"
#include "platform/node_paths.h"
#include "sampling/node_scan.h"

namespace android {

platform_profile g_profile;

namespace {

// Where the board row and the chip row both have a rule, the one with the
// lower place in the rule's first-match list wins.
template <typename T>
void take_first_match(const ranked<T>& rule, uint8_t* best_place, T* value) {
    if (rule.place == 0 || (*best_place != 0 && *best_place <= rule.place)) return;
    *best_place = rule.place;
    *value = rule.value;
}

platform_rules resolve_rules(const platform_row* board, const platform_row* chip) {
    platform_rules rules;
    uint8_t cpu_heavy_place = 0;
    uint8_t window_place = 0;
    uint8_t heavy_task_place = 0;
    for (const platform_row* row : {board, chip}) {
        if (row == nullptr) continue;
        take_first_match(row->cpu_heavy, &cpu_heavy_place, &rules.cpu_heavy);
        take_first_match(row->load_window_floor, &window_place, &rules.load_window_floor);
        take_first_match(row->heavy_task_floor, &heavy_task_place, &rules.heavy_task_floor);
    }
    rules.reads_heavy_task = heavy_task_place != 0;
    rules.probes_online = board != nullptr && board->probes_online;
    return rules;
}

}  // namespace

void platform_classify(platform_profile* p) {
    const platform_row* board = find_board_row(p->board_platform);
    p->board = board != nullptr ? board->board : BOARD_OTHER;
    p->kind = board != nullptr ? board->kind : PLATFORM_OTHER;
    // Only the chip's own name has its rules: a board alias ("tarn3100")
    // shares the row's GPU nodes and nothing else. The chip name counts on
    // any board, since it outlives the initialisation that read it.
    const platform_row* chip = find_chip_row(p->chip_name);
    p->board_row = board != nullptr ? static_cast<int32_t>(board - platform_table) : -1;
    p->chip_row = chip != nullptr ? static_cast<int32_t>(chip - platform_table) : -1;
    p->chip_alias = chip != nullptr && strcmp(p->chip_name, chip->names[0]) != 0;
    if (p->chip_alias) chip = nullptr;
    p->chip = chip != nullptr ? chip->chip : CHIP_OTHER;
    p->rules = resolve_rules(board, chip);
}

namespace {

static_assert(kPropertyBufferSize >= PROP_VALUE_MAX,
              "a property value and its NUL must fit the profile's buffers");

// The white space that a scanf directive skips, in the C locale.
bool is_scan_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies a NUL-terminated string into a fixed buffer, cutting it if it does not fit.
template <size_t N>
void copy_bounded(char (&dst)[N], const char* src) {
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Reads a property into one of the profile's buffers and re-derives the ids, so
// board, chip and kind always describe the strings they came from.
void read_profile_property(const char* name, char (&dst)[kPropertyBufferSize]) {
    char value[kPropertyBufferSize + 1] = {};  // one spare byte that stays NUL
    __system_property_get(name, value);
    copy_bounded(dst, value);
    platform_classify(&g_profile);
}

bool read_kernel_max(int32_t* kernel_max) {
    node_file file;
    if (!node_open(&file, kKernelMaxNode, kAttributeReadCap)) return false;
    // The scan skips any run of white space and then looks at two bytes at most,
    // so the buffer only has to hold those two once the white space is dropped.
    // White space past the cap is the node's end, as for every sysfs attribute.
    char buf[16];
    size_t have = 0;
    size_t n;
    while ((n = node_read(&file, buf + have, sizeof(buf) - have)) > 0) {
        have += n;
        size_t skip = 0;
        while (skip < have && is_scan_space(buf[skip])) ++skip;
        memmove(buf, buf + skip, have - skip);
        have -= skip;
        if (have >= 2) break;
    }
    node_close(&file);
    scan_kernel_max(buf, have, kernel_max);
    return true;
}

}  // namespace

bool scan_kernel_max(const char* data, size_t length, int32_t* kernel_max) {
    size_t i = 0;
    while (i < length && is_scan_space(data[i])) ++i;
    // "%02d": a field of at most two bytes. A NUL byte in the file is an ordinary
    // byte that ends the number; in a C string it would end the input instead, so
    // it is replaced by a byte that no conversion accepts.
    char field[3] = {};
    size_t n = 0;
    for (; n < 2 && i < length; ++n, ++i) field[n] = data[i] == '\0' ? '?' : data[i];
    int value;
    if (scan_int(field, 2, &value) != 1) return false;
    *kernel_max = value;
    return true;
}

void platform_identify() {
    if (!read_kernel_max(&g_profile.kernel_max)) return;

    read_profile_property("ro.board.platform", g_profile.board_platform);
    const platform_row* board = find_board_row(g_profile.board_platform);

    int cpu = 0;
    if (g_profile.kernel_max >= 5) {
        cpu = 4;
    } else if (board != nullptr) {
        cpu = board->low_cpufreq_cpu;
    }
    memcpy(g_profile.cpufreq_path, cpufreq_node_table[cpu], kPathBufferSize);

    // An unknown board keeps the chip name, nodes and floor of an earlier initialisation.
    if (board == nullptr) return;
    // A board with GPU nodes of its own (kgsl) reads no chip name: one left by
    // an earlier initialisation stays, and its rules combine with the board's.
    if (board->gpu_clock_path != nullptr) {
        copy_bounded(g_profile.gpu_load_path, board->gpu_load_path);
        copy_bounded(g_profile.gpu_clock_path, board->gpu_clock_path);
        g_profile.gpu_clock_floor = board->gpu_clock_floor;
        return;
    }
    if (board->kind != PLATFORM_CHIP_FAMILY) return;

    // The chip family: the chip's row, found by its name or its alias, gives
    // the nodes and the floor; an unknown chip name keeps the earlier ones.
    read_profile_property("ro.chipname", g_profile.chip_name);
    const platform_row* chip = find_chip_row(g_profile.chip_name);
    if (chip == nullptr) return;
    copy_bounded(g_profile.gpu_load_path, chip->gpu_load_path);
    copy_bounded(g_profile.gpu_clock_path, chip->gpu_clock_path);
    g_profile.gpu_clock_floor = chip->gpu_clock_floor;
}

}  // namespace android
