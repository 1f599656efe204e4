#include "ilvo_spirv.h"

#include <algorithm>
#include <bitset>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv_cross/spirv.h>

namespace Ilvo {

struct SpirvOpcodeNameEntry {
    uint32_t opcode;
    const char *name;
};
extern const SpirvOpcodeNameEntry spirvOpcodeNames[];
extern const uint32_t spirvOpcodeNameCount;

namespace {

constexpr uint32_t supportedLimit = 401;

std::bitset<supportedLimit> buildSupported() {
    std::bitset<supportedLimit> s;
    auto range = [&s](uint32_t first, uint32_t last) {
        for (uint32_t op = first; op <= last; op++) {
            s.set(op);
        }
    };
    for (uint32_t op : {1u, 3u, 5u, 6u, 32u, 33u, 46u, 48u, 49u, 50u, 59u, 61u, 62u, 65u, 71u, 72u, 103u, 106u,
                        124u, 154u, 155u, 400u}) {
        s.set(op);
    }
    range(10, 12);   // OpExtension .. OpExtInst
    range(14, 17);   // OpMemoryModel .. OpCapability
    range(19, 30);   // OpTypeVoid .. OpTypeStruct
    range(41, 44);   // OpConstantTrue .. OpConstantComposite
    range(54, 57);   // OpFunction .. OpFunctionCall
    range(79, 84);   // OpVectorShuffle .. OpTranspose
    range(86, 100);  // OpSampledImage .. OpImage
    range(109, 112); // OpConvertFToU .. OpConvertUToF
    range(126, 152); // OpSNegate .. OpSMulExtended
    range(164, 191); // OpLogicalEqual .. OpFUnordGreaterThanEqual
    range(194, 205); // OpShiftRightLogical .. OpBitCount
    range(207, 209); // OpDPdx .. OpFwidth
    range(245, 255); // OpPhi .. OpUnreachable
    return s;
}

const std::bitset<supportedLimit> supported = buildSupported();

} // namespace

bool spirvOpcodeSupported(uint32_t opcode) { return opcode < supportedLimit && supported.test(opcode); }

void spirvResultFlagsOf(uint32_t opcode, bool &hasResult, bool &hasResultType) {
    hasResult = false;
    hasResultType = false;
    SpvHasResultAndType(static_cast<SpvOp>(opcode), &hasResult, &hasResultType);
}

bool spirvOperandLayoutOf(uint32_t opcode, SpirvOperandLayout &layout) {
    auto set = [&layout](uint32_t first, int32_t count, uint32_t stride = 1, int32_t literal = -1, bool string = false) {
        layout = SpirvOperandLayout{first, count, stride, literal, string};
        return true;
    };
    if ((opcode >= SpvOpIAdd && opcode <= SpvOpSMulExtended) ||
        (opcode >= SpvOpLogicalEqual && opcode <= SpvOpLogicalAnd) ||
        (opcode >= SpvOpIEqual && opcode <= SpvOpFUnordGreaterThanEqual) ||
        (opcode >= SpvOpShiftRightLogical && opcode <= SpvOpBitwiseAnd)) {
        return set(3, 2);
    }
    switch (opcode) {
    case SpvOpExecutionMode:
    case SpvOpDecorate:
    case SpvOpMemberDecorate:
    case SpvOpBranchConditional:
    case SpvOpSwitch:
    case SpvOpReturnValue:
        return set(1, 1);
    case SpvOpStore:
        return set(1, 2);
    case SpvOpImageWrite:
        return set(1, -1, 1, 3);
    case SpvOpTypeVector:
    case SpvOpTypeMatrix:
    case SpvOpTypeImage:
    case SpvOpTypeSampledImage:
    case SpvOpTypeRuntimeArray:
        return set(2, 1);
    case SpvOpTypeArray:
        return set(2, 2);
    case SpvOpTypeStruct:
    case SpvOpTypeFunction:
        return set(2, -1);
    case SpvOpEntryPoint:
        return set(2, -1, 1, 1, true);
    case SpvOpTypePointer:
    case SpvOpLoad:
    case SpvOpCompositeExtract:
    case SpvOpCopyObject:
    case SpvOpTranspose:
    case SpvOpImage:
    case SpvOpImageQueryLevels:
    case SpvOpConvertFToU:
    case SpvOpConvertFToS:
    case SpvOpConvertSToF:
    case SpvOpConvertUToF:
    case SpvOpBitcast:
    case SpvOpSNegate:
    case SpvOpFNegate:
    case SpvOpAny:
    case SpvOpAll:
    case SpvOpLogicalNot:
    case SpvOpNot:
    case SpvOpBitReverse:
    case SpvOpBitCount:
    case SpvOpDPdx:
    case SpvOpDPdy:
    case SpvOpFwidth:
    case SpvOpCopyLogical:
        return set(3, 1);
    case SpvOpVectorShuffle:
    case SpvOpCompositeInsert:
    case SpvOpSampledImage:
    case SpvOpImageQuerySizeLod:
        return set(3, 2);
    case SpvOpSelect:
    case SpvOpBitFieldSExtract:
    case SpvOpBitFieldUExtract:
        return set(3, 3);
    case SpvOpBitFieldInsert:
        return set(3, 4);
    case SpvOpConstantComposite:
    case SpvOpFunctionCall:
    case SpvOpAccessChain:
    case SpvOpCompositeConstruct:
        return set(3, -1);
    case SpvOpExtInst:
        return set(3, -1, 1, 1);
    case SpvOpImageSampleImplicitLod:
    case SpvOpImageSampleExplicitLod:
    case SpvOpImageSampleProjImplicitLod:
    case SpvOpImageSampleProjExplicitLod:
    case SpvOpImageFetch:
    case SpvOpImageRead:
        return set(3, -1, 1, 2);
    case SpvOpImageSampleDrefImplicitLod:
    case SpvOpImageSampleDrefExplicitLod:
    case SpvOpImageSampleProjDrefImplicitLod:
    case SpvOpImageSampleProjDrefExplicitLod:
    case SpvOpImageGather:
    case SpvOpImageDrefGather:
        return set(3, -1, 1, 3);
    case SpvOpPhi:
        return set(3, -1, 2);
    case SpvOpFunction:
    case SpvOpVariable:
        return set(4, 1);
    default:
        return false;
    }
}

const char *spirvOpcodeName(uint32_t opcode) {
    const SpirvOpcodeNameEntry *begin = spirvOpcodeNames;
    const SpirvOpcodeNameEntry *end = spirvOpcodeNames + spirvOpcodeNameCount;
    const auto *it = std::lower_bound(begin, end, opcode,
                                      [](const SpirvOpcodeNameEntry &e, uint32_t op) { return e.opcode < op; });
    return it != end && it->opcode == opcode ? it->name : "Unknown";
}

} // namespace Ilvo
