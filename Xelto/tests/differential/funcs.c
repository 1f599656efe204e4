/* Small C functions compiled for the console's CPU with the mod flags, run
   both under qemu-mips and through the live translator. Every result is
   defined C: no overflow of signed values, no division by zero, no shift
   past the width, no conversion out of range. */
#include <stdint.h>

#include "cases.h"

#define NOINLINE __attribute__((noinline))

int32_t int_mix(int32_t a, int32_t b) {
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    uint32_t r = (ua + ub) ^ (ua - ub) ^ (ua & ~ub) ^ (ua | (ub << 3));
    return (int32_t)(r + (uint32_t)(a > 0 ? 17 : -17));
}

int32_t int_unsigned(int32_t a, int32_t b) {
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    uint32_t q = ub ? ua / ub : 0xDEAD;
    uint32_t m = ub ? ua % ub : 0xBEEF;
    return (int32_t)(q * 31u + m + (ua < ub) + ((ua >> 7) | 1u));
}

int32_t int_divide(int32_t a, int32_t b) {
    if (b == 0 || (b == -1 && a == (-2147483647 - 1))) return 77;
    return a / b + a % b * 1000;
}

int32_t int_shifts(int32_t a, int32_t b) {
    uint32_t n = (uint32_t)b & 31u;
    uint32_t ua = (uint32_t)a;
    return (int32_t)((ua << n) ^ (ua >> n) ^ (uint32_t)(a >> n) ^ (ua << 5) ^ (uint32_t)(a >> 3) ^ (ua >> 29));
}

int32_t int_compare(int32_t a, int32_t b) {
    int32_t r = 0;
    r |= (a < b) << 0;
    r |= (a <= b) << 1;
    r |= ((uint32_t)a < (uint32_t)b) << 2;
    r |= (a == b) << 3;
    r |= (a > 100) << 4;
    r |= ((uint32_t)a >= 7u) << 5;
    r |= (a < -5) << 6;
    return r;
}

int32_t int_switch(int32_t a, int32_t b) {
    switch (a & 15) {
    case 0: return b + 1;
    case 1: return b * 3;
    case 2: return b - 40;
    case 3: return b ^ 0x55;
    case 4: return 1234;
    case 5: return b << 2;
    case 6: return -b;
    case 7: return b | 0x100;
    case 9: return b & 0xF0;
    case 10: return 99;
    default: return 7;
    }
}

static NOINLINE int32_t helper_square(int32_t x) { return x * x; }
NOINLINE int32_t helper_sum(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}

int32_t int_calls(int32_t a, int32_t b) {
    int32_t s = helper_square(a & 0xFF) + helper_square(b & 0x7F);
    return helper_sum(s, a & 0xFFFF, b & 0xFFFF, 3, -4, s >> 2);
}

int32_t int_loop(int32_t a, int32_t b) {
    uint32_t acc = 0x12345u;
    int32_t n = (b & 15) + 1;
    for (int32_t i = 0; i < n; ++i) acc = acc * 33u + (uint32_t)a + (uint32_t)i;
    return (int32_t)acc;
}

int32_t int_multiply(int32_t a, int32_t b) {
    int64_t p = (int64_t)a * b;
    uint64_t up = (uint64_t)(uint32_t)a * (uint32_t)b;
    return (int32_t)(p >> 32) ^ (int32_t)p ^ (int32_t)(up >> 32) ^ (int32_t)((uint32_t)a * (uint32_t)b);
}

int64_t long_mix(int64_t a, int64_t b) {
    uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
    return (int64_t)((ua + ub) ^ (ua - ub) ^ (ua * ub) ^ (ua & ~ub) ^ (ua | ub));
}

int64_t long_shifts(int64_t a, int64_t b) {
    uint32_t n = (uint32_t)b & 63u;
    uint64_t ua = (uint64_t)a;
    return (int64_t)((ua << n) ^ (ua >> n) ^ (uint64_t)(a >> n) ^ (ua >> 32) ^ (ua << 40));
}

int64_t long_compare(int64_t a, int64_t b) {
    int64_t r = 0;
    r |= (int64_t)(a < b) << 0;
    r |= (int64_t)((uint64_t)a < (uint64_t)b) << 1;
    r |= (int64_t)(a == b) << 2;
    r |= (int64_t)(a >= 0) << 40;
    return r;
}

