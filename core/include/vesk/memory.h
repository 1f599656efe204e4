#pragma once
// Console memory: a 4 GiB host reservation whose first 512 MiB are usable.
// A console address A (sign-extended) lives at rdram + 0x80000000 + A. Words are
// stored as native integers holding the big-endian console value, so halfwords
// sit at A ^ 2 and bytes at A ^ 3.

#include <cstdint>
#include <cstring>

namespace vesk {

constexpr uint64_t rdram_reserved_size = 0x100000000ull;
constexpr uint64_t rdram_usable_size = 0x20000000ull;
constexpr uint32_t rdram_base_vram = 0x80000000u;

// Reserves the whole region with no access and opens its first 512 MiB.
// Returns null when the host refuses. The memory starts zeroed.
uint8_t* reserve_rdram();
void release_rdram(uint8_t* rdram);

namespace mem {
// Addresses come from game code and from mods: an unaligned one must not be
// undefined behaviour on the host (the host handles it; the console would not).
typedef uint8_t __attribute__((may_alias)) u8a;
typedef uint16_t __attribute__((may_alias, aligned(1))) u16a;
typedef uint32_t __attribute__((may_alias, aligned(1))) u32a;

// Host address of console address a (any width; callers pick the XOR).
inline uint8_t* host(uint8_t* rdram, uint32_t a) {
    return rdram + (0x80000000ll + static_cast<int64_t>(static_cast<int32_t>(a)));
}
inline uint64_t host_offset(uint32_t a) {
    return static_cast<uint64_t>(0x80000000ll + static_cast<int64_t>(static_cast<int32_t>(a)));
}
// Bytes from console address a to the end of usable memory; 0 outside it.
// Addresses and counts from game data or mods are checked against it, since
// anything past it faults the host.
inline uint64_t usable_room(uint32_t a) {
    const uint32_t off = a - rdram_base_vram;
    return off < rdram_usable_size ? rdram_usable_size - off : 0;
}
// The width (at least 1) bytes at console address a all lie in usable memory.
inline bool in_usable(uint32_t a, uint64_t width) { return usable_room(a) >= width; }
// One load or store of width bytes (1, 2, 4, or 8 for a word pair) at console
// address a stays in usable memory. It touches the host bytes from a ^ 3 for a
// byte and from a ^ 2 for a halfword: a halfword at an odd address reaches one
// byte past a + 2.
inline bool access_in_usable(uint32_t a, uint64_t width) {
    return in_usable(width == 1 ? a ^ 3 : width == 2 ? a ^ 2 : a, width);
}
} // namespace mem

inline uint8_t ld_u8(uint8_t* rdram, uint32_t a) { return *mem::host(rdram, a ^ 3); }
inline int8_t ld_s8(uint8_t* rdram, uint32_t a) { return static_cast<int8_t>(ld_u8(rdram, a)); }
inline uint16_t ld_u16(uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<mem::u16a*>(mem::host(rdram, a ^ 2));
}
inline int16_t ld_s16(uint8_t* rdram, uint32_t a) { return static_cast<int16_t>(ld_u16(rdram, a)); }
inline uint32_t ld_u32(uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<mem::u32a*>(mem::host(rdram, a));
}
inline int32_t ld_s32(uint8_t* rdram, uint32_t a) { return static_cast<int32_t>(ld_u32(rdram, a)); }
inline float ld_f32(uint8_t* rdram, uint32_t a) {
    uint32_t bits = ld_u32(rdram, a);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// 64-bit values: high word at a, low word at a + 4.
inline uint64_t ld_u64(uint8_t* rdram, uint32_t a) {
    return (static_cast<uint64_t>(ld_u32(rdram, a)) << 32) | ld_u32(rdram, a + 4);
}
inline int64_t ld_s64(uint8_t* rdram, uint32_t a) { return static_cast<int64_t>(ld_u64(rdram, a)); }
inline double ld_f64(uint8_t* rdram, uint32_t a) {
    uint64_t bits = ld_u64(rdram, a);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

inline void st_u8(uint8_t* rdram, uint32_t a, uint8_t v) { *mem::host(rdram, a ^ 3) = v; }
inline void st_u16(uint8_t* rdram, uint32_t a, uint16_t v) {
    *reinterpret_cast<mem::u16a*>(mem::host(rdram, a ^ 2)) = v;
}
inline void st_u32(uint8_t* rdram, uint32_t a, uint32_t v) {
    *reinterpret_cast<mem::u32a*>(mem::host(rdram, a)) = v;
}
inline void st_s8(uint8_t* rdram, uint32_t a, int8_t v) { st_u8(rdram, a, static_cast<uint8_t>(v)); }
inline void st_s16(uint8_t* rdram, uint32_t a, int16_t v) { st_u16(rdram, a, static_cast<uint16_t>(v)); }
inline void st_s32(uint8_t* rdram, uint32_t a, int32_t v) { st_u32(rdram, a, static_cast<uint32_t>(v)); }
inline void st_f32(uint8_t* rdram, uint32_t a, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    st_u32(rdram, a, bits);
}
inline void st_u64(uint8_t* rdram, uint32_t a, uint64_t v) {
    st_u32(rdram, a, static_cast<uint32_t>(v >> 32));
    st_u32(rdram, a + 4, static_cast<uint32_t>(v));
}
inline void st_f64(uint8_t* rdram, uint32_t a, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    st_u64(rdram, a, bits);
}

// Vectors of 3 and 4 consecutive floats (x, y, z[, w]), read or written in that order.
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};
inline Vec3 ld_vec3(uint8_t* rdram, uint32_t a) { return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8)}; }
inline Vec4 ld_vec4(uint8_t* rdram, uint32_t a) {
    return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8), ld_f32(rdram, a + 12)};
}
inline void st_vec3(uint8_t* rdram, uint32_t a, Vec3 v) {
    st_f32(rdram, a, v.x);
    st_f32(rdram, a + 4, v.y);
    st_f32(rdram, a + 8, v.z);
}
inline void st_vec4(uint8_t* rdram, uint32_t a, Vec4 v) {
    st_f32(rdram, a, v.x);
    st_f32(rdram, a + 4, v.y);
    st_f32(rdram, a + 8, v.z);
    st_f32(rdram, a + 12, v.w);
}

// Bytes in console order (ROM contents, file data) copied in and out.
inline void copy_to_console(uint8_t* rdram, uint32_t a, const void* src, uint32_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, a + i, s[i]);
}
inline void copy_from_console(uint8_t* rdram, uint32_t a, void* dst, uint32_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < n; ++i) d[i] = ld_u8(rdram, a + i);
}

} // namespace vesk
