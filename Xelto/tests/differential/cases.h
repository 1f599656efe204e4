/* The functions of funcs.c with their kinds, and the input tables: shared by
   the MIPS harness (run under qemu-mips) and by the translator's test. */
#ifndef XELTO_DIFF_CASES_H
#define XELTO_DIFF_CASES_H

#include <stdint.h>

/* Calling shapes under the o32 ABI. */
enum {
    K_II,  /* int32 f(int32, int32): a0, a1 -> v0 */
    K_LL,  /* int64 f(int64, int64): a0:a1, a2:a3 -> v0:v1 */
    K_FF,  /* float f(float, float): f12, f14 -> f0 */
    K_DD,  /* double f(double, double): f12, f14 -> f0 */
    K_FI,  /* int32 f(float): f12 -> v0 */
    K_DI,  /* int32 f(double): f12 -> v0 */
    K_IF,  /* float f(int32): a0 -> f0 */
    K_ID,  /* double f(int32): a0 -> f0 */
    K_DF,  /* float f(double): f12 -> f0 */
    K_FD,  /* double f(float): f12 -> f0 */
    K_MEM, /* int32 f(uint8_t* buf, int32 n): a0 = the buffer, a1 -> v0 and the buffer */
    K_COUNT
};

#define DIFF_BUFFER_SIZE 32

/* X(name, kind) */
#define DIFF_FUNCS(X)                                                                                  \
    X(int_mix, K_II) X(int_unsigned, K_II) X(int_divide, K_II) X(int_shifts, K_II) X(int_compare, K_II) \
    X(int_switch, K_II) X(int_calls, K_II) X(int_loop, K_II) X(int_multiply, K_II)                     \
    X(long_mix, K_LL) X(long_shifts, K_LL) X(long_compare, K_LL)                                       \
    X(float_mix, K_FF) X(float_compare, K_FF) X(double_mix, K_DD) X(double_compare, K_DD)              \
    X(float_to_int, K_FI) X(double_to_int, K_DI) X(int_to_float, K_IF) X(int_to_double, K_ID)          \
    X(double_to_float, K_DF) X(float_to_double, K_FD)                                                  \
    X(mem_widths, K_MEM) X(mem_unaligned, K_MEM) X(mem_signed, K_MEM)                                  \
    X(asm_divide, K_II) X(asm_shifts, K_II) X(asm_likely, K_II) X(asm_float_pairs, K_II)                \
    X(asm_round_single, K_FI) X(asm_round_double, K_DI) X(asm_float_modes, K_FF)                       \
    X(asm_double_to_float_modes, K_DF) X(asm_partial, K_MEM) X(asm_branch_calls, K_II)    \
    X(asm_float_conditions, K_FF) X(asm_float_conditions_likely, K_FF) X(asm_double_conditions, K_DD)    \
    X(int_pointer_calls, K_II) X(mem_global_unaligned, K_MEM)

/* The computed-goto module, translated on its own. */
#define DIFF_CGOTO_FUNCS(X) X(computed_goto, K_MEM)

static const int32_t diff_ints[][2] = {
    {0, 0},      {1, 2},        {-1, 1},          {7, -3},         {100, 7},           {-100, 7},
    {12345, 67}, {-2147483647 - 1, 1}, {2147483647, -1}, {65535, 65536}, {-65536, 3}, {0x12345678, 0x0F0F0F0F},
    {31, 5},     {33, 40},      {-7, -2},         {0x7FFF, -0x8000}, {5, 5},         {2, 31},
    {-2147483647 - 1, -1}, {-9, 4}, {0x40000000, -0x40000000},
};
#define DIFF_INT_COUNT (sizeof(diff_ints) / sizeof(diff_ints[0]))

static const int64_t diff_longs[][2] = {
    {0, 0},
    {1, 2},
    {-1, 1},
    {0x123456789ABCDEF0ll, 0x0FEDCBA987654321ll},
    {-0x7FFFFFFFFFFFFFFFll - 1, 1},
    {0x7FFFFFFFFFFFFFFFll, -1},
    {0xFFFFFFFFll, 1},
    {-0x100000000ll, 0x100000000ll},
    {1000000007ll, 998244353ll},
    {-5, 63},
    {42, 42},
};
#define DIFF_LONG_COUNT (sizeof(diff_longs) / sizeof(diff_longs[0]))

