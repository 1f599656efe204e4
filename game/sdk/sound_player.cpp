// The sound player: single sounds of a bank on the synthesizer's voices, each
// request an event of the player's own queue, each sound an attack, decay and
// release envelope with its times scaled by the sound's pitch.
#include "records/audio.h"
#include "translated_functions.h"

namespace {

// SoundPlayer (84 bytes).
constexpr uint32_t sp_queue = 0x14, sp_event = 0x28, sp_synth = 0x38, sp_selected = 0x3C, sp_states = 0x40,
                   sp_max = 0x44, sp_tick = 0x48, sp_next = 0x4C, sp_time = 0x50;
// SoundState (48 bytes); the synthesizer voice is its first field.
constexpr uint32_t st_sound = 0x1C, st_priority = 0x20, st_pitch = 0x24, st_play = 0x28, st_volume = 0x2C,
                   st_pan = 0x2E, st_mix = 0x2F, state_size = 48;
// Event layout: +0x04 the state, +0x08 the value.
constexpr uint32_t ev_state = 0x04, ev_value = 0x08;

enum : int16_t { ev_play = 0, ev_stop = 1, ev_pan = 2, ev_volume = 3, ev_pitch = 4, ev_tick = 5, ev_decay = 6, ev_end = 7,
                 ev_mix = 8 };
enum : int32_t { stopped = 0, playing = 1, releasing = 2 };

constexpr uint32_t handler_address = 0x80044358;
constexpr uint32_t min_pitch_limit = 0x80029018, max_time = 0x80029020; // f64
constexpr uint32_t min_pitch_bits = 0x38D1B717;                       // 0.0001

uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, count, size});
}

uint32_t state_at(uint8_t* rdram, uint32_t p, int32_t i) {
    return add32(ld_u32(rdram, p + sp_states), mul32(static_cast<uint32_t>(i), state_size));
}
uint32_t selected_state(uint8_t* rdram, uint32_t p) { return state_at(rdram, p, ld_s32(rdram, p + sp_selected)); }

// Posts an event built on the stack: type, state and a value word.
template <typename Fill>
void post(uint8_t* rdram, CpuContext* ctx, uint32_t p, int16_t type, uint32_t state, int32_t delay, Fill fill) {
    StackFrame frame(ctx, 0x28);
    const uint32_t ev = frame.at(0x18);
    for (uint32_t o = 0; o < SequenceEvent::size; o += 4) st_u32(rdram, ev + o, 0);
    st_s16(rdram, ev + SequenceEvent::type, type);
    st_u32(rdram, ev + ev_state, state);
    fill(ev + ev_value);
    call(rdram, ctx, func_80040CB4, {p + sp_queue, ev, delay});
}
void post(uint8_t* rdram, CpuContext* ctx, uint32_t p, int16_t type, uint32_t state, int32_t delay) {
    post(rdram, ctx, p, type, state, delay, [](uint32_t) {});
}

int32_t pan_of(int32_t sound_pan, int32_t pan) {
    const int32_t v = sound_pan + pan - 64;
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

int32_t time_by_pitch(uint8_t* rdram, CpuContext* ctx, int32_t us, uint32_t pitch_bits) {
    return call_s32(rdram, ctx, func_800448DC, {static_cast<uint32_t>(us), pitch_bits});
}

// The end of a sound: its voice stopped and freed, its pending events gone.
void end_sound(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t s) {
    const uint32_t y = ld_u32(rdram, p + sp_synth);
    call(rdram, ctx, func_80048730, {y, s});
    call(rdram, ctx, func_800484B0, {y, s});
    call(rdram, ctx, func_80044834, {p + sp_queue, s});
    st_s32(rdram, s + st_play, stopped);
}

} // namespace

