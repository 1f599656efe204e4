/* A computed-goto interpreter: its dispatch loads from a table of code
   addresses on several paths to one indirect jump. The translator must either
   follow it exactly or refuse it. */
#include <stdint.h>

#include "cases.h"

int32_t computed_goto(uint8_t* buf, int32_t n) {
    static void* const ops[] = {&&add, &&twice, &&skip, &&stop};
    const uint8_t* p = buf + ((uint32_t)n & 7u);
    int32_t acc = n;
    int32_t steps = 0;
    goto *ops[*p++ & 3];
add:
    acc += *p;
    if (++steps > 20) return acc;
    goto *ops[*p++ & 3];
twice:
    acc *= 2;
    if (++steps > 20) return acc;
    goto *ops[*p++ & 3];
skip:
    ++p;
    if (++steps > 20) return acc;
    goto *ops[*p++ & 3];
stop:
    buf[31] = (uint8_t)acc;
    return acc ^ steps;
}
