#include <bit>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::call_text;
using Calls = std::vector<std::string>;

class SoundPlayerTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t P = 0x80100000, C = 0x80100100, heap = 0x80100200, area = 0x80200000;
    static constexpr uint32_t Y = Synth::at;
    static constexpr uint32_t sound = 0x80300000, env = 0x80300040, wave = 0x80300080;

    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&func_8003C3B0, "mask", 1);
        fakes.record(&func_80048550, "valloc", 2);
        fakes.record(&func_800487B0, "start", 3);
        fakes.record(&func_80048B40, "vpan", 3);
        fakes.record(&func_800489E0, "vvol", 4);
        fakes.record(&func_80048950, "vpitch", 3);
        fakes.record(&func_80048AA0, "vmix", 3);
        fakes.record(&func_80048730, "vstop", 2);
        fakes.record(&func_800484B0, "vfree", 2);
        write_f64(0x80029018, 0.0001);
        write_f64(0x80029020, 2147483647.0);
        write_u32(Synth::current, Y);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, area, 0x10000u});
        write_u32(C + 0, 4);
        write_u32(C + 4, 8);
        write_u32(C + 8, heap);
        vesk::gc::call(rdram, &ctx, func_80044230, {P, C});
        set_sound(0, 100, {20000, 20000, 30000}, 120, 90);
        fakes.clear_calls();
    }
    void set_sound(uint8_t pan, uint8_t volume, std::vector<int32_t> times, uint8_t attack, uint8_t decay) {
        write_u32(sound + SoundRecord::envelope, env);
        write_u32(sound + SoundRecord::wave, wave);
        write_u8(sound + SoundRecord::pan, pan);
        write_u8(sound + SoundRecord::volume, volume);
        for (uint32_t i = 0; i < 3; ++i) write_u32(env + 4 * i, static_cast<uint32_t>(times[i]));
        write_u8(env + EnvelopeRecord::attack_volume, attack);
        write_u8(env + EnvelopeRecord::decay_volume, decay);
    }
    uint32_t state(int32_t i) { return read_u32(P + 0x40) + 48u * static_cast<uint32_t>(i); }
    int32_t allocate(uint32_t s = sound) { return vesk::gc::call_s32(rdram, &ctx, func_80044930, {P, s}); }
    void request(TranslatedFunction f, uint32_t v = 0) { vesk::gc::call(rdram, &ctx, f, {P, v}); }
    int32_t tick() { return vesk::gc::call_s32(rdram, &ctx, func_80044358, {P}); }
    int32_t request_state() { return vesk::gc::call_s32(rdram, &ctx, func_80044B00, {P}); }
    int32_t play_state(int32_t i) { return static_cast<int32_t>(read_u32(state(i) + 0x28)); }
    Calls voice_calls() { return fakes.calls({"valloc", "start", "vpan", "vvol", "vpitch", "vmix", "vstop", "vfree"}); }
    // Pending (delta, type) of the player's queue.
    std::vector<std::pair<int32_t, int16_t>> pending() {
        std::vector<std::pair<int32_t, int16_t>> v;
        for (uint32_t n = read_u32(P + 0x14 + EventQueue::pending); n != 0; n = read_u32(n))
            v.push_back({static_cast<int32_t>(read_u32(n + EventNode::delta)),
                         static_cast<int16_t>(read_u16(n + EventNode::event))});
        return v;
    }
    // Allocates, selects and plays state 0 with pitch ratio p; v0 of the callback that plays it.
    int32_t start_playing(float p = 1.0f) {
        EXPECT_EQ(allocate(), 0);
        request(func_80044A40, 0);
        request(func_80044B20, std::bit_cast<uint32_t>(p));
        request(func_80044A50);
        return tick();
    }
    engine_test::EngineFakes fakes;
};

TEST_F(SoundPlayerTest, CreationRegistersTheClientAndTakesTheFirstTick) {
    EXPECT_EQ(read_u32(Y + Synth::clients), P);
    EXPECT_EQ(read_u32(P + SynthClient::data), P);
    EXPECT_EQ(read_u32(P + SynthClient::callback), 0x80044358u);
    EXPECT_EQ(read_u32(P + 0x38), Y);
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + 0x3C)), -1);
    EXPECT_EQ(read_u32(P + 0x48), 16000u);
    EXPECT_EQ(read_u32(P + 0x4C), 16000u);
    EXPECT_EQ(read_u16(P + 0x28), 5u);
    EXPECT_TRUE(pending().empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_u32(state(i) + 0x1C), 0u);
}

