// The compact-sequence player: a synthesizer client whose handler works off
// its event queue (requests, the sequence's next event, note-offs, envelope
// steps, oscillators and a frame event every 16 ms), with its channel table.
#include "sdk/sequence_player.h"

using namespace seqp;

namespace {

constexpr uint32_t handler_address = 0x800411B0;
constexpr int32_t default_us_per_tick = 488;
constexpr uint32_t cs_qnpt = 0x08; // CompactSequence quarter notes per tick (f32)

void reset_channel(uint8_t* rdram, uint32_t ch) {
    st_s16(rdram, ch + ChannelState::bend_range, 200);
    st_u8(rdram, ch + ChannelState::unused_06, 0);
    st_u8(rdram, ch + ChannelState::pan, 64);
    st_u8(rdram, ch + ChannelState::priority, 5);
    st_u8(rdram, ch + ChannelState::volume, 127);
    st_u8(rdram, ch + ChannelState::effects, 0);
    st_u8(rdram, ch + ChannelState::sustain, 0);
    st_f32(rdram, ch + ChannelState::bend, 1.0f);
}

} // namespace

// Create a player from its configuration and add it to the synthesizer's clients.
VESK_FUNC(func_80041040) { create(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), handler_address); }

// The handler the synthesizer calls: v0 microseconds to the next event.
VESK_FUNC(func_800411B0) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t e = p + SP::event;
    ret_s32(ctx, run(rdram, ctx, p, [&](int16_t type) {
        if (handle_shared(rdram, ctx, p, type, func_80041678)) return;
        switch (type) {
        case ev_sequence:
            call(rdram, ctx, func_800416EC, {p});
            return;
        case ev_midi:
        case ev_note_off:
            call(rdram, ctx, func_800417EC, {p, e});
            return;
        case ev_meta:
            call(rdram, ctx, func_80042048, {p, e});
            return;
        case ev_bind_sequence:
            st_u32(rdram, p + SP::sequence, ld_u32(rdram, e + 0x04));
            call(rdram, ctx, func_80042268, {p, 500000.0f});
            if (ld_u32(rdram, p + SP::bank) != 0) call(rdram, ctx, func_800438DC, {p, ld_u32(rdram, p + SP::bank)});
            return;
        case ev_stopped:
            finish_stopping(rdram, ctx, p);
            return;
        case ev_stop:
            stop(rdram, ctx, p, {ev_sequence, ev_note_off, ev_midi});
            return;
        default:
            return;
        }
    }));
}

// Play.
VESK_FUNC(func_80040B70) { post(rdram, ctx, reg_u32(ctx, a0), ev_play, 0); }

// Stop.
VESK_FUNC(func_80041010) { post(rdram, ctx, reg_u32(ctx, a0), ev_stop, 0); }

// Bind sequence a1.
VESK_FUNC(func_80040FB0) {
    const uint32_t seq = reg_u32(ctx, a1);
    post(rdram, ctx, reg_u32(ctx, a0), ev_bind_sequence, 0, [&](uint32_t ev) { st_u32(rdram, ev + 0x04, seq); });
}

// Bind bank a1.
VESK_FUNC(func_80040F30) {
    const uint32_t bank = reg_u32(ctx, a1);
    post(rdram, ctx, reg_u32(ctx, a0), ev_bind_bank, 0, [&](uint32_t ev) { st_u32(rdram, ev + 0x04, bank); });
}

// Volume a1 (low 16 bits).
VESK_FUNC(func_80040FE0) {
    const uint16_t volume = static_cast<uint16_t>(reg_u32(ctx, a1));
    post(rdram, ctx, reg_u32(ctx, a0), ev_volume, 0, [&](uint32_t ev) { st_u16(rdram, ev + 0x04, volume); });
}

// Effects amount a2 on channel a1: controller 91 as a MIDI message.
VESK_FUNC(func_80040F60) {
    const uint32_t ch = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    post(rdram, ctx, reg_u32(ctx, a0), ev_midi, 0, [&](uint32_t ev) {
        st_u32(rdram, ev + 0x04, 0);
        st_u8(rdram, ev + 0x08, static_cast<uint8_t>(ch | 0xB0));
        st_u8(rdram, ev + 0x09, 91);
        st_u8(rdram, ev + 0x0A, static_cast<uint8_t>(value));
    });
}

VESK_FUNC(func_80040B50) { ret_s32(ctx, ld_s16(rdram, reg_u32(ctx, a0) + SP::volume)); }

VESK_FUNC(func_80040B60) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + SP::state)); }

// Reset every channel, instrument included.
VESK_FUNC(func_80043A5C) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint8_t n = ld_u8(rdram, p + SP::channel_count);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t ch = channel(rdram, p, c);
        st_u32(rdram, ch + ChannelState::instrument, 0);
        reset_channel(rdram, ch);
    }
}

