#pragma once
// The register record and function type shared by translated game code, the
// runtime, the live translator and native mod libraries. The layout is a
// binary interface: native mods index it by offset.

#include <cstddef>
#include <cstdint>

struct CpuContext {
    uint64_t r[32];          // integer registers, 32-bit values kept sign-extended
    uint64_t f[32];          // floating-point cells
    uint64_t reserved[2];    // never touched by translated code
    uint32_t* odd_float_base;// odd singles: word at odd_float_base + (n - 1) * 8 bytes
    uint32_t status;         // coprocessor-0 Status
    uint8_t float_mode;      // Status.FR as 0 or 1
};

static_assert(sizeof(CpuContext) == 544);
static_assert(offsetof(CpuContext, r) == 0x000);
static_assert(offsetof(CpuContext, f) == 0x100);
static_assert(offsetof(CpuContext, reserved) == 0x200);
static_assert(offsetof(CpuContext, odd_float_base) == 0x210);
static_assert(offsetof(CpuContext, status) == 0x218);
static_assert(offsetof(CpuContext, float_mode) == 0x21C);

using TranslatedFunction = void (*)(uint8_t* rdram, CpuContext* ctx);

// Register numbers by their console names.
namespace vesk::reg {
enum : int {
    zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7,
    t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15,
    s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23,
    t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29, fp = 30, ra = 31,
};
}

namespace vesk {
constexpr uint32_t status_fr_bit = 0x04000000u;

// Points odd_float_base at the right word for the given FR bit (0 or 1).
inline void set_float_mode(CpuContext* ctx, uint32_t fr) {
    ctx->odd_float_base =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx) + 0x104 + 4 * (fr & 1));
    ctx->float_mode = static_cast<uint8_t>(fr & 1);
}

// A zeroed record with FR = 0, as every new console thread gets.
void init_context(CpuContext* ctx);

// Runs a console thread's entry function on a fresh register record.
// entry, sp and arg are 32-bit console values.
void enter_game_thread(uint8_t* rdram, uint32_t entry, uint32_t sp, uint32_t arg);
} // namespace vesk

// Run-time helpers called by translated code; native mods get them by name.
extern "C" {
[[noreturn]] void switch_error(const char* function_name, uint32_t vram, uint32_t jump_table_vram);
[[noreturn]] void do_break(uint32_t vram);
int64_t cop0_status_read(CpuContext* ctx);
void cop0_status_write(CpuContext* ctx, uint32_t value);
TranslatedFunction get_function(uint32_t vram);
}
