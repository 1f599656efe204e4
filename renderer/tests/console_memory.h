#pragma once
// Console memory for renderer tests, written in the console's byte order, and
// the display-list pieces the frame tests build in it.

#include <cstdint>
#include <cstring>
#include <vector>

namespace ilvo_test {

class ConsoleMemory {
public:
    explicit ConsoleMemory(uint32_t size) : storage(size / 8, 0), rdram(reinterpret_cast<uint8_t*>(storage.data())) {}
    // Memory kept (and cleared) elsewhere.
    explicit ConsoleMemory(uint8_t* kept) : rdram(kept) {}

protected:
    std::vector<uint64_t> storage;
    uint8_t* rdram;

    void put32(uint32_t address, uint32_t v) { std::memcpy(rdram + address, &v, 4); }
    void put16(uint32_t address, uint16_t v) { std::memcpy(rdram + (address ^ 2), &v, 2); }
    void put8(uint32_t address, uint8_t v) { rdram[address ^ 3] = v; }
    uint32_t consoleHalf(uint32_t a) const { return uint32_t(rdram[a ^ 3u]) << 8 | rdram[(a + 1) ^ 3u]; }

    // A 4 x 4 matrix in the 16.16 fixed-point layout: integer halves, then fractions.
    void fixedMatrix(uint32_t address, const float (&m)[4][4]) {
        for (uint32_t e = 0; e < 16; e++) {
            const int32_t fixed = int32_t(m[e >> 2][e & 3] * 65536.0f);
            put16(address + 2 * e, uint16_t(uint32_t(fixed) >> 16));
            put16(address + 32 + 2 * e, uint16_t(fixed & 0xFFFF));
        }
    }
    // A 16-byte vertex at z 0 with its colour.
    void vertex(uint32_t address, int16_t x, int16_t y, uint32_t rgba) {
        put16(address + 0, uint16_t(x));
        put16(address + 2, uint16_t(y));
        put16(address + 4, 0);
        for (uint32_t i = 0; i < 4; i++) {
            put8(address + 12 + i, uint8_t(rgba >> (24 - 8 * i)));
        }
    }
};

} // namespace ilvo_test
