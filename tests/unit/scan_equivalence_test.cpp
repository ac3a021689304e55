// The tick's scans against the C library's: every parser must give what its
// sscanf form gives on the same bytes, however odd. The reference forms
// below are the plain fgets/sscanf readings; the library's own are built for
// speed and for no allocation (hand-made scans of every form, whole lines
// taken where they lie in the read buffer) and must not differ from them on
// any input: signs, digit runs of any length, values past every type's range.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"

namespace android {
namespace {

// ---- reference readings: fgets-sized pieces and sscanf, nothing else

std::vector<std::string> pieces(const std::string& data, size_t size) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t take = std::min(size - 1, data.size() - pos);
        size_t nl = data.find('\n', pos);
        if (nl != std::string::npos && nl < pos + take) take = nl - pos + 1;
        out.push_back(data.substr(pos, take));
        pos += take;
    }
    return out;
}

int32_t reference_schedstat(const std::string& data, platform_kind kind) {
    int32_t cap = kind == PLATFORM_FOUR_CPU ? 4 : kind == PLATFORM_EIGHT_CPU ? 8 : 0;
    if (cap == 0) return 0;
    char word[6] = {};
    int32_t count = 0;
    for (const std::string& piece : pieces(data, 10)) {
        if (count >= cap) break;
        sscanf(piece.c_str(), "%05s", word);
        if (word[0] != 'c' || word[1] != 'p' || word[2] != 'u') continue;
        if (kind == PLATFORM_EIGHT_CPU && (word[3] < '0' || word[3] > '7')) continue;
        ++count;
    }
    return count;
}

int reference_proc_stat(const std::string& data, platform_kind kind, core_sample slots[4]) {
    if (kind != PLATFORM_FOUR_CPU && kind != PLATFORM_EIGHT_CPU && kind != PLATFORM_CHIP_FAMILY) {
        return 0;
    }
    const char last_digit = kind == PLATFORM_FOUR_CPU ? '3' : '7';
    char name[5] = {};
    unsigned long long v[7] = {};
    int next_slot = 0;
    int stored = 0;
    for (const std::string& piece : pieces(data, 100)) {
        const char* line = piece.c_str();
        sscanf(line, "%4s %llu %llu %llu %llu %llu %llu %llu", name, &v[0], &v[1], &v[2], &v[3],
               &v[4], &v[5], &v[6]);
        if (name[0] != 'c' || name[1] != 'p' || name[2] != 'u') continue;
        const char digit = name[3];
        int slot = -1;
        if (kind == PLATFORM_FOUR_CPU) {
            if (digit >= '0' && digit <= '3') slot = digit - '0';
        } else if (kind == PLATFORM_CHIP_FAMILY) {
            if (digit >= '4' && digit <= '7') slot = digit - '4';
        } else if (digit >= '4' && digit <= '7') {
            if (next_slot < 4) slot = next_slot++;
        }
        if (slot >= 0) {
            unsigned long long total = 0;
            for (unsigned long long c : v) total += c;
            slots[slot].idle = v[3];
            slots[slot].total = total;
            ++stored;
        }
        if (digit == last_digit) break;
    }
    return stored;
}

// The whole-value nodes as fscanf reads them: the whole node up to the read
// cap, where it ends; the text up to the first NUL byte is what sscanf sees,
// so a NUL is replaced as the reader does.
std::string as_text(const std::string& data) {
    std::string t = data.substr(0, kAttributeReadCap);
    for (char& c : t) {
        if (c == '\0') c = '\x01';
    }
    return t;
}

// ---- inputs: node-like text with the awkward bytes mixed in

const char kNulToken[] = "<NUL>";  // stands for a NUL byte, which a C string cannot hold
const char* const kTokens[] = {
    " ", "  ", "         ", "\n", "\n", "\t", "\r", "\v", "\f", kNulToken,
    "\x01", "\xa0", "\xff", "+", "-", "0", "7", "42", "12345678", "123456789", "4294967296",
    "9999999999", "99999999999", "18446744073709551615", "18446744073709551616",
    "999999999999999999999", "2147483647", "2147483648", "-1", "-1000000", "+5", "-2147483648",
    "-2147483649", "4294967295", "4294967302", "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "-9223372036854775809", "-18446744073709551615",
    "-18446744073709551616", "0000000000000000000000001", "cpu", "cpu0",
    "cpu3", "cpu4", "cpu7", "cpu8", "cpu10", "cp", "c", "cpux", "domain0", "intr", "ctxt",
    "version 15", "timestamp 4295103421", "abc", "x",
};

