// What a sequence player does with a channel message and the voices it
// sounds: the sound for a key, a voice state from the pool, pitch, volume and
// pan from the instrument and the controllers, a two-step envelope, the
// sustain pedal, note durations and optional oscillators.
#include "sdk/sequence_player.h"

using namespace seqp;

namespace {

uint32_t sound_env(uint8_t* rdram, uint32_t s) { return ld_u32(rdram, ld_u32(rdram, s + VS::sound) + SoundRecord::envelope); }

void release(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t s) {
    call(rdram, ctx, func_80043708,
         {p, voice_of(s), ld_u32(rdram, sound_env(rdram, s) + EnvelopeRecord::release_time)});
}

// Every active voice of channel c.
template <typename Each>
void for_channel(uint8_t* rdram, uint32_t p, uint32_t c, Each each) {
    for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0; s = ld_u32(rdram, s + VS::next))
        if (ld_u8(rdram, s + VS::channel) == c) each(s);
}

// Removes node n from the pending list: the successor keeps its time, n goes to the free list.
void remove_node(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t n) {
    const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
    if (next != 0)
        st_u32(rdram, next + EventNode::delta,
               add32(ld_u32(rdram, next + EventNode::delta), ld_u32(rdram, n + EventNode::delta)));
    call(rdram, ctx, func_8003FFCC, {n});
    call(rdram, ctx, func_8003FFAC, {n, queue(p) + EventQueue::free_list});
}

int16_t node_type(uint8_t* rdram, uint32_t n) { return ld_s16(rdram, n + EventNode::event + SequenceEvent::type); }
uint32_t node_word(uint8_t* rdram, uint32_t n, uint32_t off) { return ld_u32(rdram, n + EventNode::event + off); }

// Starts an oscillator of the note through the set-up callback; v0 the value it gives.
float start_oscillator(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t s, uint32_t fields, float first,
                       int16_t type, uint8_t flag, uint32_t c) {
    StackFrame frame(ctx, 0x20);
    const uint32_t state = frame.at(0x18), value = frame.at(0x1C);
    st_f32(rdram, value, first);
    const uint8_t kind = ld_u8(rdram, fields);
    const uint32_t setup = ld_u32(rdram, p + SP::osc_setup);
    if (kind != 0 && setup != 0) {
        const int32_t d = call_s32(rdram, ctx, setup,
                                   {state, value, static_cast<uint32_t>(kind), static_cast<uint32_t>(ld_u8(rdram, fields + 1)),
                                    static_cast<uint32_t>(ld_u8(rdram, fields + 2)),
                                    static_cast<uint32_t>(ld_u8(rdram, fields + 3))});
        if (d != 0) {
            const uint32_t osc = ld_u32(rdram, state);
            post(rdram, ctx, p, type, d, [&](uint32_t ev) {
                st_u32(rdram, ev + 0x04, s);
                st_u32(rdram, ev + 0x08, osc);
                if (type == ev_vibrato) st_u8(rdram, ev + 0x0C, static_cast<uint8_t>(c));
            });
            st_u8(rdram, s + VS::osc_flags, ld_u8(rdram, s + VS::osc_flags) | flag);
        }
    }
    return ld_f32(rdram, value);
}

