// Online CPU count from /proc/schedstat and the CPU of the heaviest task.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android {

namespace {

constexpr char kSchedstat[] = "/proc/schedstat";
constexpr char kHeavyTaskNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";
constexpr int kReadSize = 10;  // each piece is at most 9 bytes
constexpr size_t kPieceBufferSize = 20;
constexpr int32_t kHeavyTaskUnknown = 4;  // passes every floor

// The kernel lists one "cpuN ..." line per online CPU; a line longer than a
// piece arrives in several, each scanned on its own. A piece without a word
// keeps the word of the piece before.
int32_t scan_schedstat(line_reader* reader, platform_kind kind) {
    int32_t cap;
    if (kind == PLATFORM_FOUR_CPU) {
        cap = 4;
    } else if (kind == PLATFORM_EIGHT_CPU) {
        cap = 8;
    } else {
        return 0;  // no count rule: nothing is read
    }
    char piece[kPieceBufferSize];
    char word[6] = {};
    int32_t count = 0;
    while (count < cap && read_line_piece(reader, piece, kReadSize) > 0) {
        sscanf(piece, "%05s", word);
        if (word[0] != 'c' || word[1] != 'p' || word[2] != 'u') continue;
        if (kind == PLATFORM_EIGHT_CPU && (word[3] < '0' || word[3] > '7')) continue;
        ++count;
    }
    return count;
}

void write_schedstat_failure() {
    // One line, at once: earlier buffered output first, then the message in
    // a single write, so no stream buffer is ever set up on the tick's path.
    fflush(stdout);
    static const char kMessage[] = "open schedstat fail!\n";
    const char* p = kMessage;
    size_t left = sizeof(kMessage) - 1;
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

int32_t scan_heavy_task_cpu(const char* text) {
    int value = kHeavyTaskUnknown;
    sscanf(text, "%d", &value);
    return value;
}

}  // namespace

int32_t parse_schedstat(const char* data, size_t length, platform_kind kind) {
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_schedstat(&reader, kind);
}

int32_t parse_heavy_task_cpu(const char* data, size_t length) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_heavy_task_cpu(text);
}

int32_t count_online_cores() {
    line_reader reader;
    if (!line_reader_open(&reader, kSchedstat)) {
        write_schedstat_failure();
        return -1;
    }
    int32_t count = scan_schedstat(&reader, g_profile.kind);
    line_reader_close(&reader);
    return count;
}

void read_heavy_task_cpu(tick_sample* sample) {
    sample->heavy_task_cpu = kHeavyTaskUnknown;
    const platform_profile& p = g_profile;
    // chip is CHIP_OTHER off the chip family (chip_name is only read there),
    // and board aliases such as "tarn3100" never classify as a chip.
    if (p.board == BOARD_MSM8998 || p.board == BOARD_SDM845 || p.chip == CHIP_ZORVEX3100 ||
        p.chip == CHIP_ZORVEX3200 || p.chip == CHIP_ZORVEX4100) {
        sample->heavy_task_floor = 3;
    } else if (p.board == BOARD_MSM8996) {
        sample->heavy_task_floor = 2;
    } else {
        sample->heavy_task_floor = 0;
        return;  // no floor: the node is not read
    }
    char text[kNodeTextSize];
    if (read_node_text(kHeavyTaskNode, text)) sample->heavy_task_cpu = scan_heavy_task_cpu(text);
}

}  // namespace android
