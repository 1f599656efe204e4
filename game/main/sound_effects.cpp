// The 24 sound-effect slots between the game's sound requests and the audio
// library's sound player: starts, take-overs, deferred restarts, the per-frame
// release, positional volume and pan, stop, pause and resume.
#include "main/os_calls.h"
#include "records/audio.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t player_config = 0x800C3890;
constexpr uint32_t bank0 = 0x800C3914;       // u32 working value
constexpr uint32_t instrument_now = 0x800C3BBC; // u32 working value
constexpr uint32_t instrument4 = 0x8006B1CC;
constexpr uint32_t bank_loaded = 0x8006B1D0;
constexpr uint32_t pitch_now = 0x8006B1D4;   // f32 working value
constexpr uint32_t takeovers = 0x8006B1D8;   // s32
constexpr uint32_t saved_levels = 0x80105C70; // 24 x s16
constexpr uint32_t pitch_table = 0x80028808; // 128 x f32, instrument 0

// Constants of the three ways a sound starts.
struct StartKind {
    uint32_t pitch;    // f32 pitch of instruments other than 0
    uint32_t scale[3]; // f32 volume scale of each class
};
constexpr StartKind first_start{0x80028A08, {0x80028A0C, 0x80028A10, 0x80028A14}};
constexpr StartKind free_restart{0x80028A18, {0x80028A1C, 0x80028A20, 0x80028A24}};
constexpr StartKind deferred_restart{0x80028A2C, {0x80028A28, 0x80028A28, 0x80028A28}};
constexpr uint32_t pan_scale = 0x80028A30;
constexpr uint32_t full_volume = 0x80028A34;

uint32_t slot_at(uint32_t i) { return SoundSlot::of(i); }
int32_t slots_in_use(uint8_t* rdram) { return ld_s32(rdram, audio::slot_count); }
int16_t sound_state(uint8_t* rdram, uint32_t slot) { return ld_s16(rdram, slot + SoundSlot::sound_state); }
bool four_players(uint8_t* rdram) { return ld_u8(rdram, Session::game_mode) == audio::four_players; }

void select(uint8_t* rdram, CpuContext* ctx, int32_t state) { call(rdram, ctx, func_80044A40, {audio::sound_player, state}); }
void post_volume(uint8_t* rdram, CpuContext* ctx, int16_t v) {
    call(rdram, ctx, func_80044B70, {audio::sound_player, static_cast<int32_t>(v)});
}

// The owner's word forgets the slot when it still names it.
void drop_owner_link(uint8_t* rdram, uint32_t slot, uint32_t index) {
    uint32_t owner = ld_u32(rdram, slot + SoundSlot::owner);
    if (owner != 0 && ld_u32(rdram, owner) == index) st_s32(rdram, owner, -1);
}

void copy_params(uint8_t* rdram, uint32_t slot, uint32_t params) {
    for (uint32_t off = 0; off < SoundEmitterParams::size; off += 4)
        st_u32(rdram, slot + SoundSlot::params + off, ld_u32(rdram, params + off));
}

// The sound record of a sound of bank 0, leaving the working values set.
uint32_t sound_record(uint8_t* rdram, uint32_t instrument, uint32_t sound) {
    const uint32_t bank = ld_u32(rdram, bank0);
    const uint32_t inst = ld_u32(rdram, bank + 0x0C + 4 * instrument);
    st_u32(rdram, instrument_now, inst);
    return ld_u32(rdram, inst + 0x10 + 4 * sound);
}

float start_pitch(uint8_t* rdram, uint32_t instrument, uint32_t sound, const StartKind& kind) {
    return ld_f32(rdram, instrument == 0 ? pitch_table + 4 * sound : kind.pitch);
}

// The plain volume of a sound: its class's scale times its class's master.
int16_t class_volume(uint8_t* rdram, uint32_t instrument, uint32_t sound, const StartKind& kind) {
    int cls = instrument != 0 ? 0 : (sound >= 90 && sound <= 97 ? 1 : 2);
    const uint32_t masters[3] = {audio::effect_volume_other, audio::effect_volume_voice, audio::effect_volume};
    float v = ld_f32(rdram, kind.scale[cls]) * ld_f32(rdram, masters[cls]);
    return static_cast<int16_t>(trunc_to_s32(v));
}

