// The lowest console-OS pieces the game carries: the status register, the
// exception-vector stubs, a square root, and routines whose console bodies
// (interrupt and cache assembly) have nothing to do on the host.
#include <cmath>

#include "nuvoline/threads.h"
#include "translated_functions.h"

namespace {
void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, int n) {
    for (int i = 0; i < n; ++i) st_u32(rdram, dst + 4 * i, ld_u32(rdram, src + 4 * i));
}

// Reloads saved registers from the current frame and pops it.
struct Restore {
    int reg;
    uint32_t offset;
};
template <size_t N>
void restore_frame(uint8_t* rdram, CpuContext* ctx, const Restore (&regs)[N], uint32_t frame) {
    uint32_t sp_now = reg_u32(ctx, sp);
    for (const Restore& r : regs) ctx->r[r.reg] = sext32(ld_u32(rdram, sp_now + r.offset));
    set_reg(ctx, sp, sp_now + frame);
}
} // namespace

// Read the status register.
VESK_FUNC(func_8003E554) { ctx->r[v0] = static_cast<uint64_t>(cop0_status_read(ctx)); }

// Write the status register.
VESK_FUNC(func_8003E560) { cop0_status_write(ctx, reg_u32(ctx, a0)); }

// Install the exception vectors, keeping what was there.
VESK_FUNC(func_8003E470) {
    for (uint32_t i = 0; i < 5; ++i) {
        st_u32(rdram, 0x8003E414 + 4 * i, ld_u32(rdram, 0x80000180 + 4 * i));
        st_u32(rdram, 0x80000180 + 4 * i, ld_u32(rdram, 0x8003E400 + 4 * i));
    }
    for (uint32_t i = 0; i < 5; ++i) {
        st_u32(rdram, 0x8003E44C + 4 * i, ld_u32(rdram, 0x80000000 + 4 * i));
        st_u32(rdram, 0x80000000 + 4 * i, ld_u32(rdram, 0x8003E438 + 4 * i));
    }
    func_8003E51C(rdram, ctx);
    func_8003E538(rdram, ctx);
    st_u32(rdram, 0x80108D38, 0xFFFFF7FE);
}

// Put the saved vectors back.
VESK_FUNC(func_8003EA78) {
    copy_words(rdram, 0x80000180, 0x8003E414, 5);
    copy_words(rdram, 0x80000000, 0x8003E44C, 5);
    func_8003E51C(rdram, ctx);
}

// sqrtf
VESK_FUNC(func_800494B0) { ret_f32(ctx, std::sqrt(get_f32(ctx, 12))); }

// Read the RDP command counters: the host has no such registers, so they read as 0.
VESK_FUNC(func_8004E240) {
    uint32_t dst = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, dst + 4 * i, 0);
    ret_u32(ctx, 0);
}

// Exception-vector preambles: jump on to the vector through the lookup.
VESK_FUNC(func_8003E428) {
    set_reg(ctx, k0, 0x80000194);
    call_vram(rdram, ctx, 0x80000194);
}
VESK_FUNC(func_8003E460) {
    set_reg(ctx, k0, 0x80000014);
    call_vram(rdram, ctx, 0x80000014);
}

// The console's idle loop.
VESK_FUNC(func_8004F71C) { nuvoline::idle_forever(rdram); }

// Two-instruction stubs returning -1.
VESK_FUNC(func_8004E4F0) { ret_s32(ctx, -1); }
VESK_FUNC(func_8004E678) { ret_s32(ctx, -1); }
VESK_FUNC(func_8004F36C) { ret_s32(ctx, -1); }

// Console bodies with nothing to do on the host: cache, interrupt and
// exception assembly and OS start-up. Registers and memory stay as they were.
VESK_FUNC(func_8003E51C) {}
VESK_FUNC(func_8003E538) {}
VESK_FUNC(func_8003E56C) {}
VESK_FUNC(func_80048E90) {}
VESK_FUNC(func_8003E438) {}
VESK_FUNC(func_8003E5F0) {}
VESK_FUNC(func_8003E7A0) {}
VESK_FUNC(func_8003EB3C) {}
VESK_FUNC(func_8004CCA0) {}
VESK_FUNC(func_8004CD44) {}

// Register-restoring tails.
VESK_FUNC(func_8003C6E0) { restore_frame(rdram, ctx, {{ra, 0x20}, {s1, 0x1C}, {s0, 0x18}}, 40); }
VESK_FUNC(func_8004E450) { restore_frame(rdram, ctx, {{ra, 0x20}, {s1, 0x1C}, {s0, 0x18}}, 40); }
VESK_FUNC(func_80050F14) { restore_frame(rdram, ctx, {{ra, 0x24}, {s2, 0x20}, {s1, 0x1C}, {s0, 0x18}}, 40); }
VESK_FUNC(func_800526E8) {
    restore_frame(rdram, ctx, {{ra, 0x2C}, {s4, 0x28}, {s3, 0x24}, {s2, 0x20}, {s1, 0x1C}, {s0, 0x18}}, 48);
}
VESK_FUNC(func_80054F08) {
    ctx->r[v0] = ctx->r[s0];
    restore_frame(rdram, ctx, {{ra, 0x68}, {s3, 0x64}, {s2, 0x60}, {s1, 0x5C}, {s0, 0x58}}, 112);
}
VESK_FUNC(func_8003F534) {
    restore_frame(rdram, ctx,
                  {{ra, 0x40}, {s5, 0x3C}, {s4, 0x38}, {s3, 0x34}, {s2, 0x30}, {s1, 0x2C}, {s0, 0x28}}, 72);
}