TEST_F(SoundPlayerTest, IdlePlayerIsCalledEveryTick) {
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(tick(), 16000);
        EXPECT_EQ(read_u32(P + 0x50), 16000u * n);
    }
    EXPECT_TRUE(voice_calls().empty());
}

TEST_F(SoundPlayerTest, AllocationTakesTheFirstFreeStateWithItsVolume) {
    struct Row {
        uint8_t volume;
        int16_t expected;
    };
    int32_t i = 0;
    for (const Row& r : {Row{127, 0x7FFF}, Row{64, 16512}, Row{0, 0}, Row{1, 258}}) {
        write_u8(sound + SoundRecord::volume, r.volume);
        ASSERT_EQ(allocate(), i);
        EXPECT_EQ(static_cast<int16_t>(read_u16(state(i) + 0x2C)), r.expected) << int(r.volume);
        EXPECT_EQ(read_u32(state(i) + 0x1C), sound);
        EXPECT_EQ(read_u16(state(i) + 0x20), 5u);
        EXPECT_F32_BITS(read_f32(state(i) + 0x24), 1.0f);
        EXPECT_EQ(read_u8(state(i) + 0x2E), 64);
        EXPECT_EQ(read_u8(state(i) + 0x2F), 0);
        ++i;
    }
    EXPECT_EQ(allocate(), -1);
    // a stopped state is freed and taken again; the selection goes with it
    request(func_80044A40, 2);
    request(func_800449F0, 2);
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + 0x3C)), -1);
    EXPECT_EQ(allocate(), 2);
}

TEST_F(SoundPlayerTest, PlayStartsTheVoiceAndSchedulesTheDecayByPitch) {
    set_sound(0, 127, {10000, 20000, 30000}, 120, 90);
    EXPECT_EQ(allocate(), 0);
    request(func_80044A40, 0);
    request(func_80044BC0, 100);
    request(func_80044C10, 33);
    request(func_80044B20, std::bit_cast<uint32_t>(2.0f));
    request(func_80044A50);
    EXPECT_EQ(tick(), 5000); // attack 10,000 at pitch 2.0
    const uint32_t s = state(0);
    EXPECT_EQ(voice_calls(), (Calls{call_text("valloc", {Y, s}), call_text("start", {Y, s, wave}),
                                    call_text("vpan", {Y, s, 36}), call_text("vvol", {Y, s, 0x7FFF * 120 / 127, 10000}),
                                    call_text("vpitch", {Y, s, 0x40000000}), call_text("vmix", {Y, s, 33})}));
    EXPECT_EQ(play_state(0), 1);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int16_t>>{{11000, 5}}));
    fakes.clear_calls();
    EXPECT_EQ(tick(), 10000); // decay 20,000 at pitch 2.0 posts the stop 10,000 later
    EXPECT_EQ(voice_calls(), (Calls{call_text("vvol", {Y, s, 90 * 0x7FFF / 127, 10000})}));
}

TEST_F(SoundPlayerTest, PanIsClampedToTheRange) {
    struct Row {
        uint8_t bank_pan, pan;
        uint32_t expected;
    };
    for (const Row& r : {Row{0, 100, 36}, Row{127, 127, 127}, Row{10, 20, 0}, Row{64, 64, 64}, Row{0, 0, 0}}) {
        SetUp();
        set_sound(r.bank_pan, 100, {20000, 20000, 30000}, 120, 90);
        start_playing();
        fakes.clear_calls();
        request(func_80044BC0, r.pan);
        tick();
        EXPECT_EQ(voice_calls(), (Calls{call_text("vpan", {Y, state(0), r.expected})})) << int(r.bank_pan) << " " << int(r.pan);
    }
}

TEST_F(SoundPlayerTest, PitchBelowTheLimitBecomesTheLimit) {
    EXPECT_EQ(allocate(), 0);
    request(func_80044A40, 0);
    request(func_80044B20, 0);
    tick();
    EXPECT_EQ(read_u32(state(0) + 0x24), 0x38D1B717u);
    EXPECT_TRUE(voice_calls().empty()); // not playing: stored only
    request(func_80044B20, std::bit_cast<uint32_t>(0.5f));
    tick();
    EXPECT_F32_BITS(read_f32(state(0) + 0x24), 0.5f);
}

