#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

// One argument item as the argument area holds it.
struct Item {
    enum Kind { word, pair, string } kind;
    uint64_t bits;
    const char* text = nullptr;
};
Item W(uint32_t v) { return {Item::word, v}; }
Item W(int32_t v) { return {Item::word, static_cast<uint32_t>(v)}; }
Item L(uint64_t v) { return {Item::pair, v}; }
Item D(double v) { return {Item::pair, vesk::f64_to_bits(v)}; }
Item S(const char* s) { return {Item::string, 0, s}; }

struct Case {
    const char* format;
    std::vector<Item> args;
    std::string expected;
};

class FormatTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t fmt_at = 0x80100000, out_at = 0x80101000, args_at = 0x80102000,
                              strings_at = 0x80103000;

    void SetUp() override {
        format_fixture::plant(rdram);
        vesk::set_section_tables(nullptr, 0, 0);
        vesk::reset_overlays();
        vesk::add_function_address(0x8004A188, func_8004A188);
    }

    std::string read_text(uint32_t a) {
        std::string s;
        for (uint8_t c; (c = read_u8(a++)) != 0;) s += static_cast<char>(c);
        return s;
    }

    // Lays the items out as the console's argument area: words at multiples
    // of 4, pairs at multiples of 8, high word first.
    void write_args(const std::vector<Item>& items) {
        uint32_t p = args_at, strings = strings_at;
        for (const Item& it : items) {
            if (it.kind == Item::pair) {
                p = (p + 7) & ~7u;
                write_u32(p, static_cast<uint32_t>(it.bits >> 32));
                write_u32(p + 4, static_cast<uint32_t>(it.bits));
                p += 8;
            } else if (it.kind == Item::string) {
                write_string(strings, it.text);
                write_u32(p, strings);
                strings += static_cast<uint32_t>(std::strlen(it.text)) + 1;
                p += 4;
            } else {
                write_u32(p, static_cast<uint32_t>(it.bits));
                p += 4;
            }
        }
    }

    // The engine with the buffer sink; the text it delivered.
    std::string run(const char* format, const std::vector<Item>& items, int32_t* count = nullptr) {
        write_string(fmt_at, format);
        return run_at(fmt_at, args_at, items, count);
    }
    // The same with the format and the argument area where they are.
    std::string run_at(uint32_t format, uint32_t args, const std::vector<Item>& items, int32_t* count = nullptr) {
        write_args(items);
        int32_t n = vesk::gc::call_s32(rdram, &ctx, func_8004A1C0, {0x8004A188u, out_at, format, args});
        if (count) *count = n;
        std::string s;
        for (int32_t i = 0; i < n; ++i) s += static_cast<char>(read_u8(out_at + static_cast<uint32_t>(i)));
        return s;
    }
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // widths, flags and precision of integers
        {"%5d", {W(42)}, "   42"},
        {"%-5d|", {W(42)}, "42   |"},
        {"%05d", {W(-42)}, "-0042"},
        {"%-05d", {W(-42)}, "-42  "},
        {"%+d", {W(5)}, "+5"},
        {"% d", {W(5)}, " 5"},
        {"%.3d", {W(7)}, "007"},
        {"%.0d", {W(0)}, ""},
        {"%+.0d", {W(0)}, "+"},
        {"%08.3d", {W(7)}, "     007"},
        {"%#x", {W(255)}, "0xff"},
        {"%#X", {W(255)}, "0XFF"},
        {"%#o", {W(8)}, "010"},
        {"%#u", {W(5)}, "05"},
        {"%#x", {W(0)}, "0x0"},
        {"%#o", {W(0)}, "00"},
        // lengths
        {"%x", {W(0x80000000u)}, "80000000"},
        {"%lx", {W(0x80000000u)}, "ffffffff80000000"},
        {"%hx", {W(0x12345678u)}, "5678"},
        {"%hd", {W(0xFFFFu)}, "-1"},
        {"%d %lld", {W(1), L(0x123456789ull)}, "1 4886718345"},
        {"%d %Ld", {W(2), L(static_cast<uint64_t>(-5))}, "2 -5"},
        {"%ld %d", {W(-3), W(4)}, "-3 4"},
        {"%p", {W(0x80123456u)}, "ffffffff80123456"},
        // letters without an argument
        {"%5%", {}, "    %"},
        {"%y", {}, "y"},
        {"%F", {}, "F"},
        {"%3F", {}, "  F"},
        // strings and characters
        {"%.3s", {S("abcdef")}, "abc"},
        {"%-6s|", {S("ab")}, "ab    |"},
        {"%c", {W(0x141)}, "A"},
        {"%1234d", {W(1)}, std::string(1233, ' ') + "1"},
        {"%99999d", {W(1)}, std::string(998, ' ') + "1"},
        {"%*d", {W(-5), W(42)}, "42   "},
        {"a%.*db", {W(3), W(4)}, "a004b"},
        // 64-bit integers
        {"%Ld", {L(0x8000000000000000ull)}, "-9223372036854775808"},
        {"%Lo", {L(~0ull)}, "1777777777777777777777"},
        {"%Lu", {L(18446744073709551615ull)}, "18446744073709551615"},
        // floating point
        {"%e", {D(12345.678)}, "1.234568e+04"},
        {"%.0e", {D(12345)}, "1e+04"},
        {"%#.0e", {D(12345)}, "1.e+04"},
        {"%E", {D(1e100)}, "1.000000E+100"},
        {"%e", {D(1e-5)}, "1.000000e-05"},
        {"%f", {D(0.0)}, "0.000000"},
        {"%e", {D(0.0)}, "0.000000e+00"},
        {"%g", {D(0.0)}, "0"},
        {"%f", {D(-0.0)}, "-0.000000"},
        {"%.3f", {D(1.5)}, "1.500"},
        {"%f", {D(1e20)}, "100000000000000000000.000000"},
        {"%08.3f", {D(3.14159)}, "0003.142"},
        {"%.0f", {D(2.5)}, "3"},
        {"%.1f", {D(0.96)}, "1.0"},
        {"%.2f", {D(9.999)}, "10.00"},
        {"%.0f", {D(0.7)}, "0"},
        {"%.2f", {D(0.005)}, "0.00"},
        {"%g", {D(100000)}, "100000"},
        {"%g", {D(1e6)}, "1e+06"},
        {"%g", {D(0.0001)}, "0.0001"},
        {"%g", {D(0.00001)}, "1e-05"},
        {"%G", {D(1e-10)}, "1E-10"},
        {"%#g", {D(1.5)}, "1.50000"},
        {"%#g", {D(1.5e10)}, "1.5e+10"},
        {"%e", {D(std::numeric_limits<double>::denorm_min())}, "0.000000e+00"},
        {"%f", {D(std::numeric_limits<double>::infinity())}, "inf"},
        {"%+f", {D(std::numeric_limits<double>::infinity())}, "+inf"},
        {"%010f", {D(std::numeric_limits<double>::infinity())}, "       inf"},
        {"%f", {D(-std::numeric_limits<double>::quiet_NaN())}, "-nan"},
        {"%.30f", {D(0.1)}, "0.1" + std::string(29, '0')},
        {"%.3f|%d", {D(-2.25), W(9)}, "-2.250|9"},
        // a format ending inside a conversion stops at its NUL
        {"ab%", {}, "ab"},
        {"ab%-5", {}, "ab"},
    };
    return table;
}

