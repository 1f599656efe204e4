#pragma once
// The game-code kit on top of vesk/game_code.h: calls of game functions with
// their arguments placed as the console's calling convention places them, and
// the reader of a float that arrives in an integer register. Every game file
// gets it through translated_functions.h. See game/README.md.

#include <cstdint>
#include <initializer_list>

#include "vesk/game_code.h"

namespace vesk::gc {

// A float argument that arrives in an integer register, as its bits.
inline float reg_f32_bits(CpuContext* ctx, int r) { return bits_to_f32(static_cast<uint32_t>(ctx->r[r])); }

// One argument of a call, placed by its type:
// - uint32_t and int32_t (and anything that promotes to int) take the next word;
// - float and double take f12, then f14, while every argument before them was
//   a float or double; otherwise they travel as their bits in the words;
// - a double, or a 64-bit integer (arg_u64), takes the next even pair of words,
//   high word first (a word skipped to reach it is set to 0).
// Words 0-3 are a0-a3; word n >= 4 is the stack word at sp + 4n.
// long, size_t and 64-bit integers do not convert: say which width is meant.
struct Arg {
    enum Kind : uint8_t { word, single, pair_double, pair_u64 };
    constexpr Arg(uint32_t v) : kind(word), bits(v) {}
    constexpr Arg(int32_t v) : kind(word), bits(static_cast<uint32_t>(v)) {}
    constexpr Arg(float v) : kind(single), bits(f32_to_bits(v)) {}
    constexpr Arg(double v) : kind(pair_double), bits(f64_to_bits(v)) {}
    constexpr Arg(Kind k, uint64_t b) : kind(k), bits(b) {}

    Kind kind;
    uint64_t bits;
};

// A 64-bit integer argument (a long long of the console code).
constexpr Arg arg_u64(uint64_t v) { return Arg(Arg::pair_u64, v); }
// A float passed in an integer word even where it leads (an unprototyped callee).
constexpr Arg arg_bits(float v) { return Arg(Arg::word, f32_to_bits(v)); }

// The number of argument words a call uses (a0-a3 included).
inline uint32_t arg_words(std::initializer_list<Arg> args) {
    uint32_t n = 0;
    for (const Arg& a : args) n = a.kind == Arg::word || a.kind == Arg::single ? n + 1 : ((n + 1) & ~1u) + 2;
    return n;
}

// Places the arguments into the registers and the stack words from sp + 0x10
// of the current frame (the caller provides that frame; call() does it itself).
inline void place_args(uint8_t* rdram, CpuContext* ctx, std::initializer_list<Arg> args) {
    uint32_t n = 0;
    int fprs = 0;
    bool all_floating = true;
    const uint32_t sp_now = static_cast<uint32_t>(ctx->r[reg::sp]);
    auto put = [&](uint32_t i, uint32_t v) {
        if (i < 4)
            ctx->r[reg::a0 + i] = sext32(v);
        else
            st_u32(rdram, sp_now + 4 * i, v);
    };
    for (const Arg& a : args) {
        const bool pair = a.kind == Arg::pair_double || a.kind == Arg::pair_u64;
        const bool floating = a.kind == Arg::single || a.kind == Arg::pair_double;
        all_floating = all_floating && floating;
        if (pair && (n & 1)) {
            if (!(all_floating && fprs < 2)) put(n, 0); // the skipped word is left 0
            ++n;
        }
        if (all_floating && fprs < 2) {
            if (a.kind == Arg::single)
                set_f32_bits(ctx, 12 + 2 * fprs, static_cast<uint32_t>(a.bits));
            else
                ctx->f[12 + 2 * fprs] = a.bits;
            ++fprs;
        } else if (pair) {
            put(n, static_cast<uint32_t>(a.bits >> 32));
            put(n + 1, static_cast<uint32_t>(a.bits));
        } else {
            put(n, static_cast<uint32_t>(a.bits));
        }
        n += pair ? 2 : 1;
    }
}

// The function a call goes to: a game function by name (a direct call, which a
// mod's replacement of it reaches) or a console address, looked up at the call
// as a jump through a register is (call_vram).
struct Callee {
    Callee(TranslatedFunction f) : fn(f), vram(0) {}
    Callee(uint32_t address) : fn(nullptr), vram(address) {}
    TranslatedFunction fn;
    uint32_t vram;
};

// Calls f with the arguments placed. Stack words go into a frame of their own
// below the caller's sp, which is back as it was when the call returns.
inline void call(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    const uint32_t words = arg_words(args);
    auto go = [&] {
        place_args(rdram, ctx, args);
        if (f.fn)
            f.fn(rdram, ctx);
        else
            call_vram(rdram, ctx, f.vram);
    };
    if (words > 4) {
        StackFrame frame(ctx, (4 * words + 7) & ~7u);
        go();
    } else {
        go();
    }
}

// The same, returning v0, v0 as signed, v0:v1 (high word in v0), f0 or f0 as a double.
inline uint32_t call_u32(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    call(rdram, ctx, f, args);
    return static_cast<uint32_t>(ctx->r[reg::v0]);
}
inline int32_t call_s32(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    return static_cast<int32_t>(call_u32(rdram, ctx, f, args));
}
inline uint64_t call_u64(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    call(rdram, ctx, f, args);
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r[reg::v0])) << 32) |
           static_cast<uint32_t>(ctx->r[reg::v1]);
}
inline float call_f32(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    call(rdram, ctx, f, args);
    return get_f32(ctx, 0);
}
inline double call_f64(uint8_t* rdram, CpuContext* ctx, Callee f, std::initializer_list<Arg> args = {}) {
    call(rdram, ctx, f, args);
    return get_f64(ctx, 0);
}

} // namespace vesk::gc