std::string random_text(std::mt19937_64& g, size_t max_tokens) {
    std::string s;
    const size_t n = g() % (max_tokens + 1);
    for (size_t i = 0; i < n; ++i) {
        if (g() % 50 == 0) {
            // A run of digits around the length past which glibc's scanf
            // moves its buffer to the heap, or far beyond it.
            const size_t length = g() % 2 ? 1000 + g() % 60 : g() % 3000;
            s += std::string(length, static_cast<char>('0' + g() % 10));
            continue;
        }
        const char* token = kTokens[g() % (sizeof(kTokens) / sizeof(kTokens[0]))];
        if (token == kNulToken) {
            s.push_back('\0');
        } else {
            s += token;
        }
    }
    return s;
}

// A line-structured node like /proc/schedstat or /proc/stat, with some lines
// long enough to cross the reader's chunk.
std::string random_node(std::mt19937_64& g) {
    std::string s;
    const int lines = static_cast<int>(g() % 40);
    for (int i = 0; i < lines; ++i) {
        switch (g() % 6) {
            case 0:
                s += "cpu" + std::to_string(g() % 11) + " " + random_text(g, 12);
                break;
            case 1:
                s += std::string(g() % 12, ' ') + "cpu" + std::to_string(g() % 9);
                break;
            case 2:
                s += std::string(g() % 5000, g() % 2 ? ' ' : '1');
                break;
            default:
                s += random_text(g, 30);
                break;
        }
        if (g() % 8 != 0) s += "\n";
    }
    return s;
}

const platform_kind kKinds[] = {PLATFORM_OTHER, PLATFORM_FOUR_CPU, PLATFORM_EIGHT_CPU,
                                PLATFORM_CHIP_FAMILY};

// The whole-value parsers against sscanf on the node's text.
void expect_whole_value_parsers_match(const std::string& data) {
    const std::string text = as_text(data);
    SCOPED_TRACE(::testing::PrintToString(data));
    for (platform_kind kind : kKinds) {
        long long clock = 0;
        bool ref_ok = sscanf(text.c_str(), "%10lld", &clock) != EOF;
        int64_t ref_mhz = clock;
        if (kind != PLATFORM_CHIP_FAMILY) ref_mhz /= 1000000;
        ref_ok = ref_ok && ref_mhz != -1;
        int64_t mhz = 12345;
        ASSERT_EQ(parse_gpu_clock(data.data(), data.size(), kind, &mhz), ref_ok);
        if (ref_ok) {
            ASSERT_EQ(mhz, ref_mhz);
        }

        uint64_t ref_load = gpu_load_marker;
        if (kind == PLATFORM_FOUR_CPU || kind == PLATFORM_EIGHT_CPU) {
            unsigned long long busy = 0, total = 0;
            if (sscanf(text.c_str(), "%10llu %10llu", &busy, &total) != EOF) {
                ref_load = total == 0 ? 0 : busy >= total ? 100 : busy * 100 / total;
            }
        } else if (kind == PLATFORM_CHIP_FAMILY) {
            unsigned long long value = 0;
            if (sscanf(text.c_str(), "%10llu", &value) != EOF) ref_load = value;
        }
        ASSERT_EQ(parse_gpu_load(data.data(), data.size(), kind), ref_load);
    }
    unsigned long long freq = 0;
    bool ref_ok = sscanf(text.c_str(), "%10llu", &freq) != EOF && freq != ~0ull;
    uint64_t got = 777;
    ASSERT_EQ(parse_cpu_freq(data.data(), data.size(), &got), ref_ok);
    if (ref_ok) {
        ASSERT_EQ(got, freq);
    }

    int cpu = 4;
    sscanf(text.c_str(), "%d", &cpu);
    ASSERT_EQ(parse_heavy_task_cpu(data.data(), data.size()), cpu);
}