// Create a player: its states and event pool from the heap, a client of the synthesizer.
VESK_FUNC(func_80044230) {
    const uint32_t p = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t heap = ld_u32(rdram, c + 0x08);
    st_s32(rdram, p + sp_selected, -1);
    st_s32(rdram, p + sp_tick, 16000);
    const int32_t max = ld_s32(rdram, c + 0x00);
    st_s32(rdram, p + sp_max, max);
    const uint32_t states = alloc(rdram, ctx, heap, 1, mul32(static_cast<uint32_t>(max), state_size));
    st_u32(rdram, p + sp_states, states);
    for (int32_t i = 0; i < max; ++i) st_u32(rdram, state_at(rdram, p, i) + st_sound, 0);
    const uint32_t events = ld_u32(rdram, c + 0x04);
    const uint32_t nodes = alloc(rdram, ctx, heap, 1, mul32(events, EventNode::size));
    call(rdram, ctx, func_80040BA0, {p + sp_queue, nodes, events});
    const uint32_t y = ld_u32(rdram, Synth::current);
    st_u32(rdram, p + sp_synth, y);
    st_u32(rdram, p + SynthClient::next, 0);
    st_u32(rdram, p + SynthClient::data, p);
    st_u32(rdram, p + SynthClient::callback, handler_address);
    call(rdram, ctx, func_80048460, {y, p});
    post(rdram, ctx, p, ev_tick, 0, ld_s32(rdram, p + sp_tick));
    st_s32(rdram, p + sp_next, call_s32(rdram, ctx, func_80040C1C, {p + sp_queue, p + sp_event}));
}

// Client callback: every event due now, the tick re-posting itself; v0 the wait.
VESK_FUNC(func_80044358) {
    const uint32_t p = ld_u32(rdram, reg_u32(ctx, a0) + SynthClient::data);
    int32_t next;
    do {
        if (ld_s16(rdram, p + sp_event + SequenceEvent::type) == ev_tick)
            post(rdram, ctx, p, ev_tick, 0, ld_s32(rdram, p + sp_tick));
        else
            call(rdram, ctx, func_800443DC, {p, p + sp_event});
        next = call_s32(rdram, ctx, func_80040C1C, {p + sp_queue, p + sp_event});
        st_s32(rdram, p + sp_next, next);
    } while (next == 0);
    st_u32(rdram, p + sp_time, add32(ld_u32(rdram, p + sp_time), static_cast<uint32_t>(next)));
    ret_s32(ctx, next);
}

