// The formatter's number conversions: integers in base 8, 10 or 16, and
// doubles in the e, f and g styles, written behind the prefix of the
// record's text area with the counts the engine emits.
#include "records/format.h"
#include "translated_functions.h"

namespace {

using FS = FormatSpec;
using FD = FormatData;

bool is_g(uint8_t c) { return c == 'g' || c == 'G'; }

int32_t ld_field(uint8_t* rdram, uint32_t rec, uint32_t field) { return ld_s32(rdram, rec + field); }
void st_field(uint8_t* rdram, uint32_t rec, uint32_t field, int32_t v) { st_s32(rdram, rec + field, v); }

// Zero padding to the width when '0' is given without '-'.
void pad_with_zeros(uint8_t* rdram, uint32_t rec, int32_t used) {
    const uint32_t flags = ld_u32(rdram, rec + FS::flags);
    if ((flags & (FS::flag_zero | FS::flag_left)) != FS::flag_zero) return;
    const int32_t width = ld_field(rdram, rec, FS::width);
    if (width > used) st_field(rdram, rec, FS::leading_zeros, ld_field(rdram, rec, FS::leading_zeros) + width - used);
}

} // namespace

// Integer conversion: a0 record, a1 letter.
VESK_FUNC(func_8004ABF0) {
    const uint32_t rec = reg_u32(ctx, a0);
    const uint8_t letter = static_cast<uint8_t>(reg_u32(ctx, a1));
    const uint32_t digits = letter == 'X' ? FD::digits_upper : FD::digits_lower;
    const uint32_t base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
    uint64_t value = ld_u64(rdram, rec + FS::value_hi);
    if ((letter == 'd' || letter == 'i') && static_cast<int32_t>(value >> 32) < 0) value = 0 - value;
    const int32_t precision = ld_field(rdram, rec, FS::precision);

    StackFrame frame(ctx, 0x48);
    const uint32_t area = frame.at(0x18), record = frame.at(0x30);
    constexpr uint32_t area_size = 24;
    uint32_t pos = area_size;
    if (value != 0 || precision != 0) {
        st_u8(rdram, area + --pos,
              ld_u8(rdram, digits + lo32(call_u64(rdram, ctx, func_8004B3D0, {arg_u64(value), arg_u64(base)}))));
        value = call_u64(rdram, ctx, func_8004AE40, {arg_u64(value), arg_u64(base)});
        while (static_cast<int64_t>(value) > 0 && pos > 0) {
            call(rdram, ctx, func_8004B954, {record, arg_u64(value), arg_u64(base)});
            value = ld_u64(rdram, record);
            st_u8(rdram, area + --pos, ld_u8(rdram, digits + ld_u32(rdram, record + 12)));
        }
    }
    const int32_t n = static_cast<int32_t>(area_size - pos);
    call(rdram, ctx, func_8004A0FC, {ld_u32(rdram, rec + FS::text), area + pos, static_cast<uint32_t>(n)});
    st_field(rdram, rec, FS::main_len, n);
    if (n < precision) st_field(rdram, rec, FS::leading_zeros, precision - n);
    if (precision < 0)
        pad_with_zeros(rdram, rec,
                       ld_field(rdram, rec, FS::prefix_len) + ld_field(rdram, rec, FS::leading_zeros) + n);
}

// Split a double: a0 address of an s16 exponent, a1 address of the double.
// Finite non-zero values get the exponent field of 1.0; v0 is the class.
VESK_FUNC(func_8004C4C0) {
    const uint32_t out = reg_u32(ctx, a0), d = reg_u32(ctx, a1);
    const uint32_t hi = ld_u32(rdram, d), lo = ld_u32(rdram, d + 4);
    const uint32_t e = (hi >> 20) & 0x7FF;
    if (e == 0) {
        st_s16(rdram, out, 0);
        ret_s32(ctx, 0);
    } else if (e == 0x7FF) {
        st_s16(rdram, out, 0);
        ret_s32(ctx, ((hi & 0xFFFFF) | lo) != 0 ? 2 : 1);
    } else {
        st_u32(rdram, d, (hi & 0x800FFFFFu) | (0x3FFu << 20));
        st_s16(rdram, out, static_cast<int16_t>(static_cast<int32_t>(e) - 1022));
        ret_s32(ctx, -1);
    }
}

