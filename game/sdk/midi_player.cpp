// The standard-MIDI sequence player: the compact player's shape over the
// standard MIDI reader, with a stretch between two markers repeated a given
// number of times. Notes of these files end with their own note-offs.
#include "sdk/sequence_player.h"

using namespace seqp;

namespace {

constexpr uint32_t handler_address = 0x80042424;
constexpr uint32_t ms_qnpt = 0x14;     // MidiSequence quarter notes per tick (f32)
constexpr uint32_t mk_ticks = 0x08;    // MidiSequenceMarker tick time of its event

} // namespace

// Create: as the compact player, plus the loop words and the configuration's byte.
VESK_FUNC(func_800422A0) {
    const uint32_t p = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    create(rdram, ctx, p, c, handler_address);
    st_u32(rdram, p + SP::loop_start, 0);
    st_u32(rdram, p + SP::loop_end, 0);
    st_s32(rdram, p + SP::loop_count, 0);
    st_u8(rdram, p + SP::config_byte, ld_u8(rdram, c + SequencePlayerConfig::midi_byte));
}

// The handler the synthesizer calls: v0 microseconds to the next event.
VESK_FUNC(func_80042424) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t e = p + SP::event;
    ret_s32(ctx, run(rdram, ctx, p, [&](int16_t type) {
        if (handle_shared(rdram, ctx, p, type, func_800428F8)) return;
        switch (type) {
        case ev_sequence:
            call(rdram, ctx, func_800429C8, {p});
            return;
        case ev_midi:
            call(rdram, ctx, func_80042BC8, {p, e});
            return;
        case ev_meta:
            call(rdram, ctx, func_800433F0, {p, e});
            return;
        case ev_loop:
            st_u32(rdram, p + SP::loop_start, ld_u32(rdram, e + 0x04));
            st_u32(rdram, p + SP::loop_end, ld_u32(rdram, e + 0x08));
            st_u32(rdram, p + SP::loop_count, ld_u32(rdram, e + 0x0C));
            return;
        case ev_bind_sequence:
            st_u32(rdram, p + SP::sequence, ld_u32(rdram, e + 0x04));
            call(rdram, ctx, func_80043C00, {p, 500000.0f});
            if (ld_u32(rdram, p + SP::bank) != 0) call(rdram, ctx, func_800438DC, {p, ld_u32(rdram, p + SP::bank)});
            return;
        case ev_stopped:
            if (finish_stopping(rdram, ctx, p)) st_u32(rdram, p + SP::clock, 0);
            return;
        case ev_stop:
            stop(rdram, ctx, p, {ev_sequence, ev_midi});
            return;
        default:
            return; // 21 among them
        }
    }));
}

// Read and act on the file's next event.
VESK_FUNC(func_800429C8) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    if (seq == 0) return;
    StackFrame frame(ctx, 0x28);
    const uint32_t ev = frame.at(0x18);
    call(rdram, ctx, func_80043D28, {seq, ev});
    switch (ld_s16(rdram, ev + SequenceEvent::type)) {
    case 3:
        call(rdram, ctx, func_800433F0, {p, ev});
        call(rdram, ctx, func_800428F8, {p});
        return;
    case 1:
        call(rdram, ctx, func_80042BC8, {p, ev});
        call(rdram, ctx, func_800428F8, {p});
        return;
    case 4:
        st_s32(rdram, p + SP::state, stopping);
        post(rdram, ctx, p, ev_stopped, after_everything);
        return;
    default:
        return;
    }
}

// Post the next sequence event, jumping back to the loop start at the loop end.
VESK_FUNC(func_800428F8) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    if (ld_s32(rdram, p + SP::state) != playing || seq == 0) return;
    StackFrame frame(ctx, 0x20);
    const uint32_t out = frame.at(0x18);
    if (call_s32(rdram, ctx, func_80043E90, {seq, out}) == 0) return;
    const uint32_t d = ld_u32(rdram, out);
    const int32_t count = ld_s32(rdram, p + SP::loop_count);
    if (count != 0) {
        const int32_t at = static_cast<int32_t>(add32(call_u32(rdram, ctx, func_80044104, {seq}), d));
        if (at >= ld_s32(rdram, ld_u32(rdram, p + SP::loop_end) + mk_ticks)) {
            call(rdram, ctx, func_8004410C, {seq, ld_u32(rdram, p + SP::loop_start)});
            if (count != -1) st_s32(rdram, p + SP::loop_count, count - 1);
        }
    }
    post(rdram, ctx, p, ev_sequence, static_cast<int32_t>(mul32(ld_u32(rdram, p + SP::us_per_tick), d)));
}

// A channel message of the file: the same handling without a duration.
VESK_FUNC(func_80042BC8) {
    const uint32_t p = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t copy = frame.at(0x18);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, copy + o, ld_u32(rdram, e + o));
    st_u32(rdram, copy + 0x0C, 0); // a note-on never schedules its own note-off
    call(rdram, ctx, func_800417EC, {p, copy});
}

// Tempo meta event: the rate only; queued events keep their delays.
VESK_FUNC(func_800433F0) {
    const uint32_t p = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    if (ld_u8(rdram, e + 0x08) != 0xFF || ld_u8(rdram, e + 0x09) != 0x51) return;
    const uint32_t tempo = (static_cast<uint32_t>(ld_u8(rdram, e + 0x0B)) << 16) |
                           (static_cast<uint32_t>(ld_u8(rdram, e + 0x0C)) << 8) | ld_u8(rdram, e + 0x0D);
    call(rdram, ctx, func_80043C00, {p, static_cast<float>(static_cast<int32_t>(tempo))});
}

// Tempo a1 (f32 bits) to microseconds per tick through the file's quarter notes per tick.
VESK_FUNC(func_80043C00) {
    const uint32_t p = reg_u32(ctx, a0), seq = ld_u32(rdram, p + SP::sequence);
    st_s32(rdram, p + SP::us_per_tick,
           seq == 0 ? 488 : trunc_to_s32(reg_f32_bits(ctx, a1) * ld_f32(rdram, seq + ms_qnpt)));
}