float float_mix(float a, float b) { return (a + b) * 0.5f - a * b + a / (b == 0.0f ? 3.0f : b); }

float float_compare(float a, float b) {
    float r = 0.0f;
    if (a < b) r += 1.0f;
    if (a <= b) r += 2.0f;
    if (a == b) r += 4.0f;
    if (!(a > b)) r += 8.0f;
    if (a != a) r += 16.0f;
    return r;
}

double double_mix(double a, double b) { return (a + b) * 0.25 - a * b + a / (b == 0.0 ? 7.0 : b) - (-a); }

double double_compare(double a, double b) {
    double r = 0.0;
    if (a < b) r += 1.0;
    if (a <= b) r += 2.0;
    if (a == b) r += 4.0;
    if (!(a >= b)) r += 8.0;
    if (b != b) r += 16.0;
    return r;
}

int32_t float_to_int(float f) {
    if (!(f > -2147483648.0f - 1.0f && f < 2147483648.0f)) return 12345;
    return (int32_t)f;
}

int32_t double_to_int(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 12345;
    return (int32_t)d + (d < 0 ? -1 : 1) * (int32_t)(d * 0.5 - (int32_t)(d * 0.5) > 0.25);
}

float int_to_float(int32_t a) { return (float)a * 1.5f + (float)(uint32_t)(a & 0x7FFFFFFF); }
double int_to_double(int32_t a) { return (double)a / 3.0 + (double)(uint32_t)a; }
float double_to_float(double d) { return (float)d; }
double float_to_double(float f) { return (double)f * 3.0; }

int32_t mem_widths(uint8_t* buf, int32_t n) {
    uint32_t k = (uint32_t)n & 3u;
    int32_t r = buf[k] + buf[k + 9];
    uint16_t* h = (uint16_t*)(buf + 2 * k);
    uint32_t* w = (uint32_t*)(buf + 4 * k);
    uint64_t* d = (uint64_t*)(buf + 8 * (k & 1));
    r += h[1] + (int32_t)w[1];
    buf[20 + k] = (uint8_t)r;
    h[4] = (uint16_t)(r >> 3);
    w[3] = (uint32_t)r * 7u;
    d[2] = d[0] + 0x0102030405060708ull * (uint64_t)k;
    return r;
}

struct __attribute__((packed)) Unaligned {
    uint8_t pad;
    uint32_t word;
    uint16_t half;
    uint64_t dword;
};

int32_t mem_unaligned(uint8_t* buf, int32_t n) {
    uint32_t k = (uint32_t)n % 13u;
    struct Unaligned* u = (struct Unaligned*)(buf + k);
    uint32_t w = u->word;
    uint16_t h = u->half;
    uint64_t d = u->dword;
    u->word = w ^ 0xA5A5A5A5u;
    u->half = (uint16_t)(h + 1);
    u->dword = d + 0x1111111111111111ull;
    return (int32_t)(w + h + (uint32_t)(d >> 32) + (uint32_t)d);
}

int32_t mem_signed(uint8_t* buf, int32_t n) {
    int8_t* s8 = (int8_t*)buf;
    int16_t* s16 = (int16_t*)buf;
    uint32_t k = (uint32_t)n & 7u;
    int32_t r = s8[k] * 3 + s16[k] + s8[31 - k];
    s8[k + 16] = (int8_t)(-r);
    s16[12 + (k & 3)] = (int16_t)(r * 5);
    return r;
}

/* Single instructions that compiled C seldom shows, through inline assembly.
   Division by zero is left out: qemu's result is not the console's. */
int32_t asm_divide(int32_t a, int32_t b) {
    int32_t hi, lo;
    uint32_t uhi, ulo;
    if (b == 0) return 0x0BAD;
    __asm__("div $0, %2, %3\n\tmfhi %0\n\tmflo %1" : "=r"(hi), "=r"(lo) : "r"(a), "r"(b) : "hi", "lo");
    __asm__("divu $0, %2, %3\n\tmfhi %0\n\tmflo %1" : "=r"(uhi), "=r"(ulo) : "r"(a), "r"(b) : "hi", "lo");
    return (int32_t)(((uint32_t)hi * 7u) ^ (uint32_t)lo ^ (uhi * 13u) ^ (ulo << 1));
}

