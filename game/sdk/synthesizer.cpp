// The audio library's synthesizer: client scheduling, frame building, the
// update pool, physical-voice allocation with stealing, and the voice
// requests the players make.
#include <bit>

#include "sdk/audio_commands.h"

namespace {

constexpr int32_t steal_delay = 512;
constexpr int32_t steal_fade = steal_delay - 64;
constexpr uint32_t segment_command = 0x07000000;
// Microseconds-to-samples constants (f64 pairs) in the main segment.
constexpr uint32_t us_divisor = 0x80029030, us_offset = 0x80029038;
constexpr uint32_t ramp_divisor = 0x80029040, ramp_offset = 0x80029048;

using audio_cmd::param;

uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, count, size});
}

void link_after(uint8_t* rdram, CpuContext* ctx, uint32_t node, uint32_t after) {
    call(rdram, ctx, func_8003FFAC, {node, after});
}

// A fresh update for a physical voice at time, or 0 when the pool is empty.
uint32_t new_update(uint8_t* rdram, CpuContext* ctx, int32_t time, uint32_t op) {
    const uint32_t u = call_u32(rdram, ctx, func_800450DC, {});
    if (u == 0) return 0;
    st_u32(rdram, u + ParamUpdate::next, 0);
    st_s32(rdram, u + ParamUpdate::time, time);
    st_s16(rdram, u + ParamUpdate::op, static_cast<int16_t>(op));
    return u;
}

void hand_to_chain(uint8_t* rdram, CpuContext* ctx, uint32_t phys, uint32_t u) {
    param(rdram, ctx, ld_u32(rdram, phys + PhysVoice::head), filter_op::add_update, u);
}

int32_t voice_time(uint8_t* rdram, uint32_t s, uint32_t phys) {
    return static_cast<int32_t>(add32(ld_u32(rdram, s + Synth::update_time), ld_u32(rdram, phys + PhysVoice::steal_delay)));
}

// The common request: an update at the voice's time, filled by fill, then queued.
template <typename Fill>
void post_voice(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t voice, uint32_t op, Fill fill) {
    const uint32_t phys = ld_u32(rdram, voice + SynthVoice::phys);
    if (phys == 0) return;
    const uint32_t u = new_update(rdram, ctx, voice_time(rdram, s, phys), op);
    if (u == 0) return;
    fill(u);
    hand_to_chain(rdram, ctx, phys, u);
}

uint8_t mix_byte(uint32_t v) {
    const uint8_t m = static_cast<uint8_t>(v);
    return m >= 128 ? 127 : m;
}

int32_t us_to(uint8_t* rdram, uint32_t s, int32_t t, uint32_t divisor, uint32_t offset) {
    const float p = static_cast<float>(t) * static_cast<float>(ld_s32(rdram, s + Synth::output_rate));
    const double q = static_cast<double>(p) / ld_f64(rdram, divisor) + ld_f64(rdram, offset);
    return trunc_to_s32(static_cast<double>(static_cast<float>(q)));
}

} // namespace

// Start the library once: the global record begins with the synthesizer.
VESK_FUNC(func_8003FF50) {
    if (ld_u32(rdram, Synth::current) != 0) return;
    st_u32(rdram, Synth::current, reg_u32(ctx, a0));
    call(rdram, ctx, func_80044C60, {reg_u32(ctx, a0), reg_u32(ctx, a1)});
}

// Shut the library down.
VESK_FUNC(func_8003FF7C) {
    if (ld_u32(rdram, Synth::current) == 0) return;
    call(rdram, ctx, func_80048450, {reg_u32(ctx, a0)});
    st_u32(rdram, Synth::current, 0);
}

