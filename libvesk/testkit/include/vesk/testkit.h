#pragma once
// Shared test kit: real console memory, a register record with a console stack,
// console-order writers, argument and result helpers, a scoped replacement of one
// compiled function, fakes of engine routines with host-side message queues, a
// synthetic ROM builder, bit-exact float assertions, and death-test helpers for
// paths that end the process.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Bit-exact float comparison with a readable difference: both values, their
// bit patterns and how many units in the last place lie between them. The
// expected value comes from outside the code under test: a reference in the
// test that takes the routine's own single and double steps, e.g.
//   float p = static_cast<float>((c4 * double(z) + c3) * double(z) + c2);
//   EXPECT_F32_BITS(result, xr + (z * xr) * p);
::testing::AssertionResult f32_bits_equal(const char* actual_expr, const char* expected_expr, float actual,
                                          float expected);
::testing::AssertionResult f64_bits_equal(const char* actual_expr, const char* expected_expr, double actual,
                                          double expected);

// A ROM image built by offset, values stored high byte first as the cartridge
// holds them; main-segment data placed by console address with at().
class SyntheticRom {
public:
    explicit SyntheticRom(uint32_t size) : bytes_(size, 0) {}
    // ROM offset of a main-segment console address (code copied from ROM 0x1000 to 0x80028400).
    static uint32_t at(uint32_t vram) { return vram - 0x80028400u + 0x1000u; }
    void u8(uint32_t rom, uint8_t v) { bytes_.at(rom) = v; }
    void u16(uint32_t rom, uint16_t v);
    void u32(uint32_t rom, uint32_t v);
    void f32(uint32_t rom, float v);
    void f64(uint32_t rom, double v);
    void bytes(uint32_t rom, std::initializer_list<uint8_t> b);
    const std::vector<uint8_t>& image() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Fakes for engine tests: calls of routines logged as text, fakes in their
// place, and message queues kept on the host so that a thread body runs on the
// test thread until it blocks on an empty queue (EndOfScript). One EngineFakes
// at a time; its replacements end with it.
struct EndOfScript {};

// "name arg arg ..." with the arguments in hex.
std::string call_text(const char* name, std::initializer_list<uint32_t> args);

struct FakeQueue {
    uint32_t capacity = 0;
    std::deque<uint32_t> messages;
};

class EngineFakes {
public:
    EngineFakes();
    virtual ~EngineFakes();
    EngineFakes(const EngineFakes&) = delete;
    EngineFakes& operator=(const EngineFakes&) = delete;

    static EngineFakes& current();

    // Logs each call of func as "name arg..." (nargs words from a0 on) and
    // returns result in v0 (set_result changes it). Any number of routines.
    void record(TranslatedFunction func, const char* name, int nargs, int32_t result = 0);
    // Runs a host function in place of func.
    void replace(TranslatedFunction func, TranslatedFunction with);
    // The message-queue routines (create, send, receive as the console SDK
    // takes them) on host-side queues; calls are logged as "queue q buf n",
    // "send q m", "recv q".
    void use_fake_queues(TranslatedFunction create, TranslatedFunction send, TranslatedFunction recv);

    FakeQueue& queue(uint32_t q) { return queues_[q]; }
    std::vector<uint32_t> drain(uint32_t q);
    void push(uint32_t q, uint32_t m) { queues_[q].messages.push_back(m); }
    // Runs just before a receive on q takes its message.
    std::function<void(uint32_t q)> before_recv;

    void log(std::string s);
    std::vector<std::string> calls();
    // Calls whose text starts with one of these words ("send", "send 8007a5b0").
    std::vector<std::string> calls(std::initializer_list<const char*> prefixes);
    void clear_calls();
    void set_result(const char* name, int32_t v);
    int32_t result(const std::string& name);

    uint8_t* rdram = nullptr;

    struct Recorder; // one per recorded routine, reached through a small code thunk

private:
    std::vector<std::unique_ptr<ScopedFunctionReplacement>> patches_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    std::map<uint32_t, FakeQueue> queues_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, int32_t> results_;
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

#define EXPECT_F32_BITS(actual, expected) EXPECT_PRED_FORMAT2(::vesk::test::f32_bits_equal, actual, expected)
#define ASSERT_F32_BITS(actual, expected) ASSERT_PRED_FORMAT2(::vesk::test::f32_bits_equal, actual, expected)
#define EXPECT_F64_BITS(actual, expected) EXPECT_PRED_FORMAT2(::vesk::test::f64_bits_equal, actual, expected)
#define ASSERT_F64_BITS(actual, expected) ASSERT_PRED_FORMAT2(::vesk::test::f64_bits_equal, actual, expected)
