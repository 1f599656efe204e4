#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ilvo_spirv.h"
#include "spirv_test_support.h"

namespace Ilvo {
namespace {

using test::assemble;
using test::stderrOf;

// Types only, for modules that define no function.
const char *const types = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeBool
)";

// With the entry point %1, which the module must then define.
const char *const prologue = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main"
OpExecutionMode %1 OriginUpperLeft
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeBool
)";

std::string parseMessage(const std::vector<uint32_t> &words, uint64_t byteSize, bool *ok = nullptr) {
    SpirvShader shader;
    bool result = false;
    std::string message = stderrOf([&] { result = shader.parse(words.data(), byteSize); });
    if (ok != nullptr) {
        *ok = result;
    }
    return message;
}

std::vector<uint32_t> header(uint32_t version = 0x00010600, uint32_t bound = 1) {
    return {0x07230203u, version, 0, bound, 0};
}

TEST(SpirvGraph, HeaderChecks) {
    struct Case {
        std::vector<uint32_t> words;
        uint64_t bytes;
        bool ok;
        std::string message;
    };
    std::vector<uint32_t> swapped = header();
    swapped[0] = 0x03022307u;
    const Case cases[] = {
        {header(), 20, true, ""},
        {header(), 19, false, "Not enough words in SPIR-V.\n"},
        {header(), 0, false, "Not enough words in SPIR-V.\n"},
        {{0x12345678u, 0x00010600, 0, 1, 0}, 20, false, "Invalid SPIR-V Magic Number on header.\n"},
        {swapped, 20, false, "Invalid SPIR-V Magic Number on header.\n"},
        {header(0x00010601), 20, false,
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        {header(0x00010000), 20, true, ""},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(parseMessage(c.words, c.bytes, &ok), c.message);
        EXPECT_EQ(ok, c.ok) << c.message;
    }
}

TEST(SpirvGraph, HeaderOnlyModuleAndAPartialWord) {
    std::vector<uint32_t> words = header();
    words.push_back(0xFFFFFFFFu); // only 1 byte of it counts: ignored
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(words.data(), 21));
    EXPECT_EQ(shader.wordCount, 5u);
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_TRUE(shader.instructionOrder.empty());
    EXPECT_EQ(shader.switchConstantId, 0xFFFFFFFFu);
}