// Create the synthesizer: output stage, buses, effect, voices, update pool.
VESK_FUNC(func_80044C60) {
    const uint32_t s = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t heap = ld_u32(rdram, c + SynthConfig::heap);
    const uint32_t voices = ld_u32(rdram, c + SynthConfig::voices);
    st_u32(rdram, s + Synth::clients, 0);
    st_s32(rdram, s + Synth::clock, 0);
    st_s32(rdram, s + Synth::update_time, 0);
    st_u32(rdram, s + Synth::voice_count, voices);
    st_s32(rdram, s + Synth::pass_length, 160);
    st_u32(rdram, s + Synth::output_rate, ld_u32(rdram, c + SynthConfig::output_rate));
    st_u32(rdram, s + Synth::fetch_setup, ld_u32(rdram, c + SynthConfig::fetch_setup));

    const uint32_t out = alloc(rdram, ctx, heap, 1, 28);
    call(rdram, ctx, func_80045A88, {out});
    st_u32(rdram, s + Synth::output, out);

    const uint32_t aux = alloc(rdram, ctx, heap, 1, 76);
    st_u32(rdram, s + Synth::aux_buses, aux);
    st_s32(rdram, s + Synth::aux_count, 1);
    const uint32_t aux_table = alloc(rdram, ctx, heap, voices, 4);
    call(rdram, ctx, func_800459D0, {aux, aux_table, voices});

    const uint32_t main_bus = alloc(rdram, ctx, heap, 1, 32);
    st_u32(rdram, s + Synth::main_bus, main_bus);
    const uint32_t main_table = alloc(rdram, ctx, heap, voices, 4);
    call(rdram, ctx, func_80045A2C, {main_bus, main_table, voices});

    if (ld_u8(rdram, c + SynthConfig::effect_kind) != 0)
        call(rdram, ctx, func_80048BE0, {s, 0u, c, heap});
    else
        param(rdram, ctx, main_bus, filter_op::add_source, aux);

    for (uint32_t head : {Synth::free_voices, Synth::to_free, Synth::used_voices}) {
        st_u32(rdram, s + head, 0);
        st_u32(rdram, s + head + 4, 0);
    }

    const uint32_t pool = alloc(rdram, ctx, heap, voices, PhysVoice::size);
    const uint32_t fetch = ld_u32(rdram, s + Synth::fetch_setup);
    for (int32_t i = 0; i < static_cast<int32_t>(voices); ++i) {
        const uint32_t v = pool + PhysVoice::size * static_cast<uint32_t>(i);
        link_after(rdram, ctx, v, s + Synth::free_voices);
        st_u32(rdram, v + PhysVoice::owner, 0);
        call(rdram, ctx, func_80045894, {v + PhysVoice::loader, fetch, heap});
        param(rdram, ctx, v + PhysVoice::loader, filter_op::set_source, 0);
        call(rdram, ctx, func_80045944, {v + PhysVoice::resampler, heap});
        param(rdram, ctx, v + PhysVoice::resampler, filter_op::set_source, v + PhysVoice::loader);
        call(rdram, ctx, func_800457DC, {v + PhysVoice::mixer, heap});
        param(rdram, ctx, v + PhysVoice::mixer, filter_op::set_source, v + PhysVoice::resampler);
        param(rdram, ctx, aux, filter_op::add_source, v + PhysVoice::mixer);
        st_u32(rdram, v + PhysVoice::head, v + PhysVoice::mixer);
    }

    param(rdram, ctx, out, filter_op::set_source, main_bus);

    const uint32_t updates = ld_u32(rdram, c + SynthConfig::updates);
    const uint32_t records = alloc(rdram, ctx, heap, updates, ParamUpdate::size);
    st_u32(rdram, s + Synth::update_pool, 0);
    for (int32_t i = 0; i < static_cast<int32_t>(updates); ++i) {
        const uint32_t u = records + ParamUpdate::size * static_cast<uint32_t>(i);
        st_u32(rdram, u + ParamUpdate::next, ld_u32(rdram, s + Synth::update_pool));
        st_u32(rdram, s + Synth::update_pool, u);
    }
    st_u32(rdram, s + Synth::heap, heap);
}

// Close: forget the clients.
VESK_FUNC(func_80048450) { st_u32(rdram, reg_u32(ctx, a0) + Synth::clients, 0); }

// Add a client, first in the list, due now.
VESK_FUNC(func_80048460) {
    const uint32_t s = reg_u32(ctx, a0), client = reg_u32(ctx, a1);
    const uint32_t mask = call_u32(rdram, ctx, func_8003C3B0, {1u});
    st_u32(rdram, client + SynthClient::due, ld_u32(rdram, s + Synth::clock));
    st_u32(rdram, client + SynthClient::next, ld_u32(rdram, s + Synth::clients));
    st_u32(rdram, s + Synth::clients, client);
    call(rdram, ctx, func_8003C3B0, {mask});
}

