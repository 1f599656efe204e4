#pragma once
// What the two sequence players share: posting an event into the player's
// queue, the voice events, and the control events both handle alike.

#include <cstdint>
#include <initializer_list>

#include "records/audio.h"
#include "translated_functions.h"

namespace seqp {

using SP = SequencePlayer;
using VS = VoiceState;

enum : int16_t {
    ev_sequence = 0, ev_midi = 2, ev_voice_end = 5, ev_decay = 6, ev_meta = 7, ev_frame = 9, ev_volume = 10,
    ev_loop = 11, ev_priority = 12, ev_bind_sequence = 13, ev_bind_bank = 14, ev_play = 15, ev_stopped = 16,
    ev_stop = 17, ev_note_off = 21, ev_tremolo = 22, ev_vibrato = 23
};
enum : int32_t { stopped = 0, playing = 1, stopping = 2 };
constexpr int32_t after_everything = 0x7FFFFFFF;
constexpr int32_t stop_release = 50000;

inline uint32_t queue(uint32_t p) { return p + SP::queue; }
inline uint32_t synth(uint8_t* rdram, uint32_t p) { return ld_u32(rdram, p + SP::synth); }
inline uint32_t channel(uint8_t* rdram, uint32_t p, uint32_t c) {
    return add32(ld_u32(rdram, p + SP::channels), ChannelState::size * (c & 0xFF));
}
inline uint32_t voice_of(uint32_t s) { return s + VS::voice; }
// The state a synthesizer voice belongs to: its client word.
inline uint32_t state_of(uint8_t* rdram, uint32_t v) { return ld_u32(rdram, v + SynthVoice::client_word); }

// Posts an event built on the stack; fill writes its data bytes.
template <typename Fill>
void post(uint8_t* rdram, CpuContext* ctx, uint32_t p, int16_t type, int32_t delay, Fill fill) {
    StackFrame frame(ctx, 0x28);
    const uint32_t ev = frame.at(0x18);
    for (uint32_t o = 0; o < SequenceEvent::size; o += 4) st_u32(rdram, ev + o, 0);
    st_s16(rdram, ev + SequenceEvent::type, type);
    fill(ev);
    call(rdram, ctx, func_80040CB4, {queue(p), ev, delay});
}
inline void post(uint8_t* rdram, CpuContext* ctx, uint32_t p, int16_t type, int32_t delay) {
    post(rdram, ctx, p, type, delay, [](uint32_t) {});
}

// A float the oscillators give, as the unsigned byte the voice keeps.
inline uint8_t level_byte(float v) {
    constexpr float two31 = 2147483648.0f;
    const uint32_t u = v < two31 ? static_cast<uint32_t>(trunc_to_s32(v))
                                 : static_cast<uint32_t>(trunc_to_s32(v - two31)) ^ 0x80000000u;
    return static_cast<uint8_t>(u);
}

// The voice's volume now, ramped over what is left of its envelope phase.
inline void update_volume(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t s) {
    const uint32_t v = call_u32(rdram, ctx, func_80043638, {s, p});
    const uint32_t t = call_u32(rdram, ctx, func_800436A8, {s, ld_u32(rdram, p + SP::clock)});
    call(rdram, ctx, func_800489E0, {synth(rdram, p), voice_of(s), v, t});
}

// A voice stopped and freed in the synthesizer, its oscillators stopped, its state given back.
inline void end_voice(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t v) {
    const uint32_t s = state_of(rdram, v);
    call(rdram, ctx, func_80048730, {synth(rdram, p), v});
    call(rdram, ctx, func_800484B0, {synth(rdram, p), v});
    if (ld_u8(rdram, s + VS::osc_flags) != 0) call(rdram, ctx, func_80043B10, {p, s});
    call(rdram, ctx, func_800434AC, {p, v});
}

// The events both players handle alike; false for any other type.
inline bool handle_shared(uint8_t* rdram, CpuContext* ctx, uint32_t p, int16_t type, TranslatedFunction schedule) {
    const uint32_t e = p + SP::event;
    switch (type) {
    case ev_voice_end:
        end_voice(rdram, ctx, p, ld_u32(rdram, e + 0x04));
        return true;
    case ev_decay: {
        const uint32_t v = ld_u32(rdram, e + 0x04), s = state_of(rdram, v);
        if (ld_u8(rdram, s + VS::phase) == 0) st_u8(rdram, s + VS::phase, 1);
        const uint32_t decay = ld_u32(rdram, e + 0x08);
        st_u32(rdram, s + VS::phase_end, add32(decay, ld_u32(rdram, p + SP::clock)));
        st_u8(rdram, s + VS::level, ld_u8(rdram, e + 0x0C));
        const uint32_t volume = call_u32(rdram, ctx, func_80043638, {s, p});
        call(rdram, ctx, func_800489E0, {synth(rdram, p), v, volume, decay});
        return true;
    }
    case ev_tremolo:
    case ev_vibrato: {
        const uint32_t s = ld_u32(rdram, e + 0x04);
        int32_t d;
        float value;
        {
            StackFrame frame(ctx, 0x20);
            const uint32_t out = frame.at(0x18);
            d = call_s32(rdram, ctx, ld_u32(rdram, p + SP::osc_update), {ld_u32(rdram, e + 0x08), out});
            value = ld_f32(rdram, out);
        }
        if (type == ev_tremolo) {
            st_u8(rdram, s + VS::tremolo, level_byte(value));
            update_volume(rdram, ctx, p, s);
        } else {
            st_f32(rdram, s + VS::vibrato, value);
            const float pitch = (ld_f32(rdram, s + VS::pitch) * value) *
                                ld_f32(rdram, channel(rdram, p, ld_u8(rdram, e + 0x0C)) + ChannelState::bend);
            call(rdram, ctx, func_80048950, {synth(rdram, p), voice_of(s), f32_to_bits(pitch)});
        }
        call(rdram, ctx, func_80040CB4, {queue(p), e, d});
        return true;
    }
    case ev_frame:
        post(rdram, ctx, p, ev_frame, ld_s32(rdram, p + SP::frame_time));
        return true;
    case ev_volume:
        st_s16(rdram, p + SP::volume, ld_s16(rdram, e + 0x04));
        for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0; s = ld_u32(rdram, s + VS::next))
            update_volume(rdram, ctx, p, s);
        return true;
    case ev_priority:
        st_u8(rdram, channel(rdram, p, ld_u8(rdram, e + 0x04)) + ChannelState::priority, ld_u8(rdram, e + 0x05));
        return true;
    case ev_bind_bank:
        st_u32(rdram, p + SP::bank, ld_u32(rdram, e + 0x04));
        call(rdram, ctx, func_800438DC, {p, ld_u32(rdram, p + SP::bank)});
        return true;
    case ev_play:
        if (ld_s32(rdram, p + SP::state) != playing) {
            st_s32(rdram, p + SP::state, playing);
            call(rdram, ctx, schedule, {p});
        }
        return true;
    default:
        return false;
    }
}

