#pragma once
// Operation records for the instructions translated by table: for each covered
// instruction id, the operation kind and where each operand lives.

#include <array>
#include <cstdint>
#include <unordered_map>

#include "xelto/decoder.h"

namespace Xelto {

enum class OperandKind : uint32_t {
    RegRd = 0, RegRs = 1, RegRt = 2,
    SingleFd = 3, SingleFs = 4, SingleFt = 5,
    DoubleFd = 6, DoubleFs = 7, DoubleFt = 8,
    WordFd = 9, WordFs = 10, WordFt = 11,
    HighWordFd = 12, HighWordFs = 13, HighWordFt = 14,
    RawFd = 15, RawFs = 16, RawFt = 17,
    ImmUnsigned16 = 18, ImmSigned16 = 19,
    ShiftAmount = 20, ShiftAmountPlus32 = 21,
    FpuCondition = 22, Hi = 23, Lo = 24, Zero = 25,
};

enum class UnaryKind : uint32_t {
    Copy = 0, ToSigned32, ToUnsigned32, ToSigned64, ToUnsigned64, LoadUpper, Mask5, Mask6, WordToSigned,
    NegSingle, NegDouble, AbsSingle, AbsDouble, SqrtSingle, SqrtDouble,
    SingleFromWord, WordFromSingle, DoubleFromWord, WordFromDouble, DoubleFromSingle, SingleFromDouble,
    DoubleFromLong, LongFromDouble, SingleFromLong, LongFromSingle,
    TruncWordFromSingle, TruncWordFromDouble, TruncLongFromSingle, TruncLongFromDouble,
    RoundWordFromSingle, RoundWordFromDouble, RoundLongFromSingle, RoundLongFromDouble,
    CeilWordFromSingle, CeilWordFromDouble, CeilLongFromSingle, CeilLongFromDouble,
    FloorWordFromSingle, FloorWordFromDouble, FloorLongFromSingle, FloorLongFromDouble,
};

enum class BinaryKind : uint32_t {
    Add32 = 0, Sub32, Add64, Sub64, AddSingle, AddDouble, SubSingle, SubDouble, MulSingle, MulDouble,
    DivSingle, DivDouble, And64, Or64, Nor64, Xor64,
    ShiftLeft32, ShiftLeft64, ShiftRightLogical32, ShiftRightLogical64, ShiftRightArith32, ShiftRightArith64,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    EqualSingle, LessSingle, LessEqualSingle, EqualDouble, LessDouble, LessEqualDouble,
    LoadDoubleword, LoadWord, LoadWordUnsigned, LoadHalf, LoadHalfUnsigned, LoadByte, LoadByteUnsigned,
    LoadDoublewordLeft, LoadDoublewordRight, LoadWordLeft, LoadWordRight,
    AlwaysTrue, AlwaysFalse,
    // Float compares that are also true when either operand is NaN.
    UnorderedSingle, UnorderedEqualSingle, UnorderedLessSingle, UnorderedLessEqualSingle,
    UnorderedDouble, UnorderedEqualDouble, UnorderedLessDouble, UnorderedLessEqualDouble,
    Count
};
static_assert(static_cast<uint32_t>(BinaryKind::Count) == 55);

enum class StoreKind : uint32_t {
    StoreDoubleword = 0, StoreDoublewordLeft, StoreDoublewordRight, StoreWord, StoreWordLeft, StoreWordRight,
    StoreHalf, StoreByte, StoreFpuDoubleword, StoreFpuWord,
};

struct InstructionFields {
    int32_t rd = 0;
    int32_t rs = 0;
    int32_t rt = 0;
    int32_t sa = 0;
    int32_t fd = 0;
    int32_t fs = 0;
    int32_t ft = 0;
    int32_t cop1_cs = 0;
    uint16_t imm16 = 0;
    bool reloc_as_reference = false;
    uint8_t reloc_type = 0;
    uint32_t reloc_section = 0;
    uint32_t reloc_offset = 0;
};

struct UnaryOperation {
    UnaryKind kind;
    OperandKind output;
    OperandKind input;
    bool check_float_mode = false;
    bool check_nan = false;
};

struct BinaryOperation {
    BinaryKind kind;
    OperandKind output;
    std::array<UnaryKind, 2> conversions;
    std::array<OperandKind, 2> operands;
    bool check_float_mode = false;
    bool check_nan = false;
};

struct BranchCondition {
    BinaryKind comparison;
    std::array<UnaryKind, 2> conversions;
    std::array<OperandKind, 2> operands;
    bool link = false;
    bool likely = false;
};

struct StoreOperation {
    StoreKind kind;
    OperandKind value;
};

extern const std::unordered_map<InstrId, UnaryOperation> unary_operations;
extern const std::unordered_map<InstrId, BinaryOperation> binary_operations;
extern const std::unordered_map<InstrId, BranchCondition> branch_conditions;
extern const std::unordered_map<InstrId, StoreOperation> store_operations;
// Conditional traps (teq, tgei, ...): the condition under which the trap fires.
extern const std::unordered_map<InstrId, BranchCondition> trap_conditions;

// Textual form of a binary kind: a function-style name and an infix operator.
struct BinaryKindText {
    const char* func;
    const char* infix;
};
extern const std::array<BinaryKindText, 55> binary_kind_texts;

// Float-register kinds 3 to 17, and which field names their register.
inline bool is_float_operand(OperandKind k) {
    auto v = static_cast<uint32_t>(k);
    return v >= 3 && v <= 17;
}
inline bool is_word_float_operand(OperandKind k) {
    return k == OperandKind::WordFd || k == OperandKind::WordFs || k == OperandKind::WordFt;
}
inline bool is_gpr_operand(OperandKind k) {
    return k == OperandKind::RegRd || k == OperandKind::RegRs || k == OperandKind::RegRt;
}
// fd, fs or ft of a float-register kind.
int float_operand_register(OperandKind k, const InstructionFields& f);
int gpr_operand_register(OperandKind k, const InstructionFields& f);

} // namespace Xelto