// Build a frame of n samples: run the clients due in it, then pull the tree in passes.
VESK_FUNC(func_80044F2C) {
    uint32_t slot = reg_u32(ctx, a0);
    const uint32_t start = slot, count_at = reg_u32(ctx, a1);
    uint32_t out_addr = reg_u32(ctx, a2);
    int32_t remaining = reg_s32(ctx, a3);
    const uint32_t s = ld_u32(rdram, Synth::current);
    StackFrame frame(ctx, 0x20);
    const uint32_t position = frame.at(0x18), chosen = frame.at(0x1C);
    st_s16(rdram, position, 0);
    if (ld_u32(rdram, s + Synth::clients) == 0) {
        st_s32(rdram, count_at, 0);
        ret_u32(ctx, start);
        return;
    }
    uint32_t due = call_u32(rdram, ctx, func_80045248, {s, chosen});
    st_u32(rdram, s + Synth::update_time, due);
    while (static_cast<int32_t>(sub32(due, ld_u32(rdram, s + Synth::clock))) < remaining) {
        st_u32(rdram, s + Synth::update_time, ld_u32(rdram, s + Synth::update_time) & ~15u);
        const uint32_t client = ld_u32(rdram, chosen);
        const int32_t us = call_s32(rdram, ctx, ld_u32(rdram, client + SynthClient::callback), {client});
        const int32_t samples = call_s32(rdram, ctx, func_800451B4, {s, static_cast<uint32_t>(us)});
        st_u32(rdram, client + SynthClient::due, add32(ld_u32(rdram, client + SynthClient::due), static_cast<uint32_t>(samples)));
        due = call_u32(rdram, ctx, func_80045248, {s, chosen});
        st_u32(rdram, s + Synth::update_time, due);
    }
    st_u32(rdram, s + Synth::update_time, ld_u32(rdram, s + Synth::update_time) & ~15u);

    while (remaining > 0) {
        const int32_t pass = ld_s32(rdram, s + Synth::pass_length);
        const int32_t k = remaining < pass ? remaining : pass;
        st_u32(rdram, slot, segment_command);
        st_u32(rdram, slot + 4, 0);
        const uint32_t out = ld_u32(rdram, s + Synth::output);
        param(rdram, ctx, out, filter_op::set_output, out_addr);
        slot = call_u32(rdram, ctx, ld_u32(rdram, out + AudioFilter::pull),
                        {out, position, static_cast<uint32_t>(k), ld_u32(rdram, s + Synth::clock), slot + 8});
        remaining -= k;
        st_u32(rdram, s + Synth::clock, add32(ld_u32(rdram, s + Synth::clock), static_cast<uint32_t>(k)));
        out_addr = add32(out_addr, 4u * static_cast<uint32_t>(k));
    }
    st_s32(rdram, count_at, static_cast<int32_t>(sub32(slot, start)) / 8);
    call(rdram, ctx, func_80045120, {s});
    ret_u32(ctx, slot);
}

// The client due soonest after the clock (first in list order on ties).
VESK_FUNC(func_80045248) {
    const uint32_t s = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    st_u32(rdram, out, 0);
    const uint32_t clock = ld_u32(rdram, s + Synth::clock);
    uint32_t best = 0;
    int32_t best_wait = 0;
    for (uint32_t c = ld_u32(rdram, s + Synth::clients); c != 0; c = ld_u32(rdram, c + SynthClient::next)) {
        const int32_t wait = static_cast<int32_t>(sub32(ld_u32(rdram, c + SynthClient::due), clock));
        if (best == 0 || wait < best_wait) best = c, best_wait = wait;
    }
    if (best == 0) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, out, best);
    ret_u32(ctx, ld_u32(rdram, best + SynthClient::due));
}

// Microseconds to samples at the output rate.
VESK_FUNC(func_800451B4) { ret_s32(ctx, us_to(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), us_divisor, us_offset)); }

// Microseconds to ramp samples, a multiple of 16.
VESK_FUNC(func_800451FC) {
    ret_s32(ctx, us_to(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), ramp_divisor, ramp_offset) & ~15);
}

// Take an update record from the pool.
VESK_FUNC(func_800450DC) {
    const uint32_t s = ld_u32(rdram, Synth::current);
    const uint32_t u = ld_u32(rdram, s + Synth::update_pool);
    if (u != 0) {
        st_u32(rdram, s + Synth::update_pool, ld_u32(rdram, u + ParamUpdate::next));
        st_u32(rdram, u + ParamUpdate::next, 0);
    }
    ret_u32(ctx, u);
}

// Give an update record back.
VESK_FUNC(func_80045108) {
    const uint32_t s = ld_u32(rdram, Synth::current), u = reg_u32(ctx, a0);
    st_u32(rdram, u + ParamUpdate::next, ld_u32(rdram, s + Synth::update_pool));
    st_u32(rdram, s + Synth::update_pool, u);
}

