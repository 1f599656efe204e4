// The standard MIDI file reader: one track, running status, tempo and end of
// track meta events, peeking, markers and tick conversions.
#include "records/audio.h"
#include "translated_functions.h"

namespace {

// MidiSequence (28 bytes).
constexpr uint32_t ms_file = 0x00, ms_track = 0x04, ms_read = 0x08, ms_ticks = 0x0C, ms_length = 0x10, ms_qnpt = 0x14,
                   ms_division = 0x18, ms_running = 0x1A;
// MidiSequenceMarker (16 bytes).
constexpr uint32_t mk_read = 0x00, mk_before = 0x04, mk_ticks = 0x08, mk_running = 0x0C;
constexpr uint32_t qn_constant = 0x80028FC0, time_constant = 0x80028FD0, tick_constant = 0x80028FD8; // f64

uint32_t byte(uint8_t* rdram, CpuContext* ctx, uint32_t s) { return call_u32(rdram, ctx, func_80044144, {s}); }

uint32_t trunc_to_u32(double v) {
    constexpr double two31 = 2147483648.0;
    if (v < two31) return static_cast<uint32_t>(trunc_to_s32(v));
    return static_cast<uint32_t>(trunc_to_s32(v - two31)) ^ 0x80000000u;
}

} // namespace

// Open the file at a1 of a2 bytes; a header that does not fit stops the set-up silently.
VESK_FUNC(func_80043C40) {
    const uint32_t s = reg_u32(ctx, a0), file = reg_u32(ctx, a1);
    st_u32(rdram, s + ms_file, file);
    st_u32(rdram, s + ms_length, reg_u32(ctx, a2));
    st_s16(rdram, s + ms_running, 0);
    st_u32(rdram, s + ms_ticks, 0);
    st_u32(rdram, s + ms_read, file);
    if (call_u32(rdram, ctx, func_80044188, {s}) != 0x4D546864) return; // "MThd"
    call(rdram, ctx, func_80044188, {s});
    if (call_s32(rdram, ctx, func_80044158, {s}) != 0) return;
    if (call_s32(rdram, ctx, func_80044158, {s}) != 1) return;
    const int16_t division = static_cast<int16_t>(call_u32(rdram, ctx, func_80044158, {s}));
    st_s16(rdram, s + ms_division, division);
    if (division < 0) return; // time-code division
    st_f32(rdram, s + ms_qnpt, static_cast<float>(ld_f64(rdram, qn_constant) / static_cast<double>(division)));
    if (call_u32(rdram, ctx, func_80044188, {s}) != 0x4D54726B) return; // "MTrk"
    call(rdram, ctx, func_80044188, {s});
    st_u32(rdram, s + ms_track, ld_u32(rdram, s + ms_read));
}

// The next event into a1.
VESK_FUNC(func_80043D28) {
    const uint32_t s = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const uint32_t d = call_u32(rdram, ctx, func_800441D8, {s});
    st_u32(rdram, s + ms_ticks, add32(ld_u32(rdram, s + ms_ticks), d));
    const uint32_t status = byte(rdram, ctx, s);
    if (status == 0xFF) {
        const uint32_t type = byte(rdram, ctx, s);
        if (type == 0x51) {
            st_s16(rdram, e + SequenceEvent::type, 3);
            st_u32(rdram, e + 0x04, d);
            st_u8(rdram, e + 0x08, 0xFF);
            st_u8(rdram, e + 0x09, 0x51);
            st_u8(rdram, e + 0x0A, static_cast<uint8_t>(byte(rdram, ctx, s)));
            for (uint32_t k = 0; k < 3; ++k) st_u8(rdram, e + 0x0B + k, static_cast<uint8_t>(byte(rdram, ctx, s)));
        } else if (type == 0x2F) {
            st_s16(rdram, e + SequenceEvent::type, 4);
            st_u32(rdram, e + 0x04, d);
            st_u8(rdram, e + 0x08, 0xFF);
            st_u8(rdram, e + 0x09, 0x2F);
            st_u8(rdram, e + 0x0A, static_cast<uint8_t>(byte(rdram, ctx, s)));
        }
        st_s16(rdram, s + ms_running, 0);
        return;
    }
    st_s16(rdram, e + SequenceEvent::type, 1);
    st_u32(rdram, e + 0x04, d);
    if (status & 0x80) {
        st_u8(rdram, e + 0x08, static_cast<uint8_t>(status));
        st_u8(rdram, e + 0x09, static_cast<uint8_t>(byte(rdram, ctx, s)));
        st_s16(rdram, s + ms_running, static_cast<int16_t>(status));
    } else {
        st_u8(rdram, e + 0x08, static_cast<uint8_t>(ld_s16(rdram, s + ms_running)));
        st_u8(rdram, e + 0x09, static_cast<uint8_t>(status));
    }
    const uint8_t kind = ld_u8(rdram, e + 0x08) & 0xF0;
    st_u8(rdram, e + 0x0A, kind != 0xC0 && kind != 0xD0 ? static_cast<uint8_t>(byte(rdram, ctx, s)) : 0);
}

// The next delta into *a1 without moving; v0 0 at the end of the file.
VESK_FUNC(func_80043E90) {
    const uint32_t s = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    const uint32_t at = ld_u32(rdram, s + ms_read);
    if (at >= add32(ld_u32(rdram, s + ms_file), ld_u32(rdram, s + ms_length))) {
        ret_s32(ctx, 0);
        return;
    }
    st_u32(rdram, out, call_u32(rdram, ctx, func_800441D8, {s}));
    st_u32(rdram, s + ms_read, at);
    ret_s32(ctx, 1);
}