// Stopping has finished: every active voice ends at once. True when the player was stopping.
inline bool finish_stopping(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    if (ld_s32(rdram, p + SP::state) != stopping) return false;
    for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0;) {
        const uint32_t next = ld_u32(rdram, s + VS::next);
        end_voice(rdram, ctx, p, voice_of(s));
        s = next;
    }
    st_s32(rdram, p + SP::state, stopped);
    return true;
}

// Stop: the listed queued types vanish, voices fade over 50 ms, the end waits behind everything.
inline void stop(uint8_t* rdram, CpuContext* ctx, uint32_t p, std::initializer_list<int16_t> types) {
    if (ld_s32(rdram, p + SP::state) != playing) return;
    for (int16_t t : types) call(rdram, ctx, func_80040E38, {queue(p), static_cast<int32_t>(t)});
    for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0; s = ld_u32(rdram, s + VS::next)) {
        const uint32_t v = voice_of(s);
        if (call_s32(rdram, ctx, func_8004382C, {p, v, stop_release}) == 1)
            call(rdram, ctx, func_80043708, {p, v, stop_release});
    }
    st_s32(rdram, p + SP::state, stopping);
    post(rdram, ctx, p, ev_stopped, after_everything);
}

inline uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, count, size});
}

// Creation of either player: record, channels, voice pool, queue, client.
inline void create(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t c, uint32_t handler) {
    const uint32_t heap = ld_u32(rdram, c + SequencePlayerConfig::heap);
    st_u32(rdram, p + SP::synth, ld_u32(rdram, Synth::current));
    st_u16(rdram, p + SP::unused_30, 0xFF);
    st_s32(rdram, p + SP::us_per_tick, 488);
    st_s16(rdram, p + SP::volume, 0x7FFF);
    for (uint32_t f : {SP::bank, SP::sequence, SP::next_delta, SP::state, SP::clock}) st_u32(rdram, p + f, 0);
    st_s32(rdram, p + SP::frame_time, 16000);
    st_u32(rdram, p + SP::osc_setup, ld_u32(rdram, c + SequencePlayerConfig::osc_setup));
    st_u32(rdram, p + SP::osc_update, ld_u32(rdram, c + SequencePlayerConfig::osc_update));
    st_u32(rdram, p + SP::osc_stop, ld_u32(rdram, c + SequencePlayerConfig::osc_stop));
    st_s16(rdram, p + SP::event + SequenceEvent::type, ev_frame);
    const uint8_t channels = ld_u8(rdram, c + SequencePlayerConfig::channels);
    st_u8(rdram, p + SP::channel_count, channels);

    st_u32(rdram, p + SP::channels, alloc(rdram, ctx, heap, channels, ChannelState::size));
    call(rdram, ctx, func_80043A5C, {p});

    const int32_t voices = ld_s32(rdram, c + SequencePlayerConfig::voices);
    const uint32_t pool = alloc(rdram, ctx, heap, static_cast<uint32_t>(voices), VS::size);
    st_u32(rdram, p + SP::first_free, 0);
    for (int32_t i = 0; i < voices; ++i) {
        const uint32_t s = pool + VS::size * static_cast<uint32_t>(i);
        st_u32(rdram, s + VS::next, ld_u32(rdram, p + SP::first_free));
        st_u32(rdram, p + SP::first_free, s);
    }
    st_u32(rdram, p + SP::first_active, 0);
    st_u32(rdram, p + SP::last_active, 0);

    const uint32_t events = ld_u32(rdram, c + SequencePlayerConfig::events);
    const uint32_t nodes = alloc(rdram, ctx, heap, events, EventNode::size);
    call(rdram, ctx, func_80040BA0, {queue(p), nodes, events});

    st_u32(rdram, p + SP::next_client, 0);
    st_u32(rdram, p + SP::handler, handler);
    st_u32(rdram, p + SP::client_data, p);
    call(rdram, ctx, func_80048460, {synth(rdram, p), p});
}

// The handler's loop: the current event, then every one due at the same time.
template <typename Handle>
int32_t run(uint8_t* rdram, CpuContext* ctx, uint32_t p, Handle handle) {
    int32_t next;
    do {
        handle(ld_s16(rdram, p + SP::event + SequenceEvent::type));
        next = call_s32(rdram, ctx, func_80040C1C, {queue(p), p + SP::event});
        st_s32(rdram, p + SP::next_delta, next);
    } while (next == 0);
    st_u32(rdram, p + SP::clock, add32(ld_u32(rdram, p + SP::clock), static_cast<uint32_t>(next)));
    return next;
}

} // namespace seqp