// A voice released this frame.
VESK_FUNC(func_80045174) {
    const uint32_t s = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    call(rdram, ctx, func_8003FFCC, {v});
    link_after(rdram, ctx, v, s + Synth::to_free);
}

// End of frame: the released voices become free.
VESK_FUNC(func_80045120) {
    const uint32_t s = reg_u32(ctx, a0);
    for (uint32_t v; (v = ld_u32(rdram, s + Synth::to_free)) != 0;) {
        call(rdram, ctx, func_8003FFCC, {v});
        link_after(rdram, ctx, v, s + Synth::free_voices);
    }
}

// Take a physical voice: released first, then free, else steal the lowest owner priority.
VESK_FUNC(func_80048678) {
    const uint32_t s = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    int32_t p = static_cast<int16_t>(reg_u32(ctx, a2));
    uint32_t v = ld_u32(rdram, s + Synth::to_free);
    if (v == 0) v = ld_u32(rdram, s + Synth::free_voices);
    if (v != 0) {
        st_u32(rdram, out, v);
        call(rdram, ctx, func_8003FFCC, {v});
        link_after(rdram, ctx, v, s + Synth::used_voices);
        ret_s32(ctx, 0);
        return;
    }
    int32_t stolen = 0;
    for (v = ld_u32(rdram, s + Synth::used_voices); v != 0; v = ld_u32(rdram, v + AudioListNode::next)) {
        const int32_t owner_priority = ld_s16(rdram, ld_u32(rdram, v + PhysVoice::owner) + SynthVoice::priority);
        if (p >= owner_priority && ld_s32(rdram, v + PhysVoice::steal_delay) == 0) {
            st_u32(rdram, out, v);
            p = owner_priority;
            stolen = 1;
        }
    }
    ret_s32(ctx, stolen);
}

// Allocate a physical voice for a player's voice; a stolen one fades out first.
VESK_FUNC(func_80048550) {
    const uint32_t s = reg_u32(ctx, a0), x = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    st_s16(rdram, x + SynthVoice::priority, ld_s16(rdram, r + 0x00));
    st_u32(rdram, x + SynthVoice::wave, 0);
    st_s16(rdram, x + SynthVoice::unity, static_cast<int16_t>(ld_u8(rdram, r + 0x04)));
    st_s16(rdram, x + SynthVoice::state, 0);
    st_u32(rdram, x + SynthVoice::phys, 0);
    st_s16(rdram, x + SynthVoice::effect_bus, ld_s16(rdram, r + 0x02));
    StackFrame frame(ctx, 0x20);
    const uint32_t word = frame.at(0x18);
    st_u32(rdram, word, 0);
    const int32_t stolen =
        call_s32(rdram, ctx, func_80048678, {s, word, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, r)))});
    const uint32_t p = ld_u32(rdram, word);
    if (p == 0) {
        ret_s32(ctx, 0);
        return;
    }
    if (stolen != 0) {
        st_s32(rdram, p + PhysVoice::steal_delay, steal_delay);
        st_u32(rdram, ld_u32(rdram, p + PhysVoice::owner) + SynthVoice::phys, 0);
        const int32_t now = ld_s32(rdram, s + Synth::update_time);
        if (uint32_t u = new_update(rdram, ctx, now, filter_op::set_volume)) {
            st_u32(rdram, u + ParamUpdate::data, 0);
            st_s32(rdram, u + ParamUpdate::more, steal_fade);
            hand_to_chain(rdram, ctx, p, u);
        }
        if (uint32_t u = new_update(rdram, ctx, static_cast<int32_t>(add32(static_cast<uint32_t>(now), steal_delay)),
                                    filter_op::stop_voice))
            hand_to_chain(rdram, ctx, p, u);
    } else {
        st_s32(rdram, p + PhysVoice::steal_delay, 0);
    }
    st_u32(rdram, p + PhysVoice::owner, x);
    st_u32(rdram, x + SynthVoice::phys, p);
    ret_s32(ctx, 1);
}

// Free a player's voice; a voice still fading from a steal is freed by an update.
VESK_FUNC(func_800484B0) {
    const uint32_t s = reg_u32(ctx, a0), x = reg_u32(ctx, a1);
    const uint32_t p = ld_u32(rdram, x + SynthVoice::phys);
    if (p == 0) return;
    if (ld_s32(rdram, p + PhysVoice::steal_delay) != 0) {
        const uint32_t u = new_update(rdram, ctx, voice_time(rdram, s, p), filter_op::free_voice);
        if (u == 0) return;
        st_u32(rdram, u + ParamUpdate::data, p);
        hand_to_chain(rdram, ctx, p, u);
    } else {
        call(rdram, ctx, func_80045174, {s, p});
    }
    st_u32(rdram, x + SynthVoice::phys, 0);
}