/* As bit patterns: no denormals; NaN (of either kind) for the comparisons. */
static const uint32_t diff_floats[][2] = {
    {0x3F800000u, 0x40000000u}, /* 1, 2 */
    {0xC0490FDBu, 0x3F000000u}, /* -pi, 0.5 */
    {0x00000000u, 0x80000000u}, /* 0, -0 */
    {0x7F7FFFFFu, 0x3F800000u}, /* max, 1 */
    {0x42F6E979u, 0xC2F6E979u}, /* 123.456, -123.456 */
    {0x7F800000u, 0x3F800000u}, /* inf, 1 */
    {0x3DCCCCCDu, 0x3E4CCCCDu}, /* 0.1, 0.2 */
    {0x4B000001u, 0x3F000000u}, /* 8388609, 0.5 */
    {0x40200000u, 0x40600000u}, /* 2.5, 3.5 */
    {0xC0200000u, 0x3FC00000u}, /* -2.5, 1.5 */
    {0x7FC00000u, 0x3F800000u}, /* NaN, 1 */
    {0x3F800000u, 0x7FBFFFFFu}, /* 1, NaN */
    {0xFF800000u, 0xFF800000u}, /* -inf, -inf */
};
#define DIFF_FLOAT_COUNT (sizeof(diff_floats) / sizeof(diff_floats[0]))

static const uint64_t diff_doubles[][2] = {
    {0x3FF0000000000000ull, 0x4000000000000000ull}, /* 1, 2 */
    {0xC00921FB54442D18ull, 0x3FE0000000000000ull}, /* -pi, 0.5 */
    {0x0000000000000000ull, 0x8000000000000000ull}, /* 0, -0 */
    {0x7FEFFFFFFFFFFFFFull, 0x3FF0000000000000ull}, /* max, 1 */
    {0x405EDD2F1A9FBE77ull, 0xC05EDD2F1A9FBE77ull}, /* 123.456, -123.456 */
    {0x7FF0000000000000ull, 0x3FF0000000000000ull}, /* inf, 1 */
    {0x3FB999999999999Aull, 0x3FC999999999999Aull}, /* 0.1, 0.2 */
    {0x4004000000000000ull, 0x400C000000000000ull}, /* 2.5, 3.5 */
    {0xC004000000000000ull, 0x41DFFFFFFFC00000ull}, /* -2.5, 2147483647 */
    {0xC1E0000000000000ull, 0x3FF8000000000000ull}, /* -2147483648, 1.5 */
    {0x7FF8000000000000ull, 0x3FF0000000000000ull}, /* NaN, 1 */
    {0x3FF0000000000000ull, 0x7FF7FFFFFFFFFFFFull}, /* 1, NaN */
    {0x3FF0000000000000ull, 0x3FF0000000000000ull}, /* 1, 1 */
};
#define DIFF_DOUBLE_COUNT (sizeof(diff_doubles) / sizeof(diff_doubles[0]))

/* Values that the float-to-int conversions accept (in range). */
static const uint32_t diff_convert_floats[] = {
    0x00000000u, 0x3F800000u, 0xBF800000u, 0x3FC00000u, 0xBFC00000u, 0x40200000u, 0xC0200000u,
    0x4EFFFFFFu, 0xCF000000u, 0x3F7FFFFFu, 0x461C4000u, 0x7F800000u, 0x7FC00000u,
};
#define DIFF_CONVERT_FLOAT_COUNT (sizeof(diff_convert_floats) / sizeof(diff_convert_floats[0]))
static const uint64_t diff_convert_doubles[] = {
    0x0000000000000000ull, 0x3FF0000000000000ull, 0xBFF8000000000000ull, 0x4004000000000000ull,
    0xC004000000000000ull, 0x41DFFFFFFFC00000ull, 0xC1E0000000000000ull, 0x3FEFFFFFFFFFFFFFull,
    0x3810000000000000ull, 0x47EFFFFFE0000000ull, 0x7FF0000000000000ull, 0x7FF8000000000000ull,
};
#define DIFF_CONVERT_DOUBLE_COUNT (sizeof(diff_convert_doubles) / sizeof(diff_convert_doubles[0]))

static const int32_t diff_mem_ns[] = {0, 1, 2, 3, 5, 7, 11, 13};
#define DIFF_MEM_COUNT (sizeof(diff_mem_ns) / sizeof(diff_mem_ns[0]))

/* The buffer each memory case starts from. */
static inline void diff_fill_buffer(uint8_t* buf) {
    for (int i = 0; i < DIFF_BUFFER_SIZE; ++i) buf[i] = (uint8_t)(0x81 + 13 * i);
}

#endif
