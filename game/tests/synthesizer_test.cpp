#include <bit>
#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

std::vector<std::string> g_log;
uint32_t g_synth;

void fake_mask(uint8_t*, CpuContext* ctx) { ret_u32(ctx, 0); }

// Output stage stand-ins: the parameter routine logs, the pull writes one marker command.
void fake_output_param(uint8_t*, CpuContext* ctx) {
    g_log.push_back("param " + std::to_string(ctx->r[vesk::reg::a1]) + " " +
                    std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a2])));
    ret_u32(ctx, 0);
}
void fake_output_pull(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t k = static_cast<uint32_t>(ctx->r[vesk::reg::a2]), clock = static_cast<uint32_t>(ctx->r[vesk::reg::a3]);
    const uint32_t slot = vesk::gc::arg_u32(rdram, ctx, 4);
    g_log.push_back("pull " + std::to_string(k) + " " + std::to_string(clock));
    st_u32(rdram, slot, 0xAA000000u | k);
    st_u32(rdram, slot + 4, clock);
    ret_u32(ctx, slot + 8);
}
// A client callback: logs the client and the update time, asks again in 10 ms.
void fake_client(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("client " + std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a0])) + " at " +
                    std::to_string(ld_s32(rdram, g_synth + Synth::update_time)));
    ret_u32(ctx, 10000);
}
// The envelope mixer's parameter routine: logs the updates handed to a chain.
void fake_mixer_param(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t comp = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), u = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    g_log.push_back("update " + std::to_string(comp) + " op " + std::to_string(ld_s16(rdram, u + ParamUpdate::op)) +
                    " t " + std::to_string(ld_s32(rdram, u + ParamUpdate::time)) + " data " +
                    std::to_string(ld_u32(rdram, u + ParamUpdate::data)) + " more " +
                    std::to_string(ld_s32(rdram, u + ParamUpdate::more)));
    ret_u32(ctx, 0);
}

// The fakes' addresses, held by the records as routine words.
constexpr uint32_t output_param = 0x80F00000, output_pull = 0x80F00010, mixer_param = 0x80F00020;
constexpr uint32_t client_routine = 0x80F00030;

class SynthTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t S = Synth::at, out = 0x80110000, voices = 0x80120000, updates = 0x80130000;
    vesk::test::ScopedFunctionReplacement mask{&func_8003C3B0, &fake_mask};

    void SetUp() override {
        vesk::add_function_address(output_param, fake_output_param);
        vesk::add_function_address(output_pull, fake_output_pull);
        vesk::add_function_address(mixer_param, fake_mixer_param);
        vesk::add_function_address(client_routine, fake_client);
        g_log.clear();
        g_synth = S;
        write_u32(Synth::current, S);
        write_u32(S + Synth::output, out);
        write_u32(out + AudioFilter::pull, output_pull);
        write_u32(out + AudioFilter::param, output_param);
        write_u32(S + Synth::output_rate, 44100);
        write_u32(S + Synth::pass_length, 160);
        // microseconds to samples: t * rate / 1e6 (+0), ramps the same
        write_f64(0x80029030, 1000000.0);
        write_f64(0x80029038, 0.0);
        write_f64(0x80029040, 1000000.0);
        write_f64(0x80029048, 0.0);
        for (uint32_t i = 0; i < 24; ++i) {
            const uint32_t v = voices + PhysVoice::size * i;
            vesk::gc::call(rdram, &ctx, func_8003FFAC, {v, S + Synth::free_voices});
            write_u32(v + PhysVoice::head, v + PhysVoice::mixer);
            write_u32(v + PhysVoice::mixer + AudioFilter::param, mixer_param);
            write_u32(v + PhysVoice::steal_delay, 0xBAD);
        }
        for (uint32_t i = 0; i < 64; ++i) vesk::gc::call(rdram, &ctx, func_80045108, {updates + ParamUpdate::size * i});
    }
    uint32_t add_client(uint32_t c) {
        write_u32(c + SynthClient::callback, client_routine);
        vesk::gc::call(rdram, &ctx, func_80048460, {S, c});
        return c;
    }
    uint32_t frame(uint32_t n, uint32_t buf = 0x80140000, uint32_t count = 0x8013F000, uint32_t dest = 0x80200000) {
        return vesk::gc::call_u32(rdram, &ctx, func_80044F2C, {buf, count, dest, n});
    }
};

