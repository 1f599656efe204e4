#pragma once
// The console data the formatter and the division routines read, planted as
// the game image holds it.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vesk/memory.h"

namespace format_fixture {

constexpr uint32_t flag_chars = 0x80029250, flag_bits = 0x80029258;
constexpr uint32_t bit_tables[] = {0x80028AA0, 0x80028BA0, 0x80028CA0};

inline void put_string(uint8_t* rdram, uint32_t a, const char* s) {
    for (size_t i = 0, n = std::strlen(s); i <= n; ++i) vesk::st_u8(rdram, a + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
}

inline void plant_bit_tables(uint8_t* rdram) {
    for (uint32_t t : bit_tables)
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t bits = 0;
            for (uint32_t v = b; v; v >>= 1) ++bits;
            vesk::st_u8(rdram, t + b, bits);
        }
}

inline void plant(uint8_t* rdram) {
    put_string(rdram, flag_chars, " +-#0");
    const uint32_t bits[] = {0x01, 0x02, 0x04, 0x08, 0x10};
    for (uint32_t i = 0; i < 5; ++i) vesk::st_u32(rdram, flag_bits + 4 * i, bits[i]);
    put_string(rdram, 0x80029270, "hlL");
    put_string(rdram, 0x8006C420, "                                ");
    put_string(rdram, 0x8006C444, "00000000000000000000000000000000");
    put_string(rdram, 0x8006C470, "0123456789abcdef");
    put_string(rdram, 0x8006C484, "0123456789ABCDEF");
    const double powers[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
    for (uint32_t k = 0; k < 9; ++k) vesk::st_f64(rdram, 0x800293D0 + 8 * k, powers[k]);
    put_string(rdram, 0x80029418, "nan");
    put_string(rdram, 0x8002941C, "inf");
    vesk::st_f64(rdram, 0x80029420, 1.0);
    vesk::st_f64(rdram, 0x80029428, 1e8);
    put_string(rdram, 0x80029430, "0");
    plant_bit_tables(rdram);
}

} // namespace format_fixture
