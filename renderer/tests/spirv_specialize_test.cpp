#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ilvo_spirv.h"
#include "spirv_test_support.h"

namespace Ilvo {
namespace {

using test::assemble;
using test::stderrOf;
using test::validate;
using test::wordsOf;

// SpecIds 0 and 1 are ints (%10, %11), 4 a boolean (%12); %13 and %14 are
// float constants, %15 the module's first integer OpConstant.
const std::string head = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main" %30
OpExecutionMode %1 OriginUpperLeft
OpName %1 "main"
OpDecorate %30 Location 0
OpDecorate %10 SpecId 0
OpDecorate %11 SpecId 1
OpDecorate %12 SpecId 4
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeBool
%6 = OpTypeFloat 32
%7 = OpTypePointer Output %6
%30 = OpVariable %7 Output
%10 = OpSpecConstant %4 0
%11 = OpSpecConstant %4 0
%12 = OpSpecConstantTrue %5
%13 = OpConstant %6 1
%14 = OpConstant %6 2
%15 = OpConstant %4 0
)";

// The head as the optimiser leaves it when SpecIds 0 and 1 were given.
std::string headGiven(int32_t a, int32_t b, bool keepFloat13 = true, bool keepFloat14 = true) {
    std::string s = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main" %30
OpExecutionMode %1 OriginUpperLeft
OpDecorate %30 Location 0
OpDecorate %12 SpecId 4
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeBool
%6 = OpTypeFloat 32
%7 = OpTypePointer Output %6
%30 = OpVariable %7 Output
)";
    s += "%10 = OpConstant %4 " + std::to_string(a) + "\n";
    s += "%11 = OpConstant %4 " + std::to_string(b) + "\n";
    s += "%12 = OpSpecConstantTrue %5\n";
    if (keepFloat13) {
        s += "%13 = OpConstant %6 1\n";
    }
    if (keepFloat14) {
        s += "%14 = OpConstant %6 2\n";
    }
    s += "%15 = OpConstant %4 0\n";
    return s;
}

const std::string ifWithoutElse = R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
%41 = OpSGreaterThan %5 %10 %11
OpSelectionMerge %43 None
OpBranchConditional %41 %42 %43
%42 = OpLabel
OpStore %30 %13
OpBranch %43
%43 = OpLabel
%44 = OpPhi %6 %13 %42 %14 %40
OpStore %30 %44
OpReturn
OpFunctionEnd
)";

struct Result {
    bool ok = false;
    std::string errors;
    std::vector<uint8_t> bytes;
};

Result run(const std::vector<uint32_t> &module, const std::vector<SpirvSpecConstant> &constants, bool optimize = true) {
    SpirvShader shader;
    Result r;
    r.errors = stderrOf([&] {
        if (shader.parse(module.data(), module.size() * 4)) {
            r.ok = shader.specialize(constants.data(), static_cast<uint32_t>(constants.size()), r.bytes, optimize);
        }
    });
    return r;
}

// The instructions after the header; the header's bound is kept from the input.
std::vector<uint32_t> body(const std::vector<uint32_t> &words) {
    return words.size() > 5 ? std::vector<uint32_t>(words.begin() + 5, words.end()) : std::vector<uint32_t>{};
}

void expectModule(const Result &r, const std::string &expectedText) {
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(validate(r.bytes), "") << test::disassemble(r.bytes);
    EXPECT_EQ(body(wordsOf(r.bytes)), body(assemble(expectedText))) << test::disassemble(r.bytes);
}

size_t countOpcode(const std::vector<uint8_t> &bytes, uint32_t opcode) {
    const auto words = wordsOf(bytes);
    size_t n = 0;
    for (size_t p = 5; p < words.size() && (words[p] >> 16) != 0; p += words[p] >> 16) {
        n += (words[p] & 0xFFFF) == opcode;
    }
    return n;
}

std::vector<SpirvSpecConstant> ints(int32_t a, int32_t b) {
    return {{0, {static_cast<uint32_t>(a)}}, {1, {static_cast<uint32_t>(b)}}};
}

