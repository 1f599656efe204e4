// The game's printf-style formatter: an engine that hands every piece of
// output to a callback, its one-conversion step and the buffer formatter.
#include "console_strings.h"
#include "records/format.h"
#include "translated_functions.h"

// The one-conversion step is a routine of the engine's own with no entry in
// the table of translated functions.
VESK_GAME_FN void xprintf_text_0570(uint8_t* rdram, CpuContext* ctx);

namespace {

using FS = FormatSpec;
using FD = FormatData;

// The engine's frame: the record at +0x10, the text area at +0x48; the
// callback, its state and the format cursor live in the caller's argument
// slots (+0x88 to +0x90), the argument pointer in the a3 slot (+0x94).
constexpr uint32_t engine_frame = 0x88;
constexpr uint32_t record_at = 0x10;
constexpr uint32_t text_area_at = 0x48;
constexpr uint32_t callback_at = 0x88;
constexpr uint32_t state_at = 0x8C;
constexpr uint32_t cursor_at = 0x90;
constexpr uint32_t argp_at = 0x94;

int32_t ld_count(uint8_t* rdram, uint32_t rec) { return ld_s32(rdram, rec + FS::count); }

// One callback call; false when it fails (its new state is 0).
bool deliver(uint8_t* rdram, CpuContext* ctx, uint32_t frame, uint32_t src, int32_t n) {
    uint32_t state = call_u32(rdram, ctx, ld_u32(rdram, frame + callback_at),
                              {ld_u32(rdram, frame + state_at), src, static_cast<uint32_t>(n)});
    st_u32(rdram, frame + state_at, state);
    if (state == 0) return false;
    uint32_t rec = frame + record_at;
    st_s32(rdram, rec + FS::count, ld_count(rdram, rec) + n);
    return true;
}

// Spaces or zeros in pieces of at most 32.
bool deliver_run(uint8_t* rdram, CpuContext* ctx, uint32_t frame, uint32_t source, int32_t n) {
    while (n > 0) {
        int32_t piece = n > 32 ? 32 : n;
        if (!deliver(rdram, ctx, frame, source, piece)) return false;
        n -= piece;
    }
    return true;
}

// A run of decimal digits; digits after the value reaches 999 are skipped.
int32_t read_number(uint8_t* rdram, uint32_t& p) {
    int32_t v = 0;
    for (uint8_t c; (c = string_byte(rdram, p)) >= '0' && c <= '9'; ++p)
        if (v < 999) v = v * 10 + (c - '0');
    return v;
}

// The next 4-byte argument. An argument the area's pointer puts outside
// console memory (a format that asks for more than a mod gave) reads as 0.
uint32_t take_word(uint8_t* rdram, uint32_t argw) {
    uint32_t p = (ld_u32(rdram, argw) + 3) & ~3u;
    st_u32(rdram, argw, p + 4);
    return vesk::mem::in_usable(p, 4) ? ld_u32(rdram, p) : 0;
}
uint64_t take_pair(uint8_t* rdram, uint32_t argw) {
    uint32_t p = (ld_u32(rdram, argw) + 7) & ~7u;
    st_u32(rdram, argw, p + 8);
    return vesk::mem::in_usable(p, 8) ? ld_u64(rdram, p) : 0;
}

// Emits one converted field; false when the callback failed.
bool emit_field(uint8_t* rdram, CpuContext* ctx, uint32_t frame) {
    const uint32_t rec = frame + record_at;
    const int32_t pre = ld_s32(rdram, rec + FS::prefix_len), lz = ld_s32(rdram, rec + FS::leading_zeros),
                  main = ld_s32(rdram, rec + FS::main_len), mz = ld_s32(rdram, rec + FS::middle_zeros),
                  suf = ld_s32(rdram, rec + FS::suffix_len), tz = ld_s32(rdram, rec + FS::trailing_zeros);
    const int32_t pad = ld_s32(rdram, rec + FS::width) - (pre + lz + main + mz + suf + tz);
    st_s32(rdram, rec + FS::width, pad);
    const bool left = (ld_u32(rdram, rec + FS::flags) & FS::flag_left) != 0;
    const uint32_t text = ld_u32(rdram, rec + FS::text);
    if (!left && !deliver_run(rdram, ctx, frame, FD::spaces, pad)) return false;
    if (pre > 0 && !deliver(rdram, ctx, frame, frame + text_area_at, pre)) return false;
    if (!deliver_run(rdram, ctx, frame, FD::zeros, lz)) return false;
    if (main > 0 && !deliver(rdram, ctx, frame, text, main)) return false;
    if (!deliver_run(rdram, ctx, frame, FD::zeros, mz)) return false;
    if (suf > 0 && !deliver(rdram, ctx, frame, text + static_cast<uint32_t>(main), suf)) return false;
    if (!deliver_run(rdram, ctx, frame, FD::zeros, tz)) return false;
    if (left && !deliver_run(rdram, ctx, frame, FD::spaces, pad)) return false;
    return true;
}

// The engine's loop over the format, with its frame at sp; pops the frame and
// leaves the count in v0. A format that ends inside a conversion ends the
// output there instead of running past its NUL.
void engine_loop(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t frame = reg_u32(ctx, sp);
    const uint32_t rec = frame + record_at, area = frame + text_area_at, argw = frame + argp_at;
    for (;;) {
        uint32_t fmt = ld_u32(rdram, frame + cursor_at);
        uint32_t pct = call_u32(rdram, ctx, func_8004A0A0, {fmt, static_cast<uint32_t>('%')});
        int32_t run = pct != 0 ? static_cast<int32_t>(pct - fmt) : call_s32(rdram, ctx, func_8004A0D8, {fmt});
        if (run > 0 && !deliver(rdram, ctx, frame, fmt, run)) break;
        fmt += static_cast<uint32_t>(run);
        st_u32(rdram, frame + cursor_at, fmt);
        if (string_byte(rdram, fmt) == 0) break;
        ++fmt;

        uint32_t flags = 0;
        for (uint8_t c; (c = string_byte(rdram, fmt)) != 0; ++fmt) {
            uint32_t hit = call_u32(rdram, ctx, func_8004A0A0, {FD::flag_chars, static_cast<uint32_t>(c)});
            if (hit == 0) break;
            flags |= ld_u32(rdram, FD::flag_bits + 4 * (hit - FD::flag_chars));
        }

        int32_t width;
        if (string_byte(rdram, fmt) == '*') {
            width = static_cast<int32_t>(take_word(rdram, argw));
            if (width < 0) {
                flags |= FS::flag_left;
                width = -width;
            }
            ++fmt;
        } else {
            width = read_number(rdram, fmt);
        }

        int32_t precision = -1;
        if (string_byte(rdram, fmt) == '.') {
            ++fmt;
            if (string_byte(rdram, fmt) == '*') {
                precision = static_cast<int32_t>(take_word(rdram, argw));
                ++fmt;
            } else {
                precision = read_number(rdram, fmt);
            }
        }

        uint8_t length = 0;
        uint8_t c = string_byte(rdram, fmt);
        if (c != 0 && call_u32(rdram, ctx, func_8004A0A0, {FD::length_chars, static_cast<uint32_t>(c)}) != 0) {
            length = c;
            ++fmt;
            if (c == 'l' && string_byte(rdram, fmt) == 'l') {
                length = 'L';
                ++fmt;
            }
        }

        const uint8_t letter = string_byte(rdram, fmt);
        st_u32(rdram, frame + cursor_at, fmt);
        if (letter == 0) break;

        for (uint32_t o = FS::prefix_len; o <= FS::trailing_zeros; o += 4) st_u32(rdram, rec + o, 0);
        st_s32(rdram, rec + FS::precision, precision);
        st_s32(rdram, rec + FS::width, width);
        st_u32(rdram, rec + FS::flags, flags);
        st_u8(rdram, rec + FS::length, length);
        call(rdram, ctx, xprintf_text_0570, {rec, argw, static_cast<uint32_t>(letter), area});
        if (!emit_field(rdram, ctx, frame)) break;
        st_u32(rdram, frame + cursor_at, fmt + 1);
    }
    ret_s32(ctx, ld_count(rdram, rec));
    set_reg(ctx, sp, frame + engine_frame);
}

// The value of a 4-byte integer argument by length, widened with its sign.
uint64_t signed_word(uint32_t w) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(w))); }

} // namespace

