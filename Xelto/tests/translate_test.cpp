#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "jit_fixture.h"
#include "mips_asm.h"
#include "xelto/translate.h"

using namespace Xelto;
using namespace masm;
using xelto_test::section_address;

namespace {

// Writes one line per generator call.
class RecordingGenerator final : public Generator {
public:
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }

    void gen_binary_op(const BinaryOperation& op, const InstructionFields& f) override {
        add(fmt::format("binary {} rd={} rs={} rt={} reloc={}", int(op.kind), f.rd, f.rs, f.rt, f.reloc_type));
    }
    void gen_unary_op(const UnaryOperation& op, const InstructionFields&) override { add(fmt::format("unary {}", int(op.kind))); }
    void gen_store(const StoreOperation& op, const InstructionFields&) override { add(fmt::format("store {}", int(op.kind))); }
    void begin_function(const std::string& name, size_t index) override { add(fmt::format("begin {} {}", name, index)); }
    void finish_function() override { add("finish"); }
    void call_via_lookup(uint32_t vram) override { add(fmt::format("lookup {:08X}", vram)); }
    void call_via_register(int reg) override { add(fmt::format("call_reg {}", reg)); }
    void hold_jump_register(int reg) override { add(fmt::format("hold {}", reg)); }
    void call_reference_symbol(const ModSymbols&, uint16_t section, size_t symbol, uint32_t offset) override {
        add(fmt::format("reference {} {} {}", section, symbol, offset));
    }
    void call_local_function(const ModSymbols&, size_t index) override { add(fmt::format("local {}", index)); }
    void call_by_name(const std::string& name) override { add("by_name " + name); }
    void jump_to_label(LabelId l) override { add("jump " + label_name(l)); }
    void place_label(LabelId l) override { add("label " + label_name(l)); }
    void declare_table_addend(const JumpTable&, int reg) override { add(fmt::format("addend {}", reg)); }
    void open_conditional(const BranchCondition& c, const InstructionFields&) override {
        add(fmt::format("open {}", int(c.comparison)));
    }
    void close_conditional() override { add("close"); }
    void open_jump_table(const ModSymbols&, const JumpTable& t, int reg) override {
        add(fmt::format("table {:08X} reg={}", t.vram, reg));
    }
    void jump_table_case(int index, LabelId l) override { add(fmt::format("case {} {}", index, label_name(l))); }
    void jump_table_default(uint32_t vram, uint32_t table) override { add(fmt::format("default {:08X} {:08X}", vram, table)); }
    void close_jump_table() override { add("close_table"); }
    void gen_return(const ModSymbols&, size_t index) override { add(fmt::format("return {}", index)); }
    void check_float_mode(int reg) override { add(fmt::format("check_fr {}", reg)); }
    void check_nan(int reg, bool d) override { add(fmt::format("check_nan {} {}", reg, d)); }
    void read_status_register(int reg) override { add(fmt::format("mfc0 {}", reg)); }
    void write_status_register(int reg) override { add(fmt::format("mtc0 {}", reg)); }
    void read_fpu_control(int reg) override { add(fmt::format("cfc1 {}", reg)); }
    void write_fpu_control(int reg) override { add(fmt::format("ctc1 {}", reg)); }
    void gen_mul_div(InstrId id, int rs, int rt) override { add(fmt::format("muldiv {} {} {}", instr_name(id), rs, rt)); }
    void gen_syscall(uint32_t vram) override { add(fmt::format("syscall {:08X}", vram)); }
    void gen_break(uint32_t vram) override { add(fmt::format("break {:08X}", vram)); }
    void gen_trap(const BranchCondition& c, const InstructionFields& f, uint32_t vram) override {
        add(fmt::format("trap {} rs={} rt={} imm={} {:08X}", int(c.comparison), f.rs, f.rt, f.imm16, vram));
    }
    void gen_idle_loop() override { add("idle"); }
    void gen_trigger_event(uint32_t index) override { add(fmt::format("event {}", index)); }
    void gen_comment(const Instruction&) override {}
};