void note_on(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t e, uint32_t c, uint8_t k, uint8_t v) {
    if (ld_s32(rdram, p + SP::state) != playing) return;
    const uint32_t sound = call_u32(rdram, ctx, func_80043564, {p, static_cast<uint32_t>(k), static_cast<uint32_t>(v), c});
    if (sound == 0) return;
    const uint32_t ch = channel(rdram, p, c), y = synth(rdram, p);
    uint32_t s;
    {
        StackFrame frame(ctx, 0x20);
        const uint32_t params = frame.at(0x18);
        st_s16(rdram, params + 0x00, ld_u8(rdram, ch + ChannelState::priority));
        st_s16(rdram, params + 0x02, 0);
        st_u8(rdram, params + 0x04, 0);
        s = call_u32(rdram, ctx, func_8004345C, {p, static_cast<uint32_t>(k), static_cast<uint32_t>(v), c});
        if (s == 0) return; // the pool is used up: the note is dropped
        call(rdram, ctx, func_80048550, {y, voice_of(s), params});
    }
    st_u32(rdram, s + VS::sound, sound);
    st_u8(rdram, s + VS::phase, 0);
    st_u8(rdram, s + VS::key_state, ld_u8(rdram, ch + ChannelState::sustain) >= 64 ? 2 : 0);
    const uint32_t range = ld_u32(rdram, sound + SoundRecord::key_range);
    const int32_t cents = static_cast<int16_t>((k - ld_u8(rdram, range + KeyRangeRecord::base_key)) * 100 +
                                               ld_s8(rdram, range + KeyRangeRecord::detune));
    st_f32(rdram, s + VS::pitch, call_f32(rdram, ctx, func_80048C80, {cents}));
    const uint32_t env = ld_u32(rdram, sound + SoundRecord::envelope);
    const uint32_t attack = ld_u32(rdram, env + EnvelopeRecord::attack_time);
    st_u8(rdram, s + VS::level, ld_u8(rdram, env + EnvelopeRecord::attack_volume));
    st_u8(rdram, s + VS::osc_flags, 0);
    st_u32(rdram, s + VS::phase_end, add32(ld_u32(rdram, p + SP::clock), attack));

    const uint32_t inst = ld_u32(rdram, ch + ChannelState::instrument);
    const float tremolo = start_oscillator(rdram, ctx, p, s, inst + InstrumentRecord::tremolo_type, 127.0f, ev_tremolo, 1, c);
    st_u8(rdram, s + VS::tremolo, level_byte(tremolo));
    const float vibrato = start_oscillator(rdram, ctx, p, s, inst + InstrumentRecord::vibrato_type, 1.0f, ev_vibrato, 2, c);
    st_f32(rdram, s + VS::vibrato, vibrato);

    const float pitch = (ld_f32(rdram, s + VS::pitch) * ld_f32(rdram, ch + ChannelState::bend)) * vibrato;
    const uint32_t volume = call_u32(rdram, ctx, func_80043638, {s, p});
    const uint32_t pan = call_u32(rdram, ctx, func_800436C4, {s, p});
    call(rdram, ctx, func_80048850,
         {y, voice_of(s), ld_u32(rdram, sound + SoundRecord::wave), f32_to_bits(pitch), volume, pan,
          static_cast<uint32_t>(ld_u8(rdram, ch + ChannelState::effects)), attack});
    const uint32_t decay = ld_u32(rdram, env + EnvelopeRecord::decay_time);
    const uint8_t decay_level = ld_u8(rdram, env + EnvelopeRecord::decay_volume);
    post(rdram, ctx, p, ev_decay, static_cast<int32_t>(attack), [&](uint32_t ev) {
        st_u32(rdram, ev + 0x04, voice_of(s));
        st_u32(rdram, ev + 0x08, decay);
        st_u8(rdram, ev + 0x0C, decay_level);
    });
    const uint32_t duration = ld_u32(rdram, e + 0x0C);
    if (duration != 0)
        post(rdram, ctx, p, ev_note_off, static_cast<int32_t>(mul32(ld_u32(rdram, p + SP::us_per_tick), duration)),
             [&](uint32_t ev) {
                 st_u8(rdram, ev + 0x08, static_cast<uint8_t>(0x80 | c));
                 st_u8(rdram, ev + 0x09, k);
                 st_u8(rdram, ev + 0x0A, 0);
             });
}

