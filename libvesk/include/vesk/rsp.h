#pragma once
// Non-graphics RSP tasks: the process-wide data memory, the vector unit's
// reciprocal tables and the runner that hands a task to a translated microcode.
//
// DMEM keeps the word-native layout of console memory: a 32-bit word is a host
// word, the byte at A lives at A ^ 3 and the halfword at A ^ 2. Every address
// wraps at 4 KiB.

#include <cstdint>

// The console's 64-byte task record (sixteen u32 fields, word-native in rdram).
struct OSTask;

namespace vesk::rsp {

constexpr uint32_t dmem_size = 0x1000;
constexpr uint32_t dmem_mask = dmem_size - 1;

// One instance for the whole process; never cleared between tasks.
alignas(16) extern uint8_t dmem[dmem_size];

extern uint16_t reciprocals[512];
extern uint16_t inverse_square_roots[512];

enum class ExitReason : int32_t {
    Finished = 1,
    UnhandledJumpTarget = 3,
};

// A translated microcode: rdram base and the task's microcode text address.
using MicrocodeFunction = ExitReason (*)(uint8_t* rdram, uint32_t ucode_addr);

// The port's chooser of a microcode for a task; null when it has none.
struct Callbacks {
    MicrocodeFunction (*get_rsp_microcode)(const OSTask* task) = nullptr;
};

// Stores the port's chooser; called once before any thread starts.
void set_callbacks(const Callbacks* callbacks);

// Fills the reciprocal and inverse-square-root tables.
void init_tables();

// Runs one task (a host pointer to its OSTask in rdram) to its end.
// False when no microcode serves it or the microcode exits abnormally.
bool run_task(uint8_t* rdram, const OSTask* task);

// DMEM accessors by RSP address (big-endian values, wrapped at 4 KiB).
inline uint8_t dmem_ld_u8(uint32_t a) { return dmem[(a ^ 3) & dmem_mask]; }
inline void dmem_st_u8(uint32_t a, uint8_t v) { dmem[(a ^ 3) & dmem_mask] = v; }

inline uint16_t dmem_ld_u16(uint32_t a) {
    if ((a & 1) == 0) {
        uint16_t v;
        __builtin_memcpy(&v, dmem + ((a ^ 2) & dmem_mask), 2);
        return v;
    }
    return static_cast<uint16_t>((dmem_ld_u8(a) << 8) | dmem_ld_u8(a + 1));
}
inline int16_t dmem_ld_s16(uint32_t a) { return static_cast<int16_t>(dmem_ld_u16(a)); }
inline void dmem_st_u16(uint32_t a, uint16_t v) {
    if ((a & 1) == 0) {
        __builtin_memcpy(dmem + ((a ^ 2) & dmem_mask), &v, 2);
        return;
    }
    dmem_st_u8(a, static_cast<uint8_t>(v >> 8));
    dmem_st_u8(a + 1, static_cast<uint8_t>(v));
}

inline uint32_t dmem_ld_u32(uint32_t a) {
    if ((a & 3) == 0) {
        uint32_t v;
        __builtin_memcpy(&v, dmem + (a & dmem_mask), 4);
        return v;
    }
    return (static_cast<uint32_t>(dmem_ld_u16(a)) << 16) | dmem_ld_u16(a + 2);
}
inline void dmem_st_u32(uint32_t a, uint32_t v) {
    if ((a & 3) == 0) {
        __builtin_memcpy(dmem + (a & dmem_mask), &v, 4);
        return;
    }
    dmem_st_u16(a, static_cast<uint16_t>(v >> 16));
    dmem_st_u16(a + 2, static_cast<uint16_t>(v));
}

} // namespace vesk::rsp
