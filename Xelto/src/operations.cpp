#include "xelto/operations.h"

#include <utility>

namespace Xelto {

namespace {

using I = InstrId;
using O = OperandKind;
using U = UnaryKind;
using B = BinaryKind;
using S = StoreKind;

template <typename Record, size_t N>
std::unordered_map<InstrId, Record> build(const std::pair<InstrId, Record> (&rows)[N]) {
    std::unordered_map<InstrId, Record> map;
    map.reserve(N);
    for (const auto& row : rows) map.emplace(row.first, row.second);
    return map;
}

constexpr UnaryOperation un(U k, O out, O in, bool fr = false, bool nan = false) { return {k, out, in, fr, nan}; }

const std::pair<InstrId, UnaryOperation> unary_rows[] = {
    {I::lui, un(U::LoadUpper, O::RegRt, O::ImmUnsigned16)},
    {I::mthi, un(U::Copy, O::Hi, O::RegRs)},
    {I::mtlo, un(U::Copy, O::Lo, O::RegRs)},
    {I::mfhi, un(U::Copy, O::RegRd, O::Hi)},
    {I::mflo, un(U::Copy, O::RegRd, O::Lo)},
    {I::mtc1, un(U::Copy, O::WordFs, O::RegRt)},
    {I::mfc1, un(U::WordToSigned, O::RegRt, O::WordFs)},
    {I::dmtc1, un(U::Copy, O::RawFs, O::RegRt)},
    {I::dmfc1, un(U::Copy, O::RegRt, O::RawFs)},
    {I::mov_s, un(U::Copy, O::SingleFd, O::SingleFs, true)},
    {I::mov_d, un(U::Copy, O::DoubleFd, O::DoubleFs, true)},
    {I::neg_s, un(U::NegSingle, O::SingleFd, O::SingleFs, true, true)},
    {I::abs_s, un(U::AbsSingle, O::SingleFd, O::SingleFs, true, true)},
    {I::sqrt_s, un(U::SqrtSingle, O::SingleFd, O::SingleFs, true, true)},
    {I::neg_d, un(U::NegDouble, O::DoubleFd, O::DoubleFs, true, true)},
    {I::abs_d, un(U::AbsDouble, O::DoubleFd, O::DoubleFs, true, true)},
    {I::sqrt_d, un(U::SqrtDouble, O::DoubleFd, O::DoubleFs, true, true)},
    {I::cvt_s_w, un(U::SingleFromWord, O::SingleFd, O::WordFs, true)},
    {I::cvt_w_s, un(U::WordFromSingle, O::WordFd, O::SingleFs, true)},
    {I::cvt_d_w, un(U::DoubleFromWord, O::DoubleFd, O::WordFs, true)},
    {I::cvt_w_d, un(U::WordFromDouble, O::WordFd, O::DoubleFs, true)},
    {I::cvt_d_s, un(U::DoubleFromSingle, O::DoubleFd, O::SingleFs, true, true)},
    {I::cvt_s_d, un(U::SingleFromDouble, O::SingleFd, O::DoubleFs, true, true)},
    {I::cvt_d_l, un(U::DoubleFromLong, O::DoubleFd, O::RawFs, true)},
    {I::cvt_l_d, un(U::LongFromDouble, O::RawFd, O::DoubleFs, true, true)},
    {I::cvt_s_l, un(U::SingleFromLong, O::SingleFd, O::RawFs, true)},
    {I::cvt_l_s, un(U::LongFromSingle, O::RawFd, O::SingleFs, true, true)},
    {I::trunc_w_s, un(U::TruncWordFromSingle, O::WordFd, O::SingleFs, true)},
    {I::round_w_s, un(U::RoundWordFromSingle, O::WordFd, O::SingleFs, true)},
    {I::ceil_w_s, un(U::CeilWordFromSingle, O::WordFd, O::SingleFs, true)},
    {I::floor_w_s, un(U::FloorWordFromSingle, O::WordFd, O::SingleFs, true)},
    {I::trunc_w_d, un(U::TruncWordFromDouble, O::WordFd, O::DoubleFs, true)},
    {I::round_w_d, un(U::RoundWordFromDouble, O::WordFd, O::DoubleFs, true)},
    {I::ceil_w_d, un(U::CeilWordFromDouble, O::WordFd, O::DoubleFs, true)},
    {I::floor_w_d, un(U::FloorWordFromDouble, O::WordFd, O::DoubleFs, true)},
    {I::trunc_l_s, un(U::TruncLongFromSingle, O::RawFd, O::SingleFs, true)},
    {I::trunc_l_d, un(U::TruncLongFromDouble, O::RawFd, O::DoubleFs, true)},
};
static_assert(std::size(unary_rows) == 37);

constexpr BinaryOperation bin(B k, O out, O a, O b, U ca = U::Copy, U cb = U::Copy, bool fr = false,
                              bool nan = false) {
    return {k, out, {ca, cb}, {a, b}, fr, nan};
}
constexpr BinaryOperation rrr(B k) { return bin(k, O::RegRd, O::RegRs, O::RegRt); }
constexpr BinaryOperation rri(B k, O imm, U ca = U::Copy) { return bin(k, O::RegRt, O::RegRs, imm, ca); }
constexpr BinaryOperation sft(B k, O amount, U ca, U cb) { return bin(k, O::RegRd, O::RegRt, amount, ca, cb); }
constexpr BinaryOperation fs3(B k) { return bin(k, O::SingleFd, O::SingleFs, O::SingleFt, U::Copy, U::Copy, true, true); }
constexpr BinaryOperation fd3(B k) { return bin(k, O::DoubleFd, O::DoubleFs, O::DoubleFt, U::Copy, U::Copy, true, true); }
constexpr BinaryOperation cs(B k) { return bin(k, O::FpuCondition, O::SingleFs, O::SingleFt, U::Copy, U::Copy, true); }
constexpr BinaryOperation cd(B k) { return bin(k, O::FpuCondition, O::DoubleFs, O::DoubleFt, U::Copy, U::Copy, true); }
constexpr BinaryOperation ld(B k) { return rri(k, O::ImmSigned16); }

const std::pair<InstrId, BinaryOperation> binary_rows[] = {
    {I::addu, rrr(B::Add32)}, {I::add, rrr(B::Add32)},
    {I::subu, rrr(B::Sub32)}, {I::sub, rrr(B::Sub32)}, {I::negu, rrr(B::Sub32)},
    {I::daddu, rrr(B::Add64)}, {I::dadd, rrr(B::Add64)},
    {I::dsubu, rrr(B::Sub64)}, {I::dsub, rrr(B::Sub64)},
    {I::addi, rri(B::Add32, O::ImmSigned16)}, {I::addiu, rri(B::Add32, O::ImmSigned16)},
    {I::daddi, rri(B::Add64, O::ImmSigned16)}, {I::daddiu, rri(B::Add64, O::ImmSigned16)},
    {I::and_, rrr(B::And64)}, {I::or_, rrr(B::Or64)}, {I::nor, rrr(B::Nor64)}, {I::xor_, rrr(B::Xor64)},
    {I::andi, rri(B::And64, O::ImmUnsigned16)}, {I::ori, rri(B::Or64, O::ImmUnsigned16)},
    {I::xori, rri(B::Xor64, O::ImmUnsigned16)},
    {I::sllv, sft(B::ShiftLeft32, O::RegRs, U::Copy, U::Mask5)},
    {I::dsllv, sft(B::ShiftLeft64, O::RegRs, U::Copy, U::Mask6)},
    {I::srlv, sft(B::ShiftRightLogical32, O::RegRs, U::ToUnsigned32, U::Mask5)},
    {I::dsrlv, sft(B::ShiftRightLogical64, O::RegRs, U::ToUnsigned64, U::Mask6)},
    {I::srav, sft(B::ShiftRightArith32, O::RegRs, U::ToSigned64, U::Mask5)},
    {I::dsrav, sft(B::ShiftRightArith64, O::RegRs, U::ToSigned64, U::Mask6)},
    {I::sll, sft(B::ShiftLeft32, O::ShiftAmount, U::Copy, U::Copy)},
    {I::dsll, sft(B::ShiftLeft64, O::ShiftAmount, U::Copy, U::Copy)},
    {I::dsll32, sft(B::ShiftLeft64, O::ShiftAmountPlus32, U::Copy, U::Copy)},
    {I::srl, sft(B::ShiftRightLogical32, O::ShiftAmount, U::ToUnsigned32, U::Copy)},
    {I::dsrl, sft(B::ShiftRightLogical64, O::ShiftAmount, U::ToUnsigned64, U::Copy)},
    {I::dsrl32, sft(B::ShiftRightLogical64, O::ShiftAmountPlus32, U::ToUnsigned64, U::Copy)},
    {I::sra, sft(B::ShiftRightArith32, O::ShiftAmount, U::ToSigned64, U::Copy)},
    {I::dsra, sft(B::ShiftRightArith64, O::ShiftAmount, U::ToSigned64, U::Copy)},
    {I::dsra32, sft(B::ShiftRightArith64, O::ShiftAmountPlus32, U::ToSigned64, U::Copy)},
    {I::slt, bin(B::Less, O::RegRd, O::RegRs, O::RegRt, U::ToSigned64, U::ToSigned64)},
    {I::sltu, bin(B::Less, O::RegRd, O::RegRs, O::RegRt, U::ToUnsigned64, U::ToUnsigned64)},
    {I::slti, rri(B::Less, O::ImmSigned16, U::ToSigned64)},
    {I::sltiu, rri(B::Less, O::ImmSigned16, U::ToUnsigned64)},
    {I::add_s, fs3(B::AddSingle)}, {I::sub_s, fs3(B::SubSingle)}, {I::mul_s, fs3(B::MulSingle)},
    {I::div_s, fs3(B::DivSingle)},
    {I::add_d, fd3(B::AddDouble)}, {I::sub_d, fd3(B::SubDouble)}, {I::mul_d, fd3(B::MulDouble)},
    {I::div_d, fd3(B::DivDouble)},
    // The low three bits of the condition pick the relation; the signalling
    // forms (bit 3) compare alike.
    {I::c_f_s, cs(B::AlwaysFalse)}, {I::c_sf_s, cs(B::AlwaysFalse)},
    {I::c_un_s, cs(B::UnorderedSingle)}, {I::c_ngle_s, cs(B::UnorderedSingle)},
    {I::c_eq_s, cs(B::EqualSingle)}, {I::c_seq_s, cs(B::EqualSingle)},
    {I::c_ueq_s, cs(B::UnorderedEqualSingle)}, {I::c_ngl_s, cs(B::UnorderedEqualSingle)},
    {I::c_olt_s, cs(B::LessSingle)}, {I::c_lt_s, cs(B::LessSingle)},
    {I::c_ult_s, cs(B::UnorderedLessSingle)}, {I::c_nge_s, cs(B::UnorderedLessSingle)},
    {I::c_ole_s, cs(B::LessEqualSingle)}, {I::c_le_s, cs(B::LessEqualSingle)},
    {I::c_ule_s, cs(B::UnorderedLessEqualSingle)}, {I::c_ngt_s, cs(B::UnorderedLessEqualSingle)},
    {I::c_f_d, cd(B::AlwaysFalse)}, {I::c_sf_d, cd(B::AlwaysFalse)},
    {I::c_un_d, cd(B::UnorderedDouble)}, {I::c_ngle_d, cd(B::UnorderedDouble)},
    {I::c_eq_d, cd(B::EqualDouble)}, {I::c_seq_d, cd(B::EqualDouble)},
    {I::c_ueq_d, cd(B::UnorderedEqualDouble)}, {I::c_ngl_d, cd(B::UnorderedEqualDouble)},
    {I::c_olt_d, cd(B::LessDouble)}, {I::c_lt_d, cd(B::LessDouble)},
    {I::c_ult_d, cd(B::UnorderedLessDouble)}, {I::c_nge_d, cd(B::UnorderedLessDouble)},
    {I::c_ole_d, cd(B::LessEqualDouble)}, {I::c_le_d, cd(B::LessEqualDouble)},
    {I::c_ule_d, cd(B::UnorderedLessEqualDouble)}, {I::c_ngt_d, cd(B::UnorderedLessEqualDouble)},
    {I::ld, ld(B::LoadDoubleword)}, {I::lw, ld(B::LoadWord)}, {I::lwu, ld(B::LoadWordUnsigned)},
    {I::lh, ld(B::LoadHalf)}, {I::lhu, ld(B::LoadHalfUnsigned)}, {I::lb, ld(B::LoadByte)},
    {I::lbu, ld(B::LoadByteUnsigned)},
    {I::ldl, ld(B::LoadDoublewordLeft)}, {I::ldr, ld(B::LoadDoublewordRight)}, {I::lwl, ld(B::LoadWordLeft)},
    {I::lwr, ld(B::LoadWordRight)},
    {I::lwc1, bin(B::LoadWord, O::WordFt, O::RegRs, O::ImmSigned16)},
    {I::ldc1, bin(B::LoadDoubleword, O::RawFt, O::RegRs, O::ImmSigned16, U::Copy, U::Copy, true)},
};
static_assert(std::size(binary_rows) == 92);

constexpr BranchCondition br(B k, O a, O b, U ca, bool link, bool likely) {
    return {k, {ca, U::Copy}, {a, b}, link, likely};
}

const std::pair<InstrId, BranchCondition> branch_rows[] = {
    {I::beq, br(B::Equal, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::beql, br(B::Equal, O::RegRs, O::RegRt, U::Copy, false, true)},
    {I::bne, br(B::NotEqual, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::bnel, br(B::NotEqual, O::RegRs, O::RegRt, U::Copy, false, true)},
    {I::bgez, br(B::GreaterEqual, O::RegRs, O::Zero, U::ToSigned64, false, false)},
    {I::bgezl, br(B::GreaterEqual, O::RegRs, O::Zero, U::ToSigned64, false, true)},
    {I::bgezal, br(B::GreaterEqual, O::RegRs, O::Zero, U::ToSigned64, true, false)},
    {I::bgezall, br(B::GreaterEqual, O::RegRs, O::Zero, U::ToSigned64, true, true)},
    {I::bgtz, br(B::Greater, O::RegRs, O::Zero, U::ToSigned64, false, false)},
    {I::bgtzl, br(B::Greater, O::RegRs, O::Zero, U::ToSigned64, false, true)},
    {I::blez, br(B::LessEqual, O::RegRs, O::Zero, U::ToSigned64, false, false)},
    {I::blezl, br(B::LessEqual, O::RegRs, O::Zero, U::ToSigned64, false, true)},
    {I::bltz, br(B::Less, O::RegRs, O::Zero, U::ToSigned64, false, false)},
    {I::bltzl, br(B::Less, O::RegRs, O::Zero, U::ToSigned64, false, true)},
    {I::bltzal, br(B::Less, O::RegRs, O::Zero, U::ToSigned64, true, false)},
    {I::bltzall, br(B::Less, O::RegRs, O::Zero, U::ToSigned64, true, true)},
    {I::bc1f, br(B::Equal, O::FpuCondition, O::Zero, U::Copy, false, false)},
    {I::bc1fl, br(B::Equal, O::FpuCondition, O::Zero, U::Copy, false, true)},
    {I::bc1t, br(B::NotEqual, O::FpuCondition, O::Zero, U::Copy, false, false)},
    {I::bc1tl, br(B::NotEqual, O::FpuCondition, O::Zero, U::Copy, false, true)},
};
static_assert(std::size(branch_rows) == 20);

const std::pair<InstrId, StoreOperation> store_rows[] = {
    {I::sd, {S::StoreDoubleword, O::RegRt}},   {I::sdl, {S::StoreDoublewordLeft, O::RegRt}},
    {I::sdr, {S::StoreDoublewordRight, O::RegRt}}, {I::sw, {S::StoreWord, O::RegRt}},
    {I::swl, {S::StoreWordLeft, O::RegRt}},    {I::swr, {S::StoreWordRight, O::RegRt}},
    {I::sh, {S::StoreHalf, O::RegRt}},         {I::sb, {S::StoreByte, O::RegRt}},
    {I::sdc1, {S::StoreFpuDoubleword, O::RawFt}}, {I::swc1, {S::StoreFpuWord, O::WordFt}},
};
static_assert(std::size(store_rows) == 10);

// Traps compare the whole 64-bit registers; the immediate forms sign-extend.
const std::pair<InstrId, BranchCondition> trap_rows[] = {
    {I::teq, br(B::Equal, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::tne, br(B::NotEqual, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::tge, br(B::GreaterEqual, O::RegRs, O::RegRt, U::ToSigned64, false, false)},
    {I::tgeu, br(B::GreaterEqual, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::tlt, br(B::Less, O::RegRs, O::RegRt, U::ToSigned64, false, false)},
    {I::tltu, br(B::Less, O::RegRs, O::RegRt, U::Copy, false, false)},
    {I::teqi, br(B::Equal, O::RegRs, O::ImmSigned16, U::Copy, false, false)},
    {I::tnei, br(B::NotEqual, O::RegRs, O::ImmSigned16, U::Copy, false, false)},
    {I::tgei, br(B::GreaterEqual, O::RegRs, O::ImmSigned16, U::ToSigned64, false, false)},
    {I::tgeiu, br(B::GreaterEqual, O::RegRs, O::ImmSigned16, U::Copy, false, false)},
    {I::tlti, br(B::Less, O::RegRs, O::ImmSigned16, U::ToSigned64, false, false)},
    {I::tltiu, br(B::Less, O::RegRs, O::ImmSigned16, U::Copy, false, false)},
};
static_assert(std::size(trap_rows) == 12);

std::array<BinaryKindText, 55> build_texts() {
    std::array<BinaryKindText, 55> t{};
    auto set = [&](B k, const char* f, const char* op) { t[static_cast<size_t>(k)] = {f, op}; };
    set(B::Add32, "ADD32", ""); set(B::Sub32, "SUB32", "");
    set(B::Add64, "", "+"); set(B::AddSingle, "", "+"); set(B::AddDouble, "", "+");
    set(B::Sub64, "", "-"); set(B::SubSingle, "", "-"); set(B::SubDouble, "", "-");
    set(B::MulSingle, "MUL_S", ""); set(B::MulDouble, "MUL_D", "");
    set(B::DivSingle, "DIV_S", ""); set(B::DivDouble, "DIV_D", "");
    set(B::And64, "", "&"); set(B::Or64, "", "|"); set(B::Nor64, "~", "|"); set(B::Xor64, "", "^");
    set(B::ShiftLeft32, "S32", "<<"); set(B::ShiftLeft64, "", "<<");
    set(B::ShiftRightLogical32, "S32", ">>"); set(B::ShiftRightArith32, "S32", ">>");
    set(B::ShiftRightLogical64, "", ">>"); set(B::ShiftRightArith64, "", ">>");
    set(B::Equal, "", "=="); set(B::EqualSingle, "", "=="); set(B::EqualDouble, "", "==");
    set(B::NotEqual, "", "!=");
    set(B::Less, "", "<"); set(B::LessSingle, "", "<"); set(B::LessDouble, "", "<");
    set(B::LessEqual, "", "<="); set(B::LessEqualSingle, "", "<="); set(B::LessEqualDouble, "", "<=");
    set(B::Greater, "", ">"); set(B::GreaterEqual, "", ">=");
    set(B::LoadDoubleword, "LD", ""); set(B::LoadWord, "MEM_W", ""); set(B::LoadWordUnsigned, "MEM_WU", "");
    set(B::LoadHalf, "MEM_H", ""); set(B::LoadHalfUnsigned, "MEM_HU", ""); set(B::LoadByte, "MEM_B", "");
    set(B::LoadByteUnsigned, "MEM_BU", "");
    set(B::LoadDoublewordLeft, "do_ldl", ""); set(B::LoadDoublewordRight, "do_ldr", "");
    set(B::LoadWordLeft, "do_lwl", ""); set(B::LoadWordRight, "do_lwr", "");
    set(B::AlwaysTrue, "", ""); set(B::AlwaysFalse, "", "");
    for (B k : {B::UnorderedSingle, B::UnorderedDouble}) set(k, "UNORDERED", "");
    for (B k : {B::UnorderedEqualSingle, B::UnorderedEqualDouble}) set(k, "UEQ", "");
    for (B k : {B::UnorderedLessSingle, B::UnorderedLessDouble}) set(k, "ULT", "");
    for (B k : {B::UnorderedLessEqualSingle, B::UnorderedLessEqualDouble}) set(k, "ULE", "");
    return t;
}

} // namespace

const std::unordered_map<InstrId, UnaryOperation> unary_operations = build(unary_rows);
const std::unordered_map<InstrId, BinaryOperation> binary_operations = build(binary_rows);
const std::unordered_map<InstrId, BranchCondition> branch_conditions = build(branch_rows);
const std::unordered_map<InstrId, StoreOperation> store_operations = build(store_rows);
const std::unordered_map<InstrId, BranchCondition> trap_conditions = build(trap_rows);
const std::array<BinaryKindText, 55> binary_kind_texts = build_texts();

int float_operand_register(OperandKind k, const InstructionFields& f) {
    switch ((static_cast<uint32_t>(k) - 3) % 3) {
    case 0: return f.fd;
    case 1: return f.fs;
    default: return f.ft;
    }
}

int gpr_operand_register(OperandKind k, const InstructionFields& f) {
    switch (k) {
    case OperandKind::RegRd: return f.rd;
    case OperandKind::RegRs: return f.rs;
    case OperandKind::RegRt: return f.rt;
    default: return 0;
    }
}

} // namespace Xelto
