// Reading the cartridge: the one DMA routine every game read goes through, its
// waits, the Yay0 block loaders and decompressor, and the memory fills.
#include "hooks.h"
#include "translated_functions.h"
#include "records/engine.h"

namespace {

constexpr uint32_t dma_io_message = 0x80071940;
constexpr uint32_t staging_area = 0x80000400;
constexpr uint32_t main_segment_start = 0x80028400;

// osRecvMesg on the DMA queue, no message wanted.
int32_t receive_dma_completion(uint8_t* rdram, CpuContext* ctx, bool block) {
    set_reg(ctx, a0, engine::dma_queue);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, block ? 1 : 0);
    func_8004DE70(rdram, ctx);
    return reg_s32(ctx, v0);
}

// Read, wait, decompress: the part both loaders share.
uint32_t read_and_decompress(uint8_t* rdram, CpuContext* ctx, uint32_t staging, uint32_t rom, uint32_t size,
                             uint32_t dest) {
    set_reg(ctx, a0, staging);
    set_reg(ctx, a1, rom);
    set_reg(ctx, a2, size);
    set_reg(ctx, a3, 1);
    func_8002A120(rdram, ctx);
    func_8002A1B0(rdram, ctx);
    set_reg(ctx, a0, staging);
    set_reg(ctx, a1, dest);
    func_8002A570(rdram, ctx);
    return reg_u32(ctx, v0);
}

} // namespace

// Start a cartridge read into RAM; returns without waiting.
VESK_FUNC(func_8002A120) {
    uint32_t ram = reg_u32(ctx, a0), rom = reg_u32(ctx, a1), size = reg_u32(ctx, a2);
    int32_t cache = reg_s32(ctx, a3);
    vd::track_overlay_load(rdram, ram, rom);
    if (cache != 0) {
        set_reg(ctx, a0, ram);
        set_reg(ctx, a1, size);
        func_80048CE0(rdram, ctx);
        if (cache < 0) {
            set_reg(ctx, a0, ram);
            set_reg(ctx, a1, size);
            func_80048D90(rdram, ctx);
        }
    }
    StackFrame frame(ctx, 0x28);
    st_u32(rdram, frame.at(0x10), ram);
    st_u32(rdram, frame.at(0x14), size);
    st_u32(rdram, frame.at(0x18), engine::dma_queue);
    set_reg(ctx, a0, dma_io_message);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, 0);
    set_reg(ctx, a3, rom);
    func_8003F9C0(rdram, ctx);
}

// Wait for the last read.
VESK_FUNC(func_8002A1B0) { receive_dma_completion(rdram, ctx, true); }

// Poll for the last read: 1 when it is done.
VESK_FUNC(func_8002A1D8) { ret_u32(ctx, receive_dma_completion(rdram, ctx, false) == 0 ? 1 : 0); }

namespace {

// Copies n bytes to out from distance bytes before it, a byte at a time as far
// as the result goes (a short distance repeats a pattern), but a word at a
// time: words are held in console order, so each output word is cut from the
// two source words it spans.
void copy_back(uint8_t* rdram, uint32_t out, uint32_t distance, uint32_t n) {
    auto bytes = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++out) st_u8(rdram, out, ld_u8(rdram, out - distance));
        n -= count;
    };
    if (distance < 4) {
        // A pattern of period d also has period 4 (d 1, 2) or 6 (d 3) once
        // that many bytes of it exist.
        const uint32_t wider = distance == 3 ? 6 : 4;
        bytes(std::min(n, wider - distance));
        distance = wider;
    }
    bytes(std::min(n, (4 - (out & 3)) & 3));
    const uint32_t shift = 8 * ((0u - distance) & 3);
    if (shift == 0) {
        for (; n >= 4; n -= 4, out += 4) st_u32(rdram, out, ld_u32(rdram, out - distance));
    } else {
        uint32_t from = (out - distance) & ~3u;
        uint32_t high = ld_u32(rdram, from);
        for (; n >= 4; n -= 4, out += 4) {
            from += 4;
            const uint32_t low = ld_u32(rdram, from);
            st_u32(rdram, out, (high << shift) | (low >> (32 - shift)));
            high = low;
        }
    }
    bytes(n);
}

} // namespace