TEST_F(FormatTest, EveryCaseOfTheTable) {
    for (const Case& c : cases()) {
        int32_t n = 0;
        std::string got = run(c.format, c.args, &n);
        EXPECT_EQ(got, c.expected) << c.format;
        EXPECT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.format;
    }
}

TEST_F(FormatTest, BufferFormatterTakesItsArgumentsFromTheRegistersAndStack) {
    write_string(fmt_at, "%d%d%d%d!");
    vesk::gc::call(rdram, &ctx, func_8004A130, {out_at, fmt_at, 1u, 2u, 3u, 4u});
    EXPECT_EQ(result_s32(), 5);
    EXPECT_EQ(read_text(out_at), "1234!");

    // A double first after the format lies in the a2 and a3 slots.
    write_string(fmt_at, "%.1f<");
    vesk::gc::call(rdram, &ctx, func_8004A130, {out_at, fmt_at, 1.5});
    EXPECT_EQ(result_s32(), 4);
    EXPECT_EQ(read_text(out_at), "1.5<");
}

TEST_F(FormatTest, CountStoresTakeTheirLength) {
    write_u32(0x80104000, 0xAAAAAAAA);
    write_u32(0x80104004, 0xAAAAAAAA);
    write_u32(0x80104010, 0xAAAAAAAA);
    write_u32(0x80104020, 0xBBBBBBBB);
    write_u32(0x80104024, 0xBBBBBBBB);
    run("abc%hn|de%n|%Ln", {W(0x80104000u), W(0x80104010u), W(0x80104020u)});
    EXPECT_EQ(read_u32(0x80104000), 0x0003AAAAu); // halfword only
    EXPECT_EQ(read_u32(0x80104004), 0xAAAAAAAAu);
    EXPECT_EQ(read_u32(0x80104010), 6u);
    EXPECT_EQ(read_u32(0x80104020), 0u);
    EXPECT_EQ(read_u32(0x80104024), 7u);
}