// Handle one event of the player.
VESK_FUNC(func_800443DC) {
    const uint32_t p = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, e + ev_state);
    const uint32_t y = ld_u32(rdram, p + sp_synth);
    const int16_t type = ld_s16(rdram, e + SequenceEvent::type);
    if (type < 0 || type > ev_mix) return;
    const uint32_t d = ld_u32(rdram, s + st_sound);
    const int32_t play = ld_s32(rdram, s + st_play);
    auto env = [&] { return ld_u32(rdram, d + SoundRecord::envelope); };
    auto pitch_bits = [&] { return ld_u32(rdram, s + st_pitch); };
    switch (type) {
    case ev_play: {
        if (d == 0 || play != stopped) return;
        {
            StackFrame frame(ctx, 0x20);
            const uint32_t params = frame.at(0x18);
            st_s16(rdram, params + 0x00, ld_s16(rdram, s + st_priority));
            st_s16(rdram, params + 0x02, 0);
            st_u8(rdram, params + 0x04, 0);
            call(rdram, ctx, func_80048550, {y, s, params});
        }
        const uint32_t en = env();
        const int32_t volume = ld_s16(rdram, s + st_volume) * ld_u8(rdram, en + EnvelopeRecord::attack_volume) / 127;
        const int32_t pan = pan_of(ld_u8(rdram, d + SoundRecord::pan), ld_u8(rdram, s + st_pan));
        call(rdram, ctx, func_800487B0, {y, s, ld_u32(rdram, d + SoundRecord::wave)});
        st_s32(rdram, s + st_play, playing);
        call(rdram, ctx, func_80048B40, {y, s, pan});
        call(rdram, ctx, func_800489E0, {y, s, volume, ld_u32(rdram, en + EnvelopeRecord::attack_time)});
        call(rdram, ctx, func_80048950, {y, s, pitch_bits()});
        call(rdram, ctx, func_80048AA0, {y, s, static_cast<uint32_t>(ld_u8(rdram, s + st_mix))});
        post(rdram, ctx, p, ev_decay, s,
             time_by_pitch(rdram, ctx, ld_s32(rdram, en + EnvelopeRecord::attack_time), pitch_bits()));
        return;
    }
    case ev_decay: {
        const uint32_t en = env();
        const int32_t decay = ld_s32(rdram, en + EnvelopeRecord::decay_time);
        if (decay == -1) return; // held until a stop request
        const int32_t volume = ld_u8(rdram, en + EnvelopeRecord::decay_volume) * ld_s16(rdram, s + st_volume) / 127;
        const int32_t r = time_by_pitch(rdram, ctx, decay, pitch_bits());
        call(rdram, ctx, func_800489E0, {y, s, volume, r});
        post(rdram, ctx, p, ev_stop, s, r);
        return;
    }
    case ev_stop: {
        if (d == 0 || play != playing) return;
        const int32_t r = time_by_pitch(rdram, ctx, ld_s32(rdram, env() + EnvelopeRecord::release_time), pitch_bits());
        call(rdram, ctx, func_800489E0, {y, s, 0u, r});
        if (r != 0) {
            post(rdram, ctx, p, ev_end, s, r);
            st_s32(rdram, s + st_play, releasing);
        } else {
            end_sound(rdram, ctx, p, s);
        }
        return;
    }
    case ev_end:
        end_sound(rdram, ctx, p, s);
        return;
    case ev_pan: {
        const uint8_t v = ld_u8(rdram, e + ev_value);
        st_u8(rdram, s + st_pan, v);
        if (play == playing && d != 0) call(rdram, ctx, func_80048B40, {y, s, pan_of(ld_u8(rdram, d + SoundRecord::pan), v)});
        return;
    }
    case ev_volume: {
        const int16_t v = ld_s16(rdram, e + ev_value);
        st_s16(rdram, s + st_volume, v);
        if (play == playing && d != 0)
            call(rdram, ctx, func_800489E0,
                 {y, s, v * ld_u8(rdram, env() + EnvelopeRecord::decay_volume) / 127, 1000u});
        return;
    }
    case ev_pitch: {
        st_u32(rdram, s + st_pitch, ld_u32(rdram, e + ev_value));
        if (static_cast<double>(ld_f32(rdram, s + st_pitch)) < ld_f64(rdram, min_pitch_limit))
            st_u32(rdram, s + st_pitch, min_pitch_bits);
        if (play == playing) call(rdram, ctx, func_80048950, {y, s, pitch_bits()});
        return;
    }
    case ev_mix: {
        const uint8_t v = ld_u8(rdram, e + ev_value);
        st_u8(rdram, s + st_mix, v);
        if (play == playing) call(rdram, ctx, func_80048AA0, {y, s, static_cast<uint32_t>(v)});
        return;
    }
    default:
        return; // the tick
    }
}

// Microseconds a0 scaled by the pitch a1; too long a time saturates.
VESK_FUNC(func_800448DC) {
    const float q = static_cast<float>(reg_s32(ctx, a0)) / reg_f32_bits(ctx, a1);
    ret_s32(ctx, static_cast<double>(q) > ld_f64(rdram, max_time) ? 0x7FFFFFFF : trunc_to_s32(q));
}

// Remove every pending event of state a1; later events keep their times.
VESK_FUNC(func_80044834) {
    const uint32_t q = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    const uint32_t mask = call_u32(rdram, ctx, func_8003C3B0, {1u});
    uint32_t n = ld_u32(rdram, q + EventQueue::pending + AudioListNode::next);
    while (n != 0) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        if (ld_u32(rdram, n + EventNode::event + ev_state) == s) {
            if (next != 0)
                st_u32(rdram, next + EventNode::delta,
                       add32(ld_u32(rdram, next + EventNode::delta), ld_u32(rdram, n + EventNode::delta)));
            call(rdram, ctx, func_8003FFCC, {n});
            call(rdram, ctx, func_8003FFAC, {n, q + EventQueue::free_list});
        }
        n = next;
    }
    call(rdram, ctx, func_8003C3B0, {mask});
}