// The format engine: a0 callback address, a1 its state, a2 format, a3 argument pointer.
VESK_FUNC(func_8004A1C0) {
    const uint32_t caller_sp = reg_u32(ctx, sp);
    st_u32(rdram, caller_sp + 0x00, reg_u32(ctx, a0));
    st_u32(rdram, caller_sp + 0x04, reg_u32(ctx, a1));
    st_u32(rdram, caller_sp + 0x08, reg_u32(ctx, a2));
    st_u32(rdram, caller_sp + 0x0C, reg_u32(ctx, a3));
    set_reg(ctx, sp, caller_sp - engine_frame);
    st_u32(rdram, caller_sp - engine_frame + record_at + FS::count, 0);
    engine_loop(rdram, ctx);
}

// Entries into the engine's loop (its top and its literal scan): they go on
// with the frame as they find it.
VESK_FUNC(func_8004A1FC) { engine_loop(rdram, ctx); }
VESK_FUNC(func_8004A208) { engine_loop(rdram, ctx); }

// One conversion: a0 record, a1 address of the argument pointer, a2 letter, a3 text area.
VESK_GAME_FN void xprintf_text_0570(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = reg_u32(ctx, a0), argw = reg_u32(ctx, a1), area = reg_u32(ctx, a3);
    const uint8_t letter = static_cast<uint8_t>(reg_u32(ctx, a2));
    const uint8_t length = ld_u8(rdram, rec + FS::length);
    const uint32_t flags = ld_u32(rdram, rec + FS::flags);
    int32_t pre = 0;
    auto prefix = [&](uint8_t ch) { st_u8(rdram, area + static_cast<uint32_t>(pre++), ch); };
    auto sign_prefix = [&](bool negative) {
        if (negative)
            prefix('-');
        else if (flags & FS::flag_plus)
            prefix('+');
        else if (flags & FS::flag_space)
            prefix(' ');
    };
    auto finish = [&] {
        st_s32(rdram, rec + FS::prefix_len, pre);
        st_u32(rdram, rec + FS::text, area + static_cast<uint32_t>(pre));
    };
    auto integer = [&](uint64_t v, uint32_t conv) {
        st_u64(rdram, rec + FS::value_hi, v);
        finish();
        call(rdram, ctx, func_8004ABF0, {rec, conv});
    };

    switch (letter) {
    case 'd':
    case 'i': {
        uint64_t v = length == 'L' ? take_pair(rdram, argw) : signed_word(take_word(rdram, argw));
        if (length == 'h') v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(v)));
        sign_prefix(static_cast<int64_t>(v) < 0);
        integer(v, letter);
        break;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        uint64_t v;
        if (length == 'L') {
            v = take_pair(rdram, argw);
        } else {
            uint32_t w = take_word(rdram, argw);
            v = length == 'l' ? signed_word(w) : length == 'h' ? (w & 0xFFFFu) : w;
        }
        if (flags & FS::flag_alt) {
            prefix('0');
            if (letter == 'x' || letter == 'X') prefix(letter);
        }
        integer(v, letter);
        break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        uint64_t bits = take_pair(rdram, argw);
        st_u64(rdram, rec + FS::value_hi, bits);
        sign_prefix((bits >> 63) != 0);
        finish();
        call(rdram, ctx, func_8004C080, {rec, static_cast<uint32_t>(letter)});
        break;
    }
    case 'c':
        prefix(static_cast<uint8_t>(take_word(rdram, argw)));
        finish();
        break;
    case 's': {
        uint32_t s = take_word(rdram, argw);
        st_u32(rdram, rec + FS::text, s);
        // A text outside console memory (0, or a number a format a mod has
        // changed reads as an address) prints as an empty one; one that runs
        // to the end of memory ends there (the length routine stops there).
        int32_t n = vesk::mem::in_usable(s, 1) ? call_s32(rdram, ctx, func_8004A0D8, {s}) : 0;
        int32_t precision = ld_s32(rdram, rec + FS::precision);
        if (precision >= 0 && precision < n) n = precision;
        st_s32(rdram, rec + FS::main_len, n);
        break;
    }
    case 'p':
        integer(signed_word(take_word(rdram, argw)), 'x');
        break;
    case 'n': {
        uint32_t at = take_word(rdram, argw);
        uint32_t n = ld_u32(rdram, rec + FS::count);
        if (!vesk::mem::access_in_usable(at, length == 'L' ? 8 : length == 'h' ? 2 : 4)) {
            // Nor is a count stored there.
        } else if (length == 'h') {
            st_u16(rdram, at, static_cast<uint16_t>(n));
        } else if (length == 'L') {
            st_u32(rdram, at, 0);
            st_u32(rdram, at + 4, n);
        } else {
            st_u32(rdram, at, n);
        }
        finish();
        break;
    }
    default: // '%' and unknown letters print themselves; no letter leaves the table
        prefix(letter);
        finish();
        break;
    }
}