// Yay0: a mask word stream chooses between literal bytes and back references.
// The block's data may come from a mod: output stops at the block's size (a
// copy that would pass it is cut there) and nothing is read or written
// outside console memory. v0 is where the output really stopped, so that a
// caller that writes behind it stays inside memory.
VESK_FUNC(func_8002A570) {
    auto in_memory = [](uint32_t a, uint32_t width) { return vesk::mem::in_usable(a, width); };
    uint32_t block = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    if (!in_memory(block, 16)) {
        ret_u32(ctx, out);
        return;
    }
    uint32_t size = ld_u32(rdram, block + 4);
    uint32_t refs = block + ld_u32(rdram, block + 8);
    uint32_t lits = block + ld_u32(rdram, block + 12);
    uint32_t masks = block + 16;
    uint32_t left = size;
    uint32_t mask = 0;
    int bits = 0;
    while (left != 0) {
        if (bits == 0) {
            if (!in_memory(masks, 4)) break;
            mask = ld_u32(rdram, masks);
            masks += 4;
            bits = 32;
        }
        bool literal = (mask & 0x80000000u) != 0;
        mask <<= 1;
        --bits;
        if (literal) {
            if (!in_memory(lits, 1) || !in_memory(out, 1)) break;
            st_u8(rdram, out++, ld_u8(rdram, lits++));
            --left;
            continue;
        }
        if (!vesk::mem::access_in_usable(refs, 2)) break; // a halfword: at refs ^ 2
        uint16_t h = ld_u16(rdram, refs);
        refs += 2;
        uint32_t from = out - (h & 0xFFF) - 1;
        uint32_t len;
        if ((h >> 12) != 0) {
            len = (h >> 12) + 2u;
        } else {
            if (!in_memory(lits, 1)) break;
            len = ld_u8(rdram, lits++) + 18u;
        }
        len = std::min(len, left);
        // Both ends must be in memory; the copy then stops where the output leaves it.
        uint32_t n = 0;
        if (in_memory(from, 1) && in_memory(out, 1)) n = static_cast<uint32_t>(std::min<uint64_t>(len, vesk::mem::usable_room(out)));
        copy_back(rdram, out, out - from, n);
        out += n;
        left -= n;
        if (n != len) break;
    }
    ret_u32(ctx, out);
}

// Read a compressed block to the low staging area and decompress it to a0.
VESK_FUNC(func_8002A28C) {
    uint32_t dest = reg_u32(ctx, a0), rom = reg_u32(ctx, a1), size = reg_u32(ctx, a2);
    if (size == 0) {
        ret_u32(ctx, dest);
        return;
    }
    uint32_t end = read_and_decompress(rdram, ctx, staging_area, rom, (size + 1) & ~1u, dest);
    set_reg(ctx, a0, dest);
    set_reg(ctx, a1, end - dest);
    func_80048E10(rdram, ctx);
    ret_u32(ctx, end);
}

// Read a compressed block just below the main segment and decompress it to
// the low staging area; returns the decompressed size.
VESK_FUNC(func_8002A208) {
    uint32_t rom = reg_u32(ctx, a0), size = reg_u32(ctx, a1);
    if (size == 0) {
        ret_u32(ctx, 0);
        return;
    }
    size = (size + 1) & ~1u;
    uint32_t staging = main_segment_start - ((size + 7) & ~7u);
    uint32_t end = read_and_decompress(rdram, ctx, staging, rom, size, staging_area);
    ret_u32(ctx, end - staging_area);
}

// Zero 16-byte blocks.
VESK_FUNC(func_8002A0B0) {
    uint32_t p = reg_u32(ctx, a0);
    for (uint32_t n = reg_u32(ctx, a1) >> 4; n > 0; --n, p += 16)
        for (uint32_t i = 0; i < 16; i += 4) st_u32(rdram, p + i, 0);
}

// Fill with a halfword.
VESK_FUNC(func_8002A0D8) {
    uint32_t p = reg_u32(ctx, a0);
    uint16_t v = static_cast<uint16_t>(reg_u32(ctx, a1));
    for (uint32_t n = reg_u32(ctx, a2) >> 1; n > 0; --n, p += 2) st_u16(rdram, p, v);
}

// Fill with a word.
VESK_FUNC(func_8002A0FC) {
    uint32_t p = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    for (uint32_t n = reg_u32(ctx, a2) >> 2; n > 0; --n, p += 4) st_u32(rdram, p, v);
}