TEST_F(SynthTest, CentsToRatio) {
    struct Row {
        int32_t cents;
        uint32_t bits;
    };
    for (const Row& r : {Row{1200, 0x400000FA}, Row{-1200, 0x3F00007D}, Row{0, 0x3F800000}})
        EXPECT_F32_BITS(vesk::gc::call_f32(rdram, &ctx, func_80048C80, {static_cast<uint32_t>(r.cents)}),
                        std::bit_cast<float>(r.bits));
    for (int32_t c : {1, 2, 3, 7, 100, -1, -5, -4800, 37}) {
        // naive reference: one single multiply per step
        float base = std::bit_cast<float>(c >= 0 ? 0x3F8012EFu : 0x3F7FDA28u), r = 1.0f;
        for (uint32_t n = static_cast<uint32_t>(c >= 0 ? c : -c); n; n >>= 1) {
            if (n & 1) r *= base;
            base *= base;
        }
        EXPECT_F32_BITS(vesk::gc::call_f32(rdram, &ctx, func_80048C80, {static_cast<uint32_t>(c)}), r) << c;
    }
}

TEST_F(SynthTest, MicrosecondsToSamplesReadsTheConstants) {
    write_f64(0x80029038, 0.5);
    write_f64(0x80029040, 500000.0);
    struct Row {
        int32_t us, samples, ramp;
    };
    // 1000 us: 44.1 + 0.5 -> 44; ramp 88.2 -> 88 -> 80
    for (const Row& r : {Row{1000, 44, 80}, Row{0, 0, 0}, Row{10000, 441, 880}, Row{22, 1, 0}}) {
        EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800451B4, {S, static_cast<uint32_t>(r.us)}), r.samples) << r.us;
        EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800451FC, {S, static_cast<uint32_t>(r.us)}), r.ramp) << r.us;
    }
}

