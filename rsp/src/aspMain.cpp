#include "rsp/aspMain.h"

#include <array>
#include <cstdio>
#include <utility>
#include <cstring>

#include "asp_simd.h"

namespace vd::asp {
namespace {

// IMEM entry addresses of the command handlers.
enum Entry : uint32_t {
    entry_noop = 0x1118,
    entry_adpcm = 0x1470,
    entry_clearbuff = 0x11DC,
    entry_envmixer = 0x1B38,
    entry_loadbuff = 0x1214,
    entry_resample = 0x187C,
    entry_savebuff = 0x1254,
    entry_segment = 0x12D0,
    entry_setbuff = 0x12EC,
    entry_setvol = 0x1328,
    entry_dmemmove = 0x140C,
    entry_loadadpcm = 0x1294,
    entry_mixer = 0x1E24,
    entry_interleave = 0x138C,
    entry_polef = 0x170C,
    entry_setloop = 0x144C,
};

// Handler by entry address, so that dispatch is one table look-up and one jump.
enum Handler : uint8_t {
    h_unhandled,
    h_noop,
    h_adpcm,
    h_clearbuff,
    h_envmixer,
    h_loadbuff,
    h_resample,
    h_savebuff,
    h_segment,
    h_setbuff,
    h_setvol,
    h_dmemmove,
    h_loadadpcm,
    h_mixer,
    h_interleave,
    h_polef,
    h_setloop,
};

constexpr std::array<uint8_t, 0x400> handlers = [] {
    std::array<uint8_t, 0x400> t{};
    const std::pair<Entry, Handler> known[] = {
        {entry_noop, h_noop},         {entry_adpcm, h_adpcm},         {entry_clearbuff, h_clearbuff},
        {entry_envmixer, h_envmixer}, {entry_loadbuff, h_loadbuff},   {entry_resample, h_resample},
        {entry_savebuff, h_savebuff}, {entry_segment, h_segment},     {entry_setbuff, h_setbuff},
        {entry_setvol, h_setvol},     {entry_dmemmove, h_dmemmove},   {entry_loadadpcm, h_loadadpcm},
        {entry_mixer, h_mixer},       {entry_interleave, h_interleave}, {entry_polef, h_polef},
        {entry_setloop, h_setloop},
    };
    for (const auto& [entry, handler] : known) t[(entry & 0xFFF) >> 2] = handler;
    return t;
}();

constexpr uint32_t chunk_size = 320;

uint32_t round16(uint32_t n) { return (n + 15) & ~15u; }

void cmd_segment(uint32_t w1) { dmem_st_u32(addr::segments + 4 * (w1 >> 24), w1 & 0xFFFFFF); }

void cmd_setbuff(uint32_t w0, uint32_t w1) {
    if ((w0 >> 16) & 0x08) {
        dmem_st_u16(addr::aux1, static_cast<uint16_t>(rel_buffer(w0 & 0xFFFF)));
        dmem_st_u16(addr::aux2, static_cast<uint16_t>(rel_buffer(w1 >> 16)));
        dmem_st_u16(addr::aux3, static_cast<uint16_t>(rel_buffer(w1 & 0xFFFF)));
    } else {
        dmem_st_u16(addr::in_buf, static_cast<uint16_t>(rel_buffer(w0 & 0xFFFF)));
        dmem_st_u16(addr::out_buf, static_cast<uint16_t>(rel_buffer(w1 >> 16)));
        dmem_st_u16(addr::count, static_cast<uint16_t>(w1));
    }
}

void cmd_setvol(uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint16_t value = static_cast<uint16_t>(w0);
    if (flags & 0x08) {
        dmem_st_u16(addr::dry_gain, value);
        dmem_st_u16(addr::wet_gain, static_cast<uint16_t>(w1));
    } else if (flags & 0x04) {
        dmem_st_u16((flags & 0x02) ? addr::vol_left : addr::vol_right, value);
    } else if (flags & 0x02) {
        dmem_st_u16(addr::target_left, value);
        dmem_st_u32(addr::rate_left, w1);
    } else {
        dmem_st_u16(addr::target_right, value);
        dmem_st_u32(addr::rate_right, w1);
    }
}

void cmd_setloop(uint32_t w1) { dmem_st_u32(addr::loop_state, resolve_segment(w1)); }

void cmd_loadbuff(uint8_t* rdram, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count != 0) dma_read(rdram, resolve_segment(w1), dmem_ld_u16(addr::in_buf), count);
}

void cmd_savebuff(uint8_t* rdram, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count != 0) dma_write(rdram, resolve_segment(w1), dmem_ld_u16(addr::out_buf), count);
}

