#include "vesk/testkit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vesk::test {

ConsoleMemory::ConsoleMemory() : rdram_(reserve_rdram()) {
    if (!rdram_) {
        std::fprintf(stderr, "test kit: cannot reserve console memory\n");
        std::abort();
    }
}

ConsoleMemory::~ConsoleMemory() { release_rdram(rdram_); }

GameTest::GameTest() : rdram(memory_.get()) {
    init_context(&ctx);
    ctx.r[reg::sp] = sext32(stack_top - 0x40);
}

void GameTest::write_bytes(uint32_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) st_u8(rdram, addr++, b);
}

void GameTest::write_string(uint32_t addr, const char* s) {
    do {
        st_u8(rdram, addr++, static_cast<uint8_t>(*s));
    } while (*s++);
}

void GameTest::set_args(std::initializer_list<uint32_t> args) {
    int i = 0;
    uint32_t sp = static_cast<uint32_t>(ctx.r[reg::sp]);
    for (uint32_t v : args) {
        if (i < 4)
            ctx.r[reg::a0 + i] = sext32(v);
        else
            st_u32(rdram, sp + 0x10 + 4 * static_cast<uint32_t>(i - 4), v);
        ++i;
    }
}

ScopedFunctionReplacement::ScopedFunctionReplacement(TranslatedFunction func, TranslatedFunction replacement)
    : func_(reinterpret_cast<void*>(func)) {
    if (!patch_function_jump(func_, reinterpret_cast<const void*>(replacement), &saved_)) {
        std::fprintf(stderr, "test kit: cannot patch function code\n");
        std::abort();
    }
}

ScopedFunctionReplacement::~ScopedFunctionReplacement() { write_code_bytes(func_, saved_, nullptr); }

void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

} // namespace vesk::test