TEST(ScanEquivalence, WholeValueScansMatchSscanf) {
    std::mt19937_64 g(8);
    for (int i = 0; i < 300000; ++i) {
        expect_whole_value_parsers_match(random_text(g, 6));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Nodes longer than a page, read as a stream: long runs of white space, of
// zeros and of digits, signs and NULs, placed around the page's end and the
// cap, through the parsers and through node reads.
std::string random_long_node(std::mt19937_64& g) {
    std::string s;
    const int runs = 1 + static_cast<int>(g() % 6);
    for (int i = 0; i < runs; ++i) {
        const size_t n = g() % 3 == 0 ? g() % 40 : g() % (2 * kNodePageSize);
        switch (g() % 8) {
            case 0: s += std::string(n, ' '); break;
            case 1: s += std::string(n, "\n\t\r\v\f "[g() % 6]); break;
            case 2: s += std::string(n, '0'); break;
            case 3: s += std::string(n, static_cast<char>('1' + g() % 9)); break;
            case 4: s += g() % 2 ? "-" : "+"; break;
            case 5: s.push_back('\0'); break;
            default: s += random_text(g, 4); break;
        }
    }
    if (g() % 4 == 0) {
        // Around the cap: the node is cut there.
        const size_t lead = kAttributeReadCap - g() % 30;
        s = std::string(lead, g() % 2 ? ' ' : '0') + s;
    }
    return s;
}

TEST(ScanEquivalence, LongWholeValueNodesMatchSscanfOnTheWholeText) {
    std::mt19937_64 g(13);
    for (int i = 0; i < 3000; ++i) {
        expect_whole_value_parsers_match(random_long_node(g));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(ScanEquivalence, LongWholeValueNodeReadsMatchTheParsers) {
    testing::fixture_root& root = testing::shared_root();
    constexpr char kNode[] = "/sys/test/long_value";
    std::mt19937_64 g(17);
    for (int i = 0; i < 400; ++i) {
        const std::string data = random_long_node(g);
        SCOPED_TRACE(::testing::PrintToString(data.substr(0, 100)));
        root.write(kNode, data);
        char read_text[kNodeTextSize], parsed_text[kNodeTextSize];
        ASSERT_TRUE(read_node_text(kNode, read_text));
        node_text_from_bytes(data.data(), data.size(), parsed_text);
        ASSERT_STREQ(read_text, parsed_text);
    }
}

TEST(ScanEquivalence, ScansMatchSscanfOnEveryShortString) {
    // Every string of up to four bytes over the bytes that matter.
    const char alphabet[] = {' ', '\n', '\t', '\r', '0', '1', '9', 'c', 'p', 'u',
                             '+', '-', 'x', '\x01', '\xa0'};
    const size_t n = sizeof(alphabet);
    for (size_t len = 0; len <= 4; ++len) {
        size_t total = 1;
        for (size_t i = 0; i < len; ++i) total *= n;
        for (size_t k = 0; k < total; ++k) {
            std::string s;
            for (size_t i = 0, x = k; i < len; ++i, x /= n) s += alphabet[x % n];
            for (const std::string& t : {s, s + " 1 2", "cpu0 " + s + " 3", s + s}) {
                expect_whole_value_parsers_match(t);
                if (::testing::Test::HasFatalFailure()) return;
                SCOPED_TRACE(::testing::PrintToString(t));
                for (int width : {0, 8}) {
                    char ref_name[6] = "zzzz", name[6] = "zzzz";
                    unsigned long long ref_v[7], v[7];
                    for (int i = 0; i < 7; ++i) ref_v[i] = v[i] = 1000 + i;
                    const int ref =
                        width == 0 ? sscanf(t.c_str(), "%4s %llu %llu %llu %llu %llu %llu %llu",
                                            ref_name, &ref_v[0], &ref_v[1], &ref_v[2], &ref_v[3],
                                            &ref_v[4], &ref_v[5], &ref_v[6])
                                   : sscanf(t.c_str(), "%4s %8llu %8llu %8llu %8llu %8llu %8llu %8llu",
                                            ref_name, &ref_v[0], &ref_v[1], &ref_v[2], &ref_v[3],
                                            &ref_v[4], &ref_v[5], &ref_v[6]);
                    const int got = scan_word_unsigned(t.c_str(), 4, name, width, 7, v);
                    ASSERT_EQ(got, ref);
                    ASSERT_STREQ(name, ref_name);
                    for (int i = 0; i < 7; ++i) ASSERT_EQ(v[i], ref_v[i]);
                }
            }
        }
    }
}

// ---- each scan on its own, against sscanf with the same format: numbers
// made of white space, a sign, zeros and digits, runs of every length up to
// far past a thousand characters, and what follows them

const char* const kAfterNumber[] = {"", "\n", " 17", "x", "\xa0", "-3", "+", " -", "\x01"};
const char* const kDigitRuns[] = {
    "0", "7", "2147483647", "2147483648", "4294967295", "4294967296", "4294967302",
    "9223372036854775807", "9223372036854775808", "18446744073709551615",
    "18446744073709551616", "99999999999999999999999",
};

std::string random_number(std::mt19937_64& g) {
    std::string s(g() % 3, " \t\n"[g() % 3]);
    switch (g() % 4) {
        case 0: s += '-'; break;
        case 1: s += '+'; break;
        default: break;
    }
    if (g() % 3 == 0) s += std::string(g() % 4 == 0 ? 1000 + g() % 40 : g() % 30, '0');
    switch (g() % 4) {
        case 0: s += kDigitRuns[g() % (sizeof(kDigitRuns) / sizeof(kDigitRuns[0]))]; break;
        case 1: {
            const size_t length = g() % 2 ? 1015 + g() % 20 : g() % 5000;
            for (size_t i = 0; i < length; ++i) s += static_cast<char>('0' + g() % 10);
            break;
        }
        case 2: s += std::to_string(g() % 100000); break;
        default: break;  // no digit at all
    }
    s += kAfterNumber[g() % (sizeof(kAfterNumber) / sizeof(kAfterNumber[0]))];
    if (g() % 4 == 0) s += " " + std::to_string(g());
    return s;
}

void expect_scans_match(const std::string& t) {
    SCOPED_TRACE(::testing::PrintToString(t.substr(0, 120)) + " (" + std::to_string(t.size()) +
                 " bytes)");
    const char* text = t.c_str();
    {
        int ref = 4444, got = 4444;
        const int ref_n = sscanf(text, "%d", &ref);
        ASSERT_EQ(scan_int(text, 0, &got), ref_n) << "%d";
        ASSERT_EQ(got, ref) << "%d";
        for (int width = 1; width <= 3; ++width) {
            char format[16];
            snprintf(format, sizeof(format), "%%0%dd", width);
            ref = got = 4444;
            const int n = sscanf(text, format, &ref);
            ASSERT_EQ(scan_int(text, width, &got), n) << format;
            ASSERT_EQ(got, ref) << format;
        }
    }
    for (int width = 0; width <= 22; ++width) {
        char signed_format[16], unsigned_format[16], pair_format[32];
        if (width == 0) {
            snprintf(signed_format, sizeof(signed_format), "%%lld");
            snprintf(unsigned_format, sizeof(unsigned_format), "%%llu");
            snprintf(pair_format, sizeof(pair_format), "%%llu %%llu");
        } else {
            snprintf(signed_format, sizeof(signed_format), "%%%dlld", width);
            snprintf(unsigned_format, sizeof(unsigned_format), "%%%dllu", width);
            snprintf(pair_format, sizeof(pair_format), "%%%dllu %%%dllu", width, width);
        }
        long long ref_q = 55, q = 55;
        const int ref_qn = sscanf(text, signed_format, &ref_q);
        ASSERT_EQ(scan_signed64(text, width, &q), ref_qn) << signed_format;
        ASSERT_EQ(q, ref_q) << signed_format;
        unsigned long long ref_u[2] = {66, 77}, u[2] = {66, 77};
        const int ref_un = sscanf(text, pair_format, &ref_u[0], &ref_u[1]);
        ASSERT_EQ(scan_unsigned(text, width, 2, u), ref_un) << pair_format;
        ASSERT_EQ(u[0], ref_u[0]) << pair_format;
        ASSERT_EQ(u[1], ref_u[1]) << pair_format;
        ref_u[0] = u[0] = 88;
        ASSERT_EQ(scan_unsigned(text, width, 1, u), sscanf(text, unsigned_format, &ref_u[0]))
            << unsigned_format;
        ASSERT_EQ(u[0], ref_u[0]) << unsigned_format;
    }
    char ref_word[6] = "zzzzz", word[6] = "zzzzz";
    ASSERT_EQ(scan_word(text, 5, word), sscanf(text, "%05s", ref_word)) << "%05s";
    ASSERT_STREQ(word, ref_word) << "%05s";
    for (int width : {0, 8}) {
        const std::string line = "cpu4 " + t;
        char ref_name[6] = "zzzz", name[6] = "zzzz";
        unsigned long long ref_v[7], v[7];
        for (int i = 0; i < 7; ++i) ref_v[i] = v[i] = 1000 + i;
        const int ref =
            width == 0 ? sscanf(line.c_str(), "%4s %llu %llu %llu %llu %llu %llu %llu", ref_name,
                                &ref_v[0], &ref_v[1], &ref_v[2], &ref_v[3], &ref_v[4], &ref_v[5],
                                &ref_v[6])
                       : sscanf(line.c_str(), "%4s %8llu %8llu %8llu %8llu %8llu %8llu %8llu",
                                ref_name, &ref_v[0], &ref_v[1], &ref_v[2], &ref_v[3], &ref_v[4],
                                &ref_v[5], &ref_v[6]);
        ASSERT_EQ(scan_word_unsigned(line.c_str(), 4, name, width, 7, v), ref) << width;
        ASSERT_STREQ(name, ref_name);
        for (int i = 0; i < 7; ++i) ASSERT_EQ(v[i], ref_v[i]) << "field " << i;
    }
}

TEST(ScanEquivalence, EachScanMatchesSscanfOnSignsLongRunsAndOverflow) {
    std::mt19937_64 g(21);
    for (int i = 0; i < 20000; ++i) {
        std::string t = random_number(g);
        if (g() % 3 == 0) t += " " + random_number(g);
        expect_scans_match(t);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// What glibc's scanf gives past each type's range, spelt out for both ABIs
// the library is built for: "%d" converts in long (64 bits on x86-64, 32 on
// 32-bit ARM) and keeps the low 32 bits of that long; "%llu" takes a sign and
// negates modulo 2^64, and holds a magnitude past 2^64 - 1 at its maximum.
TEST(ScanEquivalence, OverflowGivesTheCLibrarysValuesOnBothWordSizes) {
    constexpr bool kLong64 = sizeof(long) == 8;
    const std::string k1023(1023, '7');
    struct overflow_case {
        std::string text;
        int int_value;  // "%d"
        long long signed64;  // "%lld"
        unsigned long long unsigned64;  // "%llu"
    } const cases[] = {
        {"2147483647", INT32_MAX, 2147483647LL, 2147483647ULL},
        {"2147483648", kLong64 ? INT32_MIN : INT32_MAX, 2147483648LL, 2147483648ULL},
        {"-2147483648", INT32_MIN, -2147483648LL, 18446744071562067968ULL},
        {"-2147483649", kLong64 ? INT32_MAX : INT32_MIN, -2147483649LL, 18446744071562067967ULL},
        {"4294967302", kLong64 ? 6 : INT32_MAX, 4294967302LL, 4294967302ULL},
        {"9223372036854775807", kLong64 ? -1 : INT32_MAX, INT64_MAX, 9223372036854775807ULL},
        {"9223372036854775808", kLong64 ? -1 : INT32_MAX, INT64_MAX, 9223372036854775808ULL},
        {"-9223372036854775808", kLong64 ? 0 : INT32_MIN, INT64_MIN, 9223372036854775808ULL},
        {"-9223372036854775809", kLong64 ? 0 : INT32_MIN, INT64_MIN, 9223372036854775807ULL},
        {"18446744073709551616", kLong64 ? -1 : INT32_MAX, INT64_MAX, UINT64_MAX},
        {"-18446744073709551615", kLong64 ? 0 : INT32_MIN, INT64_MIN, 1},
        {"-18446744073709551616", kLong64 ? 0 : INT32_MIN, INT64_MIN, UINT64_MAX},
        {"-5", -5, -5, UINT64_MAX - 4},
        {k1023, kLong64 ? -1 : INT32_MAX, INT64_MAX, UINT64_MAX},
        {"-" + k1023, kLong64 ? 0 : INT32_MIN, INT64_MIN, UINT64_MAX},
        {"+" + std::string(1500, '0') + "42", 42, 42, 42},
    };
    for (const overflow_case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        int i = 0, ref_i = 0;
        long long q = 0;
        unsigned long long u = 0;
        ASSERT_EQ(sscanf(c.text.c_str(), "%d", &ref_i), 1);
        EXPECT_EQ(ref_i, c.int_value) << "the C library's own \"%d\"";
        EXPECT_EQ(scan_int(c.text.c_str(), 0, &i), 1);
        EXPECT_EQ(i, c.int_value);
        EXPECT_EQ(scan_signed64(c.text.c_str(), 0, &q), 1);
        EXPECT_EQ(q, c.signed64);
        EXPECT_EQ(scan_unsigned(c.text.c_str(), 0, 1, &u), 1);
        EXPECT_EQ(u, c.unsigned64);
    }
}

// The line parsers on `data`, on every kind: the common path against the
// exact form alone, then against the reference.
void expect_schedstat_parsers_match(const std::string& data) {
    SCOPED_TRACE(::testing::PrintToString(data.substr(0, 300)));
    for (platform_kind kind : kKinds) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind));
        const int32_t count = parse_schedstat(data.data(), data.size(), kind);
        ASSERT_EQ(count, parse_schedstat_exact(data.data(), data.size(), kind))
            << "the common path and the exact form differ (schedstat)";
        ASSERT_EQ(count, reference_schedstat(data, kind));
    }
}

void expect_proc_stat_parsers_match(const std::string& data) {
    SCOPED_TRACE(::testing::PrintToString(data.substr(0, 300)));
    for (platform_kind kind : kKinds) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind));
        core_sample ref[4], exact[4], got[4];
        for (int s = 0; s < 4; ++s) ref[s] = exact[s] = got[s] = core_sample{11u + s, 22u + s};
        const int stored = parse_proc_stat(data.data(), data.size(), kind, got);
        const int exact_stored = parse_proc_stat_exact(data.data(), data.size(), kind, exact);
        bool same = stored == exact_stored;
        for (int s = 0; s < 4; ++s) {
            same = same && got[s].idle == exact[s].idle && got[s].total == exact[s].total;
        }
        ASSERT_TRUE(same) << "the common path and the exact form differ (proc_stat)";
        ASSERT_EQ(stored, reference_proc_stat(data, kind, ref));
        for (int s = 0; s < 4; ++s) {
            ASSERT_EQ(got[s].idle, ref[s].idle) << "slot " << s;
            ASSERT_EQ(got[s].total, ref[s].total) << "slot " << s;
        }
    }
}

