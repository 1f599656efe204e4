#include "ilvo_spirv.h"

#include <cstdio>
#include <cstring>

#include <spirv_cross/spirv.h>

namespace Ilvo {

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;

uint32_t opcodeOf(uint32_t word) { return word & 0xFFFFu; }
uint32_t wordCountOf(uint32_t word) { return word >> 16; }

bool isTerminator(uint32_t opcode) { return opcode >= SpvOpBranch && opcode <= SpvOpUnreachable; }

bool fold(uint32_t opcode, uint32_t a, uint32_t b, uint32_t &out) {
    const auto sa = static_cast<int32_t>(a);
    const auto sb = static_cast<int32_t>(b);
    switch (opcode) {
    case SpvOpConstantTrue: out = 1; return true;
    case SpvOpConstantFalse: out = 0; return true;
    case SpvOpBitcast: out = a; return true;
    case SpvOpIAdd: out = a + b; return true;
    case SpvOpISub: out = a - b; return true;
    case SpvOpIMul: out = a * b; return true;
    case SpvOpUDiv:
        if (b == 0) {
            return false; // left to run on the GPU: no value the host may compute
        }
        out = a / b;
        return true;
    case SpvOpSDiv:
        if (sb == 0 || (sa == INT32_MIN && sb == -1)) {
            return false;
        }
        out = static_cast<uint32_t>(sa / sb);
        return true;
    case SpvOpLogicalEqual: out = (a != 0) == (b != 0); return true;
    case SpvOpLogicalNotEqual: out = (a != 0) != (b != 0); return true;
    case SpvOpLogicalOr: out = (a != 0) || (b != 0); return true;
    case SpvOpLogicalAnd: out = (a != 0) && (b != 0); return true;
    case SpvOpLogicalNot: out = a == 0; return true;
    case SpvOpIEqual: out = a == b; return true;
    case SpvOpINotEqual: out = a != b; return true;
    case SpvOpUGreaterThan: out = a > b; return true;
    case SpvOpUGreaterThanEqual: out = a >= b; return true;
    case SpvOpULessThan: out = a < b; return true;
    case SpvOpULessThanEqual: out = a <= b; return true;
    case SpvOpSGreaterThan: out = sa > sb; return true;
    case SpvOpSGreaterThanEqual: out = sa >= sb; return true;
    case SpvOpSLessThan: out = sa < sb; return true;
    case SpvOpSLessThanEqual: out = sa <= sb; return true;
    case SpvOpShiftRightLogical: out = a >> (b & 31); return true;
    case SpvOpShiftRightArithmetic: out = static_cast<uint32_t>(sa >> (b & 31)); return true;
    case SpvOpShiftLeftLogical: out = a << (b & 31); return true;
    case SpvOpBitwiseOr: out = a | b; return true;
    case SpvOpBitwiseXor: out = a ^ b; return true;
    case SpvOpBitwiseAnd: out = a & b; return true;
    case SpvOpNot: out = ~a; return true;
    default: return false;
    }
}

struct Scratch {
    SpirvSpecializer specializer;
};

} // namespace

bool SpirvSpecializer::removed(uint32_t instruction) const { return firstWord(instruction) == none; }

void SpirvSpecializer::remove(uint32_t instruction) {
    const uint32_t offset = offsetOf(instruction);
    const uint32_t count = wordCountOf(words[offset]);
    for (uint32_t k = 0; k < count && offset + k < words.size(); k++) {
        words[offset + k] = none;
    }
}

void SpirvSpecializer::appendIdOperands(uint32_t instruction, std::vector<uint32_t> &ids) const {
    const uint32_t offset = offsetOf(instruction);
    const uint32_t first = words[offset];
    SpirvOperandLayout layout;
    if (!spirvOperandLayoutOf(opcodeOf(first), layout)) {
        return;
    }
    const uint32_t *w = words.data() + offset;
    spirvForEachIdOperand(w, wordCountOf(first), layout, [&](uint32_t p) { ids.push_back(w[p]); });
}

void SpirvSpecializer::removeDeadInstructions(std::vector<uint32_t> &ids) {
    while (!ids.empty()) {
        const uint32_t id = ids.back();
        ids.pop_back();
        const uint32_t i = id < shader->resultInstructions.size() ? shader->resultInstructions[id] : none;
        if (i == none || removed(i) || useCounts[i] == 0) {
            continue;
        }
        if (--useCounts[i] == 0) {
            appendIdOperands(i, ids);
            remove(i);
        }
    }
}