int32_t asm_shifts(int32_t a, int32_t b) {
    int32_t l, r, s;
    __asm__("sllv %0, %3, %4\n\tsrlv %1, %3, %4\n\tsrav %2, %3, %4" : "=&r"(l), "=&r"(r), "=&r"(s) : "r"(a), "r"(b));
    return l ^ (r * 3) ^ (s * 5);
}

/* Bit k of the result: branch k was taken (its delay slot ran). */
int32_t asm_likely(int32_t a, int32_t b) {
    int32_t r;
    __asm__(".set push\n\t.set noreorder\n\t"
            "move %0, $0\n\t"
            "bltzl %1, 1f\n\t addiu %0, %0, 1\n"
            "1:\n\tbgezl %1, 2f\n\t addiu %0, %0, 2\n"
            "2:\n\tblezl %2, 3f\n\t addiu %0, %0, 4\n"
            "3:\n\tbgtzl %2, 4f\n\t addiu %0, %0, 8\n"
            "4:\n\tbeql %1, %2, 5f\n\t addiu %0, %0, 16\n"
            "5:\n\tbnel %1, %2, 6f\n\t addiu %0, %0, 32\n"
            "6:\n\t.set pop"
            : "=&r"(r)
            : "r"(a), "r"(b));
    return r;
}

/* Odd float registers: their own (FR = 1) or the high halves of the even ones
   (FR = 0), the mode the status register chose. */
int32_t asm_float_pairs(int32_t a, int32_t b) {
    /* The assembler takes no odd register here: those moves are encoded by hand. */
    register int32_t ra_ __asm__("$8") = a;
    register int32_t rb_ __asm__("$9") = b;
    register int32_t rc_ __asm__("$13") = a ^ 0x5A5A5A5A;
    register int32_t lo __asm__("$10");
    register int32_t hi __asm__("$11");
    register int32_t odd __asm__("$12");
    __asm__("mtc1 $8, $f0\n\t.word 0x44890800 /* mtc1 $9, $f1 */\n\t.word 0x448D1800 /* mtc1 $13, $f3 */\n\t"
            "mov.d $f2, $f0\n\tmfc1 $10, $f2\n\t.word 0x440B1800 /* mfc1 $11, $f3 */\n\t"
            ".word 0x440C0800 /* mfc1 $12, $f1 */"
            : "=&r"(lo), "=&r"(hi), "=&r"(odd)
            : "r"(ra_), "r"(rb_), "r"(rc_)
            : "$f0", "$f1", "$f2", "$f3");
    return lo ^ (hi << 1) ^ (odd * 3);
}

/* The conversions and arithmetic in each rounding mode. */
int32_t asm_round_single(float f) {
    uint32_t fcsr, r = 0;
    if (!(f > -1073741824.0f && f < 1073741824.0f)) return 12345;
    __asm__ volatile("cfc1 %0, $31" : "=r"(fcsr));
    for (uint32_t m = 0; m < 4; ++m) {
        int32_t w;
        __asm__ volatile("ctc1 %1, $31\n\tcvt.w.s $f2, %2\n\tmfc1 %0, $f2\n\tctc1 %3, $31"
                         : "=r"(w) : "r"((fcsr & ~3u) | m), "f"(f), "r"(fcsr) : "$f2", "$f3");
        r = r * 31u + (uint32_t)w;
    }
    int32_t rw, cw, fw, tw;
    __asm__("round.w.s $f2, %4\n\tmfc1 %0, $f2\n\tceil.w.s $f2, %4\n\tmfc1 %1, $f2\n\t"
            "floor.w.s $f2, %4\n\tmfc1 %2, $f2\n\ttrunc.w.s $f2, %4\n\tmfc1 %3, $f2"
            : "=&r"(rw), "=&r"(cw), "=&r"(fw), "=&r"(tw) : "f"(f) : "$f2", "$f3");
    return (int32_t)(r ^ (uint32_t)rw * 3u ^ (uint32_t)cw * 5u ^ (uint32_t)fw * 7u ^ (uint32_t)tw * 11u);
}