TEST_F(SynthTest, NoClientWritesNothing) {
    write_u32(0x80140000, 0x12345678);
    write_u32(0x8013F000, 99);
    EXPECT_EQ(frame(368), 0x80140000u);
    EXPECT_EQ(read_u32(0x8013F000), 0u);
    EXPECT_EQ(read_u32(0x80140000), 0x12345678u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(SynthTest, FrameRunsPassesOf160AndAdvancesTheOutput) {
    add_client(0x80150000);
    write_u32(0x80150000 + SynthClient::due, 5000); // not due in this frame
    const uint32_t end = frame(368);
    EXPECT_EQ(end, 0x80140000u + 6 * 8);
    EXPECT_EQ(read_u32(0x8013F000), 6u);
    const uint32_t words[] = {0x07000000, 0, 0xAA0000A0, 0, 0x07000000, 0, 0xAA0000A0, 160, 0x07000000, 0, 0xAA000030, 320};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(0x80140000 + 4 * i), words[i]) << i;
    EXPECT_EQ(g_log, (std::vector<std::string>{"param 6 2149580800", "pull 160 0", "param 6 2149581440", "pull 160 160",
                                               "param 6 2149582080", "pull 48 320"}));
    EXPECT_EQ(read_u32(S + Synth::clock), 368u);
}

TEST_F(SynthTest, LaterClientFirstOnTiesAndUpdatesStampedOnSixteen) {
    const uint32_t a = add_client(0x80150000), b = add_client(0x80150040);
    write_u32(a + SynthClient::due, 1000);
    write_u32(b + SynthClient::due, 1000);
    frame(1200);
    // both due at 1000: b (added later) first; each then due 441 later, inside the frame
    std::vector<std::string> clients;
    for (auto& l : g_log)
        if (l.rfind("client", 0) == 0) clients.push_back(l);
    EXPECT_EQ(clients, (std::vector<std::string>{"client " + std::to_string(b) + " at 992",
                                                 "client " + std::to_string(a) + " at 992"}));
    EXPECT_EQ(read_u32(a + SynthClient::due), 1441u);
    EXPECT_EQ(read_u32(S + Synth::update_time), 1440u);
}

class VoiceStealTest : public SynthTest {
protected:
    static constexpr uint32_t players = 0x80160000, config = 0x8015F000;
    uint32_t player(uint32_t i) { return players + SynthVoice::size * i; }
    int32_t allocate(uint32_t x, int16_t priority) {
        write_u16(config, static_cast<uint16_t>(priority));
        write_u16(config + 2, 0);
        write_u8(config + 4, 0);
        return vesk::gc::call_s32(rdram, &ctx, func_80048550, {S, x, config});
    }
};

TEST_F(VoiceStealTest, StealsTheOldestLowestPriority) {
    struct Row {
        int16_t priority;
        int32_t result;
    };
    for (const Row& r : {Row{4, 1}, Row{2, 0}, Row{5, 1}, Row{3, 1}}) {
        for (uint32_t a = 0; a < Synth::size; a += 4) write_u32(S + a, 0);
        for (uint32_t a = 0; a < 32 * SynthVoice::size; a += 4) write_u32(players + a, 0);
        SetUp();
        for (uint32_t i = 0; i < 24; ++i) ASSERT_EQ(allocate(player(i), i < 2 ? 3 : 5), 1);
        const uint32_t first = read_u32(player(0) + SynthVoice::phys);
        EXPECT_EQ(first, voices + 23 * PhysVoice::size); // the free list runs backwards
        write_u32(S + Synth::update_time, 1000);
        g_log.clear();
        const uint32_t x = player(30);
        EXPECT_EQ(allocate(x, r.priority), r.result) << r.priority;
        if (r.result == 0) {
            EXPECT_EQ(read_u32(x + SynthVoice::phys), 0u);
            EXPECT_TRUE(g_log.empty());
            continue;
        }
        EXPECT_EQ(read_u32(x + SynthVoice::phys), first);
        EXPECT_EQ(read_u32(player(0) + SynthVoice::phys), 0u);
        EXPECT_EQ(read_u32(first + PhysVoice::owner), x);
        EXPECT_EQ(read_u32(first + PhysVoice::steal_delay), 512u);
        const std::string m = std::to_string(first + PhysVoice::mixer);
        vesk::gc::call(rdram, &ctx, func_800487B0, {S, x, 0x80170000u});
        EXPECT_EQ(g_log, (std::vector<std::string>{"update " + m + " op 11 t 1000 data 0 more 448",
                                                   "update " + m + " op 15 t 1512 data 0 more 0",
                                                   "update " + m + " op 14 t 1512 data 2148990976 more 0"}));
    }
}

TEST_F(VoiceStealTest, ReleasedVoicesComeBackFirstAndAtTheEndOfTheFrame) {
    ASSERT_EQ(allocate(player(0), 3), 1);
    const uint32_t p = read_u32(player(0) + SynthVoice::phys);
    vesk::gc::call(rdram, &ctx, func_800484B0, {S, player(0)});
    EXPECT_EQ(read_u32(player(0) + SynthVoice::phys), 0u);
    EXPECT_EQ(read_u32(S + Synth::to_free), p);
    ASSERT_EQ(allocate(player(1), 3), 1);
    EXPECT_EQ(read_u32(player(1) + SynthVoice::phys), p); // the to-free list is preferred
    vesk::gc::call(rdram, &ctx, func_800484B0, {S, player(1)});
    vesk::gc::call(rdram, &ctx, func_80045120, {S});
    EXPECT_EQ(read_u32(S + Synth::to_free), 0u);
    EXPECT_EQ(read_u32(S + Synth::free_voices), p);
}

TEST_F(VoiceStealTest, RequestsPostTheirPayloads) {
    ASSERT_EQ(allocate(player(0), 3), 1);
    const uint32_t p = read_u32(player(0) + SynthVoice::phys);
    const std::string m = std::to_string(p + PhysVoice::mixer);
    write_u32(S + Synth::update_time, 64);
    g_log.clear();
    vesk::gc::call(rdram, &ctx, func_800489E0, {S, player(0), 0x8000u, 1000u}); // s16 -32768, ramp 44 -> 32
    vesk::gc::call(rdram, &ctx, func_80048AA0, {S, player(0), 200u});
    vesk::gc::call(rdram, &ctx, func_80048AA0, {S, player(0), 100u});
    vesk::gc::call(rdram, &ctx, func_80048B40, {S, player(0), 0x1FFu});
    vesk::gc::call(rdram, &ctx, func_80048950, {S, player(0), 0x3FC00000u});
    vesk::gc::call(rdram, &ctx, func_80048730, {S, player(0)});
    vesk::gc::call(rdram, &ctx, func_80048730, {S, player(5)}); // no physical voice: nothing
    EXPECT_EQ(g_log, (std::vector<std::string>{"update " + m + " op 11 t 64 data 4294934528 more 32",
                                               "update " + m + " op 16 t 64 data 127 more 0",
                                               "update " + m + " op 16 t 64 data 100 more 0",
                                               "update " + m + " op 12 t 64 data 255 more 0",
                                               "update " + m + " op 7 t 64 data 1069547520 more 0",
                                               "update " + m + " op 15 t 64 data 0 more 0"}));
}

} // namespace
