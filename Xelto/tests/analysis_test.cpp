#include <gtest/gtest.h>

#include "mips_asm.h"
#include "xelto/analysis.h"

using namespace Xelto;
using namespace masm;

namespace {

constexpr uint32_t func_addr = 0x80200000;

// A function at func_addr whose code file starts with the function's words;
// extra words (tables) follow at given offsets.
struct Fixture {
    ModSymbols symbols;
    std::vector<Instruction> instrs;

    Fixture(std::vector<uint32_t> words, std::vector<std::pair<uint32_t, uint32_t>> data = {},
            size_t code_size = 0x400) {
        ModFunction f;
        f.address = func_addr;
        f.file_offset = 0;
        f.words.resize(words.size());
        symbols.code_bytes.resize(code_size);
        auto put = [&](uint32_t off, uint32_t w) {
            for (int i = 0; i < 4; ++i) symbols.code_bytes[off + i] = uint8_t(w >> (24 - 8 * i));
        };
        DecoderConfig c;
        c.pseudo_beqz = c.pseudo_bnez = c.pseudo_move = c.pseudo_not = c.pseudo_bal = false;
        for (size_t i = 0; i < words.size(); ++i) {
            put(uint32_t(4 * i), words[i]);
            instrs.push_back(decode(words[i], func_addr + uint32_t(4 * i), c));
        }
        for (auto [off, w] : data) put(off, w);
        symbols.functions.push_back(f);
    }
    bool run(std::vector<JumpTable>& out) { return analyze_function(symbols, symbols.functions[0], instrs, out); }
};

// A switch body: 4 cases inside the function.
std::vector<uint32_t> body(std::vector<uint32_t> prefix) {
    prefix.push_back(jr(2));
    prefix.push_back(nop);
    for (int i = 0; i < 4; ++i) prefix.push_back(nop);
    prefix.push_back(jr(31));
    prefix.push_back(nop);
    return prefix;
}

} // namespace

TEST(Analysis, NoTablesWithoutLoadedEntry) {
    Fixture f({addiu(2, 4, 1), jr(31), nop});
    std::vector<JumpTable> t;
    EXPECT_TRUE(f.run(t));
    EXPECT_TRUE(t.empty());
}

TEST(Analysis, TableAddressShapes) {
    struct Case {
        const char* name;
        std::vector<uint32_t> prefix;
        bool recorded;
        uint32_t vram;
    } cases[] = {
        {"lui addu lw-lo", {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x100, 2)}, true, 0x80200100},
        {"lui addiu addu lw0", {lui(2, 0x8020), addiu(2, 2, 0x100), addu(2, 2, 3), lw(2, 0, 2)}, true, 0x80200100},
        {"addend first", {lui(2, 0x8020), addu(2, 3, 2), lw(2, 0x100, 2)}, true, 0x80200100},
        {"addiu then lw offset", {lui(2, 0x8020), addiu(2, 2, 0x100), addu(2, 2, 3), lw(2, 4, 2)}, false, 0},
        {"sign-extended low half", {lui(2, 0x8021), addu(2, 2, 3), lw(2, -0x7F00, 2)}, true, 0x80208100},
        {"through the stack",
         {lui(2, 0x8020), sw(2, 16, 29), addiu(2, 0, 7), lw(2, 16, 29), addu(2, 2, 3), lw(2, 0x100, 2)}, true,
         0x80200100},
        {"moved by or", {lui(5, 0x8020), or_(2, 5, 0), addu(2, 2, 3), lw(2, 0x100, 2)}, true, 0x80200100},
        // The entry is changed before the jump: no table, and the load of code
        // addresses with no dispatch is refused (TableLoadsWithoutDispatch).
        {"overwritten by other op", {lui(2, 0x8020), sll(2, 2, 0), addu(2, 2, 3), lw(2, 0x100, 2)}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = body(c.prefix);
        const uint32_t jr_index = uint32_t(c.prefix.size());
        const uint32_t case0 = func_addr + 4 * (jr_index + 2);
        const uint32_t at = c.recorded ? c.vram - func_addr : 0x100;
        std::vector<std::pair<uint32_t, uint32_t>> table = {
            {at, case0}, {at + 4, case0 + 4}, {at + 8, case0 + 8}, {at + 12, 0x80100000}};
        Fixture f(words, table, at + 0x100);
        std::vector<JumpTable> t;
        ASSERT_TRUE(f.run(t)) << c.name;
        ASSERT_EQ(t.size(), c.recorded ? 1u : 0u) << c.name;
        if (!c.recorded) continue;
        EXPECT_EQ(t[0].vram, c.vram) << c.name;
        EXPECT_EQ(t[0].addend_reg, 3u) << c.name;
        EXPECT_EQ(t[0].jr_vram, func_addr + 4 * jr_index) << c.name;
        EXPECT_EQ(t[0].lw_vram, func_addr + 4 * (jr_index - 1)) << c.name;
        EXPECT_EQ(t[0].file_offset, at) << c.name;
        EXPECT_EQ(t[0].entries, (std::vector<uint32_t>{case0, case0 + 4, case0 + 8})) << c.name;
    }
}

