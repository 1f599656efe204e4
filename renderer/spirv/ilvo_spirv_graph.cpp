#include "ilvo_spirv.h"

#include <algorithm>
#include <cstdio>

#include <spirv_cross/spirv.h>

namespace Ilvo {

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;
constexpr uint32_t maxVersion = 0x10600;
// Far above what the renderer's modules need; keeps a stray header from
// sizing tables to gigabytes.
constexpr uint32_t maxBound = 1u << 22;
constexpr uint32_t maxSpecId = 1u << 16;

uint32_t opcodeOf(uint32_t word) { return word & 0xFFFFu; }
uint32_t wordCountOf(uint32_t word) { return word >> 16; }

} // namespace

void SpirvShader::addEdge(uint32_t source, uint32_t target) {
    edges.push_back({target, instructions[source].firstEdge});
    instructions[source].firstEdge = static_cast<uint32_t>(edges.size() - 1);
}

bool SpirvShader::parse(const uint32_t *data, uint64_t byteSize) {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    inDegrees.clear();
    outDegrees.clear();
    instructionOrder.clear();
    resultInstructions.clear();
    specConstants.clear();
    decorations.clear();
    phis.clear();
    edges.clear();
    switchConstantId = none;
    hasSwitch = false;
    return indexInstructions(data, byteSize) && buildGraph() && sortGraph();
}

bool SpirvShader::indexInstructions(const uint32_t *data, uint64_t byteSize) {
    words = data;
    wordCount = byteSize / 4;
    if (byteSize < 20 || data == nullptr) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != 0x07230203u) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > maxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n", maxVersion);
        return false;
    }
    const uint32_t bound = words[3];
    if (bound > maxBound) {
        fprintf(stderr, "SPIR-V Parsing error. Bound %u is larger than supported.\n", bound);
        return false;
    }
    instructions.reserve(bound);
    edges.reserve(bound);
    resultInstructions.assign(bound, none);

    uint64_t position = 5;
    while (position < wordCount) {
        const uint32_t first = words[position];
        const uint32_t count = wordCountOf(first);
        const uint32_t opcode = opcodeOf(first);
        if (count == 0 || position + count > wordCount) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu has an invalid word count %u.\n",
                    static_cast<unsigned long long>(position), count);
            return false;
        }
        const auto index = static_cast<uint32_t>(instructions.size());
        bool hasResult = false, hasResultType = false;
        spirvResultFlagsOf(opcode, hasResult, hasResultType);
        if (hasResult) {
            const uint32_t idWord = hasResultType ? 2 : 1;
            if (idWord >= count) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu has an invalid word count %u.\n",
                        static_cast<unsigned long long>(position), count);
                return false;
            }
            const uint32_t id = words[position + idWord];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            resultInstructions[id] = index;
        }
        if (opcode == SpvOpDecorate || opcode == SpvOpMemberDecorate) {
            decorations.push_back(index);
        } else if (opcode == SpvOpPhi) {
            phis.push_back(index);
        }
        instructions.push_back({static_cast<uint32_t>(position), none});
        position += count;
    }
    return true;
}