// Floating conversion: a0 record, a1 letter.
VESK_FUNC(func_8004C080) {
    const uint32_t rec = reg_u32(ctx, a0);
    const uint8_t letter = static_cast<uint8_t>(reg_u32(ctx, a1));
    int32_t precision = ld_field(rdram, rec, FS::precision);
    if (precision < 0)
        precision = 6;
    else if (precision == 0 && is_g(letter))
        precision = 1;
    st_field(rdram, rec, FS::precision, precision);

    StackFrame frame(ctx, 0x58);
    const uint32_t exp_slot = frame.at(0x18), record = frame.at(0x20), buf = frame.at(0x28);
    const double value = ld_f64(rdram, rec + FS::value_hi);
    const int32_t kind = call_s32(rdram, ctx, func_8004C4C0, {exp_slot, rec + FS::value_hi});
    const int32_t e = ld_s16(rdram, exp_slot);
    if (kind > 0) {
        const uint32_t word = kind == 2 ? FD::nan_text : FD::inf_text, text = ld_u32(rdram, rec + FS::text);
        for (uint32_t i = 0; i < 3; ++i) st_u8(rdram, text + i, ld_u8(rdram, word + i));
        st_field(rdram, rec, FS::main_len, 3);
        return;
    }

    int32_t exponent = 0, count = 0;
    uint32_t first = buf + 1;
    if (kind != 0) {
        double x = value < 0.0 ? -value : value;
        int32_t n = e * 30103 / 100000 - 4;
        int32_t scale = 0;
        if (n < 0) {
            int32_t m = (-n + 3) & ~3;
            scale = -m;
            for (uint32_t k = 0; m > 0; m >>= 1, ++k)
                if (m & 1) x = x * ld_f64(rdram, FD::powers_of_ten + 8 * k);
        } else if (n > 0) {
            int32_t m = n & ~3;
            scale = m;
            double factor = ld_f64(rdram, FD::one);
            for (uint32_t k = 0; m > 0; m >>= 1, ++k)
                if (m & 1) factor = factor * ld_f64(rdram, FD::powers_of_ten + 8 * k);
            x = x / factor;
        }

        int32_t budget = precision + (letter == 'f' ? scale + 10 : 6);
        if (budget > 19) budget = 19;
        uint32_t p = buf;
        st_u8(rdram, p++, '0');
        while (budget > 0 && x > 0.0) {
            budget -= 8;
            int32_t v = trunc_to_s32(x);
            if (budget > 0) x = (x - v) * ld_f64(rdram, FD::group_scale);
            int32_t j = 8;
            for (p += 8; v > 0 && --j >= 0;) {
                call(rdram, ctx, func_8004B8D0, {record, static_cast<uint32_t>(v), 10u});
                st_u8(rdram, --p, static_cast<uint8_t>('0' + ld_s32(rdram, record + 4)));
                v = ld_s32(rdram, record);
            }
            while (--j >= 0) st_u8(rdram, --p, '0');
            p += 8;
        }

        count = static_cast<int32_t>(p - first);
        exponent = scale + 7;
        while (count > 0 && ld_u8(rdram, first) == '0') {
            --count;
            --exponent;
            ++first;
        }

        int32_t keep = letter == 'f' ? precision + 1 + exponent : is_g(letter) ? precision : precision + 1;
        if (keep > count) keep = count;
        if (keep > 0) {
            const uint8_t drop = keep < count && ld_u8(rdram, first + keep) >= '5' ? '9' : '0';
            int32_t i = keep;
            // The first digit is never '0', so the guard stops a run of '9's.
            while (--i >= 0 && ld_u8(rdram, first + i) == drop) --keep;
            if (drop == '9') {
                uint32_t at = first + static_cast<uint32_t>(i);
                st_u8(rdram, at, static_cast<uint8_t>(ld_u8(rdram, at) + 1));
            }
            if (i < 0) {
                --first;
                ++keep;
                ++exponent;
            }
        }
        count = keep > 0 ? keep : 0;
    }
    call(rdram, ctx, func_8004C558,
         {rec, static_cast<uint32_t>(letter), first, static_cast<uint32_t>(count), static_cast<uint32_t>(exponent)});
}

