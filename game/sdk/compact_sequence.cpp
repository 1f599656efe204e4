// The compact sequence reader: up to 16 tracks merged into one stream of
// events in time order, with per-track running status, back references into
// the track's own bytes, loop counters kept in the data, and note durations.
#include "records/audio.h"
#include "translated_functions.h"

namespace {

// CompactSequence (248 bytes).
constexpr uint32_t cs_header = 0x00, cs_mask = 0x04, cs_qnpt = 0x08, cs_ticks = 0x0C, cs_last = 0x10, cs_pending = 0x14,
                   cs_read = 0x18, cs_copy = 0x58, cs_count = 0x98, cs_running = 0xA8, cs_delta = 0xB8, cs_size = 248;
// CompactSequenceMarker (236 bytes).
constexpr uint32_t mk_mask = 0x00, mk_ticks = 0x04, mk_last = 0x08, mk_read = 0x0C, mk_copy = 0x4C, mk_count = 0x8C,
                   mk_running = 0x9C, mk_delta = 0xAC;
constexpr uint32_t division_at = 0x40;
constexpr uint32_t qn_constant = 0x80028E58, time_constant = 0x80028E70, tick_constant = 0x80028E78; // f64

enum : int16_t { ev_message = 1, ev_tempo = 3, ev_end = 4, ev_track_end = 18, ev_loop_start = 19, ev_loop_end = 20 };

uint32_t word_of(uint32_t base, uint32_t i) { return base + 4u * i; }

uint8_t fetch(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t i) {
    return static_cast<uint8_t>(call_u32(rdram, ctx, func_80040A24, {s, i}));
}
uint32_t number(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t i) {
    return call_u32(rdram, ctx, func_80040ADC, {s, i});
}

// Copies the marker's fields between a sequence and a marker.
void copy_location(uint8_t* rdram, uint32_t from, uint32_t to, bool to_marker) {
    auto w = [&](uint32_t so, uint32_t mo) {
        if (to_marker)
            st_u32(rdram, to + mo, ld_u32(rdram, from + so));
        else
            st_u32(rdram, to + so, ld_u32(rdram, from + mo));
    };
    auto b = [&](uint32_t so, uint32_t mo) {
        if (to_marker)
            st_u8(rdram, to + mo, ld_u8(rdram, from + so));
        else
            st_u8(rdram, to + so, ld_u8(rdram, from + mo));
    };
    w(cs_mask, mk_mask);
    w(cs_ticks, mk_ticks);
    w(cs_last, mk_last);
    for (uint32_t i = 0; i < 16; ++i) {
        w(cs_read + 4 * i, mk_read + 4 * i);
        w(cs_copy + 4 * i, mk_copy + 4 * i);
        b(cs_count + i, mk_count + i);
        b(cs_running + i, mk_running + i);
        w(cs_delta + 4 * i, mk_delta + 4 * i);
    }
}

// Double to unsigned 32 bits, truncating.
uint32_t trunc_to_u32(double v) {
    constexpr double two31 = 2147483648.0;
    if (v < two31) return static_cast<uint32_t>(trunc_to_s32(v));
    return static_cast<uint32_t>(trunc_to_s32(v - two31)) ^ 0x80000000u;
}

} // namespace

// Open a sequence over the header at a1.
VESK_FUNC(func_80040090) {
    const uint32_t s = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    st_u32(rdram, s + cs_header, h);
    st_u32(rdram, s + cs_mask, 0);
    st_u32(rdram, s + cs_ticks, 0);
    st_u32(rdram, s + cs_last, 0);
    st_s32(rdram, s + cs_pending, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        st_u8(rdram, s + cs_running + i, 0);
        st_u32(rdram, word_of(s + cs_copy, i), 0);
        st_u8(rdram, s + cs_count + i, 0);
        const uint32_t offset = ld_u32(rdram, word_of(h, i));
        if (offset != 0) {
            st_u32(rdram, s + cs_mask, ld_u32(rdram, s + cs_mask) | (1u << i));
            st_u32(rdram, word_of(s + cs_read, i), add32(h, offset));
            st_u32(rdram, word_of(s + cs_delta, i), number(rdram, ctx, s, i));
        } else {
            st_u32(rdram, word_of(s + cs_read, i), 0);
        }
    }
    const float division = static_cast<float>(ld_u32(rdram, h + division_at));
    st_f32(rdram, s + cs_qnpt, static_cast<float>(ld_f64(rdram, qn_constant) / static_cast<double>(division)));
}

