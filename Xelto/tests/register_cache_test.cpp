// Registers kept in host registers: translated code with the cache on and off
// against a plain interpreter of the same MIPS words, on loops, likely
// branches, calls, host callbacks, eviction and unaligned accesses.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "jit_fixture.h"
#include "vesk/memory.h"

using namespace masm;

namespace {

constexpr uint32_t data_base = 0x80200000;
constexpr uint32_t data_size = 0x400;
constexpr uint32_t stack_base = 0x802FFF00;
constexpr uint32_t stack_size = 0x100;
constexpr uint32_t return_sentinel = 0x8FFFFFF0;

int64_t sext32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A host callback reached through syscall: reads and changes registers, so
// the code must hand it the current values and pick its changes up.
void syscall_handler(uint8_t*, CpuContext* ctx, int32_t) {
    ctx->r[2] = static_cast<uint64_t>(sext32(ctx->r[2] * 3 + ctx->r[4]));
    ctx->r[8] = static_cast<uint64_t>(sext32(ctx->r[8] + 1));
}

// A naive interpreter of the instructions the cases use; delay slots and
// likely branches as the CPU runs them.
class Interpreter {
public:
    Interpreter(uint8_t* rdram, const std::vector<uint8_t>& code, uint32_t code_base)
        : rdram_(rdram), code_(code), base_(code_base) {}

    bool run(CpuContext& c, uint32_t entry) {
        c.r[31] = static_cast<uint64_t>(sext32(return_sentinel));
        uint32_t pc = entry, npc = entry + 4;
        for (int steps = 0; steps < 1000000; ++steps) {
            if (pc == return_sentinel) return true;
            uint32_t next_npc = npc + 4;
            bool skip_delay = false;
            returned_ = false;
            if (!step(c, pc, npc, next_npc, skip_delay)) return false;
            c.r[0] = 0;
            if (returned_) {
                pc = uint32_t(c.r[31]);
                npc = pc + 4;
            } else if (skip_delay) {
                pc = npc + 4;
                npc = pc + 4;
            } else {
                pc = npc;
                npc = next_npc;
            }
        }
        return false;
    }

private:
    uint32_t fetch(uint32_t pc) const {
        const size_t at = pc - base_;
        if (at + 4 > code_.size()) return 0xFFFFFFFF;
        return (uint32_t(code_[at]) << 24) | (uint32_t(code_[at + 1]) << 16) | (uint32_t(code_[at + 2]) << 8) |
               code_[at + 3];
    }

