// The end of the sound manager: positional starts, the master effect volume,
// slot owners and count, the sample DMA list the synthesizer's loaders use,
// the pan setter, the sound start-up and a delayed three-sound sequence.
#include "main/math_common.h"
#include "main/os_calls.h"
#include "nuvoline/threads.h"
#include "records/audio.h"
#include "records/engine.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t volume_factor = 0x8006B198; // f32
constexpr uint32_t dma_callback = 0x800347E8;
constexpr uint32_t check_record = 0x800C3914, check_word = 0x8006B1CC;
// The delayed sound: two countdowns, the sound and its bank.
constexpr uint32_t first_countdown = 0x800C2E00, delayed_sound = 0x800C2E04, delayed_bank = 0x800C2E08,
                   second_countdown = 0x800C2E0C;
constexpr uint32_t audio_thread = 0x800C0C50, audio_stack_top = 0x800C2E00;

} // namespace

// Positional start: beyond the farthest audible distance nothing starts (-1).
VESK_FUNC(func_8003707C) {
    const uint32_t emitter = reg_u32(ctx, a0), sound = reg_u32(ctx, a1), bank = reg_u32(ctx, a2),
                   volume = reg_u32(ctx, a3);
    const uint32_t owner = arg_u32(rdram, ctx, 4), pass1 = arg_u32(rdram, ctx, 5), pass2 = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x48);
    const uint32_t params = frame.at(0x20), point = frame.at(0x38);
    const Vec3 listener = ld_vec3(rdram, ld_u32(rdram, ingame::main_display));
    call(rdram, ctx, func_800364A8, {emitter, point});
    const Vec3 e = ld_vec3(rdram, emitter);
    const float dx = e.x - listener.x, dy = e.y - listener.y, dz = e.z - listener.z;
    int32_t distance = trunc_to_s32(gmath::sqrt_of(rdram, ctx, (dx * dx + dy * dy) + dz * dz));
    if (ld_u8(rdram, Session::game_mode) == audio::four_players) distance = 50;
    if (distance > ld_s32(rdram, audio::max_distance)) {
        ret_s32(ctx, -1);
        return;
    }
    st_u8(rdram, params + SoundEmitterParams::positional, 1);
    st_s32(rdram, params + SoundEmitterParams::distance, distance);
    st_s32(rdram, params + SoundEmitterParams::screen_x, ld_s16(rdram, point));
    st_u32(rdram, params + 0x0C, pass1);
    st_u32(rdram, params + 0x10, pass2);
    ret_s32(ctx, call_s32(rdram, ctx, func_800354CC, {sound, bank, volume, owner, params}));
}

// Master effect volume f12.
VESK_FUNC(func_800371A8) {
    const float v = get_f32(ctx, 12);
    st_f32(rdram, audio::effect_volume_other, v);
    st_f32(rdram, audio::effect_volume_voice, v);
    st_f32(rdram, audio::effect_volume, v * ld_f32(rdram, volume_factor));
}

// Detach slot a0 from its owner.
VESK_FUNC(func_800371D0) {
    const uint32_t index = reg_u32(ctx, a0), slot = SoundSlot::of(index);
    const uint32_t owner = ld_u32(rdram, slot + SoundSlot::owner);
    if (owner == 0) return;
    if (ld_u32(rdram, owner) == index) st_s32(rdram, owner, -1);
    st_u32(rdram, slot + SoundSlot::owner, 0);
}

// Number of slots in use.
VESK_FUNC(func_8003721C) { st_s32(rdram, audio::slot_count, reg_s32(ctx, a0)); }

