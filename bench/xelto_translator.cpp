// Live translator speed: translated MIPS code against the same loop written
// as ahead-of-time C++ (goal: at most 2 times the C++ loop's time per
// instruction, both measured in the same run), and translation throughput
// (goal: at least 5 M MIPS instructions/s; "of_goal" is the measured rate over
// 5 M/s, so 1 or more meets it), on a small shape (200 copies of the word
// loop) and on a mod-sized batch of real compiler output (fixtures/mod_code.bin,
// about 20,000 instructions in 120 functions).
//
// Two loop shapes: a word loop (load, add, store) and a byte loop with a
// branch over part of its body. Each runs translated with registers kept in
// host registers (the default), translated with that off (every use through
// the register record), and as C++.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"
#include "vesk_test_paths.h"
#include "xelto/live_generator.h"
#include "xelto/translate.h"

namespace {

constexpr uint32_t base = 0x80100000;
uint32_t I(int op, int rs, int rt, int imm) {
    return (uint32_t(op) << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF);
}
uint32_t R(int rs, int rt, int rd, int sa, int funct) {
    return (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) | (uint32_t(sa) << 6) | uint32_t(funct);
}

// loop: lw t0, 0(a1); addu v0, v0, t0; sw v0, 4(a1); addiu a0, a0, -1;
//       bne a0, zero, loop; xor v1, v1, v0  -- 6 instructions per iteration
const std::vector<uint32_t> loop_words = {
    R(0, 0, 2, 0, 37),          // or v0, zero, zero
    I(35, 5, 8, 0),             // lw t0, 0(a1)
    R(2, 8, 2, 0, 33),          // addu v0, v0, t0
    I(43, 5, 2, 4),             // sw v0, 4(a1)
    I(9, 4, 4, -1),             // addiu a0, a0, -1
    I(5, 4, 0, -5),             // bne a0, zero, loop
    R(3, 2, 3, 0, 38),          // xor v1, v1, v0 (delay slot)
    R(31, 0, 0, 0, 8),          // jr ra
    0,
};
constexpr int per_iteration = 6;

void loop_aot(uint8_t* rdram, CpuContext* ctx) {
    uint64_t v0 = 0, v1 = ctx->r[3], a0 = ctx->r[4];
    const uint32_t a1 = uint32_t(ctx->r[5]);
    do {
        uint64_t t0 = vesk::sext32(vesk::ld_u32(rdram, a1));
        v0 = vesk::sext32(uint32_t(v0) + uint32_t(t0));
        vesk::st_u32(rdram, a1 + 4, uint32_t(v0));
        a0 = vesk::sext32(uint32_t(a0) - 1);
        v1 ^= v0;
    } while (a0 != 0);
    ctx->r[2] = v0;
    ctx->r[3] = v1;
    ctx->r[4] = a0;
}

// loop: lbu t0, 0(a1); sltiu t1, t0, 0x61; beq t1, zero, store; addiu a1, a1, 1
//       xori t0, t0, 0x20
// store: sb t0, 0(a2); addu v0, v0, t0; addiu a0, a0, -1; bne a0, zero, loop
//       addiu a2, a2, 1  -- 9 or 10 instructions per iteration
const std::vector<uint32_t> byte_words = {
    R(0, 0, 2, 0, 37),          // or v0, zero, zero
    I(36, 5, 8, 0),             // lbu t0, 0(a1)
    I(11, 8, 9, 0x61),          // sltiu t1, t0, 0x61
    I(4, 9, 0, 2),              // beq t1, zero, store
    I(9, 5, 5, 1),              // addiu a1, a1, 1 (delay slot)
    I(14, 8, 8, 0x20),          // xori t0, t0, 0x20
    I(40, 6, 8, 0),             // sb t0, 0(a2)
    R(2, 8, 2, 0, 33),          // addu v0, v0, t0
    I(9, 4, 4, -1),             // addiu a0, a0, -1
    I(5, 4, 0, -9),             // bne a0, zero, loop
    I(9, 6, 6, 1),              // addiu a2, a2, 1 (delay slot)
    R(31, 0, 0, 0, 8),          // jr ra
    0,
};
constexpr double byte_per_iteration = 9.5; // the source bytes below take the branch half the time

void bytes_aot(uint8_t* rdram, CpuContext* ctx) {
    uint64_t v0 = 0, a0 = ctx->r[4], t0 = 0, t1 = 0;
    uint32_t a1 = uint32_t(ctx->r[5]), a2 = uint32_t(ctx->r[6]);
    do {
        t0 = vesk::ld_u8(rdram, a1);
        t1 = t0 < 0x61;
        a1 += 1;
        if (t1) t0 ^= 0x20;
        vesk::st_u8(rdram, a2, uint8_t(t0));
        v0 = vesk::sext32(uint32_t(v0) + uint32_t(t0));
        a0 = vesk::sext32(uint32_t(a0) - 1);
        a2 += 1;
    } while (a0 != 0);
    ctx->r[2] = v0;
    ctx->r[4] = a0;
    ctx->r[5] = vesk::sext32(a1);
    ctx->r[6] = vesk::sext32(a2);
    ctx->r[8] = t0;
    ctx->r[9] = t1;
}

Xelto::ModSymbols make_symbols(const std::vector<uint32_t>& words, size_t copies) {
    Xelto::ModSymbols s;
    Xelto::ModSection section;
    section.address = base;
    section.relocatable = true;
    for (size_t c = 0; c < copies; ++c) {
        Xelto::ModFunction f;
        f.address = base + uint32_t(c * words.size() * 4);
        f.file_offset = uint32_t(c * words.size() * 4);
        for (uint32_t w : words) {
            f.words.push_back(__builtin_bswap32(w));
            for (int i = 0; i < 4; ++i) s.code_bytes.push_back(uint8_t(w >> (24 - 8 * i)));
        }
        s.functions_by_address[f.address].push_back(s.functions.size());
        s.functions.push_back(std::move(f));
    }
    section.size = uint32_t(s.code_bytes.size());
    s.sections.push_back(section);
    return s;
}

Xelto::LiveGeneratorParams params() {
    static int32_t sections[1] = {int32_t(base)};
    Xelto::LiveGeneratorParams p;
    p.get_function = &get_function;
    p.do_break = &do_break;
    p.switch_error = &switch_error;
    p.local_section_addresses = sections;
    return p;
}

struct Memory {
    uint8_t* rdram = vesk::reserve_rdram();
    ~Memory() { vesk::release_rdram(rdram); }
};

Xelto::LiveCompiledCode translate(const std::vector<uint32_t>& words, bool cache_registers) {
    Xelto::disable_pseudo_instructions();
    Xelto::ModSymbols s = make_symbols(words, 1);
    Xelto::LiveGeneratorParams p = params();
    p.cache_registers = cache_registers;
    Xelto::LiveGenerator gen(1, p);
    std::ostringstream out;
    if (!Xelto::compile_mod_function(gen, s, 0, out, {}, true)) return {};
    return gen.finish();
}

void run_translated_loop(benchmark::State& state, bool cache_registers) {
    Memory mem;
    Xelto::LiveCompiledCode code = translate(loop_words, cache_registers);
    if (!code.good) {
        state.SkipWithError("translation failed");
        return;
    }
    CpuContext ctx;
    vesk::init_context(&ctx);
    const int64_t n = state.range(0);
    for (auto _ : state) {
        ctx.r[4] = uint64_t(n);
        ctx.r[5] = vesk::sext32(0x80001000u);
        code.functions[0](mem.rdram, &ctx);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    state.counters["ns_per_instruction"] = benchmark::Counter(
        double(state.iterations()) * double(n) * per_iteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_TranslatedLoop(benchmark::State& state) { run_translated_loop(state, true); }
void BM_TranslatedLoopUncached(benchmark::State& state) { run_translated_loop(state, false); }
BENCHMARK(BM_TranslatedLoop)->Arg(1000);
BENCHMARK(BM_TranslatedLoopUncached)->Arg(1000);

void BM_AotLoop(benchmark::State& state) {
    Memory mem;
    CpuContext ctx;
    vesk::init_context(&ctx);
    const int64_t n = state.range(0);
    for (auto _ : state) {
        ctx.r[4] = uint64_t(n);
        ctx.r[5] = vesk::sext32(0x80001000u);
        loop_aot(mem.rdram, &ctx);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    state.counters["ns_per_instruction"] = benchmark::Counter(
        double(state.iterations()) * double(n) * per_iteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AotLoop)->Arg(1000);

// Source bytes alternate below and above 0x61, so the branch goes both ways.
void fill_bytes(uint8_t* rdram, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        vesk::st_u8(rdram, 0x80001000u + uint32_t(i), uint8_t(i & 1 ? 0x41 + i % 26 : 0x61 + i % 26));
}

template <typename Body>
void run_byte_loop(benchmark::State& state, Body body) {
    Memory mem;
    const int64_t n = state.range(0);
    fill_bytes(mem.rdram, n);
    CpuContext ctx;
    vesk::init_context(&ctx);
    for (auto _ : state) {
        ctx.r[4] = uint64_t(n);
        ctx.r[5] = vesk::sext32(0x80001000u);
        ctx.r[6] = vesk::sext32(0x80003000u);
        body(mem.rdram, &ctx);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    state.counters["ns_per_instruction"] =
        benchmark::Counter(double(state.iterations()) * double(n) * byte_per_iteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_translated_bytes(benchmark::State& state, bool cache_registers) {
    Xelto::LiveCompiledCode code = translate(byte_words, cache_registers);
    if (!code.good) {
        state.SkipWithError("translation failed");
        return;
    }
    run_byte_loop(state, code.functions[0]);
}
void BM_TranslatedBytes(benchmark::State& state) { run_translated_bytes(state, true); }
void BM_TranslatedBytesUncached(benchmark::State& state) { run_translated_bytes(state, false); }
void BM_AotBytes(benchmark::State& state) { run_byte_loop(state, &bytes_aot); }
BENCHMARK(BM_TranslatedBytes)->Arg(1000);
BENCHMARK(BM_TranslatedBytesUncached)->Arg(1000);
BENCHMARK(BM_AotBytes)->Arg(1000);

void BM_TranslationThroughput(benchmark::State& state) {
    Xelto::disable_pseudo_instructions();
    const size_t copies = 200;
    Xelto::ModSymbols s = make_symbols(loop_words, copies);
    for (auto _ : state) {
        Xelto::LiveGenerator gen(copies, params());
        std::ostringstream out;
        for (size_t i = 0; i < copies; ++i) Xelto::compile_mod_function(gen, s, i, out, {}, true);
        Xelto::LiveCompiledCode code = gen.finish();
        benchmark::DoNotOptimize(code.code);
    }
    state.counters["instructions_per_second"] = benchmark::Counter(
        double(state.iterations()) * double(copies * loop_words.size()), benchmark::Counter::kIsRate);
    state.counters["of_goal"] = benchmark::Counter(
        double(state.iterations()) * double(copies * loop_words.size()) / 5e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslationThroughput);

// One function of n switch statements (lui, addu, lw, jr, a one-entry table):
// translation time per instruction stays flat as n grows.
void BM_TranslationManySwitches(benchmark::State& state) {
    Xelto::disable_pseudo_instructions();
    std::vector<uint32_t> words;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const uint32_t at = base + 4 * uint32_t(words.size());
        const uint32_t table = at + 20;
        words.push_back(I(15, 0, 2, int((table + 0x8000) >> 16))); // lui v0, %hi(table)
        words.push_back(R(2, 4, 2, 0, 33));                       // addu v0, v0, a0
        words.push_back(I(35, 2, 2, int(int16_t(table & 0xFFFF)))); // lw v0, %lo(table)(v0)
        words.push_back(R(2, 0, 0, 0, 8));                        // jr v0
        words.push_back(0);
        words.push_back(at + 28); // the table's one entry
        words.push_back(0);       // ends the table
    }
    words.push_back(R(31, 0, 0, 0, 8));
    words.push_back(0);
    Xelto::ModSymbols s = make_symbols(words, 1);
    for (auto _ : state) {
        Xelto::LiveGenerator gen(1, params());
        std::ostringstream out;
        if (!Xelto::compile_mod_function(gen, s, 0, out, {}, true)) {
            state.SkipWithError("the function failed to translate");
            return;
        }
        Xelto::LiveCompiledCode code = gen.finish();
        benchmark::DoNotOptimize(code.code);
    }
    state.counters["instructions_per_second"] =
        benchmark::Counter(double(state.iterations()) * double(words.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslationManySwitches)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The fixture's functions as a mod's one section.
bool load_mod_code(Xelto::ModSymbols& s, size_t& instructions) {
    std::ifstream in(std::string(XELTO_BENCH_FIXTURES) + "/mod_code.bin", std::ios::binary);
    const std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&](size_t at) {
        return uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8 | uint32_t(blob[at + 2]) << 16 | uint32_t(blob[at + 3]) << 24;
    };
    if (blob.size() < 4) return false;
    const uint32_t count = le32(0);
    const size_t code = 4 + 8 * size_t(count);
    if (blob.size() < code) return false;
    s.code_bytes.assign(blob.begin() + long(code), blob.end());
    instructions = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = le32(4 + 8 * i), size = le32(8 + 8 * i);
        if (offset % 4 != 0 || size % 4 != 0 || offset + size > s.code_bytes.size()) return false;
        Xelto::ModFunction f;
        f.address = base + offset;
        f.file_offset = offset;
        for (uint32_t k = 0; k < size; k += 4) {
            uint32_t w;
            std::memcpy(&w, s.code_bytes.data() + offset + k, 4);
            f.words.push_back(w); // the file's big-endian bytes, as make_symbols stores them
        }
        s.functions_by_address[f.address].push_back(s.functions.size());
        s.functions.push_back(std::move(f));
        instructions += size / 4;
    }
    Xelto::ModSection section;
    section.address = base;
    section.relocatable = true;
    section.size = uint32_t(s.code_bytes.size());
    s.sections.push_back(section);
    return true;
}

void BM_TranslationThroughputModSized(benchmark::State& state) {
    Xelto::disable_pseudo_instructions();
    Xelto::ModSymbols s;
    size_t instructions = 0;
    if (!load_mod_code(s, instructions)) {
        state.SkipWithError("fixtures/mod_code.bin");
        return;
    }
    for (auto _ : state) {
        Xelto::LiveGenerator gen(s.functions.size(), params());
        std::ostringstream out;
        for (size_t i = 0; i < s.functions.size(); ++i) {
            if (!Xelto::compile_mod_function(gen, s, i, out, {}, true)) {
                state.SkipWithError("a function failed to translate");
                return;
            }
        }
        Xelto::LiveCompiledCode code = gen.finish();
        if (!code.good) {
            state.SkipWithError("finish failed");
            return;
        }
        benchmark::DoNotOptimize(code.code);
    }
    state.counters["instructions"] = double(instructions);
    state.counters["instructions_per_second"] =
        benchmark::Counter(double(state.iterations()) * double(instructions), benchmark::Counter::kIsRate);
    state.counters["of_goal"] =
        benchmark::Counter(double(state.iterations()) * double(instructions) / 5e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslationThroughputModSized)->Unit(benchmark::kMillisecond);

} // namespace
