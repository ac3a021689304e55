/*
 * Looks names up in platform_table by exact match, within one row key.
 */
#include "platform/platform_table.h"

#include <cstring>

namespace android {

namespace {

const platform_row* find_row(row_key key, const char* name) {
    for (const platform_row& row : platform_table) {
        if (row.key != key) continue;
        for (const char* n : row.names) {
            // An absent alias is nullptr, which strcmp must not receive.
            if (n != nullptr && strcmp(name, n) == 0) return &row;
        }
    }
    return nullptr;
}

}  // namespace

const platform_row* find_board_row(const char* board_platform) {
    return find_row(ROW_BOARD, board_platform);
}

// "tarn3100" yields the zorvex3100 row; platform_classify compares names[0] to spot an alias.
const platform_row* find_chip_row(const char* chip_name) {
    return find_row(ROW_CHIP, chip_name);
}

}  // namespace android