void controller(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t c, uint8_t k, uint8_t v) {
    const uint32_t ch = channel(rdram, p, c), y = synth(rdram, p);
    switch (k) {
    case 7:
        st_u8(rdram, ch + ChannelState::volume, v);
        for_channel(rdram, p, c, [&](uint32_t s) {
            if (ld_u8(rdram, s + VS::phase) != 3) update_volume(rdram, ctx, p, s);
        });
        return;
    case 10:
        st_u8(rdram, ch + ChannelState::pan, v);
        for_channel(rdram, p, c, [&](uint32_t s) {
            call(rdram, ctx, func_80048B40, {y, voice_of(s), call_u32(rdram, ctx, func_800436C4, {s, p})});
        });
        return;
    case 16:
        st_u8(rdram, ch + ChannelState::priority, v);
        return;
    case 64:
        st_u8(rdram, ch + ChannelState::sustain, v);
        for_channel(rdram, p, c, [&](uint32_t s) {
            const uint8_t ks = ld_u8(rdram, s + VS::key_state);
            if (ks == 3) return;
            if (v < 64) {
                if (ks == 2) {
                    st_u8(rdram, s + VS::key_state, 0);
                } else if (ks == 4) {
                    st_u8(rdram, s + VS::key_state, 3);
                    release(rdram, ctx, p, s);
                }
            } else if (ks == 0) {
                st_u8(rdram, s + VS::key_state, 2);
            }
        });
        return;
    case 91:
        st_u8(rdram, ch + ChannelState::effects, v);
        for_channel(rdram, p, c,
                    [&](uint32_t s) { call(rdram, ctx, func_80048AA0, {y, voice_of(s), static_cast<uint32_t>(v)}); });
        return;
    default:
        return;
    }
}

} // namespace

// A channel message: status +0x08, data +0x09 and +0x0A, duration +0x0C.
VESK_FUNC(func_800417EC) {
    const uint32_t p = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const uint8_t status = ld_u8(rdram, e + 0x08), k = ld_u8(rdram, e + 0x09), v = ld_u8(rdram, e + 0x0A);
    const uint32_t c = status & 0x0Fu;
    const uint32_t ch = channel(rdram, p, c);
    switch (status & 0xF0) {
    case 0x90:
        if (v != 0) {
            note_on(rdram, ctx, p, e, c, k, v);
            return;
        }
        [[fallthrough]];
    case 0x80: {
        const uint32_t s = call_u32(rdram, ctx, func_80043510, {p, static_cast<uint32_t>(k), c});
        if (s == 0) return;
        if (ld_u8(rdram, s + VS::key_state) == 2) {
            st_u8(rdram, s + VS::key_state, 4); // the pedal holds the note
        } else {
            st_u8(rdram, s + VS::key_state, 3);
            release(rdram, ctx, p, s);
        }
        return;
    }
    case 0xA0: {
        const uint32_t s = call_u32(rdram, ctx, func_80043510, {p, static_cast<uint32_t>(k), c});
        if (s == 0) return;
        st_u8(rdram, s + VS::velocity, v);
        update_volume(rdram, ctx, p, s);
        return;
    }
    case 0xB0:
        controller(rdram, ctx, p, c, k, v);
        return;
    case 0xC0: {
        const uint32_t bank = ld_u32(rdram, p + SP::bank);
        if (static_cast<int16_t>(k) >= ld_s16(rdram, bank + BankRecord::instrument_count)) return;
        // An empty entry would leave the channel no instrument to read: keep the old program.
        const uint32_t inst = ld_u32(rdram, bank + BankRecord::instruments + 4u * k);
        if (inst != 0) call(rdram, ctx, func_80043988, {p, inst, c});
        return;
    }
    case 0xD0:
        for_channel(rdram, p, c, [&](uint32_t s) {
            st_u8(rdram, s + VS::velocity, k);
            update_volume(rdram, ctx, p, s);
        });
        return;
    case 0xE0: {
        const int32_t value = k + v * 128 - 8192;
        const int32_t product = ld_s16(rdram, ch + ChannelState::bend_range) * value;
        const int32_t cents = (product < 0 ? product + 8191 : product) >> 13;
        const float bend = call_f32(rdram, ctx, func_80048C80, {cents});
        st_f32(rdram, ch + ChannelState::bend, bend);
        for_channel(rdram, p, c, [&](uint32_t s) {
            const float pitch = (bend * ld_f32(rdram, s + VS::pitch)) * ld_f32(rdram, s + VS::vibrato);
            call(rdram, ctx, func_80048950, {synth(rdram, p), voice_of(s), f32_to_bits(pitch)});
        });
        return;
    }
    default:
        return;
    }
}

