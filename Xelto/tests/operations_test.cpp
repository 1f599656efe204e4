#include <gtest/gtest.h>

#include "mips_asm.h"
#include "xelto/operations.h"

using namespace Xelto;
using namespace masm;

namespace {
DecoderConfig translation_config() {
    DecoderConfig c;
    c.pseudo_beqz = c.pseudo_bnez = c.pseudo_move = c.pseudo_not = c.pseudo_bal = false;
    return c;
}
InstrId id_of(uint32_t w) { return decode(w, 0x80000000, translation_config()).id(); }
int maps_holding(InstrId id) {
    return int(unary_operations.count(id)) + int(binary_operations.count(id)) + int(branch_conditions.count(id)) +
           int(store_operations.count(id));
}
} // namespace

TEST(OperationTables, SizesAndDisjointIds) {
    EXPECT_EQ(unary_operations.size(), 37u);
    EXPECT_EQ(trap_conditions.size(), 12u);
    EXPECT_EQ(binary_operations.size(), 92u);
    EXPECT_EQ(branch_conditions.size(), 20u);
    EXPECT_EQ(store_operations.size(), 10u);
    for (size_t i = 0; i < static_cast<size_t>(InstrId::count); ++i)
        EXPECT_LE(maps_holding(static_cast<InstrId>(i)), 1) << instr_name(static_cast<InstrId>(i));
}

TEST(OperationTables, DedicatedInstructionsAreInNoMap) {
    for (uint32_t w : {jal(0x80000100), jr(31), jalr(31, 4), mult(4, 5), div_(4, 5), syscall_, break_,
                       beq(0, 0, 4), j(0x80000100), mfc0(2, 12), ctc1(2, 31), nop, tlbp, movz(2, 3, 4),
                       round_l(S, 0, 2)})
        EXPECT_EQ(maps_holding(id_of(w)), 0) << instr_name(id_of(w));
    EXPECT_EQ(id_of(beq(0, 0, 4)), InstrId::b);
}

TEST(OperationTables, EdgeCases) {
    // negu is its own row: 0 - rt.
    EXPECT_EQ(id_of(subu(2, 0, 3)), InstrId::negu);
    const BinaryOperation& negu = binary_operations.at(InstrId::negu);
    EXPECT_EQ(negu.kind, BinaryKind::Sub32);
    EXPECT_EQ(negu.operands[0], OperandKind::RegRs);
    EXPECT_EQ(negu.operands[1], OperandKind::RegRt);

    EXPECT_EQ(id_of(or_(2, 3, 0)), InstrId::or_);
    EXPECT_EQ(binary_operations.at(InstrId::or_).kind, BinaryKind::Or64);

    EXPECT_EQ(binary_operations.at(id_of(c_cond(S, C_UN, 0, 2))).kind, BinaryKind::UnorderedSingle);
    EXPECT_EQ(binary_operations.at(id_of(c_cond(D, C_UEQ, 0, 2))).kind, BinaryKind::UnorderedEqualDouble);
    // Every c.cond.fmt maps by bits 2 to 0 of its condition (bit 0: also true when unordered).
    const BinaryKind by_bits_s[8] = {BinaryKind::AlwaysFalse,         BinaryKind::UnorderedSingle,
                                     BinaryKind::EqualSingle,         BinaryKind::UnorderedEqualSingle,
                                     BinaryKind::LessSingle,          BinaryKind::UnorderedLessSingle,
                                     BinaryKind::LessEqualSingle,     BinaryKind::UnorderedLessEqualSingle};
    const BinaryKind by_bits_d[8] = {BinaryKind::AlwaysFalse,         BinaryKind::UnorderedDouble,
                                     BinaryKind::EqualDouble,         BinaryKind::UnorderedEqualDouble,
                                     BinaryKind::LessDouble,          BinaryKind::UnorderedLessDouble,
                                     BinaryKind::LessEqualDouble,     BinaryKind::UnorderedLessEqualDouble};
    for (int cond = 0; cond < 16; ++cond) {
        const BinaryOperation& s = binary_operations.at(id_of(c_cond(S, cond, 0, 2)));
        const BinaryOperation& d = binary_operations.at(id_of(c_cond(D, cond, 0, 2)));
        EXPECT_EQ(s.kind, by_bits_s[cond & 7]) << cond;
        EXPECT_EQ(d.kind, by_bits_d[cond & 7]) << cond;
        EXPECT_EQ(s.output, OperandKind::FpuCondition);
        EXPECT_TRUE(s.check_float_mode);
        EXPECT_FALSE(s.check_nan);
    }

    EXPECT_EQ(binary_operations.at(InstrId::lwc1).output, OperandKind::WordFt);
    EXPECT_EQ(binary_operations.at(InstrId::ldc1).output, OperandKind::RawFt);
    const BinaryOperation& sltiu = binary_operations.at(InstrId::sltiu);
    EXPECT_EQ(sltiu.conversions[0], UnaryKind::ToUnsigned64);
    EXPECT_EQ(sltiu.operands[1], OperandKind::ImmSigned16);

    const BranchCondition& bgezall = branch_conditions.at(InstrId::bgezall);
    EXPECT_TRUE(bgezall.link);
    EXPECT_TRUE(bgezall.likely);
    EXPECT_EQ(bgezall.conversions[0], UnaryKind::ToSigned64);
    EXPECT_EQ(branch_conditions.at(InstrId::bc1t).comparison, BinaryKind::NotEqual);
    EXPECT_EQ(branch_conditions.at(InstrId::bc1t).operands[0], OperandKind::FpuCondition);

    EXPECT_EQ(store_operations.at(InstrId::swc1).value, OperandKind::WordFt);
    EXPECT_EQ(store_operations.at(InstrId::sdc1).kind, StoreKind::StoreFpuDoubleword);
    EXPECT_EQ(unary_operations.at(InstrId::mfc1).kind, UnaryKind::WordToSigned);
    EXPECT_EQ(unary_operations.at(InstrId::lui).input, OperandKind::ImmUnsigned16);
}

TEST(OperationTables, BinaryKindTexts) {
    EXPECT_STREQ(binary_kind_texts[0].func, "ADD32");
    EXPECT_STREQ(binary_kind_texts[14].func, "~");
    EXPECT_STREQ(binary_kind_texts[14].infix, "|");
    EXPECT_STREQ(binary_kind_texts[20].func, "S32");
    EXPECT_STREQ(binary_kind_texts[27].infix, ">=");
    EXPECT_STREQ(binary_kind_texts[44].func, "do_lwr");
    for (const BinaryKindText& t : binary_kind_texts) {
        EXPECT_NE(t.func, nullptr);
        EXPECT_NE(t.infix, nullptr);
    }
}