// A text or count address outside console memory (0, below it, past its
// end) prints as an empty text and stores nothing, instead of faulting.
TEST_F(FormatTest, TextsAndCountsOutsideConsoleMemoryPrintEmptyAndStoreNothing) {
    for (uint32_t stray : {0x00000000u, 0x00001234u, 0x7FFFFFFCu, 0xA0000000u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(stray);
        EXPECT_EQ(run("<%s|%-3s|%n%hn%Ln>", {W(stray), W(stray), W(stray), W(stray), W(stray)}), "<|   |>");
    }
    // The last bytes of console memory still take a count that fits.
    run("ab%n", {W(0x9FFFFFFCu)});
    EXPECT_EQ(read_u32(0x9FFFFFFC), 2u);
}

// Counts stored in the last bytes of console memory: a store is made only
// when every byte it writes lies there. A halfword sits at its address ^ 2,
// so one at the last odd halfword address reaches past the end.
TEST_F(FormatTest, CountsAtTheEndOfConsoleMemoryAreStoredOnlyWhenTheStoreFits) {
    constexpr uint32_t end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
    struct Row {
        const char* format;
        uint32_t at;
        bool stored;
        const char* printed;
    } rows[] = {
        {"ab%hn", end - 2, true, "ab"},  {"ab%hn", end - 3, false, "ab"}, {"ab%hn", end - 4, true, "ab"},
        {"ab%hn", end - 1, true, "ab"},  {"ab%n", end - 4, true, "ab"},   {"ab%n", end - 3, false, "ab"},
        {"ab%Ln", end - 8, true, "ab"},  {"ab%Ln", end - 7, false, "ab"}, {"ab%Ln", end - 4, false, "ab"},
        // The engine takes one 'h': the second is a conversion letter of its own.
        {"ab%hhn", end - 3, false, "abhn"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.format) + " at " + std::to_string(end - r.at) + " bytes before the end");
        for (uint32_t a = end - 16; a < end; ++a) write_u8(a, 0xEE);
        EXPECT_EQ(run(r.format, {W(r.at)}), r.printed);
        if (!r.stored) {
            for (uint32_t a = end - 16; a < end; ++a) EXPECT_EQ(read_u8(a), 0xEE) << "byte " << end - a << " before the end";
        } else if (std::string(r.format) == "ab%hn") {
            EXPECT_EQ(read_u16(r.at), 2u);
        } else if (std::string(r.format) == "ab%n") {
            EXPECT_EQ(read_u32(r.at), 2u);
        } else {
            EXPECT_EQ(read_u32(r.at), 0u);
            EXPECT_EQ(read_u32(r.at + 4), 2u);
        }
    }
}