// The sound of the channel's instrument for key a1 and velocity a2, by halving; 0 for none.
VESK_FUNC(func_80043564) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint8_t key = static_cast<uint8_t>(reg_u32(ctx, a1)), vel = static_cast<uint8_t>(reg_u32(ctx, a2));
    const uint32_t inst = ld_u32(rdram, channel(rdram, p, reg_u32(ctx, a3)) + ChannelState::instrument);
    const int32_t n = ld_s16(rdram, inst + InstrumentRecord::sound_count);
    int32_t lo = 1, hi = n;
    while (n > 0 && hi >= lo) {
        const int32_t m = (lo + hi) / 2;
        const uint32_t sound = ld_u32(rdram, inst + InstrumentRecord::sounds + 4u * static_cast<uint32_t>(m - 1));
        const uint32_t r = ld_u32(rdram, sound + SoundRecord::key_range);
        const uint8_t kmin = ld_u8(rdram, r + KeyRangeRecord::key_min), kmax = ld_u8(rdram, r + KeyRangeRecord::key_max);
        const uint8_t vmin = ld_u8(rdram, r + KeyRangeRecord::velocity_min),
                      vmax = ld_u8(rdram, r + KeyRangeRecord::velocity_max);
        if (key < kmin) {
            hi = m - 1;
        } else if (key <= kmax && vmin <= vel && vel <= vmax) {
            ret_u32(ctx, sound);
            return;
        } else if (vel < vmin && key <= kmax) {
            hi = m - 1;
        } else {
            lo = m + 1;
        }
    }
    ret_u32(ctx, 0);
}

// Take a voice state from the pool onto the end of the active list; 0 when none is free.
VESK_FUNC(func_8004345C) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t s = ld_u32(rdram, p + SP::first_free);
    if (s == 0) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, p + SP::first_free, ld_u32(rdram, s + VS::next));
    st_u32(rdram, s + VS::next, 0);
    const uint32_t last = ld_u32(rdram, p + SP::last_active);
    if (last != 0)
        st_u32(rdram, last + VS::next, s);
    else
        st_u32(rdram, p + SP::first_active, s);
    st_u32(rdram, p + SP::last_active, s);
    st_u8(rdram, s + VS::channel, static_cast<uint8_t>(reg_u32(ctx, a3)));
    st_u8(rdram, s + VS::key, static_cast<uint8_t>(reg_u32(ctx, a1)));
    st_u8(rdram, s + VS::velocity, static_cast<uint8_t>(reg_u32(ctx, a2)));
    st_u32(rdram, voice_of(s) + SynthVoice::client_word, s);
    ret_u32(ctx, s);
}

// The first sounding state of key a1 on channel a2, neither released nor held by the pedal.
VESK_FUNC(func_80043510) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint8_t key = static_cast<uint8_t>(reg_u32(ctx, a1)), c = static_cast<uint8_t>(reg_u32(ctx, a2));
    for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0; s = ld_u32(rdram, s + VS::next)) {
        const uint8_t ks = ld_u8(rdram, s + VS::key_state);
        if (ld_u8(rdram, s + VS::key) == key && ld_u8(rdram, s + VS::channel) == c && ks != 3 && ks != 4) {
            ret_u32(ctx, s);
            return;
        }
    }
    ret_u32(ctx, 0);
}

// Give the state of voice a1 back to the pool.
VESK_FUNC(func_800434AC) {
    const uint32_t p = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    uint32_t prev = 0;
    for (uint32_t s = ld_u32(rdram, p + SP::first_active); s != 0; prev = s, s = ld_u32(rdram, s + VS::next)) {
        if (voice_of(s) != v) continue;
        const uint32_t next = ld_u32(rdram, s + VS::next);
        if (prev != 0)
            st_u32(rdram, prev + VS::next, next);
        else
            st_u32(rdram, p + SP::first_active, next);
        if (ld_u32(rdram, p + SP::last_active) == s) st_u32(rdram, p + SP::last_active, prev);
        st_u32(rdram, s + VS::next, ld_u32(rdram, p + SP::first_free));
        st_u32(rdram, p + SP::first_free, s);
        return;
    }
}

