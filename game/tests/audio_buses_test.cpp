#include <utility>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

void mask(uint8_t*, CpuContext* ctx) { ret_u32(ctx, 0); }
void idle_client(uint8_t*, CpuContext* ctx) { ret_u32(ctx, 1000000); }
constexpr uint32_t client_routine = 0x80F00200;

class AudioBusTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t S = Synth::at, C = 0x80110000, heap = 0x80110100, client = 0x80110200;
    vesk::test::ScopedFunctionReplacement m{&func_8003C3B0, &mask};
    void SetUp() override {
        vesk::add_function_address(client_routine, idle_client);
        // the component routines the records name, as the loaded main segment would map them
        for (auto [a, f] : {std::pair{0x800465E0u, &func_800465E0}, {0x800466BCu, &func_800466BC},
                            {0x800473C0u, &func_800473C0}, {0x80047500u, &func_80047500},
                            {0x80048380u, &func_80048380}, {0x80048428u, &func_80048428}})
            vesk::add_function_address(a, f);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, 0x80200000u, 0x10000u});
        write_u32(C + SynthConfig::heap, heap);
        write_u32(C + SynthConfig::output_rate, 44100);
        vesk::gc::call(rdram, &ctx, func_8003FF50, {S, C}); // no voices, no effect unit
        write_u32(client + SynthClient::callback, client_routine);
        vesk::gc::call(rdram, &ctx, func_80048460, {S, client});
        write_u32(client + SynthClient::due, 100000);
    }
};

TEST_F(AudioBusTest, IdlePassesProduceSilenceCommands) {
    const uint32_t buf = 0x80140000, count = 0x8013FFF0, dest = 0x80300000;
    const uint32_t end = vesk::gc::call_u32(rdram, &ctx, func_80044F2C, {buf, count, dest, 368u});
    std::vector<uint32_t> want;
    uint32_t o = dest;
    for (uint32_t n : {160u, 160u, 48u}) {
        const uint32_t b = 2 * n;
        for (uint32_t w : {0x07000000u, 0u, 0x02000440u, b, 0x02000580u, b, 0x020006C0u, b, 0x02000800u, b,
                           0x08000000u, b, 0x0C007FFFu, 0x06C00440u, 0x0C007FFFu, 0x08000580u, 0x08000000u, b,
                           0x0D000000u, 0x04400580u, 0x08000000u, 2 * b, 0x06000000u, o})
            want.push_back(w);
        o += 4 * n;
    }
    EXPECT_EQ(end, buf + 4 * static_cast<uint32_t>(want.size()));
    EXPECT_EQ(read_u32(count), want.size() / 2);
    for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(read_u32(buf + 4 * i), want[i]) << i;
}

TEST_F(AudioBusTest, BusSourcesGoToTheTableWithoutACapacityCheck) {
    const uint32_t aux = read_u32(S + Synth::aux_buses), table = 0x80150000;
    vesk::gc::call(rdram, &ctx, func_800459D0, {aux, table, 1u});
    EXPECT_EQ(read_u32(aux + AudioFilter::kind), 6u);
    EXPECT_EQ(read_u32(aux + AudioFilter::pull), 0x800465E0u);
    EXPECT_EQ(read_u32(aux + AudioFilter::param), 0x800466BCu);
    for (uint32_t v : {0x11u, 0x22u, 0x33u}) vesk::gc::call(rdram, &ctx, func_800466BC, {aux, 2u, v});
    vesk::gc::call(rdram, &ctx, func_800466BC, {aux, 1u, 0x44u}); // ignored
    EXPECT_EQ(read_u32(aux + 0x14), 3u);
    EXPECT_EQ(read_u32(table), 0x11u);
    EXPECT_EQ(read_u32(table + 8), 0x33u);
    EXPECT_EQ(read_u32(table + 12), 0u);
    const uint32_t out = read_u32(S + Synth::output);
    EXPECT_EQ(read_u32(out + AudioFilter::kind), 3u);
    EXPECT_EQ(read_u32(out + AudioFilter::source), read_u32(S + Synth::main_bus));
    EXPECT_EQ(read_u32(out + 0x18), 1u);
}

} // namespace