// Pitch, volume and pan, effect mix and play for a freshly allocated state.
void play_new_state(uint8_t* rdram, CpuContext* ctx, uint32_t index, int16_t state, float pitch, uint32_t params,
                    uint32_t instrument, uint32_t sound, const StartKind& kind) {
    const uint32_t slot = slot_at(index);
    select(rdram, ctx, state);
    call(rdram, ctx, func_80044B20, {audio::sound_player, f32_to_bits(pitch)});
    if (params != 0) {
        copy_params(rdram, slot, params);
        call(rdram, ctx, func_8003602C, {index});
    } else {
        st_u8(rdram, slot + SoundSlot::params + SoundEmitterParams::positional, 0);
        int16_t v = class_volume(rdram, instrument, sound, kind);
        post_volume(rdram, ctx, v);
        st_s16(rdram, slot + SoundSlot::level, v);
    }
    call(rdram, ctx, func_80044C10, {audio::sound_player, static_cast<uint32_t>(ld_u8(rdram, audio::effect_send))});
    call(rdram, ctx, func_80044A50, {audio::sound_player});
}

// Starts a sound in slot index at once; -1 when the player has no free state.
int32_t start_in_slot(uint8_t* rdram, CpuContext* ctx, uint32_t index, uint32_t sound, uint32_t instrument,
                      uint32_t priority, uint32_t params, const StartKind& kind) {
    const uint32_t slot = slot_at(index);
    const uint32_t record = sound_record(rdram, instrument, sound);
    const float pitch = start_pitch(rdram, instrument, sound, kind);
    st_f32(rdram, pitch_now, pitch);
    int16_t state = static_cast<int16_t>(call_u32(rdram, ctx, func_80044930, {audio::sound_player, record}));
    st_s16(rdram, slot + SoundSlot::sound_state, state);
    if (state == -1) return -1;
    play_new_state(rdram, ctx, index, state, pitch, params, instrument, sound, kind);
    st_u8(rdram, slot + SoundSlot::countdown, 10);
    st_u8(rdram, slot + SoundSlot::instrument, static_cast<uint8_t>(instrument));
    st_u8(rdram, slot + SoundSlot::sound, static_cast<uint8_t>(sound));
    st_s8(rdram, slot + SoundSlot::state, 1);
    st_u8(rdram, slot + SoundSlot::priority, static_cast<uint8_t>(priority));
    return static_cast<int32_t>(index);
}

// The stop steps: the next update releases the slot once the sound has stopped.
void stop_slot(uint8_t* rdram, CpuContext* ctx, uint32_t slot) {
    select(rdram, ctx, sound_state(rdram, slot));
    call(rdram, ctx, func_80044AB0, {audio::sound_player});
    st_u8(rdram, slot + SoundSlot::countdown, 0);
    st_s8(rdram, slot + SoundSlot::state, 1);
}

void stop_all(uint8_t* rdram, CpuContext* ctx) {
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t slot = slot_at(static_cast<uint32_t>(i));
        if (sound_state(rdram, slot) != -1) stop_slot(rdram, ctx, slot);
    }
}

// Reads a1 bytes of ROM at a0 into a2 and waits on the load-DMA queue.
void read_rom(uint8_t* rdram, CpuContext* ctx, uint32_t rom, uint32_t ram, uint32_t length) {
    StackFrame frame(ctx, 0x38);
    const uint32_t io = frame.at(0x20);
    call(rdram, ctx, func_80048CE0, {ram, length});
    call(rdram, ctx, func_8003F9C0, {io, 0u, 0u, rom, ram, length, audio::load_dma_queue});
    game_os::recv_mesg(rdram, ctx, audio::load_dma_queue, nullptr, game_os::block);
}

uint32_t heap_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t count, uint32_t size) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, AudioHeap::at, count, size});
}

} // namespace

