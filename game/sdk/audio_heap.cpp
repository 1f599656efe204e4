// The audio library's memory services: the bump heap every player and voice
// is made from, the doubly linked list links, and the one-time relocation of
// the bank files the game reads from the cartridge.
#include "records/audio.h"
#include "translated_functions.h"

namespace {

// BankFile and its records: pointer fields hold offsets until relocated.
constexpr int16_t bank_magic = 0x4231;
constexpr uint32_t file_count = 0x02, file_banks = 0x04;
constexpr uint32_t bank_relocated = 0x02, bank_percussion = 0x08, bank_instruments = 0x0C, bank_count = 0x00;
constexpr uint32_t inst_relocated = 0x03, inst_sound_count = 0x0E, inst_sounds = 0x10;
constexpr uint32_t sound_envelope = 0x00, sound_key_range = 0x04, sound_wave = 0x08, sound_relocated = 0x0E;
constexpr uint32_t wave_data = 0x00, wave_kind = 0x08, wave_relocated = 0x09, wave_loop = 0x0C, wave_book = 0x10;

// Adds base to the word at addr.
void offset_word(uint8_t* rdram, uint32_t addr, uint32_t base) { st_u32(rdram, addr, add32(ld_u32(rdram, addr), base)); }

} // namespace

// Make a heap: base rounded up to 16, length shortened by what the rounding skipped.
VESK_FUNC(func_80040000) {
    const uint32_t heap = reg_u32(ctx, a0), area = reg_u32(ctx, a1);
    const uint32_t base = (area + 15u) & ~15u;
    st_u32(rdram, heap + AudioHeap::base, base);
    st_u32(rdram, heap + AudioHeap::current, base);
    st_s32(rdram, heap + AudioHeap::length, static_cast<int32_t>(sub32(reg_u32(ctx, a2), base - area)));
    st_s32(rdram, heap + AudioHeap::count, 0);
    ret_u32(ctx, base);
}

// Allocate count x size bytes in 16-byte steps; 0 when it would pass the end.
VESK_FUNC(func_80040040) {
    const uint32_t heap = reg_u32(ctx, a2);
    const uint32_t bytes = (mul32(reg_u32(ctx, a3), arg_u32(rdram, ctx, 4)) + 15u) & ~15u;
    const uint32_t current = ld_u32(rdram, heap + AudioHeap::current);
    const uint32_t end = add32(ld_u32(rdram, heap + AudioHeap::base), ld_u32(rdram, heap + AudioHeap::length));
    if (add32(current, bytes) > end) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, heap + AudioHeap::current, add32(current, bytes));
    ret_u32(ctx, current);
}

// Link node a0 after node a1.
VESK_FUNC(func_8003FFAC) {
    const uint32_t n = reg_u32(ctx, a0), after = reg_u32(ctx, a1);
    const uint32_t next = ld_u32(rdram, after + AudioListNode::next);
    st_u32(rdram, n + AudioListNode::previous, after);
    st_u32(rdram, n + AudioListNode::next, next);
    if (next != 0) st_u32(rdram, next + AudioListNode::previous, n);
    st_u32(rdram, after + AudioListNode::next, n);
}

// Unlink node a0; its own links stay as they were.
VESK_FUNC(func_8003FFCC) {
    const uint32_t n = reg_u32(ctx, a0);
    const uint32_t next = ld_u32(rdram, n + AudioListNode::next), prev = ld_u32(rdram, n + AudioListNode::previous);
    if (next != 0) st_u32(rdram, next + AudioListNode::previous, prev);
    if (prev != 0) st_u32(rdram, prev + AudioListNode::next, next);
}

// Relocate a sequence-bank file: every entry's offset plus a1; no flag, no test for 0.
VESK_FUNC(func_8003FC80) {
    const uint32_t file = reg_u32(ctx, a0), base = reg_u32(ctx, a1);
    const int16_t count = ld_s16(rdram, file + 0x02);
    for (int32_t i = 0; i < count; ++i) offset_word(rdram, file + 0x04 + 8u * static_cast<uint32_t>(i), base);
}