TEST(SpirvSpecialize, IfFoldedFalseRemovesTheThenBlockAndRepairsThePhi) {
    const Result r = run(assemble(head + ifWithoutElse), ints(0, 1));
    expectModule(r, headGiven(0, 1, false) + R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
OpBranch %43
%43 = OpLabel
%44 = OpPhi %6 %14 %40
OpStore %30 %44
OpReturn
OpFunctionEnd
)");
}

TEST(SpirvSpecialize, IfFoldedTrueKeepsTheMergeBlock) {
    const Result r = run(assemble(head + ifWithoutElse), ints(5, 1));
    // %14 fed only the dropped phi pair.
    expectModule(r, headGiven(5, 1, true, false) + R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
OpBranch %42
%42 = OpLabel
OpStore %30 %13
OpBranch %43
%43 = OpLabel
%44 = OpPhi %6 %13 %42
OpStore %30 %44
OpReturn
OpFunctionEnd
)");
}

const std::string switchBody = R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
OpSelectionMerge %49 None
OpSwitch %10 %48 1 %45 2 %46
%45 = OpLabel
OpStore %30 %13
OpBranch %47
%47 = OpLabel
OpBranch %49
%46 = OpLabel
OpStore %30 %14
OpBranch %49
%48 = OpLabel
OpBranch %49
%49 = OpLabel
OpReturn
OpFunctionEnd
)";

TEST(SpirvSpecialize, SwitchWithoutAMatchKeepsTheDefaultAndRemovesTheCaseChain) {
    const Result r = run(assemble(head + switchBody), ints(7, 0));
    expectModule(r, headGiven(7, 0, false, false) + R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
OpSelectionMerge %49 None
OpSwitch %15 %48
%48 = OpLabel
OpBranch %49
%49 = OpLabel
OpReturn
OpFunctionEnd
)");
}

TEST(SpirvSpecialize, SwitchMatchDropsTheDefault) {
    const Result r = run(assemble(head + switchBody), ints(2, 0));
    expectModule(r, headGiven(2, 0, false, true) + R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
OpSelectionMerge %49 None
OpSwitch %15 %46
%46 = OpLabel
OpStore %30 %14
OpBranch %49
%49 = OpLabel
OpReturn
OpFunctionEnd
)");
}

TEST(SpirvSpecialize, SwitchConstantSurvivesWhenItsOnlyUseIsDead) {
    // %15 is used once, by an add the fold makes dead before the switch is
    // rewritten to select on %15.
    const std::string module = head + R"(
%1 = OpFunction %2 None %3
%40 = OpLabel
%50 = OpIAdd %4 %15 %10
%51 = OpIEqual %5 %50 %11
OpSelectionMerge %43 None
OpBranchConditional %51 %42 %43
%42 = OpLabel
OpBranch %43
%43 = OpLabel
OpSelectionMerge %49 None
OpSwitch %10 %48 1 %45
%45 = OpLabel
OpBranch %49
%48 = OpLabel
OpBranch %49
%49 = OpLabel
OpReturn
OpFunctionEnd
)";
    const Result r = run(assemble(module), ints(3, 3));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(validate(r.bytes), "") << test::disassemble(r.bytes);
    EXPECT_NE(test::disassemble(r.bytes).find("%15 = OpConstant %4 0"), std::string::npos);
}

// One module per case: the operation on SpecIds 0 and 1, then a branch on
// whether it gave the expected value. Folded right, only the then-branch is
// left; left dynamic, the branch stays.
struct FoldCase {
    const char *op;
    int32_t a;
    int32_t b;
    bool boolResult;
    int32_t expected; // for a boolean result: 1 or 0
    bool folds;
    bool unsignedOps = false; // operands bitcast to an unsigned type first
};

class SpirvFold : public testing::TestWithParam<FoldCase> {};