// Start with a wave.
VESK_FUNC(func_800487B0) {
    const uint32_t x = reg_u32(ctx, a1), wave = reg_u32(ctx, a2);
    post_voice(rdram, ctx, reg_u32(ctx, a0), x, filter_op::start_voice, [&](uint32_t u) {
        st_s16(rdram, u + ParamUpdate::unity, ld_s16(rdram, x + SynthVoice::unity));
        st_u32(rdram, u + ParamUpdate::data, wave);
    });
}

// Start with wave, pitch, volume, pan, effect mix and ramp.
VESK_FUNC(func_80048850) {
    const uint32_t s = reg_u32(ctx, a0), x = reg_u32(ctx, a1), wave = reg_u32(ctx, a2), pitch = reg_u32(ctx, a3);
    const int16_t volume = static_cast<int16_t>(arg_u32(rdram, ctx, 4));
    const uint8_t pan = static_cast<uint8_t>(arg_u32(rdram, ctx, 5));
    const uint8_t mix = mix_byte(arg_u32(rdram, ctx, 6));
    const uint32_t ramp_us = arg_u32(rdram, ctx, 7);
    post_voice(rdram, ctx, s, x, filter_op::start_with_params, [&](uint32_t u) {
        st_u32(rdram, u + ParamUpdate::data, pitch);
        st_s16(rdram, u + ParamUpdate::more, volume);
        st_u8(rdram, u + ParamUpdate::pan, pan);
        st_u8(rdram, u + ParamUpdate::mix, mix);
        st_s16(rdram, u + ParamUpdate::unity, ld_s16(rdram, x + SynthVoice::unity));
        st_s32(rdram, u + ParamUpdate::ramp, call_s32(rdram, ctx, func_800451FC, {s, ramp_us}));
        st_u32(rdram, u + ParamUpdate::wave, wave);
    });
}

// Stop.
VESK_FUNC(func_80048730) {
    post_voice(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), filter_op::stop_voice, [](uint32_t) {});
}

// Pitch ratio (f32 bits).
VESK_FUNC(func_80048950) {
    const uint32_t bits = reg_u32(ctx, a2);
    post_voice(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), filter_op::set_pitch,
               [&](uint32_t u) { st_u32(rdram, u + ParamUpdate::data, bits); });
}

// Volume with a ramp in microseconds.
VESK_FUNC(func_800489E0) {
    const uint32_t s = reg_u32(ctx, a0);
    const int16_t volume = static_cast<int16_t>(reg_u32(ctx, a2));
    const uint32_t ramp_us = reg_u32(ctx, a3);
    post_voice(rdram, ctx, s, reg_u32(ctx, a1), filter_op::set_volume, [&](uint32_t u) {
        st_s32(rdram, u + ParamUpdate::data, volume);
        st_s32(rdram, u + ParamUpdate::more, call_s32(rdram, ctx, func_800451FC, {s, ramp_us}));
    });
}

// Pan.
VESK_FUNC(func_80048B40) {
    const uint8_t pan = static_cast<uint8_t>(reg_u32(ctx, a2));
    post_voice(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), filter_op::set_pan,
               [&](uint32_t u) { st_u32(rdram, u + ParamUpdate::data, pan); });
}

// Effect mix, 128-255 taken as 127.
VESK_FUNC(func_80048AA0) {
    const uint8_t mix = mix_byte(reg_u32(ctx, a2));
    post_voice(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), filter_op::set_effect_mix,
               [&](uint32_t u) { st_u32(rdram, u + ParamUpdate::data, mix); });
}

// Priority: stored only.
VESK_FUNC(func_80048BD0) { st_s16(rdram, reg_u32(ctx, a1) + SynthVoice::priority, static_cast<int16_t>(reg_u32(ctx, a2))); }

// Cents to a pitch ratio by repeated squaring in single precision.
VESK_FUNC(func_80048C80) {
    const int32_t c = reg_s32(ctx, a0);
    float base = std::bit_cast<float>(c >= 0 ? 0x3F8012EFu : 0x3F7FDA28u);
    uint32_t n = c >= 0 ? static_cast<uint32_t>(c) : neg32(static_cast<uint32_t>(c));
    float r = 1.0f;
    while (n != 0) {
        if (n & 1) r = r * base;
        base = base * base;
        n >>= 1;
    }
    ret_f32(ctx, r);
}