void cmd_loadadpcm(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    dma_read(rdram, resolve_segment(w1), addr::codebook, w0 & 0xFFFF);
}

void cmd_clearbuff(uint32_t w0, uint32_t w1) {
    const uint32_t count = w1 & 0xFFFF;
    if (count != 0) dmem_fill(rel_buffer(w0 & 0xFFFF), 0, round16(count));
}

void cmd_dmemmove(uint32_t w0, uint32_t w1) {
    const uint32_t count = w1 & 0xFFFF;
    if (count == 0) return;
    const uint32_t src = rel_buffer(w0 & 0xFFFF);
    const uint32_t dst = rel_buffer(w1 >> 16);
    uint8_t block[16];
    for (uint32_t off = 0; off < round16(count); off += 16) {
        for (uint32_t j = 0; j < 16; ++j) block[j] = dmem_ld_u8(src + off + j);
        for (uint32_t j = 0; j < 16; ++j) dmem_st_u8(dst + off + j, block[j]);
    }
}

} // namespace

namespace {
// 16-aligned spans inside DMEM: quad accesses cover all sixteen bytes there.
bool whole_quads(uint32_t a, uint32_t n) { return (a & 15) == 0 && simd::fits(a, n); }

} // namespace

void cmd_interleave(uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const uint32_t left = rel_buffer(w1 >> 16);
    const uint32_t right = rel_buffer(w1 & 0xFFFF);
    const uint32_t out = dmem_ld_u16(addr::out_buf);
    VReg& l = g_vec.v[1];
    VReg& r = g_vec.v[2];
    const uint32_t steps = (count + 15) / 16;
    uint32_t k = 0;
    const uint32_t o = out & vesk::rsp::dmem_mask;
    if (whole_quads(left, 16 * steps) && whole_quads(right, 16 * steps) && whole_quads(o, 32 * steps)) {
        // All but the last step straight through; the last one below leaves the registers as they end.
        for (; k + 1 < steps; ++k) {
            const __m128i lv = simd::swap_pairs(simd::load16(left + 16 * k));
            const __m128i rv = simd::swap_pairs(simd::load16(right + 16 * k));
            simd::store16(o + 32 * k, simd::swap_pairs(_mm_unpacklo_epi16(lv, rv)));
            simd::store16(o + 32 * k + 16, simd::swap_pairs(_mm_unpackhi_epi16(lv, rv)));
        }
    }
    VReg lo, hi;
    for (; k < steps; ++k) {
        load_quad(l, left + 16 * k);
        load_quad(r, right + 16 * k);
        for (int e = 0; e < 4; ++e) {
            lo.set_lane(2 * e, l.lane(e));
            lo.set_lane(2 * e + 1, r.lane(e));
            hi.set_lane(2 * e, l.lane(e + 4));
            hi.set_lane(2 * e + 1, r.lane(e + 4));
        }
        store_quad(lo, out + 32 * k);
        store_quad(hi, out + 32 * k + 16);
    }
}

void cmd_mixer(uint32_t w0, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const int32_t gain = static_cast<int16_t>(w0);
    const int32_t c6 = dmem_ld_s16(addr::constants + 12);
    const uint32_t in = rel_buffer(w1 >> 16);
    const uint32_t mixed = rel_buffer(w1 & 0xFFFF);
    VReg* const m_regs[2] = {&g_vec.v[27], &g_vec.v[26]};
    VReg* const i_regs[2] = {&g_vec.v[29], &g_vec.v[28]};
    const uint32_t steps = (count + 31) / 32;
    uint32_t step = 0;
    if (whole_quads(in, 32 * steps) && whole_quads(mixed, 32 * steps)) {
        // Lane by lane, so the pair-swapped order of the words serves as it is.
        const __m128i c = simd::splat16(c6), g = simd::splat16(gain);
        for (; step + 1 < steps; ++step) {
            const uint32_t off = 32 * step;
            const __m128i m0 = simd::load16(mixed + off), m1 = simd::load16(mixed + off + 16);
            const __m128i i0 = simd::load16(in + off), i1 = simd::load16(in + off + 16);
            simd::store16(mixed + off, simd::mul_mac_any(m0, c, i0, g));
            simd::store16(mixed + off + 16, simd::mul_mac_any(m1, c, i1, g));
        }
    }
    VReg out;
    for (; step < steps; ++step) {
        for (int half = 0; half < 2; ++half) {
            const uint32_t off = 32 * step + 16 * half;
            load_quad(*m_regs[half], mixed + off);
            load_quad(*i_regs[half], in + off);
        }
        for (int half = 0; half < 2; ++half) {
            for (int e = 0; e < 8; ++e) {
                int64_t acc = vmulf_acc(m_regs[half]->lane(e), c6);
                acc = vmacf_acc(acc, i_regs[half]->lane(e), gain);
                out.set_lane(e, acc_result(acc));
            }
            store_quad(out, mixed + 32 * step + 16 * half);
        }
    }
}