const std::string add32 = "binary 0"; // prefix of an Add32 record

class Translate : public ::testing::Test {
protected:
    Translate() {
        disable_pseudo_instructions();
        ModSection s;
        s.address = section_address;
        s.size = 0x1000;
        s.relocatable = true;
        symbols.sections.push_back(s);
        symbols.code_bytes.resize(0x1000);
    }
    size_t add(uint32_t offset, std::vector<uint32_t> words, std::string name = "") {
        ModFunction f;
        f.address = section_address + offset;
        f.file_offset = offset;
        f.name = name.empty() ? fmt::format("f{}", symbols.functions.size()) : name;
        for (size_t i = 0; i < words.size(); ++i) {
            f.words.push_back(__builtin_bswap32(words[i]));
            put(offset + uint32_t(4 * i), words[i]);
        }
        const size_t index = symbols.functions.size();
        symbols.functions_by_address[f.address].push_back(index);
        symbols.functions.push_back(std::move(f));
        return index;
    }
    void put(uint32_t offset, uint32_t w) {
        for (int i = 0; i < 4; ++i) symbols.code_bytes[offset + i] = uint8_t(w >> (24 - 8 * i));
    }
    bool run(size_t index) {
        gen.calls.clear();
        std::ostringstream out;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = translate_function(gen, symbols, index, out, {}, true);
        stdout_text = testing::internal::GetCapturedStdout();
        stderr_text = testing::internal::GetCapturedStderr();
        return ok;
    }
    // The calls without the begin and finish lines.
    std::vector<std::string> first(size_t n) const {
        std::vector<std::string> b = body();
        b.resize(std::min(n, b.size()));
        return b;
    }
    std::vector<std::string> body() const {
        std::vector<std::string> b = gen.calls;
        if (!b.empty() && b.front().rfind("begin", 0) == 0) b.erase(b.begin());
        if (!b.empty() && b.back() == "finish") b.pop_back();
        return b;
    }

    ModSymbols symbols;
    RecordingGenerator gen;
    std::string stdout_text, stderr_text;
};

using V = std::vector<std::string>;
constexpr uint32_t A = section_address;

} // namespace

TEST_F(Translate, EmptyFunction) {
    add(0, {});
    EXPECT_TRUE(run(0));
    EXPECT_EQ(gen.calls, (V{"begin f0 0", "finish"}));
}

TEST_F(Translate, BranchLikelySkipsTheSequentialDelaySlot) {
    // 0: beql a0, a1, 12 ; 4: addiu v0 ; 8: jr ra ; 12: nop (target) ...
    add(0, {beql(4, 5, 2), addiu(2, 2, 1), jr(31), nop, beql(4, 0, -5), addiu(3, 3, 1), jr(31), nop});
    ASSERT_TRUE(run(0)) << stderr_text;
    const V expected = {
        "label L_80100000",
        "open 22",
        add32 + " rd=0 rs=2 rt=2 reloc=0",
        "jump L_8010000C",
        "close",
        "jump skip_0",
        add32 + " rd=0 rs=2 rt=2 reloc=0",
        "label skip_0",
        "return 0", // jr ra with its delay slot (nop: nothing)
        "label L_8010000C",
        "open 22",
        add32 + " rd=0 rs=3 rt=3 reloc=0",
        "jump L_80100000",
        "close",
        "jump skip_1",
        add32 + " rd=0 rs=3 rt=3 reloc=0",
        "label skip_1",
        "return 0",
    };
    EXPECT_EQ(body(), expected);
}

TEST_F(Translate, JalWithItsAfterLabel) {
    add(0, {jal(A + 0x100), addiu(4, 0, 5), jal(A + 0x100), nop, jr(31), nop});
    add(0x100, {jr(31), nop});
    ASSERT_TRUE(run(0)) << stderr_text;
    const V expected = {
        add32 + " rd=0 rs=0 rt=4 reloc=0", "local 1", "jump after_0",
        add32 + " rd=0 rs=0 rt=4 reloc=0", "label after_0",
        "local 1", "jump after_1", "label after_1",
        "return 0",
    };
    EXPECT_EQ(body(), expected);
}