void SpirvSpecializer::dropLabelReference(uint32_t labelId) {
    labelStack.clear();
    blockIds.clear();
    labelStack.push_back(labelId);
    const auto count = static_cast<uint32_t>(shader->instructions.size());
    while (!labelStack.empty()) {
        const uint32_t label = labelStack.back();
        labelStack.pop_back();
        const uint32_t i = label < shader->resultInstructions.size() ? shader->resultInstructions[label] : none;
        if (i == none || referenceCounts[i] == 0) {
            continue;
        }
        if (--referenceCounts[i] != 0) {
            continue;
        }
        // Unreachable now: the block goes, up to and with its terminator.
        for (uint32_t k = i; k < count; k++) {
            if (removed(k)) {
                continue;
            }
            const uint32_t offset = offsetOf(k);
            const uint32_t first = words[offset];
            const uint32_t opcode = opcodeOf(first);
            const uint32_t wc = wordCountOf(first);
            auto push = [&](uint32_t w) {
                if (w < wc) {
                    labelStack.push_back(words[offset + w]);
                }
            };
            switch (opcode) {
            case SpvOpLoopMerge: push(1); push(2); break;
            case SpvOpSelectionMerge:
            case SpvOpBranch: push(1); break;
            case SpvOpBranchConditional: push(2); push(3); break;
            case SpvOpSwitch:
                for (uint32_t w = 2; w < wc; w += 2) {
                    push(w);
                }
                break;
            default: break;
            }
            appendIdOperands(k, blockIds);
            remove(k);
            if (isTerminator(opcode)) {
                break;
            }
        }
    }
    removeDeadInstructions(blockIds);
}

bool SpirvSpecializer::fixPhi(uint32_t p) {
    uint32_t blockId = none;
    for (uint32_t k = p; k-- > 0;) {
        const uint32_t first = firstWord(k);
        if (opcodeOf(first) == SpvOpLabel && first != none) {
            blockId = words[offsetOf(k) + 1];
            break;
        }
    }
    if (blockId == none) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    phiIds.clear();
    const uint32_t offset = offsetOf(p);
    const uint32_t oldCount = wordCountOf(words[offset]);
    const auto instructionCount = static_cast<uint32_t>(shader->instructions.size());
    auto namesBlock = [&](uint32_t parent) {
        const uint32_t label = parent < shader->resultInstructions.size() ? shader->resultInstructions[parent] : none;
        if (label == none || removed(label)) {
            return false;
        }
        for (uint32_t k = label; k < instructionCount; k++) {
            if (removed(k)) {
                continue;
            }
            const uint32_t o = offsetOf(k);
            const uint32_t opcode = opcodeOf(words[o]);
            const uint32_t wc = wordCountOf(words[o]);
            if (!isTerminator(opcode)) {
                continue;
            }
            switch (opcode) {
            case SpvOpBranch: return wc > 1 && words[o + 1] == blockId;
            case SpvOpBranchConditional:
                return (wc > 2 && words[o + 2] == blockId) || (wc > 3 && words[o + 3] == blockId);
            case SpvOpSwitch:
                for (uint32_t w = 2; w < wc; w += 2) {
                    if (words[o + w] == blockId) {
                        return true;
                    }
                }
                return false;
            default: return false;
            }
        }
        return false;
    };

    uint32_t write = 3;
    for (uint32_t read = 3; read + 1 < oldCount; read += 2) {
        const uint32_t value = words[offset + read];
        const uint32_t parent = words[offset + read + 1];
        if (namesBlock(parent)) {
            words[offset + write] = value;
            words[offset + write + 1] = parent;
            write += 2;
        } else {
            phiIds.push_back(value);
        }
    }
    words[offset] = (write << 16) | SpvOpPhi;
    for (uint32_t k = write; k < oldCount; k++) {
        words[offset + k] = none;
    }
    removeDeadInstructions(phiIds);
    return true;
}