// The mod heap runs to the last byte of console memory, so a mod's text, its
// format or its arguments can end there, without a NUL behind them: what runs
// to the end ends there, and nothing past it is read or written.
TEST_F(FormatTest, TextsFormatsArgumentsAndBuffersThatRunToTheEndOfConsoleMemoryEndThere) {
    constexpr uint32_t end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
    const std::string a16(16, 'A');
    struct Row {
        const char* what;
        std::string last_bytes; // the bytes that end console memory, no NUL behind them
        const char* format;     // null: the last bytes are the format
        std::vector<Item> args;
        std::string printed;
    } rows[] = {
        {"%s", a16, "[%s]", {W(end - 16)}, "[" + a16 + "]"},
        {"%s with a smaller precision", a16, "[%.4s]", {W(end - 16)}, "[AAAA]"},
        {"%s with a larger precision", a16, "[%.20s]", {W(end - 16)}, "[" + a16 + "]"},
        {"%s with a precision of 0", a16, "[%.0s]", {W(end - 16)}, "[]"},
        {"%s padded", a16, "[%-18s]", {W(end - 16)}, "[" + a16 + "  ]"},
        {"%s of the last byte", a16, "[%3s]", {W(end - 1)}, "[  A]"},
        {"a literal format", "xyz", nullptr, {}, "xyz"},
        {"a format ending in its letter", "%5d", nullptr, {W(7)}, "    7"},
        {"a format ending in '%'", "ab%", nullptr, {}, "ab"},
        {"a format ending in a flag and a width", "a%-5", nullptr, {}, "a"},
        {"a format ending in a precision", "a%.", nullptr, {}, "a"},
        {"a format ending in a length", "a%l", nullptr, {}, "a"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t at = end - static_cast<uint32_t>(r.last_bytes.size());
        for (uint32_t i = 0; i < r.last_bytes.size(); ++i) write_u8(at + i, static_cast<uint8_t>(r.last_bytes[i]));
        if (r.format) {
            EXPECT_EQ(run(r.format, r.args), r.printed);
        } else {
            EXPECT_EQ(run_at(at, args_at, r.args), r.printed);
        }
    }

    // Arguments past the end read as 0: a word, and a pair (aligned to the end).
    write_u32(end - 4, 5);
    write_string(fmt_at, "%d %d|%lld");
    EXPECT_EQ(run_at(fmt_at, end - 4, {}), "5 0|0");

    // A buffer at the end takes what fits: no NUL, and the full count.
    write_string(fmt_at, "abcdefgh");
    vesk::gc::call(rdram, &ctx, func_8004A130, {end - 4, fmt_at});
    EXPECT_EQ(result_s32(), 8);
    EXPECT_EQ(read_u32(end - 4), 0x61626364u); // "abcd"
}

namespace {
int g_sink_calls;
// A sink that fails on its second call.
void failing_sink(uint8_t* rdram, CpuContext* ctx) {
    ++g_sink_calls;
    uint32_t dst = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), n = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    for (uint32_t i = 0; i < n; ++i)
        vesk::st_u8(rdram, dst + i, vesk::ld_u8(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]) + i));
    ctx->r[vesk::reg::v0] = g_sink_calls == 2 ? 0 : vesk::sext32(dst + n);
}
} // namespace

TEST_F(FormatTest, AFailingCallbackEndsTheOutput) {
    vesk::add_function_address(0x80124000, failing_sink);
    g_sink_calls = 0;
    write_string(fmt_at, "ab%dcd");
    write_u32(args_at, 1);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_8004A1C0, {0x80124000u, out_at, fmt_at, args_at}), 2);
    EXPECT_EQ(g_sink_calls, 2);
}

TEST_F(FormatTest, LiteralTextGoesOutAsOneRunAndPaddingInPiecesOf32) {
    vesk::add_function_address(0x80124000, failing_sink);
    g_sink_calls = -1000;
    write_string(fmt_at, "hello world%70d");
    write_u32(args_at, 7);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_8004A1C0, {0x80124000u, out_at, fmt_at, args_at}), 81);
    // one run, three pieces of spaces (32 + 32 + 5), one digit
    EXPECT_EQ(g_sink_calls, -1000 + 5);
}

TEST_F(FormatTest, ConstantsComeFromConsoleMemory) {
    // The game's data decides the flag characters, the padding and the digits.
    write_u32(format_fixture::flag_bits + 4 * 2, 0x10); // '-' now pads with zeros
    write_string(0x8006C420, "................................");
    EXPECT_EQ(run("%-5d", {W(42)}), "00042");
    EXPECT_EQ(run("%4d", {W(1)}), "...1");
    write_string(0x8006C470, "0123456789ABCDEF");
    EXPECT_EQ(run("%x", {W(0xBEEF)}), "BEEF");
}