VESK_FUNC(func_80044104) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + ms_ticks)); }

// Save the read position into marker a1 (+0x08 stays).
VESK_FUNC(func_80044128) {
    const uint32_t s = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    st_u32(rdram, m + mk_read, ld_u32(rdram, s + ms_read));
    st_u32(rdram, m + mk_before, ld_u32(rdram, s + ms_ticks));
    st_s16(rdram, m + mk_running, ld_s16(rdram, s + ms_running));
}

// Restore the read position from marker a1.
VESK_FUNC(func_8004410C) {
    const uint32_t s = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    st_u32(rdram, s + ms_read, ld_u32(rdram, m + mk_read));
    st_u32(rdram, s + ms_ticks, ld_u32(rdram, m + mk_before));
    st_s16(rdram, s + ms_running, ld_s16(rdram, m + mk_running));
}

// Marker a1 for tick a2, scanning from the start; the reader stays where it was.
VESK_FUNC(func_80043FF0) {
    const uint32_t s = reg_u32(ctx, a0), m = reg_u32(ctx, a1), t = reg_u32(ctx, a2);
    if (t == 0) {
        st_u32(rdram, m + mk_read, ld_u32(rdram, s + ms_track));
        st_u32(rdram, m + mk_before, 0);
        st_u32(rdram, m + mk_ticks, 0);
        st_s16(rdram, m + mk_running, 0);
        return;
    }
    const uint32_t saved_read = ld_u32(rdram, s + ms_read), saved_ticks = ld_u32(rdram, s + ms_ticks);
    const int16_t saved_running = ld_s16(rdram, s + ms_running);
    st_u32(rdram, s + ms_read, ld_u32(rdram, s + ms_track));
    st_s16(rdram, s + ms_running, 0);
    st_u32(rdram, s + ms_ticks, 0);
    StackFrame frame(ctx, 0x28);
    const uint32_t ev = frame.at(0x18);
    for (;;) {
        const uint32_t read = ld_u32(rdram, s + ms_read), ticks = ld_u32(rdram, s + ms_ticks);
        const int16_t running = ld_s16(rdram, s + ms_running);
        call(rdram, ctx, func_80043D28, {s, ev});
        if (ld_s16(rdram, ev + SequenceEvent::type) == 4) {
            st_u32(rdram, m + mk_read, ld_u32(rdram, s + ms_read));
            st_s16(rdram, m + mk_running, ld_s16(rdram, s + ms_running));
            st_u32(rdram, m + mk_before, ld_u32(rdram, s + ms_ticks));
            break;
        }
        if (ld_u32(rdram, s + ms_ticks) >= t) {
            st_u32(rdram, m + mk_read, read);
            st_s16(rdram, m + mk_running, running);
            st_u32(rdram, m + mk_before, ticks);
            break;
        }
    }
    st_u32(rdram, m + mk_ticks, ld_u32(rdram, s + ms_ticks));
    st_u32(rdram, s + ms_read, saved_read);
    st_s16(rdram, s + ms_running, saved_running);
    st_u32(rdram, s + ms_ticks, saved_ticks);
}

// Ticks a1 at tempo a2 to time: single product, double quotient.
VESK_FUNC(func_80043EF8) {
    const uint32_t s = reg_u32(ctx, a0);
    const float product = static_cast<float>(reg_s32(ctx, a1)) * static_cast<float>(reg_u32(ctx, a2));
    const double division = static_cast<double>(ld_s16(rdram, s + ms_division));
    ret_f32(ctx, static_cast<float>(static_cast<double>(product) / (ld_f64(rdram, time_constant) * division)));
}

// Time a1 (f32 bits) at tempo a2 to ticks, in double precision.
VESK_FUNC(func_80043F60) {
    const uint32_t s = reg_u32(ctx, a0);
    const double division = static_cast<double>(ld_s16(rdram, s + ms_division));
    const double v = ld_f64(rdram, tick_constant) * static_cast<double>(reg_f32_bits(ctx, a1)) * division /
                     static_cast<double>(reg_u32(ctx, a2));
    ret_u32(ctx, trunc_to_u32(v));
}

// One byte.
VESK_FUNC(func_80044144) {
    const uint32_t s = reg_u32(ctx, a0), at = ld_u32(rdram, s + ms_read);
    st_u32(rdram, s + ms_read, at + 1);
    ret_u32(ctx, ld_u8(rdram, at));
}

// Two bytes big-endian, sign-extended.
VESK_FUNC(func_80044158) {
    const uint32_t s = reg_u32(ctx, a0);
    const uint32_t hi = byte(rdram, ctx, s), lo = byte(rdram, ctx, s);
    ret_s32(ctx, static_cast<int16_t>((hi << 8) | lo));
}

// Four bytes big-endian.
VESK_FUNC(func_80044188) {
    const uint32_t s = reg_u32(ctx, a0);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte(rdram, ctx, s);
    ret_u32(ctx, v);
}

// A variable-length number.
VESK_FUNC(func_800441D8) {
    const uint32_t s = reg_u32(ctx, a0);
    uint32_t value = 0, b;
    do {
        b = byte(rdram, ctx, s);
        value = (value << 7) | (b & 0x7Fu);
    } while (b & 0x80);
    ret_u32(ctx, value);
}
