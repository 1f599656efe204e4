#pragma once
// Strings in console memory as the game's routines walk them. Their addresses
// come from game data and mods, and the mod heap runs to the last byte of
// console memory: a string that runs to the end of memory ends there, as if
// its end byte (0 for text, 255 for glyph strings) came next, and a block is
// cut there. Nothing is read or written outside memory, which would fault the
// host.

#include <algorithm>
#include <cstdint>

#include "vesk/memory.h"

namespace vesk::gc {

// The first n bytes at a that lie in console memory.
inline uint32_t in_memory(uint32_t a, uint32_t n) {
    return static_cast<uint32_t>(std::min<uint64_t>(n, mem::usable_room(a)));
}

// The byte at p of a string that ends with `end`: `end` where p lies outside
// memory. A walk from a string's start stops at the end of memory before its
// address can wrap.
inline uint8_t string_byte(uint8_t* rdram, uint32_t p, uint8_t end = 0) {
    return mem::in_usable(p, 1) ? ld_u8(rdram, p) : end;
}

// The number of bytes of the string at s before its end byte, at most `most`.
inline uint32_t string_length(uint8_t* rdram, uint32_t s, uint8_t end = 0, uint32_t most = UINT32_MAX) {
    const uint64_t room = std::min<uint64_t>(mem::usable_room(s), most);
    uint32_t n = 0;
    while (n < room && ld_u8(rdram, s + n) != end) ++n;
    return n;
}

} // namespace vesk::gc