TEST_F(SoundPlayerTest, HeldDecayPostsNoStop) {
    set_sound(0, 100, {1000, -1, 30000}, 120, 90);
    EXPECT_EQ(start_playing(), 1000);
    fakes.clear_calls();
    EXPECT_EQ(tick(), 16000 - 1000);
    EXPECT_TRUE(voice_calls().empty());
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int16_t>>{}));
    EXPECT_EQ(play_state(0), 1);
}

TEST_F(SoundPlayerTest, StopDuringTheAttackReleasesThenEnds) {
    EXPECT_EQ(start_playing(), 16000); // the decay lies 4,000 after the next tick
    const uint32_t s = state(0);
    request(func_80044AB0);
    EXPECT_EQ(request_state(), 1);
    struct Step {
        int32_t wait;
        Calls calls;
        int32_t play;
    };
    const Step steps[] = {
        {4000, {call_text("vvol", {Y, s, 0, 30000})}, 2},
        // the pending decay still ramps towards its level during the release
        {12000, {call_text("vvol", {Y, s, 90 * (100 * 0x7FFF / 127) / 127, 20000})}, 2},
        {8000, {}, 2},
        {6000, {}, 2}, // the decay's stop finds the sound releasing
        {2000, {call_text("vstop", {Y, s}), call_text("vfree", {Y, s})}, 0},
    };
    for (const Step& step : steps) {
        fakes.clear_calls();
        EXPECT_EQ(tick(), step.wait);
        EXPECT_EQ(voice_calls(), step.calls) << step.wait;
        EXPECT_EQ(play_state(0), step.play) << step.wait;
    }
    EXPECT_EQ(request_state(), 0);
    EXPECT_TRUE(pending().empty());
}

TEST_F(SoundPlayerTest, ReleaseOfZeroEndsAtOnce) {
    set_sound(0, 100, {20000, 20000, 0}, 120, 90);
    start_playing();
    const uint32_t s = state(0);
    fakes.clear_calls();
    request(func_80044AB0);
    EXPECT_EQ(tick(), 16000); // the decay went with the end; the tick keeps its time
    EXPECT_EQ(voice_calls(),
              (Calls{call_text("vvol", {Y, s, 0, 0}), call_text("vstop", {Y, s}), call_text("vfree", {Y, s})}));
    EXPECT_EQ(play_state(0), 0);
    EXPECT_TRUE(pending().empty());
    // stop while stopped does nothing
    fakes.clear_calls();
    request(func_80044AB0);
    tick();
    EXPECT_TRUE(voice_calls().empty());
}

TEST_F(SoundPlayerTest, VolumeRequestRampsToTheDecayLevel) {
    start_playing();
    fakes.clear_calls();
    request(func_80044B70, 0x12345678); // the low 16 bits
    tick();
    EXPECT_EQ(voice_calls(), (Calls{call_text("vvol", {Y, state(0), 0x5678 * 90 / 127, 1000})}));
    EXPECT_EQ(read_u16(state(0) + 0x2C), 0x5678u);
}

TEST_F(SoundPlayerTest, TimeByPitch) {
    struct Row {
        int32_t us;
        float pitch;
        int32_t expected;
    };
    for (const Row& r : {Row{10000, 2.0f, 5000}, Row{1000, 3.0f, 333}, Row{-1000, 3.0f, -333},
                         Row{0x7FFFFFFF, 0.5f, 0x7FFFFFFF}, Row{1000000, 0.0001f, 0x7FFFFFFF}, Row{100000, 0.0001f, 1000000000}, Row{7, 1.0f, 7}})
        EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800448DC,
                                     {static_cast<uint32_t>(r.us), std::bit_cast<uint32_t>(r.pitch)}),
                  r.expected)
            << r.us;
    write_f64(0x80029020, 100.0); // the limit is game data
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800448DC, {101u, std::bit_cast<uint32_t>(1.0f)}), 0x7FFFFFFF);
}

TEST_F(SoundPlayerTest, RemovingAStatesEventsKeepsTheOthersOnTime) {
    EXPECT_EQ(allocate(), 0);
    EXPECT_EQ(allocate(), 1);
    request(func_80044A40, 0);
    request(func_80044B70, 1);
    request(func_80044A40, 1);
    request(func_80044B70, 2);
    request(func_80044A40, 0);
    request(func_80044B70, 3);
    fakes.clear_calls();
    vesk::gc::call(rdram, &ctx, func_80044834, {P + 0x14, state(0)});
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int16_t>>{{0, 3}}));
    EXPECT_EQ(fakes.calls({"mask"}), (Calls{"mask 1", "mask 0"}));
}

} // namespace