// Reset channel a1, keeping its instrument.
VESK_FUNC(func_800439DC) { reset_channel(rdram, channel(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }

// Give channel a2 instrument a1 with its pan, volume, priority and bend range.
VESK_FUNC(func_80043988) {
    const uint32_t inst = reg_u32(ctx, a1), ch = channel(rdram, reg_u32(ctx, a0), reg_u32(ctx, a2));
    st_u32(rdram, ch + ChannelState::instrument, inst);
    st_u8(rdram, ch + ChannelState::pan, ld_u8(rdram, inst + InstrumentRecord::pan));
    st_u8(rdram, ch + ChannelState::volume, ld_u8(rdram, inst + InstrumentRecord::volume));
    st_u8(rdram, ch + ChannelState::priority, ld_u8(rdram, inst + InstrumentRecord::priority));
    st_s16(rdram, ch + ChannelState::bend_range, ld_s16(rdram, inst + InstrumentRecord::bend_range));
}

// Every channel gets the bank's first instrument; channel 9 its percussion.
VESK_FUNC(func_800438DC) {
    const uint32_t p = reg_u32(ctx, a0), bank = reg_u32(ctx, a1);
    uint32_t inst = 0;
    for (uint32_t i = 0; inst == 0; ++i) inst = ld_u32(rdram, bank + BankRecord::instruments + 4 * i);
    const uint8_t n = ld_u8(rdram, p + SP::channel_count);
    for (uint32_t c = 0; c < n; ++c) {
        call(rdram, ctx, func_800439DC, {p, c});
        call(rdram, ctx, func_80043988, {p, inst, c});
    }
    const uint32_t percussion = ld_u32(rdram, bank + BankRecord::percussion);
    if (percussion != 0) {
        call(rdram, ctx, func_800439DC, {p, 9u});
        call(rdram, ctx, func_80043988, {p, percussion, 9u});
    }
}

// Tempo a1 (f32 bits, microseconds per quarter note) to microseconds per tick.
VESK_FUNC(func_80042268) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    if (seq == 0) {
        st_s32(rdram, p + SP::us_per_tick, default_us_per_tick);
        return;
    }
    st_s32(rdram, p + SP::us_per_tick, trunc_to_s32(reg_f32_bits(ctx, a1) * ld_f32(rdram, seq + cs_qnpt)));
}

// Post the next sequence event when playing.
VESK_FUNC(func_80041678) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    if (ld_s32(rdram, p + SP::state) != playing || seq == 0) return;
    StackFrame frame(ctx, 0x20);
    const uint32_t d = frame.at(0x18);
    if (call_s32(rdram, ctx, func_80040290, {seq, d}) == 0) return;
    post(rdram, ctx, p, ev_sequence, static_cast<int32_t>(mul32(ld_u32(rdram, p + SP::us_per_tick), ld_u32(rdram, d))));
}

// Read and act on the sequence's next event.
VESK_FUNC(func_800416EC) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    if (seq == 0) return;
    StackFrame frame(ctx, 0x28);
    const uint32_t ev = frame.at(0x18);
    call(rdram, ctx, func_8004019C, {seq, ev});
    switch (ld_s16(rdram, ev + SequenceEvent::type)) {
    case 1:
        call(rdram, ctx, func_800417EC, {p, ev});
        call(rdram, ctx, func_80041678, {p});
        return;
    case 3:
        call(rdram, ctx, func_80042048, {p, ev});
        call(rdram, ctx, func_80041678, {p});
        return;
    case 4:
        st_s32(rdram, p + SP::state, stopping);
        post(rdram, ctx, p, ev_stopped, after_everything);
        return;
    case 18:
    case 19:
    case 20:
        call(rdram, ctx, func_80041678, {p});
        return;
    default:
        return; // the sequence clock stops
    }
}

// Tempo meta event: the new rate, and scheduled note-offs keep their musical time.
VESK_FUNC(func_80042048) {
    const uint32_t p = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    if (ld_u8(rdram, e + 0x08) != 0xFF || ld_u8(rdram, e + 0x09) != 0x51) return;
    const uint32_t tempo = (static_cast<uint32_t>(ld_u8(rdram, e + 0x0B)) << 16) |
                           (static_cast<uint32_t>(ld_u8(rdram, e + 0x0C)) << 8) | ld_u8(rdram, e + 0x0D);
    const uint32_t old_rate = ld_u32(rdram, p + SP::us_per_tick);
    call(rdram, ctx, func_80042268, {p, static_cast<float>(static_cast<int32_t>(tempo))});
    const uint32_t new_rate = ld_u32(rdram, p + SP::us_per_tick);

    uint32_t head = 0;
    uint32_t sum = 0;
    for (uint32_t n = ld_u32(rdram, queue(p) + EventQueue::pending); n != 0;) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        const uint32_t d = ld_u32(rdram, n + EventNode::delta);
        sum = add32(sum, d);
        if (ld_s16(rdram, n + EventNode::event + SequenceEvent::type) == ev_note_off) {
            // Its delay from now; the successor takes over its delta, so the sum goes back.
            st_u32(rdram, n + EventNode::delta, sum);
            if (next != 0) {
                st_u32(rdram, next + EventNode::delta, add32(ld_u32(rdram, next + EventNode::delta), d));
                sum = sub32(sum, d);
            }
            call(rdram, ctx, func_8003FFCC, {n});
            if (head == 0) {
                // The side list ends with its head: the unlinked node still points into the queue.
                head = n;
                st_u32(rdram, n + AudioListNode::next, 0);
                st_u32(rdram, n + AudioListNode::previous, 0);
            } else {
                call(rdram, ctx, func_8003FFAC, {n, head});
            }
        }
        n = next;
    }
    for (uint32_t n = head; n != 0;) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        // div32 gives the console's result for an old rate of 0 instead of trapping.
        const uint32_t ticks = static_cast<uint32_t>(div32(ld_u32(rdram, n + EventNode::delta), old_rate).lo);
        st_u32(rdram, n + EventNode::delta, mul32(new_rate, ticks));
        call(rdram, ctx, func_800421D8, {queue(p), n});
        n = next;
    }
}