int32_t asm_round_double(double d) {
    uint32_t fcsr, r = 0;
    if (!(d > -1073741824.0 && d < 1073741824.0)) return 12345;
    __asm__ volatile("cfc1 %0, $31" : "=r"(fcsr));
    for (uint32_t m = 0; m < 4; ++m) {
        int32_t w;
        __asm__ volatile("ctc1 %1, $31\n\tcvt.w.d $f2, %2\n\tmfc1 %0, $f2\n\tctc1 %3, $31"
                         : "=r"(w) : "r"((fcsr & ~3u) | m), "f"(d), "r"(fcsr) : "$f2", "$f3");
        r = r * 31u + (uint32_t)w;
    }
    int32_t rw, cw, fw, tw;
    __asm__("round.w.d $f2, %4\n\tmfc1 %0, $f2\n\tceil.w.d $f2, %4\n\tmfc1 %1, $f2\n\t"
            "floor.w.d $f2, %4\n\tmfc1 %2, $f2\n\ttrunc.w.d $f2, %4\n\tmfc1 %3, $f2"
            : "=&r"(rw), "=&r"(cw), "=&r"(fw), "=&r"(tw) : "f"(d) : "$f2", "$f3");
    return (int32_t)(r ^ (uint32_t)rw * 3u ^ (uint32_t)cw * 5u ^ (uint32_t)fw * 7u ^ (uint32_t)tw * 11u);
}

float asm_float_modes(float a, float b) {
    uint32_t fcsr;
    float sum = 0.0f;
    __asm__ volatile("cfc1 %0, $31" : "=r"(fcsr));
    for (uint32_t m = 0; m < 4; ++m) {
        float p, q, s;
        __asm__ volatile("ctc1 %3, $31\n\tmul.s %0, %4, %5\n\tdiv.s %1, %4, %5\n\tsqrt.s %2, %4\n\tctc1 %6, $31"
                         : "=&f"(p), "=&f"(q), "=&f"(s) : "r"((fcsr & ~3u) | m), "f"(a), "f"(b), "r"(fcsr));
        sum = sum * 0.5f + p - q + s;
    }
    float n, ab;
    __asm__("neg.s %0, %2\n\tabs.s %1, %3" : "=&f"(n), "=&f"(ab) : "f"(a), "f"(b));
    return sum + n * ab;
}

float asm_double_to_float_modes(double d) {
    uint32_t fcsr;
    float sum = 0.0f;
    __asm__ volatile("cfc1 %0, $31" : "=r"(fcsr));
    for (uint32_t m = 0; m < 4; ++m) {
        float f;
        __asm__ volatile("ctc1 %1, $31\n\tcvt.s.d %0, %2\n\tctc1 %3, $31"
                         : "=&f"(f) : "r"((fcsr & ~3u) | m), "f"(d), "r"(fcsr));
        sum = sum * 0.25f + f;
    }
    return sum;
}

int32_t asm_partial(uint8_t* buf, int32_t n) {
    uint32_t k = (uint32_t)n & 7u;
    int32_t l = 0x11223344, r = (int32_t)0x99AABBCC;
    __asm__("lwl %0, 0(%2)\n\tlwr %1, 0(%2)" : "+r"(l), "+r"(r) : "r"(buf + k));
    __asm__ volatile("swl %0, 8(%2)\n\tswr %1, 16(%2)" : : "r"(l), "r"(r), "r"(buf + k) : "memory");
    return l ^ (r * 3);
}

/* A leaf the and-link branches below call: v0 = a0 * a0 + 3. */
NOINLINE int32_t asm_leaf(int32_t x) { return x * x + 3; }

/* The and-link branches call only when taken; the delay slot runs either way
   for the plain forms and only when taken for the likely ones. */
int32_t asm_branch_calls(int32_t a, int32_t b) {
    register int32_t a0 __asm__("$4") = b & 0xFF;
    register int32_t v0 __asm__("$2") = 0;
    register int32_t s0 __asm__("$16") = a;
    register int32_t s1 __asm__("$17") = 0;
    __asm__ volatile(".set push\n\t.set noreorder\n\t"
                     "addiu $sp, $sp, -16\n\t" /* the callee's argument save area */
                     "bgezal $16, asm_leaf\n\t addiu $4, $4, 1\n\t"
                     "addu $17, $17, $2\n\t"
                     "bltzal $16, asm_leaf\n\t addiu $4, $4, 2\n\t"
                     "sll $17, $17, 1\n\t"
                     "addu $17, $17, $2\n\t"
                     "bltzall $16, asm_leaf\n\t addiu $4, $4, 5\n\t"
                     "sll $17, $17, 1\n\t"
                     "addu $17, $17, $2\n\t"
                     "bgezall $4, asm_leaf\n\t addiu $4, $4, 7\n\t"
                     "addu $17, $17, $2\n\t"
                     "addu $17, $17, $4\n\t"
                     "addiu $sp, $sp, 16\n\t"
                     ".set pop"
                     : "+r"(a0), "+r"(v0), "+r"(s1)
                     : "r"(s0)
                     : "$1", "$3", "$5", "$6", "$7", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24",
                       "$25", "$31", "hi", "lo", "memory");
    return s1;
}