// Allocate a state for sound a1; v0 its index or -1.
VESK_FUNC(func_80044930) {
    const uint32_t p = reg_u32(ctx, a0), sound = reg_u32(ctx, a1);
    const int32_t max = ld_s32(rdram, p + sp_max);
    for (int16_t i = 0; i < max; ++i) {
        const uint32_t s = state_at(rdram, p, i);
        if (ld_u32(rdram, s + st_sound) != 0) continue;
        st_u32(rdram, s + st_sound, sound);
        st_s16(rdram, s + st_priority, 5);
        st_s32(rdram, s + st_play, stopped);
        st_f32(rdram, s + st_pitch, 1.0f);
        st_u8(rdram, s + st_pan, 64);
        st_u8(rdram, s + st_mix, 0);
        st_s16(rdram, s + st_volume, static_cast<int16_t>(ld_u8(rdram, sound + SoundRecord::volume) * 0x7FFF / 127));
        ret_s32(ctx, i);
        return;
    }
    ret_s32(ctx, -1);
}

// Free state a1 when it is stopped.
VESK_FUNC(func_800449F0) {
    const uint32_t p = reg_u32(ctx, a0);
    const int16_t i = static_cast<int16_t>(reg_u32(ctx, a1));
    const uint32_t s = state_at(rdram, p, i);
    if (ld_s32(rdram, s + st_play) != stopped) return;
    st_u32(rdram, s + st_sound, 0);
    if (ld_s32(rdram, p + sp_selected) == i) st_s32(rdram, p + sp_selected, -1);
}

// Select the state the requests act on.
VESK_FUNC(func_80044A40) { st_s32(rdram, reg_u32(ctx, a0) + sp_selected, static_cast<int16_t>(reg_u32(ctx, a1))); }

// Play the selected state when it is stopped.
VESK_FUNC(func_80044A50) {
    const uint32_t p = reg_u32(ctx, a0), s = selected_state(rdram, p);
    if (ld_s32(rdram, s + st_play) == stopped) post(rdram, ctx, p, ev_play, s, 0);
}

// Stop the selected state.
VESK_FUNC(func_80044AB0) {
    const uint32_t p = reg_u32(ctx, a0);
    post(rdram, ctx, p, ev_stop, selected_state(rdram, p), 0);
}

// The selected state's play state.
VESK_FUNC(func_80044B00) {
    const uint32_t p = reg_u32(ctx, a0);
    ret_s32(ctx, ld_s32(rdram, selected_state(rdram, p) + st_play));
}

// Pitch ratio a1 (f32 bits) for the selected state.
VESK_FUNC(func_80044B20) {
    const uint32_t p = reg_u32(ctx, a0), bits = reg_u32(ctx, a1);
    post(rdram, ctx, p, ev_pitch, selected_state(rdram, p), 0, [&](uint32_t v) { st_u32(rdram, v, bits); });
}

// Volume a1 (s16) for the selected state.
VESK_FUNC(func_80044B70) {
    const uint32_t p = reg_u32(ctx, a0);
    const int16_t volume = static_cast<int16_t>(reg_u32(ctx, a1));
    post(rdram, ctx, p, ev_volume, selected_state(rdram, p), 0, [&](uint32_t v) { st_s16(rdram, v, volume); });
}

// Pan a1 (u8) for the selected state.
VESK_FUNC(func_80044BC0) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint8_t pan = static_cast<uint8_t>(reg_u32(ctx, a1));
    post(rdram, ctx, p, ev_pan, selected_state(rdram, p), 0, [&](uint32_t v) { st_u8(rdram, v, pan); });
}

// Effect mix a1 (u8) for the selected state.
VESK_FUNC(func_80044C10) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint8_t mix = static_cast<uint8_t>(reg_u32(ctx, a1));
    post(rdram, ctx, p, ev_mix, selected_state(rdram, p), 0, [&](uint32_t v) { st_u8(rdram, v, mix); });
}