bool SpirvShader::buildGraph() {
    const uint32_t bound = this->bound();
    auto defined = [&](uint32_t id) { return id < bound && resultInstructions[id] != none; };
    for (uint32_t i = 0; i < instructions.size(); i++) {
        const uint32_t *w = words + instructions[i].wordOffset;
        const uint32_t count = wordCountOf(w[0]);
        const uint32_t opcode = opcodeOf(w[0]);
        if (!spirvOpcodeSupported(opcode)) {
            fprintf(stderr, "%s is not supported yet.\n", spirvOpcodeName(opcode));
            return false;
        }
        bool hasResult = false, hasResultType = false;
        spirvResultFlagsOf(opcode, hasResult, hasResultType);
        if (hasResultType) {
            const uint32_t type = w[1];
            if (type >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", type);
                return false;
            }
            if (resultInstructions[type] == none) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", type);
                return false;
            }
            const uint32_t typeInstruction = resultInstructions[type];
            addEdge(typeInstruction, i);
            if (opcode == SpvOpConstant && switchConstantId == none &&
                opcodeOf(words[instructions[typeInstruction].wordOffset]) == SpvOpTypeInt) {
                switchConstantId = w[2];
            }
        }

        SpirvOperandLayout layout;
        if (spirvOperandLayoutOf(opcode, layout)) {
            bool ok = true;
            spirvForEachIdOperand(w, count, layout, [&](uint32_t p) {
                if (!ok) {
                    return;
                }
                const uint32_t id = w[p];
                if (id >= bound) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                    ok = false;
                } else if (resultInstructions[id] == none) {
                    fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                    ok = false;
                } else {
                    addEdge(resultInstructions[id], i);
                }
            });
            if (!ok) {
                return false;
            }
        }

        auto target = [&](uint32_t wordIndex) {
            if (wordIndex >= count) {
                return true;
            }
            const uint32_t id = w[wordIndex];
            if (!defined(id)) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                return false;
            }
            addEdge(i, resultInstructions[id]);
            return true;
        };
        switch (opcode) {
        case SpvOpLoopMerge:
            if (!target(1) || !target(2)) {
                return false;
            }
            break;
        case SpvOpSelectionMerge:
        case SpvOpBranch:
            if (!target(1)) {
                return false;
            }
            break;
        case SpvOpBranchConditional:
            if (!target(2) || !target(3)) {
                return false;
            }
            break;
        case SpvOpSwitch:
            hasSwitch = true;
            for (uint32_t k = 2; k < count; k += 2) {
                if (!target(k)) {
                    return false;
                }
            }
            break;
        case SpvOpPhi:
            for (uint32_t k = 4; k < count; k += 2) {
                const uint32_t parent = w[k];
                if (!defined(parent)) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent);
                    return false;
                }
                addEdge(resultInstructions[parent], i);
            }
            break;
        case SpvOpDecorate:
            if (count >= 3 && w[2] == SpvDecorationSpecId) {
                if (!defined(w[1])) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", w[1]);
                    return false;
                }
                if (count < 4 || w[3] >= maxSpecId) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid SpecId decoration.\n");
                    return false;
                }
                const uint32_t specId = w[3];
                if (specConstants.size() <= specId) {
                    specConstants.resize(specId + 1);
                }
                specConstants[specId] = {resultInstructions[w[1]], i};
            }
            break;
        default:
            break;
        }
    }
    if (hasSwitch && switchConstantId == none) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                        "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

bool SpirvShader::sortGraph() {
    const auto n = static_cast<uint32_t>(instructions.size());
    inDegrees.assign(n, 0);
    outDegrees.assign(n, 0);
    for (uint32_t s = 0; s < n; s++) {
        for (uint32_t e = instructions[s].firstEdge; e != none; e = edges[e].next) {
            inDegrees[edges[e].target]++;
            outDegrees[s]++;
        }
    }

    std::vector<uint32_t> working = inDegrees;
    std::vector<uint32_t> stack;
    stack.reserve(n);
    instructionOrder.clear();
    instructionOrder.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        if (working[i] == 0) {
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const uint32_t b = stack.back();
        stack.pop_back();
        instructionOrder.push_back(b);
        for (uint32_t e = instructions[b].firstEdge; e != none; e = edges[e].next) {
            if (--working[edges[e].target] == 0) {
                stack.push_back(edges[e].target);
            }
        }
    }
    if (instructionOrder.size() < n) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                        "from loop operations).\n");
        return false;
    }

    std::vector<uint32_t> level(n, 0);
    for (uint32_t b : instructionOrder) {
        for (uint32_t e = instructions[b].firstEdge; e != none; e = edges[e].next) {
            level[edges[e].target] = std::max(level[edges[e].target], level[b] + 1);
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        instructionOrder[i] = i;
    }
    std::sort(instructionOrder.begin(), instructionOrder.end(), [&level](uint32_t a, uint32_t b) {
        return level[a] != level[b] ? level[a] < level[b] : a < b;
    });
    return true;
}

} // namespace Ilvo