    bool step(CpuContext& c, uint32_t pc, uint32_t npc, uint32_t& next_npc, bool& skip_delay) {
        const uint32_t w = fetch(pc);
        const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31,
                       sa = (w >> 6) & 31, fn = w & 63;
        const int64_t simm = static_cast<int16_t>(w & 0xFFFF);
        const uint64_t uimm = w & 0xFFFF;
        uint64_t* r = c.r;
        const uint32_t addr = static_cast<uint32_t>(r[rs] + static_cast<uint64_t>(simm));
        const uint32_t target = npc + static_cast<uint32_t>(simm << 2);
        auto branch = [&](bool taken, bool likely) {
            if (taken) next_npc = target;
            else if (likely) skip_delay = true;
        };
        auto set = [&](uint32_t reg, int64_t v) { r[reg] = static_cast<uint64_t>(v); };
        switch (op) {
        case 0:
            switch (fn) {
            case 0: set(rd, sext32(uint32_t(r[rt]) << sa)); return true;
            case 2: set(rd, sext32(uint32_t(r[rt]) >> sa)); return true;
            case 3: set(rd, int32_t(r[rt]) >> sa); return true;
            case 4: set(rd, sext32(uint32_t(r[rt]) << (r[rs] & 31))); return true;
            case 6: set(rd, sext32(uint32_t(r[rt]) >> (r[rs] & 31))); return true;
            case 7: set(rd, int32_t(r[rt]) >> (r[rs] & 31)); return true;
            case 8: next_npc = uint32_t(r[rs]); return true;
            case 12: // the handler, then back to the caller
                syscall_handler(rdram_, &c, int32_t(pc));
                returned_ = true;
                return true;
            case 16: set(rd, int64_t(hi_)); return true;
            case 18: set(rd, int64_t(lo_)); return true;
            case 24: {
                const int64_t p = int64_t(int32_t(r[rs])) * int64_t(int32_t(r[rt]));
                lo_ = uint64_t(sext32(uint64_t(p))), hi_ = uint64_t(sext32(uint64_t(p >> 32)));
                return true;
            }
            case 25: {
                const uint64_t p = uint64_t(uint32_t(r[rs])) * uint64_t(uint32_t(r[rt]));
                lo_ = uint64_t(sext32(p)), hi_ = uint64_t(sext32(p >> 32));
                return true;
            }
            case 26:
                if (int32_t(r[rt]) == 0) return false; // the cases never divide by zero
                lo_ = uint64_t(sext32(uint64_t(int64_t(int32_t(r[rs])) / int32_t(r[rt]))));
                hi_ = uint64_t(sext32(uint64_t(int64_t(int32_t(r[rs])) % int32_t(r[rt]))));
                return true;
            case 27:
                if (uint32_t(r[rt]) == 0) return false;
                lo_ = uint64_t(sext32(uint32_t(r[rs]) / uint32_t(r[rt])));
                hi_ = uint64_t(sext32(uint32_t(r[rs]) % uint32_t(r[rt])));
                return true;
            case 33: set(rd, sext32(r[rs] + r[rt])); return true;
            case 35: set(rd, sext32(r[rs] - r[rt])); return true;
            case 36: r[rd] = r[rs] & r[rt]; return true;
            case 37: r[rd] = r[rs] | r[rt]; return true;
            case 38: r[rd] = r[rs] ^ r[rt]; return true;
            case 39: r[rd] = ~(r[rs] | r[rt]); return true;
            case 42: r[rd] = int64_t(r[rs]) < int64_t(r[rt]); return true;
            case 43: r[rd] = r[rs] < r[rt]; return true;
            case 45: r[rd] = r[rs] + r[rt]; return true;
            case 47: r[rd] = r[rs] - r[rt]; return true;
            case 58: r[rd] = r[rt] >> sa; return true;
            case 56: r[rd] = r[rt] << sa; return true;
            case 63: set(rd, int64_t(r[rt]) >> (sa + 32)); return true;
            default: return false;
            }
        case 17: // cfc1 and ctc1 of the control word: only the rounding mode exists
            if (rs == 2 && rd == 31) r[rt] = fcsr_ & 3;
            else if (rs == 6 && rd == 31) fcsr_ = uint32_t(r[rt]) & 3;
            else return false;
            return true;
        case 3:
            r[31] = static_cast<uint64_t>(sext32(pc + 8));
            next_npc = ((pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
            return true;
        case 4: branch(r[rs] == r[rt], false); return true;
        case 5: branch(r[rs] != r[rt], false); return true;
        case 6: branch(int64_t(r[rs]) <= 0, false); return true;
        case 7: branch(int64_t(r[rs]) > 0, false); return true;
        case 20: branch(r[rs] == r[rt], true); return true;
        case 21: branch(r[rs] != r[rt], true); return true;
        case 23: branch(int64_t(r[rs]) > 0, true); return true;
        case 9: set(rt, sext32(r[rs] + uint64_t(simm))); return true;
        case 10: r[rt] = int64_t(r[rs]) < simm; return true;
        case 11: r[rt] = r[rs] < uint64_t(simm); return true;
        case 12: r[rt] = r[rs] & uimm; return true;
        case 13: r[rt] = r[rs] | uimm; return true;
        case 14: r[rt] = r[rs] ^ uimm; return true;
        case 15: set(rt, sext32(uimm << 16)); return true;
        case 33: set(rt, int16_t(vesk::ld_u16(rdram_, addr))); return true;
        case 35: set(rt, int32_t(vesk::ld_u32(rdram_, addr))); return true;
        case 32: set(rt, int8_t(vesk::ld_u8(rdram_, addr))); return true;
        case 36: r[rt] = vesk::ld_u8(rdram_, addr); return true;
        case 37: r[rt] = vesk::ld_u16(rdram_, addr); return true;
        case 39: r[rt] = vesk::ld_u32(rdram_, addr); return true;
        case 55: r[rt] = (uint64_t(vesk::ld_u32(rdram_, addr)) << 32) | vesk::ld_u32(rdram_, addr + 4); return true;
        case 63:
            vesk::st_u32(rdram_, addr, uint32_t(r[rt] >> 32));
            vesk::st_u32(rdram_, addr + 4, uint32_t(r[rt]));
            return true;
        case 25: r[rt] = r[rs] + uint64_t(simm); return true;
        case 34: { // lwl
            const uint32_t k = addr & 3, word = vesk::ld_u32(rdram_, addr & ~3u);
            const uint32_t keep = k ? (1u << (8 * k)) - 1 : 0;
            set(rt, sext32((word << (8 * k)) | (uint32_t(r[rt]) & keep)));
            return true;
        }
        case 38: { // lwr
            const uint32_t k = addr & 3, word = vesk::ld_u32(rdram_, addr & ~3u);
            if (k == 3) {
                set(rt, sext32(word));
            } else {
                const uint32_t mask = 0xFFFFFFFFu >> (8 * (3 - k));
                r[rt] = (r[rt] & ~uint64_t(mask)) | ((word >> (8 * (3 - k))) & mask);
            }
            return true;
        }
        case 40: vesk::st_u8(rdram_, addr, uint8_t(r[rt])); return true;
        case 41: vesk::st_u16(rdram_, addr, uint16_t(r[rt])); return true;
        case 43: vesk::st_u32(rdram_, addr, uint32_t(r[rt])); return true;
        case 42: { // swl
            const uint32_t k = addr & 3, a = addr & ~3u, word = vesk::ld_u32(rdram_, a);
            const uint32_t mask = 0xFFFFFFFFu >> (8 * k);
            vesk::st_u32(rdram_, a, (word & ~mask) | ((uint32_t(r[rt]) >> (8 * k)) & mask));
            return true;
        }
        case 46: { // swr
            const uint32_t k = addr & 3, a = addr & ~3u, word = vesk::ld_u32(rdram_, a);
            const uint32_t mask = 0xFFFFFFFFu << (8 * (3 - k));
            vesk::st_u32(rdram_, a, (word & ~mask) | ((uint32_t(r[rt]) << (8 * (3 - k))) & mask));
            return true;
        }
        default: return false;
        }
    }

    uint8_t* rdram_;
    const std::vector<uint8_t>& code_;
    uint32_t base_;
    uint64_t hi_ = 0, lo_ = 0;
    uint32_t fcsr_ = 0;
    bool returned_ = false;
};

struct Outcome {
    std::array<uint64_t, 32> regs{};
    std::vector<uint32_t> data, stack;
};

struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> functions; // function 0 runs; the rest are its callees
    std::array<uint32_t, 4> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Function i of a case starts at section_address + the sizes before it.
uint32_t function_address(const Case& c, size_t i) {
    uint32_t a = xelto_test::section_address;
    for (size_t k = 0; k < i; ++k) a += 4 * static_cast<uint32_t>(c.functions[k].size());
    return a;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    // More live registers than host slots: evictions and write-backs.
    out.push_back({"Eviction",
                   {{addu(8, 4, 5), subu(9, 4, 6), xor_(10, 5, 7), or_(11, 8, 9), and_(12, 10, 11), nor(13, 12, 4),
                     sll(14, 13, 3), sra(15, 8, 2), srl(16, 9, 5), slt(17, 8, 9), sltu(18, 8, 9), addiu(19, 15, -100),
                     lui(20, 0x8020), sw(14, 0, 20), sw(19, 4, 20), lw(2, 0, 20), addu(2, 2, 16), addu(3, 17, 18),
                     sllv(24, 5, 6), srav(25, 4, 7), addu(21, 24, 25), xor_(22, 21, 13), sw(22, 8, 20),
                     lw(23, 4, 20), jr(31), addu(2, 2, 23)}},
                   {0x12345678, 0x9ABCDEF0, 13, 0xFFFFFF85}});
    // More registers than host slots around a conditional branch: values
    // changed just before it must reach both of its ways out.
    out.push_back({"BranchWithManyRegisters",
                   {{or_(2, 0, 0), addiu(8, 0, 6), /* 2 */ addu(9, 8, 4), xor_(10, 9, 5), sll(11, 10, 2),
                     subu(12, 11, 9), addu(13, 12, 6), andi(14, 8, 1), beq(14, 0, 12 - 8 - 1), addu(16, 13, 10),
                     addu(2, 2, 16), xor_(3, 3, 12), /* 12 */ addu(2, 2, 13), addiu(8, 8, -1),
                     bne(8, 0, 2 - 14 - 1), addu(17, 17, 11), addu(7, 9, 14), jr(31), nop}},
                   {5, 0x70, 0xFFFF0000, 0}});
    // A branch comparing two registers that share the one unpinned slot.
    out.push_back({"CompareInTheSharedSlot",
                   {{lui(25, 0x8020), addu(16, 5, 5), addu(17, 16, 16), addu(17, 17, 17), addu(8, 4, 17),
                     addu(8, 8, 8), lw(14, 0, 25), lw(15, 4, 25), beq(14, 15, 11 - 8 - 1), nop, addiu(2, 0, 1),
                     /* 11 */ addu(3, 8, 5), jr(31), xor_(2, 2, 16)}},
                   {3, 4, 0, 0}});
    // A counted loop over console memory with the pointer bumped in the delay slot.
    out.push_back({"ArrayLoop",
                   {{lui(8, 0x8020), addiu(9, 0, 16), or_(2, 0, 0),
                     /* 3 */ lw(10, 0, 8), lbu(11, 1, 8), lh(12, 2, 8), addu(2, 2, 10), xor_(2, 2, 11),
                     subu(2, 2, 12), sh(2, 64, 8), sb(9, 130, 8), addiu(9, 9, -1), bne(9, 0, 3 - 12 - 1),
                     addiu(8, 8, 4), jr(31), nop}},
                   {0, 0, 0, 0}});
    // Nested loops closed by likely branches: the delay slot runs only when taken.
    out.push_back({"LikelyLoops",
                   {{or_(2, 0, 0), addiu(8, 0, 5), /* 2 */ addiu(9, 0, 4), /* 3 */ addu(2, 2, 9), sll(10, 2, 1),
                     xor_(2, 2, 10), addiu(9, 9, -1), bgtzl(9, 3 - 7 - 1), addiu(2, 2, 3), addiu(8, 8, -1),
                     bnel(8, 0, 2 - 10 - 1), addu(3, 3, 2), slti(4, 2, 0), beq(4, 0, 2), sltiu(5, 2, 77),
                     addiu(6, 6, 1), jr(31), nop}},
                   {1, 2, 3, 4}});
    // Calls inside a loop: arguments go out, results and clobbers come back.
    {
        Case c{"CallsInALoop", {}, {0, 0, 0, 0}};
        const std::vector<uint32_t> callee = {sll(9, 4, 4), addu(2, 4, 5), subu(2, 2, 9), lui(10, 0x8020),
                                              sw(2, 0x100, 10), lw(11, 0x104, 10), addu(2, 2, 11), jr(31),
                                              xori(9, 9, 0x55)};
        std::vector<uint32_t> caller = {addiu(29, 29, -24), sw(31, 20, 29), sw(16, 16, 29), addiu(16, 0, 3),
                                        or_(3, 0, 0),
                                        /* 5 */ or_(4, 16, 0), 0 /* jal */, addiu(5, 16, 100), addu(3, 3, 2),
                                        addu(3, 3, 9), lui(12, 0x8020), sw(3, 0x104, 12), addiu(16, 16, -1),
                                        bgtz(16, 5 - 13 - 1), nop, lw(16, 16, 29), lw(31, 20, 29), jr(31),
                                        addiu(29, 29, 24)};
        c.functions = {caller, callee};
        c.functions[0][6] = jal(function_address(c, 1));
        out.push_back(c);
    }
    // A host callback (syscall, which ends its function) in a callee called
    // from a loop: it reads and changes registers both sides keep.
    {
        Case c{"HostCallback", {}, {10, 4, 0, 0}};
        std::vector<uint32_t> caller = {addiu(29, 29, -24), sw(31, 20, 29), addiu(8, 0, 3), addiu(2, 0, 1),
                                        /* 4 */ 0 /* jal */, addiu(8, 8, 2), addiu(5, 5, -1), bne(5, 0, 4 - 7 - 1),
                                        addu(4, 4, 2), addu(3, 2, 8), lw(31, 20, 29), jr(31), addiu(29, 29, 24)};
        c.functions = {caller, {addu(4, 4, 8), sll(2, 2, 1), syscall_}};
        c.functions[0][4] = jal(function_address(c, 1));
        out.push_back(c);
    }
    // Host calls that come back in the middle of a loop: the rounding-mode
    // word written and read while other registers stay cached.
    out.push_back({"ControlWord",
                   {{addiu(8, 0, 6), or_(2, 0, 0), /* 2 */ addu(2, 2, 8), ctc1(8, 31), cfc1(9, 31), sll(10, 9, 4),
                     addu(2, 2, 10), addiu(8, 8, -1), bne(8, 0, 2 - 8 - 1), addu(3, 3, 9), ctc1(0, 31), jr(31),
                     cfc1(11, 31)}},
                   {0, 0, 0, 0}});
    // Multiply, divide and 64-bit shifts through hi and lo.
    out.push_back({"MulDiv",
                   {{mult(4, 5), mflo(8), mfhi(9), div_(4, 6), mflo(10), mfhi(11), multu(5, 7), mflo(12), mfhi(13),
                     divu(5, 6), mflo(14), daddu(15, 8, 9), dsll(24, 15, 8), dsra32(25, 24, 4), beq(10, 0, 2),
                     addu(2, 8, 10), subu(2, 2, 11), addu(3, 12, 14), jr(31), xor_(3, 3, 25)}},
                   {0xFFFF1234, 0x00054321, 7, 0x80000001}});
    // Unaligned loads and stores merging into a cached register.
    out.push_back({"Unaligned",
                   {{lui(8, 0x8020), lwl(9, 1, 8), lwr(9, 4, 8), addiu(9, 9, 1), swl(9, 9, 8), swr(9, 12, 8),
                     lw(2, 8, 8), lw(3, 12, 8), lwl(4, 6, 8), lwr(4, 9, 8), jr(31), nop}},
                   {0x11111111, 0, 0, 0}});
    // Six pinned registers: the last one lives in the host register that the
    // unaligned accesses borrow for their masks.
    out.push_back({"UnalignedWithSixPinned",
                   {{lui(8, 0x8020), addiu(13, 0, 77), lwl(9, 1, 8), lwr(9, 4, 8), swl(9, 9, 8), swr(9, 12, 8),
                     lwl(10, 2, 8), lwr(10, 5, 8), addu(2, 9, 10), addu(3, 13, 2), xor_(3, 3, 8), jr(31), nop}},
                   {0, 0, 0, 0}});
    // Results computed in the destination's host register while an operand
    // sits there too, loads into their own base, and stores of every pinned
    // register's low byte, half and word.
    out.push_back({"OperandsInTheDestination",
                   {{lui(8, 0x8020), dsll(9, 4, 32), daddu(9, 9, 5), addiu(2, 9, 0), subu(3, 5, 3), addu(4, 5, 4),
                     slt(5, 5, 4), sltu(4, 3, 4), subu(3, 0, 3), sllv(2, 2, 2), srav(3, 3, 2), nor(5, 5, 5),
                     xori(9, 9, 0), daddiu(9, 9, -3), dsubu(9, 0, 9), ori(2, 0, 0x1234), sltiu(3, 3, -1),
                     slti(5, 5, 0), sb(2, 3, 8), sb(3, 4, 8), sb(4, 9, 8), sb(5, 10, 8), sb(9, 15, 8), sh(2, 16, 8),
                     sh(9, 18, 8), sw(4, 20, 8), sw(9, 24, 8), sd(9, 32, 8), ld(4, 32, 8), dsrl(5, 4, 7),
                     lwu(3, 24, 8), lhu(2, 18, 8), lb(5, 9, 8), lh(9, 16, 8), addu(9, 9, 9), lw(8, 20, 8), jr(31),
                     xor_(2, 2, 8)}},
                   {0x80000001, 0x7FFFFFFF, 0, 0}});
    // A loop keeping five registers pinned, then operands and destinations
    // passing through the one slot left: reading one operand there must not
    // lose the other, nor the base of an access its value.
    out.push_back({"OneSlotLeft",
                   {{lui(8, 0x8020), addiu(9, 0, 3), /* 2 */ lw(10, 0, 8), addu(11, 11, 10), sw(11, 4, 8),
                     addiu(9, 9, -1), bne(9, 0, 2 - 6 - 1), addiu(8, 8, 8), lui(20, 0x8020), addu(21, 4, 5),
                     subu(22, 21, 22), addu(23, 22, 21), sw(23, 0x40, 20), sb(21, 0x45, 20), sh(22, 0x4A, 20),
                     sd(23, 0x50, 20), lw(24, 0x40, 20), lb(25, 0x45, 20), lhu(12, 0x4A, 20), ld(13, 0x50, 20),
                     slt(14, 24, 25), sltu(15, 21, 23), subu(16, 12, 16), addu(17, 13, 17), sw(24, 0x60, 21),
                     addu(2, 14, 15), jr(31), addu(3, 16, 17)}},
                   {0x80200000, 0x10, 0, 0}});
    return out;
}

class RegisterCache : public xelto_test::JitTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override { params.syscall_handler = &syscall_handler; }

    CpuContext start_state() {
        CpuContext c = ctx;
        for (int i = 1; i < 32; ++i) c.r[i] = static_cast<uint64_t>(sext32(0x01010101u * static_cast<uint32_t>(i)));
        for (int i = 0; i < 4; ++i) c.r[4 + i] = static_cast<uint64_t>(sext32(GetParam().args[i]));
        c.r[29] = static_cast<uint64_t>(sext32(stack_base + stack_size - 0x20));
        c.r[31] = static_cast<uint64_t>(sext32(return_sentinel));
        return c;
    }
    void reset_memory() {
        for (uint32_t a = 0; a < data_size; a += 4) vesk::st_u32(rdram, data_base + a, 0x9E3779B9u * (a + 1));
        for (uint32_t a = 0; a < stack_size; a += 4) vesk::st_u32(rdram, stack_base + a, 0xA5A50000u | a);
    }
    Outcome outcome(const CpuContext& c) {
        Outcome o;
        for (int i = 0; i < 32; ++i) o.regs[i] = c.r[i];
        for (uint32_t a = 0; a < data_size; a += 4) o.data.push_back(vesk::ld_u32(rdram, data_base + a));
        for (uint32_t a = 0; a < stack_size; a += 4) o.stack.push_back(vesk::ld_u32(rdram, stack_base + a));
        return o;
    }
    bool translate(bool cache) {
        symbols.functions.clear();
        symbols.functions_by_address.clear();
        symbols.code_bytes.clear();
        for (const auto& f : GetParam().functions) add_function(f);
        params.cache_registers = cache;
        return compile();
    }
    Outcome run_translated(bool cache) {
        EXPECT_TRUE(translate(cache));
        reset_memory();
        ctx = start_state();
        run(0);
        return outcome(ctx);
    }
    Outcome run_reference() {
        translate(false); // only to lay the words out in the section
        reset_memory();
        CpuContext c = start_state();
        Interpreter interp(rdram, symbols.code_bytes, xelto_test::section_address);
        EXPECT_TRUE(interp.run(c, xelto_test::section_address)) << "the reference could not run the case";
        return outcome(c);
    }
};

void expect_same(const Outcome& want, const Outcome& got, const char* what) {
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(got.regs[i], want.regs[i]) << what << ": register " << i;
    EXPECT_EQ(got.data, want.data) << what << ": data memory";
    EXPECT_EQ(got.stack, want.stack) << what << ": stack memory";
}

TEST_P(RegisterCache, MatchesTheReferenceWithAndWithoutCaching) {
    const Outcome want = run_reference();
    expect_same(want, run_translated(true), "cached");
    expect_same(want, run_translated(false), "uncached");
}

INSTANTIATE_TEST_SUITE_P(Sequences, RegisterCache, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Hooks see the record: an entry hook's change reaches the body, and a
// return hook reads the result the body left in a host register.
class CacheHooks : public xelto_test::JitTest {};

uint64_t seen_v0 = 0;
void hook(uint8_t*, CpuContext* ctx, size_t slot) {
    if (slot == 1) ctx->r[4] = 40;
    else seen_v0 = ctx->r[2];
}

TEST_F(CacheHooks, EntryAndReturnHooksSeeCurrentRegisters) {
    add_function({addiu(2, 4, 2), addu(2, 2, 2), jr(31), nop});
    params.run_hook = &hook;
    params.entry_hooks = {{0, 1}};
    params.return_hooks = {{0, 2}};
    ASSERT_TRUE(compile());
    ctx.r[4] = 1;
    seen_v0 = 0;
    run();
    EXPECT_EQ(ctx.r[2], 84u);
    EXPECT_EQ(seen_v0, 84u);
}

} // namespace

namespace {

// Registers a function can write are written back; the scan errs towards
// "written" for anything it does not know.
TEST(RegisterScan, NeverWrittenLeavesOutEveryDestination) {
    Xelto::ModFunction f;
    for (uint32_t w : {addu(2, 4, 5), lw(8, 0, 4), sw(9, 0, 4), jal(0x80100000), beq(6, 7, 1), mfc1(10, 0),
                       bgezal(11, 1), addiu(12, 13, 1), jr(31), sb(14, 3, 15)})
        f.words.push_back(__builtin_bswap32(w));
    const uint32_t never = Xelto::registers_never_written(f);
    for (int r : {2, 8, 10, 12, 31, 0}) EXPECT_FALSE((never >> r) & 1) << "register " << r;
    for (int r : {4, 5, 6, 7, 9, 11, 13, 14, 15}) EXPECT_TRUE((never >> r) & 1) << "register " << r;
}

} // namespace