namespace {

[[gnu::noinline]] vesk::rsp::ExitReason unhandled_target(uint32_t entry_value, uint32_t w0, uint32_t w1,
                                                         uint32_t list_addr, int32_t remaining, uint32_t cmd_ptr) {
    std::printf("Unhandled jump target 0x%04X in microcode aspMain, coming from [%s:%d]\n", entry_value,
                "rsp\\aspMain", __LINE__);
    // The command-level executor has no scalar registers of its own; show the
    // values the microcode would hold at this point.
    uint32_t r[32] = {};
    r[1] = entry_value;
    r[24] = w0;
    r[25] = w1;
    r[26] = list_addr;
    r[27] = static_cast<uint32_t>(remaining);
    r[28] = cmd_ptr;
    std::printf("Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
                "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
                "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
                "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
                r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
                r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29],
                r[30], r[31]);
    std::fflush(stdout);
    return vesk::rsp::ExitReason::UnhandledJumpTarget;
}

} // namespace
} // namespace vd::asp

vesk::rsp::ExitReason aspMain(uint8_t* rdram, uint32_t /*ucode_addr*/) {
    using namespace vd::asp;
    g_vec = VectorState{};

    uint32_t list_addr = dmem_ld_u32(addr::task_data_ptr);
    int32_t remaining = static_cast<int32_t>(dmem_ld_u32(addr::task_data_size));
    // An empty list would run whatever stale command DMEM 0x380 holds.
    if (remaining <= 0) {
        dmem_st_u32(addr::segments, 0);
        return vesk::rsp::ExitReason::Finished;
    }

    auto fetch_chunk = [&](int32_t& left, uint32_t& cmd_ptr) {
        const int32_t n = remaining < static_cast<int32_t>(chunk_size) ? remaining : static_cast<int32_t>(chunk_size);
        dma_read(rdram, list_addr, addr::command_chunk, static_cast<uint32_t>(n));
        cmd_ptr = addr::command_chunk;
        left = n;
    };

    int32_t chunk_left = 0;
    uint32_t cmd_ptr = addr::command_chunk;
    fetch_chunk(chunk_left, cmd_ptr);
    dmem_st_u32(addr::segments, 0);

    bool first = true;
    for (;;) {
        if (!first && chunk_left <= 0) {
            if (remaining <= 0) return vesk::rsp::ExitReason::Finished;
            fetch_chunk(chunk_left, cmd_ptr);
        }
        first = false;

        const uint32_t w0 = dmem_ld_u32(cmd_ptr);
        const uint32_t w1 = dmem_ld_u32(cmd_ptr + 4);
        cmd_ptr += 8;
        list_addr += 8;
        remaining -= 8;
        chunk_left -= 8;

        const int16_t entry = dmem_ld_s16(addr::handler_table + 2 * ((w0 >> 24) & 0x7F));
        const uint32_t target = (static_cast<uint32_t>(entry) & 0xFFF) | 0x1000;
        const uint8_t handler = (target & 3) ? uint8_t{h_unhandled} : handlers[(target & 0xFFF) >> 2];
        switch (handler) {
        case h_noop: break;
        case h_adpcm: cmd_adpcm(rdram, w0, w1); break;
        case h_clearbuff: cmd_clearbuff(w0, w1); break;
        case h_envmixer: cmd_envmixer(rdram, w0, w1); break;
        case h_loadbuff: cmd_loadbuff(rdram, w1); break;
        case h_resample: cmd_resample(rdram, w0, w1); break;
        case h_savebuff: cmd_savebuff(rdram, w1); break;
        case h_segment: cmd_segment(w1); break;
        case h_setbuff: cmd_setbuff(w0, w1); break;
        case h_setvol: cmd_setvol(w0, w1); break;
        case h_dmemmove: cmd_dmemmove(w0, w1); break;
        case h_loadadpcm: cmd_loadadpcm(rdram, w0, w1); break;
        case h_mixer: cmd_mixer(w0, w1); break;
        case h_interleave: cmd_interleave(w1); break;
        case h_polef: cmd_polef(rdram, w0, w1); break;
        case h_setloop: cmd_setloop(w1); break;
        default:
            return unhandled_target(static_cast<uint32_t>(static_cast<int32_t>(entry)), w0, w1, list_addr,
                                    remaining, cmd_ptr);
        }
    }
}