// The next event of the track nearest in time.
VESK_FUNC(func_8004019C) {
    const uint32_t s = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const uint32_t mask = ld_u32(rdram, s + cs_mask);
    const bool pending = ld_s32(rdram, s + cs_pending) == 1;
    const uint32_t last = ld_u32(rdram, s + cs_last);
    uint32_t best = 0xFFFFFFFFu;
    int32_t chosen = -1;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        uint32_t d = ld_u32(rdram, word_of(s + cs_delta, i));
        if (pending) {
            d = sub32(d, last);
            st_u32(rdram, word_of(s + cs_delta, i), d);
        }
        if (d < best) best = d, chosen = static_cast<int32_t>(i);
    }
    // With no track left there is nothing to read; the players never ask then.
    if (chosen < 0) return;
    const uint32_t t = static_cast<uint32_t>(chosen);
    call(rdram, ctx, func_80040310, {s, e, t});
    st_u32(rdram, e + 0x04, best);
    st_u32(rdram, s + cs_last, best);
    st_u32(rdram, s + cs_ticks, add32(ld_u32(rdram, s + cs_ticks), best));
    if (ld_s16(rdram, e + SequenceEvent::type) != ev_track_end) {
        const uint32_t more = number(rdram, ctx, s, t);
        st_u32(rdram, word_of(s + cs_delta, t), add32(ld_u32(rdram, word_of(s + cs_delta, t)), more));
    }
    st_s32(rdram, s + cs_pending, 1);
}

// Ticks to the next event into *a1; v0 0 when no track is left.
VESK_FUNC(func_80040290) {
    const uint32_t s = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    const uint32_t mask = ld_u32(rdram, s + cs_mask);
    if (mask == 0) {
        ret_s32(ctx, 0);
        return;
    }
    const bool pending = ld_s32(rdram, s + cs_pending) == 1;
    const uint32_t last = ld_u32(rdram, s + cs_last);
    uint32_t best = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        uint32_t d = ld_u32(rdram, word_of(s + cs_delta, i));
        if (pending) {
            d = sub32(d, last);
            st_u32(rdram, word_of(s + cs_delta, i), d);
        }
        if (d < best) best = d;
    }
    st_s32(rdram, s + cs_pending, 0);
    st_u32(rdram, out, best);
    ret_s32(ctx, 1);
}

// Read one event of track a2 into a1.
VESK_FUNC(func_80040310) {
    const uint32_t s = reg_u32(ctx, a0), e = reg_u32(ctx, a1), i = reg_u32(ctx, a2);
    const uint32_t read_at = word_of(s + cs_read, i);
    const uint8_t status = fetch(rdram, ctx, s, i);
    if (status == 0xFF) {
        const uint8_t type = fetch(rdram, ctx, s, i);
        switch (type) {
        case 0x2D: { // loop end: count, counter and a back offset, read in place
            const uint32_t p = ld_u32(rdram, read_at);
            const uint8_t count = ld_u8(rdram, p), counter = ld_u8(rdram, p + 1);
            const uint32_t offset = (static_cast<uint32_t>(ld_u8(rdram, p + 2)) << 24) |
                                    (static_cast<uint32_t>(ld_u8(rdram, p + 3)) << 16) |
                                    (static_cast<uint32_t>(ld_u8(rdram, p + 4)) << 8) | ld_u8(rdram, p + 5);
            if (counter != 0) {
                if (counter != 0xFF) st_u8(rdram, p + 1, static_cast<uint8_t>(counter - 1));
                st_u32(rdram, read_at, sub32(p + 6, offset));
            } else {
                st_u8(rdram, p + 1, count);
                st_u32(rdram, read_at, p + 6);
            }
            st_u8(rdram, s + cs_running + i, 0);
            st_s16(rdram, e + SequenceEvent::type, ev_loop_end);
            return;
        }
        case 0x2E:
            fetch(rdram, ctx, s, i);
            fetch(rdram, ctx, s, i);
            st_u8(rdram, s + cs_running + i, 0);
            st_s16(rdram, e + SequenceEvent::type, ev_loop_start);
            return;
        case 0x2F: {
            const uint32_t mask = ld_u32(rdram, s + cs_mask) & ~(1u << i);
            st_u32(rdram, s + cs_mask, mask);
            st_s16(rdram, e + SequenceEvent::type, mask == 0 ? ev_end : ev_track_end);
            return;
        }
        case 0x51:
            st_s16(rdram, e + SequenceEvent::type, ev_tempo);
            st_u8(rdram, e + 0x08, 0xFF);
            st_u8(rdram, e + 0x09, 0x51);
            for (uint32_t k = 0; k < 3; ++k) st_u8(rdram, e + 0x0B + k, fetch(rdram, ctx, s, i));
            st_u8(rdram, s + cs_running + i, 0);
            return;
        default:
            return;
        }
    }
    st_s16(rdram, e + SequenceEvent::type, ev_message);
    if (status & 0x80) {
        st_u8(rdram, e + 0x08, status);
        st_u8(rdram, e + 0x09, fetch(rdram, ctx, s, i));
        st_u8(rdram, s + cs_running + i, status);
    } else {
        st_u8(rdram, e + 0x08, ld_u8(rdram, s + cs_running + i));
        st_u8(rdram, e + 0x09, status);
    }
    const uint8_t kind = ld_u8(rdram, e + 0x08) & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) {
        st_u8(rdram, e + 0x0A, fetch(rdram, ctx, s, i));
        if (kind == 0x90) st_u32(rdram, e + 0x0C, number(rdram, ctx, s, i));
    } else {
        st_u8(rdram, e + 0x0A, 0);
    }
}