// Loads the sound-effect bank (a0 ROM, a1 size, a2 sample data), creates the player, clears the slots.
VESK_FUNC(func_80035034) {
    const uint32_t rom = reg_u32(ctx, a0), size = reg_u32(ctx, a1), samples = reg_u32(ctx, a2);
    const uint32_t file = heap_alloc(rdram, ctx, 1, size);
    st_u32(rdram, audio::effect_bank, file);
    read_rom(rdram, ctx, rom, file, size);

    st_s32(rdram, player_config + 0, 24);
    st_s32(rdram, player_config + 4, 256);
    st_u32(rdram, player_config + 8, AudioHeap::at);
    call(rdram, ctx, func_80044230, {audio::sound_player, player_config});

    st_s32(rdram, bank_loaded, 1);
    call(rdram, ctx, func_8003FCC0, {file, samples});
    const uint32_t bank = ld_u32(rdram, file + 4);
    st_u32(rdram, bank0, bank);
    st_u32(rdram, instrument_now, ld_u32(rdram, bank + 0x0C));
    st_u32(rdram, instrument4, ld_u32(rdram, bank + 0x0C + 4 * 4));

    for (uint32_t i = 0; i < SoundSlot::count; ++i)
        st_u16(rdram, slot_at(i) + SoundSlot::sound_state, static_cast<uint16_t>(heap_alloc(rdram, ctx, 1, 2)));
    for (uint32_t i = 0; i < SoundSlot::count; ++i) {
        const uint32_t slot = slot_at(i);
        st_s16(rdram, slot + SoundSlot::sound_state, -1);
        st_s8(rdram, slot + SoundSlot::state, -1);
        st_u8(rdram, slot + SoundSlot::priority, 255);
        st_u8(rdram, slot + SoundSlot::params + SoundEmitterParams::positional, 0);
        st_u32(rdram, slot + SoundSlot::owner, 0);
    }
}

// Starts a0 sound of a1 instrument, a2 priority, a3 params or 0 in the first free slot.
VESK_FUNC(func_800351D8) {
    const uint32_t sound = reg_u32(ctx, a0), instrument = reg_u32(ctx, a1);
    const uint32_t priority = reg_u32(ctx, a2), params = reg_u32(ctx, a3);
    const int32_t n = slots_in_use(rdram);
    int32_t found = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (ld_s8(rdram, slot_at(static_cast<uint32_t>(i)) + SoundSlot::state) == -1) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // The lookups happen before the search gives up.
        sound_record(rdram, instrument, sound);
        st_f32(rdram, pitch_now, start_pitch(rdram, instrument, sound, first_start));
        ret_s32(ctx, -1);
        return;
    }
    ret_s32(ctx, start_in_slot(rdram, ctx, static_cast<uint32_t>(found), sound, instrument, priority, params,
                               first_start));
}

// Starts a sound, taking over the quietest slot when none is free and the priorities allow.
VESK_FUNC(func_800354CC) {
    const uint32_t sound = reg_u32(ctx, a0), instrument = reg_u32(ctx, a1);
    const uint32_t priority = reg_u32(ctx, a2), owner = reg_u32(ctx, a3), params = arg_u32(rdram, ctx, 4);
    int32_t slot = call_s32(rdram, ctx, func_800351D8, {sound, instrument, priority, params});
    if (slot != -1) {
        st_u32(rdram, slot_at(static_cast<uint32_t>(slot)) + SoundSlot::owner, owner);
        ret_s32(ctx, slot);
        return;
    }
    const int32_t attempt = ld_s32(rdram, takeovers);
    st_s32(rdram, takeovers, attempt + 1);
    const int32_t n = slots_in_use(rdram);
    uint32_t best = 0, candidate = 0;
    if (attempt & 1) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t p = ld_u8(rdram, slot_at(static_cast<uint32_t>(i)) + SoundSlot::priority);
            if (p > best) {
                best = p;
                candidate = static_cast<uint32_t>(i);
            }
        }
    }
    if (best < (priority & 0xFF)) {
        st_u32(rdram, slot_at(candidate) + SoundSlot::owner, 0);
        ret_s32(ctx, -1);
        return;
    }
    int32_t victim = 0;
    int16_t quietest = 0;
    for (int32_t i = 0; i < n; ++i) {
        int16_t level = ld_s16(rdram, slot_at(static_cast<uint32_t>(i)) + SoundSlot::level);
        if (i == 0 || level < quietest) {
            quietest = level;
            victim = i;
        }
    }
    call(rdram, ctx, func_80035680, {victim, sound, instrument, priority, params});
    st_u32(rdram, slot_at(static_cast<uint32_t>(victim)) + SoundSlot::owner, owner);
    ret_s32(ctx, victim);
}

