#pragma once
// SPIR-V specialisation without a compiler: a module is parsed once into an
// instruction graph with a fixed evaluation order, then specialised many
// times (on any number of threads) by patching its specialisation constants,
// folding the integer arithmetic that became constant, resolving branches and
// switches and removing what can no longer run.

#include <cstdint>
#include <vector>

namespace Ilvo {

struct SpirvInstruction {
    uint32_t wordOffset = 0;
    uint32_t firstEdge = 0xFFFFFFFFu; // newest outgoing edge
};

struct SpirvEdge {
    uint32_t target = 0;            // instruction that must come after the source
    uint32_t next = 0xFFFFFFFFu;    // the source's next older edge
};

struct SpirvSpecConstantSlot {
    uint32_t constantInstruction = 0xFFFFFFFFu;
    uint32_t decorationInstruction = 0xFFFFFFFFu;
};

struct SpirvOperandLayout {
    uint32_t firstWord = 0;
    int32_t count = 0;          // -1: as many as the instruction holds
    uint32_t stride = 1;
    int32_t literalSlot = -1;   // -1: none
    bool literalIsString = false;
};

struct SpirvSpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values; // literal words; a boolean reads the first
};

enum class SpirvValueState : uint32_t {
    Unsolved = 0,
    Constant = 1,
    Dynamic = 2,
};

struct SpirvValue {
    SpirvValueState state = SpirvValueState::Unsolved;
    uint32_t value = 0;
};

struct SpirvShader {
    const uint32_t *words = nullptr;
    uint64_t wordCount = 0;
    std::vector<SpirvInstruction> instructions;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> outDegrees;
    std::vector<uint32_t> instructionOrder;
    std::vector<uint32_t> resultInstructions;
    std::vector<SpirvSpecConstantSlot> specConstants;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<SpirvEdge> edges;
    uint32_t switchConstantId = 0xFFFFFFFFu;
    bool hasSwitch = false;

    // The words stay the caller's and must outlive the object.
    bool parse(const uint32_t *data, uint64_t byteSize);
    bool indexInstructions(const uint32_t *data, uint64_t byteSize);
    bool buildGraph();
    bool sortGraph();

    // Thread-safe: the object is only read.
    bool specialize(const SpirvSpecConstant *constants, uint32_t constantCount, std::vector<uint8_t> &output,
                    bool optimize) const;

    uint32_t bound() const { return wordCount >= 5 ? words[3] : 0; }

private:
    void addEdge(uint32_t source, uint32_t target);
};

// The working state of one specialisation; the vectors are kept per thread
// and keep their capacity from call to call.
struct SpirvSpecializer {
    const SpirvShader *shader = nullptr;
    std::vector<uint32_t> referenceCounts;
    std::vector<uint32_t> useCounts;
    std::vector<SpirvValue> results;
    std::vector<uint32_t> words; // the working copy of the module
    bool optimize = false;

    std::vector<uint32_t> branchIds;
    std::vector<uint32_t> phiIds;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> blockIds;

    bool fixPhi(uint32_t instruction);
    void removeDeadInstructions(std::vector<uint32_t> &ids);
    void dropLabelReference(uint32_t labelId);

    bool removed(uint32_t instruction) const;
    void remove(uint32_t instruction);
    uint32_t offsetOf(uint32_t instruction) const { return shader->instructions[instruction].wordOffset; }
    uint32_t firstWord(uint32_t instruction) const { return words[offsetOf(instruction)]; }
    // The id operands of the instruction's current opcode, appended to ids.
    void appendIdOperands(uint32_t instruction, std::vector<uint32_t> &ids) const;
};

void spirvResultFlagsOf(uint32_t opcode, bool &hasResult, bool &hasResultType);
bool spirvOperandLayoutOf(uint32_t opcode, SpirvOperandLayout &layout);
const char *spirvOpcodeName(uint32_t opcode);
bool spirvOpcodeSupported(uint32_t opcode);

// Walks the id operand words of one instruction (words[0] is its first word,
// wordCount its length) by the layout; calls f(position) for each id slot.
template <class F> void spirvForEachIdOperand(const uint32_t *words, uint32_t wordCount, const SpirvOperandLayout &layout, F &&f) {
    uint32_t p = layout.firstWord;
    for (int32_t k = 0; layout.count < 0 || k < layout.count; k++) {
        if (k == layout.literalSlot) {
            if (layout.literalIsString) {
                // The string's bytes up to its NUL, inside the instruction.
                uint32_t length = 0;
                const uint32_t limit = p < wordCount ? (wordCount - p) * 4 : 0;
                const auto *bytes = reinterpret_cast<const unsigned char *>(words + (p < wordCount ? p : wordCount));
                while (length < limit && bytes[length] != 0) {
                    length++;
                }
                p += (length + 4) / 4;
            } else {
                p += 1;
            }
            continue;
        }
        if (p >= wordCount) {
            return;
        }
        f(p);
        p += layout.stride;
    }
}

} // namespace Ilvo
