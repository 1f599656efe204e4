#pragma once
// The formatter's conversion record (FormatSpec), shared by the format engine
// and the number conversions, and the console data they read.

#include <cstdint>

struct FormatSpec {
    static constexpr uint32_t value_hi = 0x00;       // u32 high word of the integer or double
    static constexpr uint32_t value_lo = 0x04;       // u32 low word
    static constexpr uint32_t text = 0x08;           // u32 address of the main part, then the suffix
    static constexpr uint32_t prefix_len = 0x0C;     // s32 characters at the start of the text area
    static constexpr uint32_t leading_zeros = 0x10;  // s32
    static constexpr uint32_t main_len = 0x14;       // s32
    static constexpr uint32_t middle_zeros = 0x18;   // s32
    static constexpr uint32_t suffix_len = 0x1C;     // s32
    static constexpr uint32_t trailing_zeros = 0x20; // s32
    static constexpr uint32_t precision = 0x24;      // s32, -1 = none
    static constexpr uint32_t width = 0x28;          // s32; the padding count after the conversion
    static constexpr uint32_t count = 0x2C;          // s32 characters delivered so far
    static constexpr uint32_t flags = 0x30;          // u32 flag bits below
    static constexpr uint32_t length = 0x34;         // u8 0, 'h', 'l' or 'L'
    static constexpr uint32_t size = 56;

    static constexpr uint32_t flag_space = 0x01;
    static constexpr uint32_t flag_plus = 0x02;
    static constexpr uint32_t flag_left = 0x04;
    static constexpr uint32_t flag_alt = 0x08;
    static constexpr uint32_t flag_zero = 0x10;

    static constexpr uint32_t text_area_size = 32;
};

// Console data of the formatter.
struct FormatData {
    static constexpr uint32_t flag_chars = 0x80029250;   // string of flag characters
    static constexpr uint32_t flag_bits = 0x80029258;    // u32 per flag character
    static constexpr uint32_t length_chars = 0x80029270; // string of length modifiers
    static constexpr uint32_t spaces = 0x8006C420;       // 32 spaces
    static constexpr uint32_t zeros = 0x8006C444;        // 32 '0'
    static constexpr uint32_t digits_lower = 0x8006C470; // "0123456789abcdef"
    static constexpr uint32_t digits_upper = 0x8006C484; // "0123456789ABCDEF"
    static constexpr uint32_t powers_of_ten = 0x800293D0; // 9 doubles, 10^(2^k)
    static constexpr uint32_t nan_text = 0x80029418;      // 3 characters
    static constexpr uint32_t inf_text = 0x8002941C;      // 3 characters
    static constexpr uint32_t one = 0x80029420;           // double 1.0
    static constexpr uint32_t group_scale = 0x80029428;   // double 1e8
    static constexpr uint32_t zero_digit = 0x80029430;    // "0"
};