TEST_F(Translate, SwitchBecomesAJumpTable) {
    const uint32_t table = A + 0x200;
    add(0, {sll(3, 4, 2), lui(2, int(table >> 16)), addu(2, 2, 3), lw(2, int(table & 0xFFFF), 2), jr(2), nop,
            addiu(2, 0, 1), jr(31), nop, addiu(2, 0, 2), jr(31), nop});
    put(0x200, A + 0x18);
    put(0x204, A + 0x24);
    ASSERT_TRUE(run(0)) << stderr_text;
    const V expected = {
        "binary 16 rd=3 rs=0 rt=4 reloc=0",
        "unary 5",
        "addend 3",
        add32 + " rd=2 rs=2 rt=3 reloc=0",
        add32 + " rd=0 rs=2 rt=2 reloc=0", // the table load computes the entry address
        "hold 2",
        "table 80100200 reg=2",
        "case 0 L_80100018",
        "case 1 L_80100024",
        "default 80100010 80100200",
        "close_table",
        "label L_80100018",
        add32 + " rd=0 rs=0 rt=2 reloc=0",
        "return 0",
        "label L_80100024",
        add32 + " rd=0 rs=0 rt=2 reloc=0",
        "return 0",
    };
    EXPECT_EQ(body(), expected);
}

TEST_F(Translate, SyscallBreakIdleAndTailCall) {
    add(0, {syscall_, break_, j(A + 8), nop, j(A + 0x100), addiu(2, 0, 1)}, "sys");
    add(0x100, {jr(31), nop});
    ASSERT_TRUE(run(0)) << stderr_text;
    const V expected = {
        "syscall 80100000", "return 0", "break 80100004", "label L_80100008", "idle",
        add32 + " rd=0 rs=0 rt=2 reloc=0", "local 1", "return 0",
        add32 + " rd=0 rs=0 rt=2 reloc=0",
    };
    EXPECT_EQ(body(), expected);
    EXPECT_EQ(stdout_text, "[Info] Tail call in sys to 0x80100100\n");
}

TEST_F(Translate, CallTargetsThatCannotBeResolved) {
    add(0, {jal(A + 0x104), nop, jr(31), nop}, "static");
    add(0x100, {jr(31), nop});
    ASSERT_TRUE(run(0));
    EXPECT_EQ(body()[0], "by_name static_0_80100104");

    add(0x20, {jal(0x80300000), nop, jr(31), nop}, "missing");
    EXPECT_FALSE(run(2));
    EXPECT_EQ(stderr_text, "No function found for jal target: 0x80300000\nError in veskiling missing, clearing output file\n");
    EXPECT_EQ(body(), V{}); // nothing of the call was emitted
}

TEST_F(Translate, AmbiguousTargetFallsBackToLookup) {
    for (int i = 0; i < 2; ++i) {
        ModSection game;
        game.address = 0x80400000;
        game.size = 0x100;
        game.relocatable = false;
        symbols.sections.push_back(game);
        ModFunction f;
        f.address = 0x80400000;
        f.words = {0, 0};
        f.section_index = uint16_t(1 + i);
        symbols.functions_by_address[f.address].push_back(symbols.functions.size());
        symbols.functions.push_back(f);
    }
    const size_t caller = add(0, {jal(0x80400000), nop, jr(31), nop}, "caller");
    ASSERT_TRUE(run(caller));
    EXPECT_EQ(body()[0], "lookup 80400000");
    EXPECT_EQ(stderr_text,
              "[Info] Ambiguous jal target 0x80400000 in function caller, falling back to function lookup\n");
    size_t out = 99;
    EXPECT_EQ(find_jal_target(symbols, 0, 0x80400000, out), JalTargetResult::Ambiguous);
    // One candidate is enough to pin it down.
    symbols.sections[2].relocatable = true;
    EXPECT_EQ(find_jal_target(symbols, 0, 0x80400000, out), JalTargetResult::Found);
    EXPECT_EQ(out, 0u);
}