// Fetch a byte of track a1 through its back reference, if one is active.
VESK_FUNC(func_80040A24) {
    const uint32_t s = reg_u32(ctx, a0), i = reg_u32(ctx, a1);
    const uint32_t read_at = word_of(s + cs_read, i), copy_at = word_of(s + cs_copy, i), count_at = s + cs_count + i;
    auto from_copy = [&] {
        const uint32_t c = ld_u32(rdram, copy_at);
        const uint8_t b = ld_u8(rdram, c);
        st_u32(rdram, copy_at, c + 1);
        st_u8(rdram, count_at, static_cast<uint8_t>(ld_u8(rdram, count_at) - 1));
        return b;
    };
    if (ld_u8(rdram, count_at) != 0) {
        ret_u32(ctx, from_copy());
        return;
    }
    const uint32_t at = ld_u32(rdram, read_at);
    const uint8_t b = ld_u8(rdram, at);
    if (b != 0xFE) {
        st_u32(rdram, read_at, at + 1);
        ret_u32(ctx, b);
        return;
    }
    const uint8_t c = ld_u8(rdram, at + 1);
    if (c == 0xFE) { // an escaped 0xFE
        st_u32(rdram, read_at, at + 2);
        ret_u32(ctx, 0xFE);
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(c) * 256u + ld_u8(rdram, at + 2);
    st_u32(rdram, read_at, at + 4);
    st_u32(rdram, copy_at, sub32(at, offset));
    st_u8(rdram, count_at, ld_u8(rdram, at + 3));
    ret_u32(ctx, from_copy());
}

// A variable-length number of track a1.
VESK_FUNC(func_80040ADC) {
    const uint32_t s = reg_u32(ctx, a0), i = reg_u32(ctx, a1);
    uint32_t value = 0;
    uint8_t b;
    do {
        b = fetch(rdram, ctx, s, i);
        value = (value << 7) | (b & 0x7Fu);
    } while (b & 0x80);
    ret_u32(ctx, value);
}

// Tick time of the last event read.
VESK_FUNC(func_8004069C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + cs_ticks)); }

// Save the reading state into marker a1.
VESK_FUNC(func_800409B0) { copy_location(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), true); }

// Restore the reading state from marker a1; the pending flag stays.
VESK_FUNC(func_8004093C) { copy_location(rdram, reg_u32(ctx, a1), reg_u32(ctx, a0), false); }

// Marker a1 for tick a2: the state before the event that reaches it, from a scratch reader.
VESK_FUNC(func_800406A4) {
    const uint32_t s = reg_u32(ctx, a0), m = reg_u32(ctx, a1), t = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x130);
    const uint32_t scratch = frame.at(0x18), ev = frame.at(0x18 + cs_size);
    call(rdram, ctx, func_80040090, {scratch, ld_u32(rdram, s + cs_header)});
    for (;;) {
        call(rdram, ctx, func_800409B0, {scratch, m});
        call(rdram, ctx, func_8004019C, {scratch, ev});
        if (ld_s16(rdram, ev + SequenceEvent::type) == ev_end) break;
        if (ld_u32(rdram, scratch + cs_ticks) >= t) break;
    }
}

// Ticks a1 at tempo a2 to time: single product, double quotient.
VESK_FUNC(func_80040580) {
    const uint32_t s = reg_u32(ctx, a0);
    const float product = static_cast<float>(reg_u32(ctx, a2)) * static_cast<float>(reg_s32(ctx, a1));
    const double division = static_cast<double>(ld_u32(rdram, ld_u32(rdram, s + cs_header) + division_at));
    ret_f32(ctx, static_cast<float>(static_cast<double>(product) / (ld_f64(rdram, time_constant) * division)));
}

// Time a1 (f32 bits) at tempo a2 to ticks, in double precision.
VESK_FUNC(func_800405FC) {
    const uint32_t s = reg_u32(ctx, a0);
    const double division = static_cast<double>(ld_u32(rdram, ld_u32(rdram, s + cs_header) + division_at));
    const double v = ld_f64(rdram, tick_constant) * static_cast<double>(reg_f32_bits(ctx, a1)) * division /
                     static_cast<double>(reg_u32(ctx, a2));
    ret_u32(ctx, trunc_to_u32(v));
}