// Relocate a bank file whose magic is right; other files stay untouched.
VESK_FUNC(func_8003FCC0) {
    const uint32_t file = reg_u32(ctx, a0), samples = reg_u32(ctx, a1);
    if (ld_s16(rdram, file) != bank_magic) return;
    const int16_t count = ld_s16(rdram, file + file_count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = file + file_banks + 4u * static_cast<uint32_t>(i);
        if (ld_u32(rdram, entry) == 0) continue;
        offset_word(rdram, entry, file);
        call(rdram, ctx, func_8003FD54, {ld_u32(rdram, entry), file, samples});
    }
}

// Relocate a bank: its percussion instrument and every instrument, once.
VESK_FUNC(func_8003FD54) {
    const uint32_t bank = reg_u32(ctx, a0), file = reg_u32(ctx, a1), samples = reg_u32(ctx, a2);
    if (ld_u8(rdram, bank + bank_relocated) != 0) return;
    st_u8(rdram, bank + bank_relocated, 1);
    if (ld_u32(rdram, bank + bank_percussion) != 0) {
        offset_word(rdram, bank + bank_percussion, file);
        call(rdram, ctx, func_8003FE00, {ld_u32(rdram, bank + bank_percussion), file, samples});
    }
    const int16_t count = ld_s16(rdram, bank + bank_count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = bank + bank_instruments + 4u * static_cast<uint32_t>(i);
        if (ld_u32(rdram, entry) == 0) continue;
        offset_word(rdram, entry, file);
        call(rdram, ctx, func_8003FE00, {ld_u32(rdram, entry), file, samples});
    }
}

// Relocate an instrument: every sound entry (never tested for 0).
VESK_FUNC(func_8003FE00) {
    const uint32_t inst = reg_u32(ctx, a0), file = reg_u32(ctx, a1), samples = reg_u32(ctx, a2);
    if (ld_u8(rdram, inst + inst_relocated) != 0) return;
    st_u8(rdram, inst + inst_relocated, 1);
    const int16_t count = ld_s16(rdram, inst + inst_sound_count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = inst + inst_sounds + 4u * static_cast<uint32_t>(i);
        offset_word(rdram, entry, file);
        call(rdram, ctx, func_8003FE94, {ld_u32(rdram, entry), file, samples});
    }
}

// Relocate a sound: envelope, key range and wave, then the wave itself.
VESK_FUNC(func_8003FE94) {
    const uint32_t sound = reg_u32(ctx, a0), file = reg_u32(ctx, a1), samples = reg_u32(ctx, a2);
    if (ld_u8(rdram, sound + sound_relocated) != 0) return;
    st_u8(rdram, sound + sound_relocated, 1);
    offset_word(rdram, sound + sound_envelope, file);
    offset_word(rdram, sound + sound_key_range, file);
    offset_word(rdram, sound + sound_wave, file);
    call(rdram, ctx, func_8003FEEC, {ld_u32(rdram, sound + sound_wave), file, samples});
}

// Relocate a wave: sample data against the sample base, loop and codebook against the file.
VESK_FUNC(func_8003FEEC) {
    const uint32_t wave = reg_u32(ctx, a0), file = reg_u32(ctx, a1), samples = reg_u32(ctx, a2);
    if (ld_u8(rdram, wave + wave_relocated) != 0) return;
    st_u8(rdram, wave + wave_relocated, 1);
    offset_word(rdram, wave + wave_data, samples);
    const uint8_t kind = ld_u8(rdram, wave + wave_kind);
    if (kind == 0) {
        offset_word(rdram, wave + wave_book, file);
        if (ld_u32(rdram, wave + wave_loop) != 0) offset_word(rdram, wave + wave_loop, file);
    } else if (kind == 1) {
        if (ld_u32(rdram, wave + wave_loop) != 0) offset_word(rdram, wave + wave_loop, file);
    }
}