TEST_F(Translate, AddressLookupSwitch) {
    add(0, {jal(A + 0x100), nop, jr(31), nop});
    add(0x100, {jr(31), nop});
    symbols.calls_by_address_lookup = true;
    ASSERT_TRUE(run(0));
    EXPECT_EQ(body()[0], "lookup 80100100");
    EXPECT_EQ(stderr_text, "");
}

TEST_F(Translate, WordlessFunctionCountsOnlyIn0x8F) {
    ModFunction empty;
    empty.address = 0x8F000000;
    symbols.functions_by_address[empty.address].push_back(symbols.functions.size());
    symbols.functions.push_back(empty);
    size_t out = 99;
    EXPECT_EQ(find_jal_target(symbols, 0, 0x8F000000, out), JalTargetResult::Found);
    ModFunction other;
    other.address = 0x80100800;
    symbols.functions_by_address[other.address].push_back(symbols.functions.size());
    symbols.functions.push_back(other);
    EXPECT_EQ(find_jal_target(symbols, 0, 0x80100800, out), JalTargetResult::InSectionNoFunction);
}

TEST_F(Translate, RelocatedCalls) {
    add(0, {jal(0), nop, jal(0), nop, jal(0), nop, jr(31), nop}, "relocs");
    ModReloc import{A + 0, 0, 2, ImportSectionMarker, R_MIPS_26, true};
    ModReloc game{A + 8, 0x40, 0, 5, R_MIPS_26, true};
    ModReloc event{A + 16, 0, 3, EventSectionMarker, R_MIPS_26, true};
    symbols.sections[0].relocs = {import, game, event};
    ASSERT_TRUE(run(0)) << stderr_text;
    const V expected = {"reference 65533 2 0", "jump after_0", "label after_0", "reference 5 0 64", "jump after_1",
                        "label after_1", "event 3", "jump after_2", "label after_2"};
    EXPECT_EQ(first(9), expected);

    symbols.sections[0].relocs = {ModReloc{A + 0, 0, 0, 5, R_MIPS_HI16, true}};
    EXPECT_FALSE(run(0));
    EXPECT_EQ(stderr_text, "Unsupported reloc type 5 on jal instruction in relocs\nError in veskiling relocs, clearing output file\n");
}

TEST_F(Translate, RelocationFieldsReachTheGenerator) {
    add(0, {lui(2, 0), addiu(2, 2, 0), lw(3, 0, 2), jr(31), nop});
    symbols.sections[0].relocs = {{A + 0, 0x10, 0, 0, R_MIPS_HI16, false},
                                  {A + 4, 0x10, 0, 0, R_MIPS_LO16, false},
                                  {A + 8, 0x20, 0, 3, R_MIPS_LO16, true}};
    ASSERT_TRUE(run(0));
    EXPECT_EQ(body()[1], add32 + " rd=0 rs=2 rt=2 reloc=6");
    EXPECT_EQ(body()[2], "binary 35 rd=0 rs=2 rt=3 reloc=6");
}