// Restarts slot a0 with a1 sound of a2 instrument, a3 priority: at once when free, else once the old sound stops.
VESK_FUNC(func_80035680) {
    const int32_t index = reg_s32(ctx, a0);
    const uint32_t sound = reg_u32(ctx, a1), instrument = reg_u32(ctx, a2);
    const uint32_t priority = reg_u32(ctx, a3), params = arg_u32(rdram, ctx, 4);
    if (index >= slots_in_use(rdram)) {
        ret_s32(ctx, -1);
        return;
    }
    const uint32_t slot = slot_at(static_cast<uint32_t>(index));
    if (ld_s8(rdram, slot + SoundSlot::state) == -1) {
        ret_s32(ctx, start_in_slot(rdram, ctx, static_cast<uint32_t>(index), sound, instrument, priority, params,
                                   free_restart));
        return;
    }
    select(rdram, ctx, sound_state(rdram, slot));
    call(rdram, ctx, func_80044AB0, {audio::sound_player});
    drop_owner_link(rdram, slot, static_cast<uint32_t>(index));
    st_s8(rdram, slot + SoundSlot::state, 2);
    st_u8(rdram, slot + SoundSlot::instrument, static_cast<uint8_t>(instrument));
    st_u8(rdram, slot + SoundSlot::sound, static_cast<uint8_t>(sound));
    st_u8(rdram, slot + SoundSlot::countdown, 1);
    st_u8(rdram, slot + SoundSlot::priority, static_cast<uint8_t>(priority));
    if (params != 0)
        copy_params(rdram, slot, params);
    else
        st_u8(rdram, slot + SoundSlot::params + SoundEmitterParams::positional, 0);
    ret_s32(ctx, index);
}

// Per-frame update: releases stopped sounds and starts deferred restarts.
VESK_FUNC(func_80035A14) {
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t index = static_cast<uint32_t>(i), slot = slot_at(index);
        const int16_t state_index = sound_state(rdram, slot);
        select(rdram, ctx, state_index);
        const uint32_t word = call_u32(rdram, ctx, func_80044B00, {audio::sound_player});
        st_u32(rdram, slot + SoundSlot::sound_word, word);
        const int8_t state = ld_s8(rdram, slot + SoundSlot::state);
        const uint8_t counter = ld_u8(rdram, slot + SoundSlot::countdown);
        if (state == 1) {
            if (counter != 0) {
                st_u8(rdram, slot + SoundSlot::countdown, counter - 1);
            } else if (word == 0) {
                call(rdram, ctx, func_800449F0, {audio::sound_player, static_cast<int32_t>(state_index)});
                st_s16(rdram, slot + SoundSlot::sound_state, -1);
                st_s8(rdram, slot + SoundSlot::state, -1);
                st_u8(rdram, slot + SoundSlot::priority, 255);
                st_u8(rdram, slot + SoundSlot::params + SoundEmitterParams::positional, 0);
                drop_owner_link(rdram, slot, index);
                st_u32(rdram, slot + SoundSlot::owner, 0);
            }
        } else if (state == 2 && counter != 0) {
            if (word == 0) {
                call(rdram, ctx, func_800449F0, {audio::sound_player, static_cast<int32_t>(state_index)});
                st_u8(rdram, slot + SoundSlot::countdown, 0);
            }
        } else if (state == 2) {
            const uint32_t instrument = ld_u8(rdram, slot + SoundSlot::instrument);
            const uint32_t sound = ld_u8(rdram, slot + SoundSlot::sound);
            const float pitch = start_pitch(rdram, instrument, sound, deferred_restart);
            st_f32(rdram, pitch_now, pitch);
            const uint32_t record = sound_record(rdram, instrument, sound);
            int16_t fresh = static_cast<int16_t>(call_u32(rdram, ctx, func_80044930, {audio::sound_player, record}));
            st_s16(rdram, slot + SoundSlot::sound_state, fresh);
            if (fresh == -1) continue;
            const bool positional = ld_u8(rdram, slot + SoundSlot::params + SoundEmitterParams::positional) != 0;
            // The parameters are already in the slot: copying them onto themselves changes nothing.
            play_new_state(rdram, ctx, index, fresh, pitch, positional ? slot + SoundSlot::params : 0, instrument,
                           sound, deferred_restart);
            st_u8(rdram, slot + SoundSlot::countdown, 10);
            st_s8(rdram, slot + SoundSlot::state, 1);
        }
    }
}