void expect_line_parsers_match(const std::string& data) {
    expect_schedstat_parsers_match(data);
    if (::testing::Test::HasFatalFailure()) return;
    expect_proc_stat_parsers_match(data);
}

TEST(ScanEquivalence, LineParsersMatchTheReferenceInMemory) {
    std::mt19937_64 g(3);
    for (int i = 0; i < 6000; ++i) {
        expect_line_parsers_match(random_node(g));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// ---- the common path: nodes of the kernel's shape with one awkward line
// here and there, where the fast scans must see what they cannot decide

// A run of 1 to 21 digits, leading zeros included: every length around the
// eight that the counter scan takes at once, and past the 19 it takes at all.
std::string digit_run(std::mt19937_64& g) {
    std::string s(1 + g() % 21, '0');
    for (char& c : s) c = static_cast<char>('0' + g() % 10);
    return s;
}

std::string counters(std::mt19937_64& g, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const uint64_t r = g() % 8;
        s += " " + (r == 0 ? digit_run(g) : std::to_string(g() % (r < 3 ? 1000 : 100000000)));
    }
    return s;
}

// A line the kernel could write, or one of the shapes the piece form reads
// in its own way.
std::string stat_like_line(std::mt19937_64& g) {
    const int cpu = static_cast<int>(g() % 10);
    const std::string name = "cpu" + std::to_string(cpu);
    switch (g() % 25) {
        case 0: return "cpu " + counters(g, 10) + "\n";                // the summary line
        case 1: return name + "\n";                                    // a name, no counters
        case 2: return name + counters(g, 1 + g() % 6) + "\n";         // fewer than seven
        case 3: return "\n";                                           // no word: handled again
        case 4: return std::string(1 + g() % 12, " \t\r"[g() % 3]) + "\n";
        case 5: {                                                      // one of 99 characters
            std::string l = name + counters(g, 10);
            l.resize(99, ' ');
            if (g() % 2) l[98] = '7';
            return l + "\n";
        }
        case 6: return name + counters(g, 30) + "\n";                  // longer than a piece
        case 7: return "intr" + counters(g, 7 + g() % 40) + "\n";      // other words
        case 8: return "ctxt" + counters(g, 1) + "\n";
        case 9: return name + " +5" + counters(g, 9) + "\n";           // signs
        case 10: return name + counters(g, 3) + " -1" + counters(g, 6) + "\n";
        case 11: return name + counters(g, 2) + " 123456789012345678901" + counters(g, 6) + "\n";
        case 12: return name + counters(g, 2) + " 1234567890123456789" + counters(g, 6) + "\n";
        case 13: return name + std::string(1, '\0') + counters(g, 10) + "\n";  // a NUL
        case 14: return name + counters(g, 3) + std::string(1, '\0') + counters(g, 6) + "\n";
        case 15: return std::string(g() % 2 ? "\xa0" : "\xff") + name + counters(g, 10) + "\n";
        case 16: return name + counters(g, 4) + " \xa0" + counters(g, 6) + "\n";
        case 17: return "cpu" + std::to_string(10 + g() % 6) + counters(g, 10) + "\n";
        case 18: return name + "x" + counters(g, 10) + "\n";
        case 19: return std::string(1 + g() % 4, ' ') + name + counters(g, 10) + "\n";
        case 20: return std::string(1, '\0') + name + counters(g, 10) + "\n";
        case 21: return name + counters(g, 7 + g() % 4);              // no newline
        case 22: return name + counters(g, 1 + g() % 6) + "\x01\x7f:/"[g() % 4] + counters(g, 4) + "\n";
        default: return name + counters(g, 10) + "\n";                 // the kernel's line
    }
}

// /proc/stat or /proc/schedstat of the kernel's shape: CPU lines in order
// (some offline, some twice), the lines after them, and now and then one
// line of another shape.
std::string random_stat_like_node(std::mt19937_64& g) {
    std::string s;
    const bool schedstat = g() % 3 == 0;
    if (schedstat) s += "version 15\ntimestamp 4316917443\n";
    const int awkward_one_in = 2 + static_cast<int>(g() % 40);
    if (!schedstat && g() % 2) s += "cpu " + counters(g, 10) + "\n";
    const int cpus = 1 + static_cast<int>(g() % 12);
    for (int cpu = 0; cpu < cpus; ++cpu) {
        if (g() % 6 == 0) continue;  // offline
        const int times = g() % 12 == 0 ? 2 : 1;
        for (int t = 0; t < times; ++t) {
            if (g() % awkward_one_in == 0) {
                s += stat_like_line(g);
            } else {
                s += "cpu" + std::to_string(cpu) + counters(g, schedstat ? 9 : 10) + "\n";
            }
            if (schedstat) {
                for (int d = 0; d < 2; ++d) {
                    // cluster masks in hex, some with a 'c' that starts no word that counts
                    static const char* const kMasks[] = {"ff", "0f", "f0", "0c", "c0", "3c", "cc"};
                    s += "domain" + std::to_string(d) + " " + kMasks[g() % 7] + counters(g, 36) + "\n";
                }
            }
        }
    }
    if (g() % 2) s += "intr" + counters(g, 200) + "\nctxt 812437650\nbtime 1797955606\n";
    if (g() % 4 == 0 && !s.empty()) s.pop_back();  // no newline at the end
    if (g() % 8 == 0) s.resize(g() % (s.size() + 1));  // cut anywhere
    return s;
}

// Each shape the piece form reads in its own way, after lines the common
// path skips without scanning (the summary line, CPUs no slot uses, other
// words), where only the exact form knows the fields they left.
std::vector<std::string> awkward_shapes() {
    const std::string full4 = "cpu4 1 2 3 4 5 6 7 8 9 10\n";
    std::string line99 = "cpu5 11 12 13 14 15 16 17";
    line99.resize(99, ' ');
    line99[98] = '9';
    line99 += "\n";
    return {
        "intr 1 2 3 4 5 6 7\ncpu4\ncpu5 1 2 3 4 5 6 7\ncpu7 1\n",    // a short slot line
        "cpu  9 9 9 9 9 9 9 9\ncpu4 1 2\ncpu7 3 4 5 6 7 8 9\n",       // after the summary line
        "cpu0 5 5 5 5 5 5 5\ncpu3\ncpu4 7\n",                         // after a CPU no slot uses
        full4 + "\n" + full4 + "cpu7 1 1 1 1 1 1 1\n",                // a slot line handled twice
        "intr 1 2 3\n\ncpu4 1 2 3 4 5 6 7\n\n\n\n\n\n",              // more than four slots
        line99 + "cpu7 1 2 3 4 5 6 7\n",                              // a lone newline after 99
        "ctxt 5\n" + line99,
        std::string("cpu4 1 2 3\0 4 5 6 7\ncpu5 \0\n", 27),             // NULs
        std::string("cpu4 1 2 3 4 5 6 7\n\0cpu5 1 2 3 4 5 6 7\n", 39),
        "\xa0" "cpu4 1 2 3 4 5 6 7\ncpu4\xa0 1 2 3 4 5 6 7\n",          // outside ASCII
        "cpu4 +1 2 3 4 5 6 7\ncpu5 1 -2 3 4 5 6 7\n",                  // signs
        "cpu4 1 2 3 99999999999999999999 5 6 7\n",                    // past 19 digits
        "cpu4 1 2 3 18446744073709551615 5 6 7\ncpu5 1 2 3 9999999999999999999 5 6 7\n",
        "cpu45 1 2 3 4 5 6 7\ncpu4x 1 2\ncpu47\n",                      // longer words
        "cpu4 1 2 3 4 5 6 7",                                          // no newline at the end
        "cpu4 1 2 3 4 5 6 7\ncpu7",
        "  cpu4 1 2 3 4 5 6 7\n\t cpu5 1 2 3 4 5 6 7\n",
        "cpu10 1 2 3 4 5 6 7\ncpu4 8 8 8 8 8 8 8\n",
        // counters of every length around eight digits, and ending where the input does
        "cpu4 1234567 12345678 123456789 1234567812345678 12345678123456789 "
        "0000000000000000012 1\ncpu7 1 2 3 4 5 6 87654321",
        "cpu4 99999999 00000000 10000000 9 99 999 9999999\ncpu7 1 2 3 4 5 6 12345678\n",
        "cpu4 1 2 3 4 5 6 1234567x\ncpu5 1 2 3 4 5 6 12345678\xa0\ncpu7 1 2 3 4 5 6 7",
        // schedstat: pieces without a word, words in a line's later pieces
        "domain0 ff 1 2 3\ncpu0 0 0 0\ncpu1 0 0 0 0 0 0 0 0 \ncpu2 0 0 2\n\n",
        "cpu0 1 23\ncpu1 1 2 \ncpu2    1 cpu3 1\ncpu4 1 \xa0" "cpu5\n",
        // a CPU line's second piece without a word, or a newline, or a 'c' further on
        "cpu0 1" + std::string(12, ' ') + "2 3 4 5 6 7\ndomain0 ff 1 2\ncpu1 0 0 0 0 0 0 0\n",
        "cpu0 1 2 3 4 5\ncpu1 12345 2\ncpu2 0 0 0 0 0 0 0 cpu3\ndomain0 ff\ncpu4 0 0 0 0 0 0\n",
        "cpu0 12 34 56 78\n\ncpu1 0 0 0 0 0 0 0 0\n" + std::string(9, ' ') + "\n",
        // a 'c' that starts no "cpu", one that does after a mask, and one at the end
        "cpu0 0 0 0 0 0 0 0\ndomain0 0c 1 2 c\ncpu1 0 0 0 0 0 0 0\ndomain0 cc cpu9\ncp",
        "cpu2 0 0 0 0 0 0 0\ndomain0 3c 1 2\n        cpu3 5\ndomain1 c0 c\ncpu4 0 0 0 0 0 0 0\nc",
    };
}

TEST(ScanEquivalence, ProcStatCommonPathMatchesTheExactForm) {
    for (const std::string& data : awkward_shapes()) {
        expect_proc_stat_parsers_match(data);
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::mt19937_64 g(21);
    for (int i = 0; i < 30000; ++i) {
        expect_proc_stat_parsers_match(random_stat_like_node(g));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(ScanEquivalence, SchedstatCommonPathMatchesTheExactForm) {
    for (const std::string& data : awkward_shapes()) {
        expect_schedstat_parsers_match(data);
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::mt19937_64 g(22);
    for (int i = 0; i < 30000; ++i) {
        expect_schedstat_parsers_match(random_stat_like_node(g));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Through the descriptor, where a line can cross the reader's chunk: lines
// placed so that every offset around the chunk's end is met.
TEST(ScanEquivalence, LineReadingsMatchTheReferenceAcrossReads) {
    testing::fixture_root& root = testing::shared_root();
    std::mt19937_64 g(5);
    std::vector<std::string> inputs;
    for (size_t lead = kLineChunkSize - 40; lead <= kLineChunkSize + 12; ++lead) {
        const std::string filler = std::string(lead % 97, 'x') + "\n";
        std::string s;
        while (s.size() + filler.size() < lead) s += filler;
        s += std::string(lead - s.size(), ' ');
        s += "cpu5 1 2 3 4 5 6 7\ncpu6 8 9 10 11 12 13 14\n   cpu7 15 16\n" + random_node(g);
        inputs.push_back(s);
    }
    for (int i = 0; i < 300; ++i) inputs.push_back(random_node(g) + random_node(g));
    for (int i = 0; i < 300; ++i) {
        // Nodes of the kernel's shape past the first chunk, where the common
        // path hands over to the exact form.
        std::string s;
        while (s.size() < kLineChunkSize + 200) s += random_stat_like_node(g);
        inputs.push_back(s);
    }
    for (const std::string& data : inputs) {
        SCOPED_TRACE(::testing::PrintToString(data.substr(0, 200)));
        root.write("/proc/schedstat", data);
        root.write("/proc/stat", data);
        for (platform_kind kind : kKinds) {
            g_profile.kind = kind;
            const int32_t expected = reference_schedstat(data, kind);
            ASSERT_EQ(count_online_cores(), expected);
            core_sample ref[4] = {};
            reference_proc_stat(data, kind, ref);
            core_sample exact[4] = {};
            parse_proc_stat_exact(data.data(), data.size(), kind, exact);
            for (int s = 0; s < 4; ++s) g_cur_samples[s] = core_sample{};
            read_proc_stat();
            for (int s = 0; s < 4; ++s) {
                ASSERT_TRUE(g_cur_samples[s].idle == exact[s].idle &&
                            g_cur_samples[s].total == exact[s].total)
                    << "kind " << static_cast<int>(kind) << " slot " << s
                    << ": the common path and the exact form differ (proc_stat)";
                ASSERT_EQ(g_cur_samples[s].idle, ref[s].idle);
                ASSERT_EQ(g_cur_samples[s].total, ref[s].total);
            }
        }
    }
    reset_library_state();
}

}  // namespace
}  // namespace android