bool SpirvShader::specialize(const SpirvSpecConstant *constants, uint32_t constantCount, std::vector<uint8_t> &output,
                             bool optimize) const {
    thread_local Scratch scratch;
    SpirvSpecializer &s = scratch.specializer;
    s.shader = this;
    s.optimize = optimize;
    s.referenceCounts.assign(inDegrees.begin(), inDegrees.end());
    s.useCounts.assign(outDegrees.begin(), outDegrees.end());
    s.results.assign(bound(), SpirvValue{});
    s.words.assign(words, words + wordCount);

    auto fail = [&] {
        output.resize(s.words.size() * 4);
        if (!s.words.empty()) {
            std::memcpy(output.data(), s.words.data(), output.size());
        }
        return false;
    };

    // A switch made constant is rewritten to select on this constant: keep
    // it alive from the start, not only from the first rewrite.
    const uint32_t switchInstruction =
        switchConstantId < resultInstructions.size() ? resultInstructions[switchConstantId] : none;
    if (hasSwitch && switchInstruction != none) {
        s.useCounts[switchInstruction]++;
    }

    for (uint32_t c = 0; c < constantCount; c++) {
        const SpirvSpecConstant &constant = constants[c];
        if (constant.specId >= specConstants.size() || specConstants[constant.specId].constantInstruction == none) {
            continue;
        }
        const SpirvSpecConstantSlot &slot = specConstants[constant.specId];
        const uint32_t offset = instructions[slot.constantInstruction].wordOffset;
        const uint32_t first = s.words[offset];
        const uint32_t opcode = opcodeOf(first);
        const uint32_t wc = wordCountOf(first);
        if (opcode == SpvOpSpecConstantTrue || opcode == SpvOpSpecConstantFalse) {
            const bool value = !constant.values.empty() && constant.values[0] != 0;
            s.words[offset] = (wc << 16) | (value ? SpvOpConstantTrue : SpvOpConstantFalse);
        } else if (opcode == SpvOpSpecConstant) {
            if (wc < 4) {
                fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
                return fail();
            }
            if (constant.values.size() != wc - 3) {
                fprintf(stderr,
                        "Optimization error. Value count for specialization constant %u differs from the expected "
                        "size.\n",
                        constant.specId);
                return fail();
            }
            s.words[offset] = (wc << 16) | SpvOpConstant;
            for (uint32_t k = 0; k < constant.values.size(); k++) {
                s.words[offset + 3 + k] = constant.values[k];
            }
        } else {
            fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
            return fail();
        }
        s.remove(slot.decorationInstruction);
    }

    if (optimize) {
        for (uint32_t i : instructionOrder) {
            if (s.removed(i)) {
                continue;
            }
            const uint32_t offset = instructions[i].wordOffset;
            uint32_t opcode = opcodeOf(s.words[offset]);
            bool hasResult = false, hasResultType = false;
            spirvResultFlagsOf(opcode, hasResult, hasResultType);
            if (hasResult) {
                if (opcode == SpvOpPhi && !s.fixPhi(i)) {
                    return fail();
                }
                const uint32_t wc = wordCountOf(s.words[offset]);
                const uint32_t resultId = s.words[offset + (hasResultType ? 2 : 1)];
                SpirvValue &result = s.results[resultId];
                bool dynamic = false;
                bool error = false;
                SpirvOperandLayout layout;
                if (spirvOperandLayoutOf(opcode, layout)) {
                    const uint32_t *w = s.words.data() + offset;
                    spirvForEachIdOperand(w, wc, layout, [&](uint32_t p) {
                        if (dynamic || error) {
                            return;
                        }
                        const SpirvValue &operand = s.results[w[p]];
                        if (operand.state == SpirvValueState::Unsolved) {
                            if (opcode != SpvOpPhi) {
                                fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n",
                                        w[p]);
                                error = true;
                            }
                        } else if (operand.state == SpirvValueState::Dynamic) {
                            dynamic = true;
                        }
                    });
                }
                if (error) {
                    return fail();
                }
                if (dynamic) {
                    result.state = SpirvValueState::Dynamic;
                } else {
                    auto operandValue = [&](uint32_t word) {
                        // Literal operands (an import's name) are no ids: read them as 0.
                        return word < wc && s.words[offset + word] < s.results.size()
                                   ? s.results[s.words[offset + word]].value
                                   : 0u;
                    };
                    uint32_t value = 0;
                    bool constant = false;
                    if (opcode == SpvOpConstant) {
                        const uint32_t typeInstruction = resultInstructions[s.words[offset + 1]];
                        const uint32_t typeOffset = instructions[typeInstruction].wordOffset;
                        if (opcodeOf(words[typeOffset]) == SpvOpTypeInt && words[typeOffset + 2] == 32 && wc > 3) {
                            value = s.words[offset + 3];
                            constant = true;
                        }
                    } else if (opcode == SpvOpSelect) {
                        result = s.results[s.words[offset + (operandValue(3) != 0 ? 4 : 5)]];
                        goto evaluated;
                    } else if (opcode == SpvOpPhi) {
                        if (wc == 5) {
                            result = s.results[s.words[offset + 3]];
                            goto evaluated;
                        }
                    } else {
                        constant = fold(opcode, operandValue(3), operandValue(4), value);
                    }
                    result.state = constant ? SpirvValueState::Constant : SpirvValueState::Dynamic;
                    result.value = constant ? value : 0;
                }
            evaluated:
                continue;
            }

            if (opcode != SpvOpBranchConditional && opcode != SpvOpSwitch) {
                continue;
            }
            const uint32_t selector = s.words[offset + 1];
            const SpirvValue record = s.results[selector];
            if (record.state != SpirvValueState::Constant) {
                continue;
            }
            const uint32_t v = record.value;
            const uint32_t wc = wordCountOf(s.words[offset]);
            if (opcode == SpvOpBranchConditional) {
                const uint32_t taken = s.words[offset + (v != 0 ? 2 : 3)];
                const uint32_t other = s.words[offset + (v != 0 ? 3 : 2)];
                s.dropLabelReference(other);
                uint32_t start = offset;
                if (i > 0 && !s.removed(i - 1) && opcodeOf(s.words[instructions[i - 1].wordOffset]) == SpvOpSelectionMerge &&
                    instructions[i - 1].wordOffset + 3 == offset) {
                    s.dropLabelReference(s.words[offset - 2]);
                    start = offset - 3;
                }
                s.words[start] = 0x000200F9u;
                s.words[start + 1] = taken;
                for (uint32_t k = start + 2; k < offset + wc; k++) {
                    s.words[k] = none;
                }
            } else {
                uint32_t target = s.words[offset + 2];
                if (wc >= 4) {
                    uint32_t matched = none;
                    for (uint32_t k = 3; k + 1 < wc; k += 2) {
                        if (s.words[offset + k] == v) {
                            if (matched != none) {
                                s.dropLabelReference(matched);
                            }
                            matched = s.words[offset + k + 1];
                        } else {
                            s.dropLabelReference(s.words[offset + k + 1]);
                        }
                    }
                    if (matched != none) {
                        s.dropLabelReference(s.words[offset + 2]);
                        target = matched;
                    }
                }
                s.words[offset] = 0x000300FBu;
                s.words[offset + 1] = switchConstantId;
                s.words[offset + 2] = target;
                for (uint32_t k = offset + 3; k < offset + wc; k++) {
                    s.words[k] = none;
                }
                if (switchInstruction != none) {
                    s.useCounts[switchInstruction]++;
                }
            }
            s.branchIds.clear();
            s.branchIds.push_back(selector);
            s.removeDeadInstructions(s.branchIds);
        }

        for (uint32_t d : decorations) {
            if (s.removed(d)) {
                continue;
            }
            const uint32_t target = s.words[instructions[d].wordOffset + 1];
            const uint32_t defining = target < resultInstructions.size() ? resultInstructions[target] : none;
            if (defining != none && s.removed(defining)) {
                s.remove(d);
            }
        }
    }

    for (uint32_t p : phis) {
        if (!s.removed(p) && !s.fixPhi(p)) {
            return fail();
        }
    }

    // Compaction: every kept instruction moves down once.
    uint32_t write = 5;
    for (const SpirvInstruction &instruction : instructions) {
        const uint32_t offset = instruction.wordOffset;
        const uint32_t first = s.words[offset];
        const uint32_t wc = wordCountOf(first);
        const uint32_t opcode = opcodeOf(first);
        if (first == none || wc == 0) {
            continue;
        }
        if (optimize && (opcode == SpvOpSource || opcode == SpvOpName || opcode == SpvOpMemberName)) {
            continue;
        }
        std::memmove(&s.words[write], &s.words[offset], wc * sizeof(uint32_t));
        write += wc;
    }
    output.resize(static_cast<size_t>(write) * 4);
    std::memcpy(output.data(), s.words.data(), output.size());
    return true;
}

} // namespace Ilvo