// Sample DMA set-up: the list of 2 KB buffers once, then the fetch routine.
VESK_FUNC(func_80037228) {
    const uint32_t state_word = reg_u32(ctx, a0);
    if (ld_u8(rdram, SampleDmaList::at + SampleDmaList::initialised) == 0) {
        st_u32(rdram, SampleDmaList::at + SampleDmaList::used, 0);
        st_u32(rdram, SampleDmaList::at + SampleDmaList::free, SampleDmaBuffer::of(0));
        // Every node the fetch routine takes must carry a buffer: the last of the
        // 32 nodes would have none, so the list links the 31 that do.
        for (uint32_t i = 0; i < SampleDmaBuffer::count - 1; ++i) {
            const uint32_t node = SampleDmaBuffer::of(i);
            if (i + 1 < SampleDmaBuffer::count - 1) call(rdram, ctx, func_8003FFAC, {SampleDmaBuffer::of(i + 1), node});
            st_u32(rdram, node + SampleDmaBuffer::buffer,
                   call_u32(rdram, ctx, func_80040040, {0u, 0u, AudioHeap::at, 1u, SampleDmaBuffer::buffer_size}));
        }
        st_u8(rdram, SampleDmaList::at + SampleDmaList::initialised, 1);
    }
    st_u32(rdram, state_word, SampleDmaList::at);
    ret_u32(ctx, dma_callback);
}

// The calling thread stops for good unless the effect bank's word matches.
VESK_FUNC(func_80037300) {
    if (ld_u32(rdram, ld_u32(rdram, check_record) + 28) == ld_u32(rdram, check_word)) return;
    nuvoline::idle_forever(rdram);
}

// Pan slot a0's sound to a1; mono output always centres.
VESK_FUNC(func_80037334) {
    const uint32_t slot = SoundSlot::of(reg_u32(ctx, a0));
    const uint32_t pan = reg_u32(ctx, a1);
    const int16_t state = ld_s16(rdram, slot + SoundSlot::sound_state);
    if (state == -1) return;
    call(rdram, ctx, func_80044A40, {audio::sound_player, static_cast<int32_t>(state)});
    call(rdram, ctx, func_80044BC0, {audio::sound_player, ld_s32(rdram, audio::stereo) == 0 ? 64u : pan});
}

// Sound start-up: audio, music, effect bank, then the audio thread.
VESK_FUNC(func_800373B4) {
    call(rdram, ctx, func_80034600, {});
    call(rdram, ctx, func_80034EDC, {0xB0C217B0u, 2448u, 0xB0BE4060u, 0xB0C06F08u});
    call(rdram, ctx, func_80035034, {0xB0E05718u, 60664u, 0xB0C22140u});
    game_os::create_thread(rdram, ctx, audio_thread, 5, 0x80034974, RspScheduler::at, audio_stack_top, 50);
    game_os::start_thread(rdram, ctx, audio_thread);
}

// One step of the delayed sounds.
VESK_FUNC(func_80037454) {
    const uint32_t bank = ld_u32(rdram, delayed_bank);
    if (ld_s32(rdram, first_countdown) != 0) {
        st_s32(rdram, first_countdown, ld_s32(rdram, first_countdown) - 1);
        if (ld_s32(rdram, first_countdown) == 0) {
            call(rdram, ctx, func_800354CC, {ld_u32(rdram, delayed_sound), bank, 25u, 0u, 0u});
            st_s32(rdram, second_countdown, 30);
        }
    }
    if (ld_s32(rdram, second_countdown) != 0) {
        st_s32(rdram, second_countdown, ld_s32(rdram, second_countdown) - 1);
        if (ld_s32(rdram, second_countdown) == 0) call(rdram, ctx, func_800354CC, {48u, bank, 55u, 0u, 0u});
    }
}

// Start the three-sound sequence with sound 48 now; v0 its slot or -1.
VESK_FUNC(func_800374E0) {
    const uint32_t sound = reg_u32(ctx, a0), bank = reg_u32(ctx, a1);
    const int32_t slot = call_s32(rdram, ctx, func_800351D8, {48u, bank, 50u, 0u});
    if (slot != -1) st_u32(rdram, SoundSlot::of(static_cast<uint32_t>(slot)) + SoundSlot::owner, 0);
    st_s32(rdram, first_countdown, 15);
    st_u32(rdram, delayed_sound, sound);
    st_u32(rdram, delayed_bank, bank);
    st_s32(rdram, second_countdown, 0);
    ret_s32(ctx, slot);
}