// Volume and pan of slot a0 from its emitter parameters.
VESK_FUNC(func_8003602C) {
    const uint32_t index = reg_u32(ctx, a0), slot = slot_at(index);
    const uint32_t p = slot + SoundSlot::params;
    const float master = ld_f32(rdram, audio::effect_volume);
    const float k_full = ld_f32(rdram, full_volume);
    const int32_t distance = ld_s32(rdram, p + SoundEmitterParams::distance);
    const int32_t range = ld_s32(rdram, p + SoundEmitterParams::range);

    int32_t pan = trunc_to_s32(static_cast<float>(ld_s32(rdram, p + SoundEmitterParams::screen_x)) *
                               ld_f32(rdram, pan_scale));
    if (pan >= 128) pan = 127;
    if (pan < 0) pan = 0;
    // A range of 0 divides as the console does instead of trapping.
    const int32_t step = static_cast<int32_t>(div32(32767, static_cast<uint32_t>(range)).lo);
    const int32_t a = trunc_to_s32(k_full - static_cast<float>(static_cast<int32_t>(mul32(step, distance))));
    const int16_t state = sound_state(rdram, slot);

    if (distance < static_cast<int32_t>(sub32(range, 1))) {
        const int32_t v = trunc_to_s32(ld_f32(rdram, p + SoundEmitterParams::volume_scale) * static_cast<float>(a));
        if (state != -1) {
            select(rdram, ctx, state);
            int16_t volume = static_cast<int16_t>(trunc_to_s32(master * static_cast<float>(v)));
            post_volume(rdram, ctx, volume);
            st_s16(rdram, slot + SoundSlot::level, volume);
        }
        const int32_t send = four_players(rdram) ? 63 : pan;
        if (state != -1) {
            select(rdram, ctx, state);
            call(rdram, ctx, func_80044BC0, {audio::sound_player, ld_s32(rdram, audio::stereo) == 0 ? 64 : send});
        }
    } else if (state != -1) {
        select(rdram, ctx, state);
        int16_t volume = four_players(rdram) ? static_cast<int16_t>(trunc_to_s32(k_full * master)) : int16_t{0};
        post_volume(rdram, ctx, volume);
        st_s16(rdram, slot + SoundSlot::level, volume);
    }
}

// Starts a0 sound of a1 instrument at priority 50, without owner.
VESK_FUNC(func_80036CB4) {
    int32_t slot = call_s32(rdram, ctx, func_800351D8, {reg_u32(ctx, a0), reg_u32(ctx, a1), 50u, 0u});
    if (slot != -1) st_u32(rdram, slot_at(static_cast<uint32_t>(slot)) + SoundSlot::owner, 0);
    ret_s32(ctx, slot);
}

// Gives slot a0 the parameters at a1 and applies them.
VESK_FUNC(func_80036D08) {
    const uint32_t index = reg_u32(ctx, a0);
    copy_params(rdram, slot_at(index), reg_u32(ctx, a1));
    call(rdram, ctx, func_8003602C, {index});
}

// Stops slot a0.
VESK_FUNC(func_80036A90) {
    const uint32_t slot = slot_at(reg_u32(ctx, a0));
    if (sound_state(rdram, slot) != -1) stop_slot(rdram, ctx, slot);
}

// Stops every slot playing a0 sound of a1 instrument.
VESK_FUNC(func_80035D2C) {
    const uint32_t sound = reg_u32(ctx, a0) & 0xFF, instrument = reg_u32(ctx, a1) & 0xFF;
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_at(static_cast<uint32_t>(i));
        if (sound_state(rdram, slot) != -1 && ld_u8(rdram, slot + SoundSlot::instrument) == instrument &&
            ld_u8(rdram, slot + SoundSlot::sound) == sound)
            stop_slot(rdram, ctx, slot);
    }
}

// Stops the first slot playing sound a0 of any instrument.
VESK_FUNC(func_80035F64) {
    const uint32_t sound = reg_u32(ctx, a0) & 0xFF;
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_at(static_cast<uint32_t>(i));
        if (sound_state(rdram, slot) != -1 && ld_u8(rdram, slot + SoundSlot::sound) == sound) {
            stop_slot(rdram, ctx, slot);
            return;
        }
    }
}