TEST_F(FormatTest, EntriesIntoTheLoopGoOnWithTheFrame) {
    // Set up a frame as the engine does and enter at the top of its loop.
    write_string(fmt_at, "x%dy");
    write_u32(args_at, 5);
    const uint32_t caller_sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    write_u32(caller_sp + 0x00, 0x8004A188);
    write_u32(caller_sp + 0x04, out_at);
    write_u32(caller_sp + 0x08, fmt_at);
    write_u32(caller_sp + 0x0C, args_at);
    for (TranslatedFunction entry : {func_8004A1FC, func_8004A208}) {
        write_u32(caller_sp + 0x04, out_at);
        write_u32(caller_sp + 0x08, fmt_at);
        write_u32(caller_sp + 0x0C, args_at);
        ctx.r[vesk::reg::sp] = vesk::sext32(caller_sp - 0x88);
        write_u32(caller_sp - 0x88 + 0x10 + 0x2C, 0);
        call(entry);
        EXPECT_EQ(result_s32(), 3);
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::sp]), caller_sp);
        EXPECT_EQ(read_u8(out_at) , 'x');
        EXPECT_EQ(read_u8(out_at + 1), '5');
        EXPECT_EQ(read_u8(out_at + 2), 'y');
    }
}

} // namespace

namespace {

// Integer conversions where the console's formatter and the host's agree:
// no '#', no length 'l' on unsigned letters.
TEST_F(FormatTest, IntegersAgreeWithTheHostFormatter) {
    std::mt19937 rng(103);
    const char* flags[] = {"", "-", "+", " ", "0", "-0", "+0", " -"};
    const char letters[] = {'d', 'i', 'u', 'x', 'X', 'o'};
    for (int i = 0; i < 3000; ++i) {
        std::string f = "%";
        f += flags[rng() % 8];
        if (rng() % 2) f += std::to_string(rng() % 25);
        if (rng() % 3 == 0) f += "." + std::to_string(rng() % 12);
        const char letter = letters[rng() % 6];
        f += letter;
        uint32_t v = rng();
        if (rng() % 4 == 0) v = rng() % 3;
        char host[128];
        if (letter == 'd' || letter == 'i')
            std::snprintf(host, sizeof host, f.c_str(), static_cast<int>(v));
        else
            std::snprintf(host, sizeof host, f.c_str(), v);
        EXPECT_EQ(run(f.c_str(), {W(v)}), std::string(host)) << f << " " << v;
    }
}

} // namespace

namespace {

// Floating conversions agree with the host's formatter, which rounds the exact
// value, while the digits asked for lie well within the 17 that the scaling keeps
// and the first significant digit is printed (values below the last printed
// place are not rounded up).
TEST_F(FormatTest, FloatsAgreeWithTheHostFormatter) {
    std::mt19937_64 rng(104);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    const char* formats[] = {"%e", "%.3e", "%E", "%f", "%.2f", "%10.4f", "%-12.1e|", "%g", "%.3g", "%G", "%+.5g"};
    for (int i = 0; i < 3000; ++i) {
        const char* f = formats[rng() % (sizeof formats / sizeof *formats)];
        const bool fixed = std::strchr(f, 'f') != nullptr;
        const int power = fixed ? static_cast<int>(rng() % 8) - 1 : static_cast<int>(rng() % 41) - 20;
        const double v = mantissa(rng) * std::pow(10.0, power) * (rng() % 2 ? -1 : 1);
        char host[128], wide[64];
        std::snprintf(host, sizeof host, f, v);
        // Values close to a rounding tie depend on the last bits of the scaling.
        const char* dot = std::strchr(f, '.');
        const int precision = dot ? std::atoi(dot + 1) : 6;
        const bool g = std::strpbrk(f, "gG") != nullptr;
        const int extra = fixed ? precision + 3 : (g ? std::max(precision, 1) - 1 : precision) + 3;
        std::snprintf(wide, sizeof wide, fixed ? "%.*f" : "%.*e", extra, v);
        std::string probe(wide);
        if (!fixed) probe = probe.substr(0, probe.find('e'));
        const std::string next = probe.substr(probe.size() - 3, 2);
        if (next == "49" || next == "50") continue;
        std::snprintf(wide, sizeof wide, "%.17e", v);
        std::snprintf(wide, sizeof wide, "%.17e", v);
        EXPECT_EQ(run(f, {D(v)}), std::string(host)) << f << " " << wide;
    }
}

} // namespace
