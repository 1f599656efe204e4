#pragma once
// What translated game code is written with: the definition macro, register,
// argument and result helpers, console stack frames and calls by address.
// See game/README.md for the rules.

#include <cstdint>

#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"

// Out of line, never inlined, cloned or folded, 16-byte aligned and kept:
// the mod system rewrites the first 12 bytes of a function with a jump.
#if defined(__clang__)
#define VESK_GAME_FN extern "C" __attribute__((noinline, used, aligned(16)))
#else
#define VESK_GAME_FN extern "C" __attribute__((noipa, used, aligned(16)))
#endif

// A translated function named after its console address, as func_8002E17C or
// ovl1_func_8012E4B0.
#define VESK_FUNC(name) VESK_GAME_FN void name([[maybe_unused]] uint8_t* rdram, [[maybe_unused]] CpuContext* ctx)
// A function whose body is host code in place of the game's (size 0 in the table).
#define VESK_HOST_FUNC(name) VESK_FUNC(name)

namespace vesk::gc {

using namespace vesk::reg;

inline uint32_t reg_u32(CpuContext* ctx, int r) { return static_cast<uint32_t>(ctx->r[r]); }
inline int32_t reg_s32(CpuContext* ctx, int r) { return static_cast<int32_t>(ctx->r[r]); }
inline void set_reg(CpuContext* ctx, int r, uint32_t v) { ctx->r[r] = sext32(v); }

// Integer argument i: a0-a3, then the stack words from sp+0x10.
inline uint32_t arg_u32(uint8_t* rdram, CpuContext* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->r[a0 + i]);
    return ld_u32(rdram, static_cast<uint32_t>(ctx->r[sp]) + 0x10 + 4 * static_cast<uint32_t>(i - 4));
}
inline int32_t arg_s32(uint8_t* rdram, CpuContext* ctx, int i) { return static_cast<int32_t>(arg_u32(rdram, ctx, i)); }
// A float passed in an integer register or stack word travels as its bits.
inline float arg_f32_bits(uint8_t* rdram, CpuContext* ctx, int i) { return bits_to_f32(arg_u32(rdram, ctx, i)); }
inline void set_arg(CpuContext* ctx, int i, uint32_t v) { ctx->r[a0 + i] = sext32(v); }

// Results: 32-bit values sign-extended into v0; 64-bit values high word in v0.
inline void ret_s32(CpuContext* ctx, int32_t v) { ctx->r[v0] = sext32(static_cast<uint32_t>(v)); }
inline void ret_u32(CpuContext* ctx, uint32_t v) { ctx->r[v0] = sext32(v); }
// SDK replacements return unsigned 32-bit results zero-extended.
inline void ret_u32_zext(CpuContext* ctx, uint32_t v) { ctx->r[v0] = v; }
inline void ret_u64(CpuContext* ctx, uint64_t v) {
    ctx->r[v0] = sext32(static_cast<uint32_t>(v >> 32));
    ctx->r[v1] = sext32(static_cast<uint32_t>(v));
}
inline void ret_f32(CpuContext* ctx, float v) { set_f32(ctx, 0, v); }
inline void ret_f64(CpuContext* ctx, double v) { set_f64(ctx, 0, v); }
inline uint32_t ret_value_u32(CpuContext* ctx) { return static_cast<uint32_t>(ctx->r[v0]); }

// A console stack frame, for a function whose locals' addresses escape to callees.
class StackFrame {
public:
    StackFrame(CpuContext* ctx, uint32_t size) : ctx_(ctx), size_(size) {
        ctx_->r[sp] = sext32(static_cast<uint32_t>(ctx_->r[sp]) - size_);
    }
    ~StackFrame() { ctx_->r[sp] = sext32(static_cast<uint32_t>(ctx_->r[sp]) + size_); }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    // Console address of a byte offset inside the frame.
    uint32_t at(uint32_t offset) const { return static_cast<uint32_t>(ctx_->r[sp]) + offset; }

private:
    CpuContext* ctx_;
    uint32_t size_;
};

// A call through a register or a virtual table entry.
inline void call_vram(uint8_t* rdram, CpuContext* ctx, uint32_t vram) { get_function(vram)(rdram, ctx); }

} // namespace vesk::gc

namespace vesk {
// Ends the process for a game function this build does not have yet.
[[noreturn]] void missing_translated_function(const char* name);
} // namespace vesk