// Forgets every owner, stops everything, updates.
VESK_FUNC(func_80035E04) {
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) st_u32(rdram, slot_at(static_cast<uint32_t>(i)) + SoundSlot::owner, 0);
    stop_all(rdram, ctx);
    call(rdram, ctx, func_80035A14);
}

// Stops everything, owners kept, updates.
VESK_FUNC(func_80035EB4) {
    stop_all(rdram, ctx);
    call(rdram, ctx, func_80035A14);
}

// v0 = the first slot playing sound a0, or -1.
VESK_FUNC(func_80036D6C) {
    const uint32_t sound = reg_u32(ctx, a0) & 0xFF;
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_at(static_cast<uint32_t>(i));
        if (sound_state(rdram, slot) != -1 && ld_u8(rdram, slot + SoundSlot::sound) == sound) {
            ret_s32(ctx, i);
            return;
        }
    }
    ret_s32(ctx, -1);
}

// Plays slot a0's sound again once it has stopped.
VESK_FUNC(func_80036A28) {
    const int16_t state = sound_state(rdram, slot_at(reg_u32(ctx, a0)));
    if (state == -1) return;
    select(rdram, ctx, state);
    call(rdram, ctx, func_80044A50, {audio::sound_player}); // the player plays it only when stopped
}

// Slot a0's volume from a1 times the effect volume.
VESK_FUNC(func_80036B0C) {
    const uint32_t slot = slot_at(reg_u32(ctx, a0));
    const int32_t volume = reg_s32(ctx, a1);
    const int16_t state = sound_state(rdram, slot);
    if (state == -1) return;
    select(rdram, ctx, state);
    int16_t v = static_cast<int16_t>(trunc_to_s32(ld_f32(rdram, audio::effect_volume) * static_cast<float>(volume)));
    post_volume(rdram, ctx, v);
    st_s16(rdram, slot + SoundSlot::level, v);
}

// Slot a0's pitch to the float a1.
VESK_FUNC(func_80036C44) {
    const int16_t state = sound_state(rdram, slot_at(reg_u32(ctx, a0)));
    const uint32_t pitch = reg_u32(ctx, a1);
    if (state == -1) return;
    select(rdram, ctx, state);
    call(rdram, ctx, func_80044B20, {audio::sound_player, pitch});
}

// Slot a0's pitch to the float a1, for sounds of instrument 0 only.
VESK_FUNC(func_80036BC8) {
    const uint32_t slot = slot_at(reg_u32(ctx, a0));
    const uint32_t pitch = reg_u32(ctx, a1);
    const int16_t state = sound_state(rdram, slot);
    if (state == -1 || ld_u8(rdram, slot + SoundSlot::instrument) != 0) return;
    select(rdram, ctx, state);
    call(rdram, ctx, func_80044B20, {audio::sound_player, pitch});
}

// Pause: levels saved, pending restarts dropped, every sound silenced.
VESK_FUNC(func_800362C4) {
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_at(static_cast<uint32_t>(i));
        if (sound_state(rdram, slot) == -1) continue;
        st_s16(rdram, saved_levels + 2 * static_cast<uint32_t>(i), ld_s16(rdram, slot + SoundSlot::level));
        if (ld_s8(rdram, slot + SoundSlot::state) == 2) stop_slot(rdram, ctx, slot);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int16_t state = sound_state(rdram, slot_at(static_cast<uint32_t>(i)));
        if (state == -1) continue;
        select(rdram, ctx, state);
        post_volume(rdram, ctx, 0);
    }
}

// Resume: the saved levels back and sent.
VESK_FUNC(func_800363F8) {
    const int32_t n = slots_in_use(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_at(static_cast<uint32_t>(i));
        const int16_t level = ld_s16(rdram, saved_levels + 2 * static_cast<uint32_t>(i));
        st_s16(rdram, slot + SoundSlot::level, level);
        const int16_t state = sound_state(rdram, slot);
        if (state == -1) continue;
        select(rdram, ctx, state);
        post_volume(rdram, ctx, level);
    }
}

VESK_FUNC(func_80036B04) {}