TEST_P(SpirvFold, Table) {
    const FoldCase &c = GetParam();
    std::string module = head;
    module += "%16 = OpConstant %4 " + std::to_string(c.expected) + "\n";
    const bool unary = std::string(c.op) == "OpNot";
    if (c.unsignedOps) {
        module.insert(module.find("%30 = OpVariable"), "%9 = OpTypeInt 32 0\n");
        module += "%uexp = OpConstant %9 " + std::to_string(static_cast<uint32_t>(c.expected)) + "\n";
    }
    module += "%1 = OpFunction %2 None %3\n%40 = OpLabel\n";
    if (c.unsignedOps) {
        module += "%60 = OpBitcast %9 %10\n%61 = OpBitcast %9 %11\n";
        module += std::string("%41 = ") + c.op + " %9 %60 %61\n%52 = OpIEqual %5 %41 %uexp\n";
    } else {
        module += std::string("%41 = ") + c.op + (c.boolResult ? " %5 " : " %4 ") + "%10" + (unary ? "" : " %11") + "\n";
    }
    if (c.unsignedOps) {
    } else if (c.boolResult) {
        module += c.expected ? "%52 = OpLogicalEqual %5 %41 %41\n" : "%52 = OpLogicalNot %5 %41\n";
    } else {
        module += "%52 = OpIEqual %5 %41 %16\n";
    }
    module += R"(OpSelectionMerge %43 None
OpBranchConditional %52 %42 %43
%42 = OpLabel
OpStore %30 %13
OpBranch %43
%43 = OpLabel
OpReturn
OpFunctionEnd
)";
    const Result r = run(assemble(module), ints(c.a, c.b));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(validate(r.bytes), "") << test::disassemble(r.bytes);
    EXPECT_EQ(countOpcode(r.bytes, 250), c.folds ? 0u : 1u) << c.op;       // OpBranchConditional
    EXPECT_EQ(countOpcode(r.bytes, 62), 1u) << c.op << " took the wrong branch"; // the store
}

INSTANTIATE_TEST_SUITE_P(
    Ops, SpirvFold,
    testing::Values(FoldCase{"OpIAdd", 5, 7, false, 12, true}, FoldCase{"OpISub", 5, 7, false, -2, true},
                    FoldCase{"OpIMul", 0x10000, 0x10001, false, 0x10000, true},
                    FoldCase{"OpUDiv", -1, 2, false, 0x7FFFFFFF, true, true}, FoldCase{"OpSDiv", -7, 2, false, -3, true},
                    FoldCase{"OpUDiv", 7, 0, false, 0, false, true}, FoldCase{"OpSDiv", 7, 0, false, 0, false},
                    FoldCase{"OpSDiv", INT32_MIN, -1, false, INT32_MIN, false},
                    FoldCase{"OpShiftLeftLogical", 1, 33, false, 2, true},
                    FoldCase{"OpShiftRightLogical", INT32_MIN, 31, false, 1, true},
                    FoldCase{"OpShiftRightArithmetic", INT32_MIN, 31, false, -1, true},
                    FoldCase{"OpBitwiseOr", 0x0F, 0xF0, false, 0xFF, true},
                    FoldCase{"OpBitwiseXor", 0xFF, 0x0F, false, 0xF0, true},
                    FoldCase{"OpBitwiseAnd", 0xFF, 0x0F, false, 0x0F, true},
                    FoldCase{"OpNot", 0, 0, false, -1, true},
                    FoldCase{"OpUGreaterThan", -1, 1, true, 1, true}, FoldCase{"OpSGreaterThan", -1, 1, true, 0, true},
                    FoldCase{"OpUGreaterThanEqual", 3, 3, true, 1, true},
                    FoldCase{"OpULessThan", 1, -1, true, 1, true}, FoldCase{"OpULessThanEqual", 4, 3, true, 0, true},
                    FoldCase{"OpSGreaterThanEqual", -5, -5, true, 1, true},
                    FoldCase{"OpSLessThan", -5, 3, true, 1, true}, FoldCase{"OpSLessThanEqual", 3, -5, true, 0, true},
                    FoldCase{"OpIEqual", 9, 9, true, 1, true}, FoldCase{"OpINotEqual", 9, 9, true, 0, true}));