// Lay out digits: a0 record, a1 letter, a2 first digit, a3 count, sp+16 decimal exponent.
VESK_FUNC(func_8004C558) {
    const uint32_t rec = reg_u32(ctx, a0);
    uint8_t letter = static_cast<uint8_t>(reg_u32(ctx, a1));
    uint32_t p = reg_u32(ctx, a2);
    int32_t count = static_cast<int16_t>(reg_u32(ctx, a3));
    int32_t exponent = static_cast<int16_t>(arg_u32(rdram, ctx, 4));
    const uint32_t text = ld_u32(rdram, rec + FS::text);
    const bool alt = (ld_u32(rdram, rec + FS::flags) & FS::flag_alt) != 0;
    int32_t precision = ld_field(rdram, rec, FS::precision);
    int32_t main = 0, middle = 0, suffix = 0, trailing = 0;
    auto put = [&](uint8_t c) { st_u8(rdram, text + static_cast<uint32_t>(main++), c); };
    auto copy = [&](uint32_t src, int32_t n) {
        call(rdram, ctx, func_8004A0FC, {text + static_cast<uint32_t>(main), src, static_cast<uint32_t>(n)});
        main += n;
    };

    if (count <= 0) {
        count = 1;
        p = FD::zero_digit;
    }
    if (letter == 'f' || (is_g(letter) && exponent >= -4 && exponent < precision)) {
        if (letter != 'f') {
            if (!alt && count < precision) precision = count;
            precision -= exponent + 1;
            if (precision < 0) precision = 0;
        }
        const bool point = precision > 0 || alt;
        const int32_t whole = exponent + 1;
        if (whole <= 0) {
            put('0');
            if (point) put('.');
            int32_t z = -whole < precision ? -whole : precision;
            middle = z;
            precision -= z;
            suffix = count < precision ? count : precision;
            call(rdram, ctx, func_8004A0FC, {text + static_cast<uint32_t>(main), p, static_cast<uint32_t>(suffix)});
            trailing = precision - suffix;
        } else if (count < whole) {
            copy(p, count);
            middle = whole - count;
            if (point) {
                st_u8(rdram, text + static_cast<uint32_t>(main), '.');
                suffix = 1;
            }
            trailing = precision;
        } else {
            copy(p, whole);
            if (point) put('.');
            int32_t more = count - whole < precision ? count - whole : precision;
            copy(p + static_cast<uint32_t>(whole), more);
            middle = precision - more;
        }
    } else {
        if (is_g(letter)) {
            if (count < precision) precision = count;
            if (--precision < 0) precision = 0;
            letter = letter == 'g' ? 'e' : 'E';
        }
        put(ld_u8(rdram, p));
        if (precision > 0 || alt) put('.');
        if (precision > 0) {
            int32_t more = count - 1 < precision ? count - 1 : precision;
            copy(p + 1, more);
            middle = precision - more;
        }
        uint32_t q = text + static_cast<uint32_t>(main);
        auto out = [&](uint8_t c) {
            st_u8(rdram, q++, c);
            ++suffix;
        };
        out(letter);
        if (exponent >= 0) {
            out('+');
        } else {
            out('-');
            exponent = -exponent;
        }
        if (exponent >= 100) {
            if (exponent >= 1000) {
                out(static_cast<uint8_t>('0' + exponent / 1000));
                exponent %= 1000;
            }
            out(static_cast<uint8_t>('0' + exponent / 100));
            exponent %= 100;
        }
        out(static_cast<uint8_t>('0' + exponent / 10));
        out(static_cast<uint8_t>('0' + exponent % 10));
    }
    st_field(rdram, rec, FS::precision, precision);
    st_field(rdram, rec, FS::main_len, main);
    st_field(rdram, rec, FS::middle_zeros, middle);
    st_field(rdram, rec, FS::suffix_len, suffix);
    st_field(rdram, rec, FS::trailing_zeros, trailing);
    pad_with_zeros(rdram, rec, ld_field(rdram, rec, FS::prefix_len) + main + middle + suffix + trailing);
}
