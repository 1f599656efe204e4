// The music: the sequence player and its bank loaded at boot, one sequence at
// a time read into a fixed buffer, start, resume, stop and volume.
#include "main/os_calls.h"
#include "records/audio.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t music_bank = 0x8006B1A4;      // u32 bank file in the heap
constexpr uint32_t sequence_header = 0x8006B1AC; // u32 sequence-file header in the heap
constexpr uint32_t effect_amount = 0x8006B195;   // u8 controller 91 value
constexpr uint32_t start_scale = 0x80028A38;     // f32

uint32_t heap_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t bytes) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, AudioHeap::at, 1u, bytes});
}

// Reads length bytes of ROM into ram through the load-DMA queue and waits.
void read_rom(uint8_t* rdram, CpuContext* ctx, uint32_t rom, uint32_t ram, uint32_t length) {
    StackFrame frame(ctx, 0x38);
    const uint32_t io = frame.at(0x20);
    call(rdram, ctx, func_8003F9C0, {io, 0u, 0u, rom, ram, length, audio::load_dma_queue});
    game_os::recv_mesg(rdram, ctx, audio::load_dma_queue, nullptr, game_os::block);
}

void post_volume(uint8_t* rdram, CpuContext* ctx, float v) {
    call(rdram, ctx, func_80040FE0, {audio::sequence_player, static_cast<int32_t>(static_cast<int16_t>(trunc_to_s32(v)))});
}

} // namespace

// Loads the music: a0 bank control file ROM, a1 its size, a2 sequence file ROM, a3 bank sample data ROM.
VESK_FUNC(func_80034EDC) {
    const uint32_t bank_rom = reg_u32(ctx, a0), bank_size = reg_u32(ctx, a1);
    const uint32_t sequences = reg_u32(ctx, a2), samples = reg_u32(ctx, a3);
    st_u32(rdram, MusicRecord::at + MusicRecord::buffer, heap_alloc(rdram, ctx, MusicRecord::buffer_size));

    st_s32(rdram, MusicRecord::at + MusicRecord::max_voices, 12);
    st_s32(rdram, MusicRecord::at + MusicRecord::max_events, 64);
    st_u8(rdram, MusicRecord::at + MusicRecord::max_channels, 16);
    st_u8(rdram, MusicRecord::at + MusicRecord::debug_flags, 0);
    st_u32(rdram, MusicRecord::at + MusicRecord::heap, AudioHeap::at);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, MusicRecord::at + MusicRecord::oscillators + 4 * i, 0);
    call(rdram, ctx, func_80041040, {audio::sequence_player, MusicRecord::at});

    call(rdram, ctx, func_80034DBC, {sequences});
    call(rdram, ctx, func_8003FC80, {ld_u32(rdram, sequence_header), sequences});

    const uint32_t bank = heap_alloc(rdram, ctx, bank_size);
    st_u32(rdram, music_bank, bank);
    read_rom(rdram, ctx, bank_rom, bank, bank_size);
    call(rdram, ctx, func_8003FCC0, {bank, samples});
    call(rdram, ctx, func_80040F30, {audio::sequence_player, ld_u32(rdram, bank + 4)});
}

// Loads the sequence-file header at ROM a0: its count first, then all its entries.
VESK_FUNC(func_80034DBC) {
    const uint32_t rom = reg_u32(ctx, a0);
    uint32_t header = heap_alloc(rdram, ctx, 4);
    st_u32(rdram, sequence_header, header);
    read_rom(rdram, ctx, rom, header, 4);
    const int32_t count = ld_s16(rdram, header + 2);
    const uint32_t size = add32(mul32(8, static_cast<uint32_t>(count)), 4);
    header = heap_alloc(rdram, ctx, size);
    st_u32(rdram, sequence_header, header);
    read_rom(rdram, ctx, rom, header, size);
}

// Reads sequence a0 into the sequence buffer.
VESK_FUNC(func_80036820) {
    const int32_t n = reg_s32(ctx, a0);
    const uint32_t header = ld_u32(rdram, sequence_header);
    // A number outside the file or a sequence larger than the buffer would
    // write past it: such a request keeps the sequence already loaded.
    if (n < 0 || n >= ld_s16(rdram, header + 2)) return;
    const uint32_t entry = header + 4 + 8 * static_cast<uint32_t>(n);
    const uint32_t rom = ld_u32(rdram, entry);
    int32_t length = ld_s32(rdram, entry + 4);
    if (length & 1) ++length;
    if (length < 0 || length > static_cast<int32_t>(MusicRecord::buffer_size)) return;
    read_rom(rdram, ctx, rom, ld_u32(rdram, MusicRecord::at + MusicRecord::buffer), static_cast<uint32_t>(length));
    st_s32(rdram, MusicRecord::at + MusicRecord::loaded, n);
}

// Starts the music when the player is stopped (a0 not 0: from the start of the loaded sequence); v0 1 when started.
VESK_FUNC(func_800368D8) {
    const uint32_t reinit = reg_u32(ctx, a0);
    if (ld_s32(rdram, MusicRecord::at + MusicRecord::player_state) != 0) {
        ret_s32(ctx, 0);
        return;
    }
    if (reinit != 0) {
        const uint32_t sequence = MusicRecord::at + MusicRecord::sequence;
        call(rdram, ctx, func_80040090, {sequence, ld_u32(rdram, MusicRecord::at + MusicRecord::buffer)});
        call(rdram, ctx, func_80040FB0, {audio::sequence_player, sequence});
    }
    call(rdram, ctx, func_80040B70, {audio::sequence_player});
    post_volume(rdram, ctx, ld_f32(rdram, start_scale) * ld_f32(rdram, audio::music_volume));
    const uint32_t amount = ld_u8(rdram, effect_amount);
    for (uint32_t channel = 0; channel < 16; ++channel) call(rdram, ctx, func_80040F60, {audio::sequence_player, channel, amount});
    ret_s32(ctx, 1);
}

VESK_FUNC(func_800369C4) { call(rdram, ctx, func_80041010, {audio::sequence_player}); }

VESK_FUNC(func_800369A4) { ret_u32(ctx, call_u32(rdram, ctx, func_80040B60, {audio::sequence_player})); }

// Music volume a0 times the options' factor.
VESK_FUNC(func_800369E4) {
    post_volume(rdram, ctx, ld_f32(rdram, audio::music_volume) * static_cast<float>(reg_s32(ctx, a0)));
}