TEST(Analysis, BadStackOffsets) {
    struct Case {
        uint32_t word;
        const char* message;
    } cases[] = {
        {sw(2, -4, 29), "Negative offset for sw to stack: -4\n"},
        {sw(2, 2, 29), "Invalid alignment on offset for sw to stack: 2\n"},
        {sw(2, -2, 29), "Invalid alignment on offset for sw to stack: -2\n"},
        {lw(2, -8, 29), "Negative offset for lw from stack: -8\n"},
        {lw(2, 6, 29), "Invalid alignment on offset for lw from stack: 6\n"},
    };
    for (const Case& c : cases) {
        Fixture f({c.word, jr(31), nop});
        std::vector<JumpTable> t;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f.run(t));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

TEST(Analysis, TwoTablesAtOneAddressFail) {
    std::vector<uint32_t> words = {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x100, 2), jr(2), nop,
                                   lui(4, 0x8020), addu(4, 4, 3), lw(4, 0x100, 4), jr(4), nop, jr(31), nop};
    Fixture f(words, {{0x100, func_addr + 0x28}, {0x104, 0}});
    std::vector<JumpTable> t;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.run(t));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to determine size of jump table at 0x80200100 for instruction at 0x8020000C\n");
}

TEST(Analysis, TablesAreSortedAndBoundEachOther) {
    // Second jr uses the lower table; the first table ends where the next begins.
    std::vector<uint32_t> words = {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x108, 2), jr(2), nop,
                                   lui(4, 0x8020), addu(4, 4, 3), lw(4, 0x100, 4), jr(4), nop, jr(31), nop};
    const uint32_t in = func_addr + 0x28;
    Fixture f(words, {{0x100, in}, {0x104, in}, {0x108, in}, {0x10C, in}, {0x110, in}});
    std::vector<JumpTable> t;
    ASSERT_TRUE(f.run(t));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].vram, 0x80200100u);
    EXPECT_EQ(t[0].jr_vram, func_addr + 0x20);
    EXPECT_EQ(t[0].entries.size(), 2u);
    EXPECT_EQ(t[1].vram, 0x80200108u);
    EXPECT_EQ(t[1].entries.size(), 3u);
}

TEST(Analysis, FirstWordOutsideTheFunctionFails) {
    Fixture f(body({lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x100, 2)}), {{0x100, 0x80300000}});
    std::vector<JumpTable> t;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.run(t));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to determine size of jump table at 0x80200100"),
              std::string::npos);
}

TEST(Analysis, LastTableStopsAtEndOfCode) {
    // The table is the last thing in the code file: every word points inside.
    std::vector<uint32_t> words = body({lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x40, 2)});
    const uint32_t in = func_addr + 0x18;
    Fixture f(words, {{0x40, in}, {0x44, in + 4}, {0x48, in + 8}}, 0x4C);
    std::vector<JumpTable> t;
    ASSERT_TRUE(f.run(t));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].entries.size(), 3u);
}

TEST(Analysis, TableLoadsWithoutDispatchAreRefused) {
    // Loads from a table of this function's code addresses that the linear pass
    // cannot pair with a jr: translating them would take a wrong path.
    const uint32_t in = func_addr + 0x10;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        const char* message; // empty: accepted
    } cases[] = {
        {"entry changed before the jump",
         {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x100, 2), addu(2, 2, 4), jr(2), nop, jr(31), nop},
         "Jump table at 0x80200100 loaded at 0x80200008 in f reaches no jr the analysis can follow\n"},
        // -O0 shape: the load branches to a shared jr whose register the pass has lost.
        {"shared jr behind a branch",
         {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x100, 2), beq(0, 0, 2), nop, slti(2, 4, 5), jr(2), nop, jr(31), nop},
         "Jump table at 0x80200100 loaded at 0x80200008 in f reaches no jr the analysis can follow\n"},
        // -Os computed goto: a second load on the loop path feeds the same jr.
        {"second load on a loop path",
         {lui(5, 0x8020), addu(2, 5, 3), lw(6, 0x100, 2), jr(6), nop, addu(6, 5, 4), beq(0, 0, -4),
          lw(6, 0x100, 6), jr(31), nop},
         "Jump table at 0x80200100 loaded at 0x8020001C in f reaches no jr the analysis can follow\n"},
        // A table of data (values outside the function) is an ordinary load.
        {"data table", {lui(2, 0x8020), addu(2, 2, 3), lw(2, 0x200, 2), jr(31), nop}, ""},
    };
    for (const Case& c : cases) {
        Fixture f(c.words, {{0x100, in}, {0x104, in + 4}, {0x200, 0x12345678}, {0x204, 0x80300000}});
        f.symbols.functions[0].name = "f";
        std::vector<JumpTable> t;
        testing::internal::CaptureStderr();
        const bool ok = f.run(t);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, *c.message == 0) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
        if (!ok) { EXPECT_TRUE(t.empty()) << c.name; }
    }
}