TEST(SpirvGraph, MalformedInstructionsAreRefused) {
    std::vector<uint32_t> zero = header();
    zero.push_back(0x00000000u);
    std::vector<uint32_t> overrun = header(0x00010600, 10);
    overrun.push_back((4u << 16) | 21u); // OpTypeInt of 4 words, 2 present
    overrun.push_back(1);
    std::vector<uint32_t> huge = header(0x00010600, 0xFFFFFFFFu);
    std::vector<uint32_t> shortResult = header(0x00010600, 10);
    shortResult.push_back((1u << 16) | 19u); // OpTypeVoid without its result id
    for (const auto *words : {&zero, &overrun, &huge, &shortResult}) {
        bool ok = true;
        const std::string message = parseMessage(*words, words->size() * 4, &ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(message.find("SPIR-V Parsing error."), std::string::npos) << message;
    }
}

TEST(SpirvGraph, ResultIdsBeyondTheBound) {
    std::vector<uint32_t> words = header(0x00010600, 3);
    words.push_back((2u << 16) | 19u);
    words.push_back(7); // %7 = OpTypeVoid, bound 3
    EXPECT_EQ(parseMessage(words, words.size() * 4), "SPIR-V Parsing error. Invalid Result ID: 7.\n");
}

TEST(SpirvGraph, UnsupportedOpcodesAreNamed) {
    const auto withString = assemble(std::string(types) + "%9 = OpString \"x\"\n");
    EXPECT_EQ(parseMessage(withString, withString.size() * 4), "OpString is not supported yet.\n");
    std::vector<uint32_t> unknown = header();
    unknown.push_back((1u << 16) | 9999u);
    EXPECT_EQ(parseMessage(unknown, unknown.size() * 4), "Unknown is not supported yet.\n");
    EXPECT_STREQ(spirvOpcodeName(4450), "OpSDot");
    EXPECT_STREQ(spirvOpcodeName(5341), "OpTypeAccelerationStructureKHR");
    EXPECT_STREQ(spirvOpcodeName(0), "OpNop");
}

TEST(SpirvGraph, InvalidIdsInOperandsTypesAndParents) {
    struct Case {
        std::vector<uint32_t> extra;
        std::string message;
    };
    // After the prologue's ids 1..5 (bound 6 plus what the extra text needs).
    const Case cases[] = {
        {{(4u << 16) | 43u, 40, 7, 1}, "SPIR-V Parsing error. Invalid Type ID: 40.\n"},
        {{(4u << 16) | 43u, 9, 7, 1}, "SPIR-V Parsing error. Result 9 is not valid.\n"},
        {{(5u << 16) | 128u, 4, 7, 30, 30}, "SPIR-V Parsing error. Invalid Operand ID: 30.\n"},
        {{(5u << 16) | 128u, 4, 7, 8, 8}, "SPIR-V Parsing error. Result 8 is not valid.\n"},
        {{(2u << 16) | 249u, 8}, "SPIR-V Parsing error. Invalid Operand ID: 8.\n"},
        {{(5u << 16) | 245u, 4, 7, 4, 8}, "SPIR-V Parsing error. Invalid Parent ID: 8.\n"},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> words = assemble(types);
        words[3] = 10;
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(parseMessage(words, words.size() * 4), c.message);
    }
}

TEST(SpirvGraph, DuplicateOperandsAddTwoEdges) {
    const auto words = assemble(std::string(prologue) + R"(
%6 = OpConstant %4 3
%1 = OpFunction %2 None %3
%10 = OpLabel
%7 = OpIAdd %4 %6 %6
OpReturn
OpFunctionEnd
)");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    const uint32_t constant = shader.resultInstructions[6];
    // The type edge goes from %4; %6 is named twice by the add.
    EXPECT_EQ(shader.outDegrees[constant], 2u);
    EXPECT_EQ(shader.inDegrees[shader.resultInstructions[7]], 3u); // type + two operands
    EXPECT_EQ(shader.switchConstantId, 6u);
}

TEST(SpirvGraph, SpecIdSlots) {
    const auto words = assemble(std::string(types) + R"(
OpDecorate %6 SpecId 0
OpDecorate %7 SpecId 7
%6 = OpSpecConstant %4 1
%7 = OpSpecConstantTrue %5
)");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    ASSERT_EQ(shader.specConstants.size(), 8u);
    EXPECT_EQ(shader.specConstants[0].constantInstruction, shader.resultInstructions[6]);
    EXPECT_EQ(shader.specConstants[7].constantInstruction, shader.resultInstructions[7]);
    EXPECT_EQ(shader.specConstants[0].decorationInstruction, shader.decorations[0]);
    for (uint32_t i = 1; i < 7; i++) {
        EXPECT_EQ(shader.specConstants[i].constantInstruction, 0xFFFFFFFFu);
        EXPECT_EQ(shader.specConstants[i].decorationInstruction, 0xFFFFFFFFu);
    }
}

TEST(SpirvGraph, HugeSpecIdIsRefused) {
    const auto words = assemble(std::string(types) + "OpDecorate %6 SpecId 4000000000\n%6 = OpSpecConstant %4 1\n");
    bool ok = true;
    EXPECT_NE(parseMessage(words, words.size() * 4, &ok).find("SpecId"), std::string::npos);
    EXPECT_FALSE(ok);
}

TEST(SpirvGraph, SwitchNeedsAnIntegerConstant) {
    const std::string body = R"(
%1 = OpFunction %2 None %3
%10 = OpLabel
%11 = OpUndef %4
OpSelectionMerge %12 None
OpSwitch %11 %12
%12 = OpLabel
OpReturn
OpFunctionEnd
)";
    const auto without = assemble(std::string(prologue) + body);
    EXPECT_EQ(parseMessage(without, without.size() * 4),
              "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
              "automatically is not supported yet.\n");
    const auto with = assemble(std::string(prologue) + "%20 = OpTypeInt 64 0\n%21 = OpConstant %20 5\n%22 = "
                                                       "OpConstant %4 1\n" + body);
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(with.data(), with.size() * 4));
    EXPECT_EQ(shader.switchConstantId, 21u); // the first integer constant, whatever its width
}

TEST(SpirvGraph, LoopPhiFedFromTheBodyIsACycle) {
    const auto words = assemble(std::string(prologue) + R"(
%6 = OpConstant %4 0
%7 = OpConstant %4 1
%8 = OpConstant %4 10
%1 = OpFunction %2 None %3
%10 = OpLabel
OpBranch %11
%11 = OpLabel
%20 = OpPhi %4 %6 %10 %21 %13
OpLoopMerge %14 %13 None
OpBranch %12
%12 = OpLabel
%22 = OpSLessThan %5 %20 %8
OpBranchConditional %22 %13 %14
%13 = OpLabel
%21 = OpIAdd %4 %20 %7
OpBranch %11
%14 = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(parseMessage(words, words.size() * 4),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from "
              "loop operations).\n");
}

TEST(SpirvGraph, OrderPutsEveryInstructionAfterWhatItNeeds) {
    const auto words = assemble(std::string(prologue) + R"(
%6 = OpConstant %4 2
%1 = OpFunction %2 None %3
%10 = OpLabel
%7 = OpIMul %4 %6 %6
%8 = OpIAdd %4 %7 %6
OpReturn
OpFunctionEnd
)");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    ASSERT_EQ(shader.instructionOrder.size(), shader.instructions.size());
    std::vector<uint32_t> position(shader.instructions.size());
    for (uint32_t k = 0; k < shader.instructionOrder.size(); k++) {
        position[shader.instructionOrder[k]] = k;
    }
    for (uint32_t s = 0; s < shader.instructions.size(); s++) {
        for (uint32_t e = shader.instructions[s].firstEdge; e != 0xFFFFFFFFu; e = shader.edges[e].next) {
            EXPECT_LT(position[s], position[shader.edges[e].target]);
        }
    }
}

} // namespace
} // namespace Ilvo