TEST(SpirvSpecialize, WideAndFloatConstantsStayDynamic) {
    const std::string module = R"(
OpCapability Shader
OpCapability Int64
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main" %30
OpExecutionMode %1 OriginUpperLeft
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeBool
%6 = OpTypeFloat 32
%7 = OpTypePointer Output %6
%8 = OpTypeInt 64 1
%30 = OpVariable %7 Output
%13 = OpConstant %6 1
%20 = OpConstant %8 5
%1 = OpFunction %2 None %3
%40 = OpLabel
%21 = OpIEqual %5 %20 %20
%22 = OpFOrdEqual %5 %13 %13
%23 = OpLogicalAnd %5 %21 %22
OpSelectionMerge %43 None
OpBranchConditional %23 %42 %43
%42 = OpLabel
OpStore %30 %13
OpBranch %43
%43 = OpLabel
OpReturn
OpFunctionEnd
)";
    const Result r = run(assemble(module), {});
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(countOpcode(r.bytes, 250), 1u);
    EXPECT_EQ(validate(r.bytes), "");
}

TEST(SpirvSpecialize, WithoutOptimisingOnlyPatches) {
    const Result r = run(assemble(head + ifWithoutElse), ints(4, 9), false);
    std::string expected = headGiven(4, 9);
    // OpName stays, nothing folds.
    expected.insert(expected.find("OpDecorate %30"), "OpName %1 \"main\"\n");
    expectModule(r, expected + ifWithoutElse);
}

TEST(SpirvSpecialize, UnusedSpecIdsAreIgnored) {
    const std::vector<SpirvSpecConstant> five = {
        {0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}, {4, {0}}, {99, {5}}};
    const Result r = run(assemble(head + ifWithoutElse), five);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(countOpcode(r.bytes, 50), 0u); // no OpSpecConstant left
    EXPECT_EQ(countOpcode(r.bytes, 42), 1u); // SpecId 4 became OpConstantFalse
    EXPECT_EQ(validate(r.bytes), "");
}

TEST(SpirvSpecialize, PatchErrors) {
    const auto module = assemble(head + ifWithoutElse);
    struct Case {
        std::vector<SpirvSpecConstant> constants;
        std::string message;
    };
    const Case cases[] = {
        {{{0, {1}}, {0, {2}}}, "Optimization error. Can't patch opCode 43.\n"},
        {{{4, {1}}, {4, {1}}}, "Optimization error. Can't patch opCode 41.\n"},
        {{{4, {0}}, {4, {1}}}, "Optimization error. Can't patch opCode 42.\n"},
        {{{1, {1, 2}}}, "Optimization error. Value count for specialization constant 1 differs from the expected size.\n"},
        {{{1, {}}}, "Optimization error. Value count for specialization constant 1 differs from the expected size.\n"},
    };
    for (const Case &c : cases) {
        const Result r = run(module, c.constants);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors, c.message);
    }
}

TEST(SpirvSpecialize, AnImportsNameIsNoOperand) {
    std::string module = head;
    module.insert(module.find("OpMemoryModel"), "%9 = OpExtInstImport \"GLSL.std.450\"\n");
    const Result r = run(assemble(module + ifWithoutElse), ints(0, 1));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(validate(r.bytes), "");
    EXPECT_NE(test::disassemble(r.bytes).find("OpExtInstImport"), std::string::npos);
}

TEST(SpirvSpecialize, AModuleWithoutInstructionsGivesTwentyBytes) {
    const std::vector<uint32_t> words = {0x07230203u, 0x00010600, 0, 1, 0};
    const Result r = run(words, ints(1, 2));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes.size(), 20u);
}

TEST(SpirvSpecialize, ADecoratedResultStays) {
    std::string module = head;
    module.insert(module.find("%2 = OpTypeVoid"), "OpDecorate %41 RelaxedPrecision\n");
    const Result r = run(assemble(module + ifWithoutElse), ints(0, 1));
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(validate(r.bytes), "");
    EXPECT_NE(test::disassemble(r.bytes).find("OpSGreaterThan"), std::string::npos);
}

TEST(SpirvSpecialize, ManyThreadsShareOneParsedModule) {
    const auto module = assemble(head + switchBody);
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out;
            for (int k = 0; k < 200; k++) {
                const auto constants = ints(k % 3, 0);
                if (!shader.specialize(constants.data(), 2, out, true) ||
                    countOpcode(out, 248) != (k % 3 == 1 ? 4u : 3u)) {
                    failures[t]++;
                }
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
}

} // namespace
} // namespace Ilvo
