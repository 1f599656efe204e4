#pragma once
// Shared test kit: real console memory, a register record with a console stack,
// console-order writers, argument and result helpers, a scoped replacement of one
// compiled function, and death-test helpers for paths that end the process.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "vesk/cpu_context.h"
#include "vesk/function_patch.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"

namespace vesk::test {

// Console memory for one test: the real 4 GiB reservation, zeroed.
class ConsoleMemory {
public:
    ConsoleMemory();
    ~ConsoleMemory();
    ConsoleMemory(const ConsoleMemory&) = delete;
    ConsoleMemory& operator=(const ConsoleMemory&) = delete;
    uint8_t* get() const { return rdram_; }

private:
    uint8_t* rdram_;
};

class GameTest : public ::testing::Test {
protected:
    static constexpr uint32_t stack_top = 0x80700000u;

    GameTest();

    // Console-order writers and readers.
    void write_bytes(uint32_t addr, std::initializer_list<uint8_t> bytes);
    void write_u8(uint32_t addr, uint8_t v) { st_u8(rdram, addr, v); }
    void write_u16(uint32_t addr, uint16_t v) { st_u16(rdram, addr, v); }
    void write_u32(uint32_t addr, uint32_t v) { st_u32(rdram, addr, v); }
    void write_f32(uint32_t addr, float v) { st_f32(rdram, addr, v); }
    void write_f64(uint32_t addr, double v) { st_f64(rdram, addr, v); }
    void write_string(uint32_t addr, const char* s);
    uint32_t read_u32(uint32_t addr) { return ld_u32(rdram, addr); }
    uint16_t read_u16(uint32_t addr) { return ld_u16(rdram, addr); }
    uint8_t read_u8(uint32_t addr) { return ld_u8(rdram, addr); }
    float read_f32(uint32_t addr) { return ld_f32(rdram, addr); }
    double read_f64(uint32_t addr) { return ld_f64(rdram, addr); }

    // Integer arguments: a0-a3, then the words from sp+0x10.
    void set_args(std::initializer_list<uint32_t> args);
    void set_float_arg(int fpr, float v) { set_f32(&ctx, fpr, v); }
    void set_double_arg(int fpr, double v) { set_f64(&ctx, fpr, v); }

    uint32_t result_u32() const { return static_cast<uint32_t>(ctx.r[reg::v0]); }
    int32_t result_s32() const { return static_cast<int32_t>(ctx.r[reg::v0]); }
    uint64_t result_u64() const {
        return (static_cast<uint64_t>(static_cast<uint32_t>(ctx.r[reg::v0])) << 32) |
               static_cast<uint32_t>(ctx.r[reg::v1]);
    }
    float result_f32() { return get_f32(&ctx, 0); }
    double result_f64() { return get_f64(&ctx, 0); }

    void call(TranslatedFunction f) { f(rdram, &ctx); }

    ConsoleMemory memory_;
    uint8_t* rdram;
    CpuContext ctx;
};

// Sends func to replacement for the life of the object (the mod system's jump).
class ScopedFunctionReplacement {
public:
    ScopedFunctionReplacement(TranslatedFunction func, TranslatedFunction replacement);
    ~ScopedFunctionReplacement();
    ScopedFunctionReplacement(const ScopedFunctionReplacement&) = delete;
    ScopedFunctionReplacement& operator=(const ScopedFunctionReplacement&) = delete;

private:
    void* func_;
    PatchBytes saved_{};
};

// Inside a death test: send standard output to standard error so that gtest
// can match messages printed to standard output.
void stdout_to_stderr();

} // namespace vesk::test

#define VESK_EXPECT_EXIT_STDOUT(statement, status, regex)                                         \
    EXPECT_EXIT(                                                                                  \
        {                                                                                         \
            ::vesk::test::stdout_to_stderr();                                                     \
            statement;                                                                            \
        },                                                                                        \
        ::testing::ExitedWithCode(status), regex)