TEST_F(Translate, RefusalsAndTheirMessages) {
    struct Case {
        uint32_t word;
        const char* message;
    } cases[] = {
        {jalr(30, 4), "Invalid return address reg for jalr: f30\n"},
        {mfc0(2, 9), "Unhandled cop0 register in mfc0: 9\n"},
        {mtc0(2, 9), "Unhandled cop0 register in mtc0: 9\n"},
        {cfc1(2, 0), "Invalid FP control register for cfc1: 0\n"},
        {ctc1(2, 0), "Invalid FP control register for ctc1: 0\n"},
        {tlbp, "Unhandled instruction: tlbp\n"},
        {movz(2, 3, 4), "Unhandled instruction: movz\n"},
        {round_l(D, 0, 2), "Unhandled instruction: round.l.d\n"},
        {0x7C000000, "Unhandled instruction: INVALID\n"},
    };
    for (const Case& c : cases) {
        symbols.functions.clear();
        symbols.functions_by_address.clear();
        add(0, {c.word, nop, jr(31), nop}, "bad");
        EXPECT_FALSE(run(0));
        EXPECT_EQ(stderr_text, std::string(c.message) + "Error in veskiling bad, clearing output file\n");
        EXPECT_NE(gen.calls.back(), "finish");
    }
    symbols.functions.clear();
    symbols.functions_by_address.clear();
    add(0, {sw(2, -4, 29), jr(31), nop});
    symbols.functions[0].name = "";
    EXPECT_FALSE(run(0));
    EXPECT_EQ(stderr_text, "Negative offset for sw to stack: -4\nFailed to analyze \n");
}

TEST_F(Translate, AcceptedSystemInstructions) {
    add(0, {mfc0(2, 12), mtc0(2, 12), cfc1(3, 31), ctc1(3, 31), mult(4, 5), jr(4), nop});
    ASSERT_TRUE(run(0));
    EXPECT_EQ(body(), (V{"mfc0 2", "mtc0 2", "cfc1 3", "ctc1 3", "muldiv mult 4 5", "hold 4", "call_reg 4", "return 0"}));
    EXPECT_EQ(stdout_text, "[Info] Indirect tail call in f0\n");
}

TEST_F(Translate, FloatChecksPrecedeTheOperation) {
    add(0, {add_f(S, 0, 2, 4), jr(31), nop});
    ASSERT_TRUE(run(0));
    EXPECT_EQ(first(6),
              (V{"check_fr 0", "check_fr 2", "check_fr 4", "check_nan 2 false", "check_nan 4 false", "binary 4 rd=2 rs=16 rt=4 reloc=0"}));
}

TEST_F(Translate, BranchesOutsideTheFunction) {
    // Below the start with no function there is refused (it would land on the first instruction).
    add(0x100, {beq(4, 5, -8), nop, jr(31), nop}, "below");
    EXPECT_FALSE(run(0));
    EXPECT_NE(stderr_text.find("[Warn] Function below is branching outside of the function (to 0x801000E4)"),
              std::string::npos);
    // Past the end: the jump waits for a label that is never placed.
    add(0x200, {beq(4, 5, 8), nop, jr(31), nop}, "past");
    EXPECT_TRUE(run(1));
    EXPECT_EQ(body()[1], "jump L_80100224");
    // To another function: a conditional tail call.
    add(0x300, {beq(4, 5, 0x3C), nop, jr(31), nop}, "tail");
    add(0x3F4, {jr(31), nop});
    ASSERT_TRUE(run(2)) << stderr_text;
    EXPECT_EQ(first(4), (V{"open 22", "local 3", "return 2", "close"}));
    EXPECT_EQ(stdout_text, "Tail call in tail to 0x801003F4\n");
}

TEST_F(Translate, BgezalLinksInsideTheConditional) {
    add(0, {bgezal(4, -1), addiu(2, 0, 1), jr(31), nop, jr(31), nop});
    ASSERT_TRUE(run(0)) << stderr_text;
    EXPECT_EQ(first(8),
              (V{"label L_80100000", "open 27", add32 + " rd=0 rs=0 rt=2 reloc=0", "local 0", "jump after_0", "close",
                 add32 + " rd=0 rs=0 rt=2 reloc=0", "label after_0"}));
}

TEST_F(Translate, LabelsBelowTheStartComeFirst) {
    add(0x100, {j(A + 0x200), nop}, "tail target");
    add(0x200, {addiu(2, 0, 1), bne(2, 0, -2), nop, jr(31), nop});
    ASSERT_TRUE(run(1));
    EXPECT_EQ(body()[0], "label L_80100200");
    EXPECT_EQ(std::count(gen.calls.begin(), gen.calls.end(), "label L_80100200"), 1);
}
