#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

std::vector<std::string> g_made;
constexpr uint32_t param_logger = 0x80F00100;

std::string hex(uint64_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", static_cast<uint32_t>(v));
    return b;
}
void log_param(uint8_t*, CpuContext* ctx) {
    g_made.push_back("param " + hex(ctx->r[vesk::reg::a0]) + " " + hex(ctx->r[vesk::reg::a1]) + " " +
                     hex(ctx->r[vesk::reg::a2]));
    ret_u32(ctx, 0);
}
// Component makers: log, and give the component the logging parameter routine.
template <const char* Name>
void maker(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t comp = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    st_u32(rdram, comp + AudioFilter::param, param_logger);
    g_made.push_back(std::string(Name) + " " + hex(comp));
}
constexpr char out_name[] = "output", aux_name[] = "aux", main_name[] = "main", effect_name[] = "effect",
               loader_name[] = "loader", resampler_name[] = "resampler", mixer_name[] = "mixer";

class SynthCreateTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t S = Synth::at, C = 0x80110000, heap = 0x80110100, area = 0x80200000;
    vesk::test::ScopedFunctionReplacement r1{&func_80045A88, &maker<out_name>};
    vesk::test::ScopedFunctionReplacement r2{&func_800459D0, &maker<aux_name>};
    vesk::test::ScopedFunctionReplacement r3{&func_80045A2C, &maker<main_name>};
    vesk::test::ScopedFunctionReplacement r4{&func_80048BE0, &maker<effect_name>};
    vesk::test::ScopedFunctionReplacement r5{&func_80045894, &maker<loader_name>};
    vesk::test::ScopedFunctionReplacement r6{&func_80045944, &maker<resampler_name>};
    vesk::test::ScopedFunctionReplacement r7{&func_800457DC, &maker<mixer_name>};

    void SetUp() override {
        vesk::add_function_address(param_logger, log_param);
        g_made.clear();
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, area, 0x10000u});
        write_u32(C + SynthConfig::voices, 2);
        write_u32(C + SynthConfig::updates, 3);
        write_u32(C + SynthConfig::fetch_setup, 0x80037228);
        write_u32(C + SynthConfig::heap, heap);
        write_u32(C + SynthConfig::output_rate, 44095);
    }
};

TEST_F(SynthCreateTest, BuildsTheTreeVoicesAndPoolInOrder) {
    write_u8(C + SynthConfig::effect_kind, 0);
    vesk::gc::call(rdram, &ctx, func_8003FF50, {S, C});
    EXPECT_EQ(read_u32(Synth::current), S);
    // heap order: output 32, aux 80, aux table 16, main 32, main table 16, voices 2 x 220 -> 448, updates 96
    const uint32_t out = area, aux = area + 0x20, main = area + 0x80, v0 = area + 0xB0, v1 = v0 + 220,
                   ups = v0 + 0x1C0;
    EXPECT_EQ(read_u32(S + Synth::output), out);
    EXPECT_EQ(read_u32(S + Synth::aux_buses), aux);
    EXPECT_EQ(read_u32(S + Synth::main_bus), main);
    EXPECT_EQ(read_u32(S + Synth::pass_length), 160u);
    EXPECT_EQ(read_u32(S + Synth::aux_count), 1u);
    EXPECT_EQ(read_u32(S + Synth::output_rate), 44095u);
    EXPECT_EQ(read_u32(S + Synth::heap), heap);
    std::vector<std::string> want{"output " + hex(out), "aux " + hex(aux), "main " + hex(main),
                                  "param " + hex(main) + " 2 " + hex(aux)};
    for (uint32_t v : {v0, v1}) {
        for (std::string s : {"loader " + hex(v + 0x10), "param " + hex(v + 0x10) + " 1 0",
                              "resampler " + hex(v + 0x58), "param " + hex(v + 0x58) + " 1 " + hex(v + 0x10),
                              "mixer " + hex(v + 0x8C), "param " + hex(v + 0x8C) + " 1 " + hex(v + 0x58),
                              "param " + hex(aux) + " 2 " + hex(v + 0x8C)})
            want.push_back(s);
        EXPECT_EQ(read_u32(v + PhysVoice::head), v + PhysVoice::mixer);
    }
    want.push_back("param " + hex(out) + " 1 " + hex(main));
    EXPECT_EQ(g_made, want);
    // free list in reverse address order; pool hands out the last record first
    EXPECT_EQ(read_u32(S + Synth::free_voices), v1);
    EXPECT_EQ(read_u32(v1), v0);
    EXPECT_EQ(read_u32(v0), 0u);
    EXPECT_EQ(read_u32(S + Synth::update_pool), ups + 56);
    EXPECT_EQ(read_u32(ups + 56), ups + 28);
    EXPECT_EQ(read_u32(ups + 28), ups);
    EXPECT_EQ(read_u32(ups), 0u);
    // a second start does nothing
    g_made.clear();
    vesk::gc::call(rdram, &ctx, func_8003FF50, {0x80300000u, C});
    EXPECT_TRUE(g_made.empty());
    EXPECT_EQ(read_u32(Synth::current), S);
}

TEST_F(SynthCreateTest, EffectKindMakesTheEffectUnit) {
    write_u8(C + SynthConfig::effect_kind, 1);
    vesk::gc::call(rdram, &ctx, func_8003FF50, {S, C});
    EXPECT_EQ(g_made[3], "effect " + hex(S));
    for (const std::string& s : g_made) EXPECT_NE(s, "param " + hex(area + 0x80) + " 2 " + hex(area + 0x20));
    vesk::gc::call(rdram, &ctx, func_8003FF7C, {S});
    EXPECT_EQ(read_u32(Synth::current), 0u);
    EXPECT_EQ(read_u32(S + Synth::clients), 0u);
}

} // namespace