// Format into a buffer: a0 buffer, a1 format, the arguments from a2 on.
VESK_FUNC(func_8004A130) {
    const uint32_t caller_sp = reg_u32(ctx, sp);
    const uint32_t buffer = reg_u32(ctx, a0);
    st_u32(rdram, caller_sp + 0x04, reg_u32(ctx, a1));
    st_u32(rdram, caller_sp + 0x08, reg_u32(ctx, a2));
    st_u32(rdram, caller_sp + 0x0C, reg_u32(ctx, a3));
    StackFrame frame(ctx, 24);
    int32_t n = call_s32(rdram, ctx, func_8004A1C0, {0x8004A188u, buffer, reg_u32(ctx, a1), caller_sp + 8});
    // A buffer that the text has filled to the end of console memory has no
    // room left for the NUL.
    const uint32_t end = buffer + static_cast<uint32_t>(n);
    if (n >= 0 && vesk::mem::in_usable(end, 1)) st_u8(rdram, end, 0);
    ret_s32(ctx, n);
}

// The buffer sink: copies a2 bytes from a1 to a0 and returns the new position.
VESK_FUNC(func_8004A188) {
    const uint32_t dst = reg_u32(ctx, a0), n = reg_u32(ctx, a2);
    call(rdram, ctx, func_8004A0FC, {dst, reg_u32(ctx, a1), n});
    ret_u32(ctx, dst + n);
}
