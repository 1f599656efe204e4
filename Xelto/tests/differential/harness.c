/* Runs every function of funcs.c over the input tables and writes the results
   to standard output as big-endian words; no C library, only two system calls. */
#include <stdint.h>

#include "cases.h"

#define PROTO_K_II(n) int32_t n(int32_t, int32_t);
#define PROTO_K_LL(n) int64_t n(int64_t, int64_t);
#define PROTO_K_FF(n) float n(float, float);
#define PROTO_K_DD(n) double n(double, double);
#define PROTO_K_FI(n) int32_t n(float);
#define PROTO_K_DI(n) int32_t n(double);
#define PROTO_K_IF(n) float n(int32_t);
#define PROTO_K_ID(n) double n(int32_t);
#define PROTO_K_DF(n) float n(double);
#define PROTO_K_FD(n) double n(float);
#define PROTO_K_MEM(n) int32_t n(uint8_t*, int32_t);
#ifdef DIFF_CGOTO
#define DIFF_LIST DIFF_CGOTO_FUNCS
#else
#define DIFF_LIST DIFF_FUNCS
#endif
#define PROTO(name, kind) PROTO_##kind(name)
DIFF_LIST(PROTO)

static long sys3(long number, long a, long b, long c) {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = a;
    register long a1 __asm__("$5") = b;
    register long a2 __asm__("$6") = c;
    __asm__ volatile("syscall"
                     : "+r"(v0), "+r"(a0), "+r"(a1), "+r"(a2)
                     :
                     : "$1", "$3", "$7", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                       "hi", "lo", "memory");
    return v0;
}

static uint32_t out[1 << 14]; /* big-endian words, written once at the end */
static uint32_t used;

static void put32(uint32_t v) {
    if (used < sizeof(out) / sizeof(out[0])) out[used] = v;
    ++used; /* an overflow shows as a short or refused stream */
}
static void put64(uint64_t v) {
    put32((uint32_t)(v >> 32));
    put32((uint32_t)v);
}
static uint32_t fbits(float f) {
    union { float f; uint32_t u; } x;
    x.f = f;
    return x.u;
}
static float bitsf(uint32_t u) {
    union { float f; uint32_t u; } x;
    x.u = u;
    return x.f;
}
static uint64_t dbits(double d) {
    union { double d; uint64_t u; } x;
    x.d = d;
    return x.u;
}
static double bitsd(uint64_t u) {
    union { double d; uint64_t u; } x;
    x.u = u;
    return x.d;
}

static uint8_t buffer[DIFF_BUFFER_SIZE] __attribute__((aligned(8)));

#define RUN_K_II(n) for (unsigned i = 0; i < DIFF_INT_COUNT; ++i) put32((uint32_t)n(diff_ints[i][0], diff_ints[i][1]));
#define RUN_K_LL(n) for (unsigned i = 0; i < DIFF_LONG_COUNT; ++i) put64((uint64_t)n(diff_longs[i][0], diff_longs[i][1]));
#define RUN_K_FF(n) for (unsigned i = 0; i < DIFF_FLOAT_COUNT; ++i) put32(fbits(n(bitsf(diff_floats[i][0]), bitsf(diff_floats[i][1]))));
#define RUN_K_DD(n) for (unsigned i = 0; i < DIFF_DOUBLE_COUNT; ++i) put64(dbits(n(bitsd(diff_doubles[i][0]), bitsd(diff_doubles[i][1]))));
#define RUN_K_FI(n) for (unsigned i = 0; i < DIFF_CONVERT_FLOAT_COUNT; ++i) put32((uint32_t)n(bitsf(diff_convert_floats[i])));
#define RUN_K_DI(n) for (unsigned i = 0; i < DIFF_CONVERT_DOUBLE_COUNT; ++i) put32((uint32_t)n(bitsd(diff_convert_doubles[i])));
#define RUN_K_IF(n) for (unsigned i = 0; i < DIFF_INT_COUNT; ++i) put32(fbits(n(diff_ints[i][0])));
#define RUN_K_ID(n) for (unsigned i = 0; i < DIFF_INT_COUNT; ++i) put64(dbits(n(diff_ints[i][0])));
#define RUN_K_DF(n) for (unsigned i = 0; i < DIFF_CONVERT_DOUBLE_COUNT; ++i) put32(fbits(n(bitsd(diff_convert_doubles[i]))));
#define RUN_K_FD(n) for (unsigned i = 0; i < DIFF_CONVERT_FLOAT_COUNT; ++i) put64(dbits(n(bitsf(diff_convert_floats[i]))));
#define RUN_K_MEM(n)                                                   \
    for (unsigned i = 0; i < DIFF_MEM_COUNT; ++i) {                    \
        diff_fill_buffer(buffer);                                      \
        put32((uint32_t)n(buffer, diff_mem_ns[i]));                    \
        for (unsigned b = 0; b < DIFF_BUFFER_SIZE; b += 4) put32(*(uint32_t*)(buffer + b)); \
    }
#define RUN(name, kind) RUN_##kind(name)

void __start(void) {
    DIFF_LIST(RUN)
    if (used <= sizeof(out) / sizeof(out[0])) sys3(4004, 1, (long)out, (long)(4 * used));
    sys3(4001, used <= sizeof(out) / sizeof(out[0]) ? 0 : 2, 0, 0);
    for (;;) {
    }
}