// Release voice a1 over a2 microseconds; a release in the attack drops the pending decay.
VESK_FUNC(func_80043708) {
    const uint32_t p = reg_u32(ctx, a0), v = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    const uint32_t s = state_of(rdram, v), y = synth(rdram, p);
    if (ld_u8(rdram, s + VS::phase) == 0) {
        for (uint32_t n = ld_u32(rdram, queue(p) + EventQueue::pending); n != 0;) {
            const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
            if (node_type(rdram, n) == ev_decay && node_word(rdram, n, 0x04) == v) remove_node(rdram, ctx, p, n);
            n = next;
        }
    }
    st_u8(rdram, s + VS::velocity, 0);
    st_u8(rdram, s + VS::phase, 3);
    st_u8(rdram, s + VS::level, 0);
    st_u32(rdram, s + VS::phase_end, add32(ld_u32(rdram, p + SP::clock), r));
    call(rdram, ctx, func_80048BD0, {y, v, 0u});
    call(rdram, ctx, func_800489E0, {y, v, 0u, r});
    post(rdram, ctx, p, ev_voice_end, static_cast<int32_t>(r), [&](uint32_t ev) { st_u32(rdram, ev + 0x04, v); });
}

// Cancel the end of voice a1 when it lies later than a2 from now; v0 1 when it may be released.
VESK_FUNC(func_8004382C) {
    const uint32_t p = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    const int32_t t = reg_s32(ctx, a2);
    int32_t sum = 0;
    for (uint32_t n = ld_u32(rdram, queue(p) + EventQueue::pending); n != 0; n = ld_u32(rdram, n + AudioListNode::next)) {
        sum = static_cast<int32_t>(add32(static_cast<uint32_t>(sum), ld_u32(rdram, n + EventNode::delta)));
        if (node_type(rdram, n) != ev_voice_end || node_word(rdram, n, 0x04) != v) continue;
        if (t < sum) {
            remove_node(rdram, ctx, p, n);
            ret_s32(ctx, 1);
        } else {
            ret_s32(ctx, 0);
        }
        return;
    }
    ret_s32(ctx, 1);
}

// Stop the oscillators of state a1: their queued updates go, the stop callback hears of each.
VESK_FUNC(func_80043B10) {
    const uint32_t p = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    for (uint32_t n = ld_u32(rdram, queue(p) + EventQueue::pending); n != 0;) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        const int16_t type = node_type(rdram, n);
        if ((type == ev_tremolo || type == ev_vibrato) && node_word(rdram, n, 0x04) == s) {
            call(rdram, ctx, ld_u32(rdram, p + SP::osc_stop), {node_word(rdram, n, 0x08)});
            remove_node(rdram, ctx, p, n);
            const uint8_t flags = ld_u8(rdram, s + VS::osc_flags) & (type == ev_tremolo ? ~1u : ~2u);
            st_u8(rdram, s + VS::osc_flags, flags);
            if (flags == 0) return;
        }
        n = next;
    }
}

// The voice volume from tremolo, velocity, envelope, sound, player and channel.
VESK_FUNC(func_80043638) {
    const uint32_t s = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    const uint32_t a = (static_cast<uint32_t>(ld_u8(rdram, s + VS::tremolo)) * ld_u8(rdram, s + VS::velocity) *
                        ld_u8(rdram, s + VS::level)) >> 6;
    const uint32_t sound_volume = ld_u8(rdram, ld_u32(rdram, s + VS::sound) + SoundRecord::volume);
    const uint32_t channel_volume = ld_u8(rdram, channel(rdram, p, ld_u8(rdram, s + VS::channel)) + ChannelState::volume);
    const uint32_t b =
        sra32(mul32(mul32(sound_volume, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, p + SP::volume)))),
                    channel_volume),
              14);
    ret_s32(ctx, static_cast<int16_t>(mul32(a, b) >> 15));
}

// The voice pan: sound pan plus channel pan about the centre.
VESK_FUNC(func_800436C4) {
    const uint32_t s = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    const int32_t v = ld_u8(rdram, ld_u32(rdram, s + VS::sound) + SoundRecord::pan) +
                      ld_u8(rdram, channel(rdram, p, ld_u8(rdram, s + VS::channel)) + ChannelState::pan) - 64;
    ret_s32(ctx, v < 0 ? 0 : (v > 127 ? 127 : v));
}

// What is left of the envelope phase at time a1; 1000 once it has passed.
VESK_FUNC(func_800436A8) {
    const int32_t d = static_cast<int32_t>(sub32(ld_u32(rdram, reg_u32(ctx, a0) + VS::phase_end), reg_u32(ctx, a1)));
    ret_s32(ctx, d < 0 ? 1000 : d);
}
