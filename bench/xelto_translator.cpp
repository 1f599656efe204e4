// Live translator speed: translated MIPS code against the same loop written
// as ahead-of-time C++ (goal: at most 2 times the C++ loop's time per
// instruction, both measured in the same run), and translation throughput
// (goal: at least 5 M MIPS instructions/s; "of_goal" is the measured rate over
// 5 M/s, so 1 or more meets it).

#include <benchmark/benchmark.h>

#include <sstream>

#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"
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

void BM_TranslatedLoop(benchmark::State& state) {
    Xelto::disable_pseudo_instructions();
    Memory mem;
    Xelto::ModSymbols s = make_symbols(loop_words, 1);
    Xelto::LiveGenerator gen(1, params());
    std::ostringstream out;
    if (!Xelto::compile_mod_function(gen, s, 0, out, {}, true)) {
        state.SkipWithError("translation failed");
        return;
    }
    Xelto::LiveCompiledCode code = gen.finish();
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
BENCHMARK(BM_TranslatedLoop)->Arg(1000);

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

} // namespace