/* Each of the sixteen compare conditions, branched on by bc1f and by the
   likely bc1tl and bc1fl; bit k is condition k. */
#define COND_F(c, bit)                                                                                  \
    __asm__(".set push\n\t.set noreorder\n\tc." c ".s %1, %2\n\tnop\n\tbc1f 1f\n\t nop\n\tori %0, %0, " \
            #bit "\n1:\n\t.set pop"                                                                     \
            : "+r"(m) : "f"(a), "f"(b));
#define COND_TL(c, bit)                                                                                    \
    __asm__(".set push\n\t.set noreorder\n\tc." c ".s %1, %2\n\tnop\n\tbc1tl 1f\n\t ori %0, %0, " #bit "\n" \
            "1:\n\t.set pop"                                                                               \
            : "+r"(m) : "f"(a), "f"(b));
#define COND_FL_D(c, bit)                                                                                  \
    __asm__(".set push\n\t.set noreorder\n\tc." c ".d %1, %2\n\tnop\n\tbc1fl 1f\n\t ori %0, %0, " #bit "\n" \
            "1:\n\t.set pop"                                                                               \
            : "+r"(m) : "f"(a), "f"(b));
#define SIXTEEN(X)                                                                                    \
    X("f", 1) X("un", 2) X("eq", 4) X("ueq", 8) X("olt", 16) X("ult", 32) X("ole", 64) X("ule", 128)  \
    X("sf", 256) X("ngle", 512) X("seq", 1024) X("ngl", 2048) X("lt", 4096) X("nge", 8192) X("le", 16384) \
    X("ngt", 32768)

float asm_float_conditions(float a, float b) {
    uint32_t m = 0;
    SIXTEEN(COND_F)
    return (float)m;
}

float asm_float_conditions_likely(float a, float b) {
    uint32_t m = 0;
    SIXTEEN(COND_TL)
    return (float)m;
}

/* Bit k set when condition k is false. */
double asm_double_conditions(double a, double b) {
    uint32_t m = 0;
    SIXTEEN(COND_FL_D)
    return (double)m;
}

/* Calls through function pointers: jalr, and jr as a tail call. */
typedef int32_t (*unary_fn)(int32_t);
NOINLINE int32_t ptr_twice(int32_t x) { return (int32_t)((uint32_t)x * 2u + 1u); }
NOINLINE int32_t ptr_flip(int32_t x) { return (int32_t)(5u - (uint32_t)x); }

NOINLINE int32_t ptr_tail(unary_fn f, int32_t x) { return f(x ^ 3); }

int32_t int_pointer_calls(int32_t a, int32_t b) {
    unary_fn volatile f = (a & 1) ? ptr_twice : ptr_flip;
    unary_fn volatile g = (b & 2) ? ptr_twice : ptr_flip;
    const int32_t first = f(b);
    return (int32_t)((uint32_t)first * 7u + (uint32_t)ptr_tail(g, a));
}

/* Partial loads and stores of a global, addressed through %hi and %lo. */
static volatile struct Unaligned global_unaligned;

int32_t mem_global_unaligned(uint8_t* buf, int32_t n) {
    const uint32_t k = (uint32_t)n & 7u;
    global_unaligned.word = ((uint32_t)buf[k] << 24 | (uint32_t)buf[k + 1] << 8) ^ (uint32_t)n;
    global_unaligned.half = (uint16_t)(global_unaligned.half + buf[k + 2]);
    global_unaligned.dword = global_unaligned.dword * 3u + buf[k + 3];
    const uint32_t w = global_unaligned.word;
    const uint64_t d = global_unaligned.dword;
    buf[k] = (uint8_t)(w >> 5);
    return (int32_t)(w + global_unaligned.half + (uint32_t)(d >> 32) + (uint32_t)d);
}
