#include <cmath>

#include "audio_fakes.h"
#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using audio_test::AudioFakes;
using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t slots = 0x800C3460;
constexpr uint32_t slot_count = 0x8006B1B4;
constexpr uint32_t bank = 0x80400100;
constexpr uint32_t takeovers = 0x8006B1D8;
constexpr uint32_t game_mode = 0x800B93A8;
constexpr uint32_t stereo = 0x8006B19C;
constexpr uint32_t saved_levels = 0x80105C70;

uint32_t slot(uint32_t i) { return slots + 44 * i; }
uint32_t instrument_at(uint32_t i) { return 0x80401000 + 0x1000 * i; }
uint32_t sound_at(uint32_t instrument, uint32_t sound) { return 0x80500000 + 0x1000 * instrument + 4 * sound; }
uint32_t bits(float f) { return vesk::f32_to_bits(f); }
uint32_t vol_word(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }

// The game's constants as this test's image has them.
constexpr float pitch_start = 0.75f, pitch_free = 0.8125f, pitch_deferred = 0.9375f;
constexpr float scale_start[3] = {21000.3f, 22000.7f, 23000.1f};
constexpr float scale_free[3] = {24000.9f, 25000.2f, 26000.6f};
constexpr float scale_deferred = 27000.4f;
constexpr float pan_scale = 0.4f, full = 32767.0f;
constexpr float master = 0.9f, master_other = 0.8f, master_voice = 0.7f;

float table_pitch(uint32_t sound) { return 1.0f + static_cast<float>(sound) / 128.0f; }

// Volume of a plain sound: the class's scale times the class's master, truncated.
int32_t class_volume(uint32_t instrument, uint32_t sound, const float scales[3]) {
    int cls = instrument != 0 ? 0 : (sound >= 90 && sound <= 97 ? 1 : 2);
    const float masters[3] = {master_other, master_voice, master};
    return static_cast<int16_t>(static_cast<int32_t>(scales[cls] * masters[cls]));
}

class SoundSlotTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        audio.use_sound_player(24);
        reset();
    }
    // The bank, the constants and 24 free slots; every sound state free.
    void reset() {
        audio.sound_of.assign(24, 0);
        audio.word.assign(24, 0);
        audio.selected = -1;
        fakes.clear_calls();
        write_u32(0x800C3914, bank);
        for (uint32_t i = 0; i < 5; ++i) {
            write_u32(bank + 0x0C + 4 * i, instrument_at(i));
            for (uint32_t s = 0; s < 128; ++s) write_u32(instrument_at(i) + 0x10 + 4 * s, sound_at(i, s));
        }
        for (uint32_t s = 0; s < 128; ++s) write_f32(0x80028808 + 4 * s, table_pitch(s));
        write_f32(0x80028A08, pitch_start);
        write_f32(0x80028A18, pitch_free);
        write_f32(0x80028A2C, pitch_deferred);
        for (uint32_t i = 0; i < 3; ++i) {
            write_f32(0x80028A0C + 4 * i, scale_start[i]);
            write_f32(0x80028A1C + 4 * i, scale_free[i]);
        }
        write_f32(0x80028A28, scale_deferred);
        write_f32(0x80028A30, pan_scale);
        write_f32(0x80028A34, full);
        write_f32(0x8006B180, master);
        write_f32(0x8006B18C, master_other);
        write_f32(0x8006B190, master_voice);
        write_u8(0x8006B194, 0x25);
        write_u32(stereo, 1);
        write_u32(slot_count, 12);
        for (uint32_t off = 0; off < 24 * 44; off += 4) write_u32(slots + off, 0);
        for (uint32_t i = 0; i < 24; ++i) {
            write_u8(slot(i), 255);
            write_u16(slot(i) + 0x28, 0xFFFF);
            write_u8(slot(i) + 0x11, 0xFF);
        }
    }
    int32_t start(uint32_t sound, uint32_t instrument, uint32_t priority, uint32_t params = 0) {
        set_args({sound, instrument, priority, params});
        call(&func_800351D8);
        return result_s32();
    }
    int32_t start_owned(uint32_t sound, uint32_t instrument, uint32_t priority, uint32_t owner, uint32_t params = 0) {
        set_args({sound, instrument, priority, owner, params});
        call(&func_800354CC);
        return result_s32();
    }
    void update(int times = 1) {
        for (int i = 0; i < times; ++i) call(&func_80035A14);
    }
    int8_t state(uint32_t i) { return static_cast<int8_t>(read_u8(slot(i) + 0x11)); }
    int16_t sound_state(uint32_t i) { return static_cast<int16_t>(read_u16(slot(i) + 0x28)); }
    int16_t level(uint32_t i) { return static_cast<int16_t>(read_u16(slot(i) + 0x0A)); }
    // Every slot in use busy, with these priority numbers and levels.
    void fill(const std::vector<uint8_t>& priorities, const std::vector<int16_t>& levels) {
        for (uint32_t i = 0; i < priorities.size(); ++i) {
            ASSERT_EQ(start(i, 1, priorities[i]), static_cast<int32_t>(i));
            write_u16(slot(i) + 0x0A, static_cast<uint16_t>(levels[i]));
        }
        fakes.clear_calls();
    }
    void params(uint32_t at, int32_t distance, int32_t screen_x, float scale, int32_t range) {
        write_u32(at, 0x01ABCDEF);
        write_u32(at + 4, static_cast<uint32_t>(distance));
        write_u32(at + 8, static_cast<uint32_t>(screen_x));
        write_f32(at + 12, scale);
        write_u32(at + 16, static_cast<uint32_t>(range));
    }
    EngineFakes fakes;
    AudioFakes audio{fakes};
};

} // namespace

TEST_F(SoundSlotTest, LoadingTheBankCreatesThePlayerAndClearsTheSlots) {
    fakes.use_fake_queues();
    audio.use_heap(0x80600000);
    fakes.record(&func_8003F9C0, "dma", 7);
    fakes.record(&func_80048CE0, "inval", 2);
    fakes.record(&func_80044230, "sfxinit", 2);
    fakes.record(&func_8003FCC0, "relocate", 2);
    fakes.push(0x800C2E48, 0);
    write_u32(0x80600004, bank); // the file as it reads after relocation
    for (uint32_t i = 0; i < 24; ++i) write_u32(slot(i) + 0x0C, 0x1234);
    set_args({0xB0E05718, 60664, 0xB0C22140});
    call(&func_80035034);

    Calls c = fakes.calls({"alloc", "dma", "recv", "sfxinit", "relocate"});
    ASSERT_EQ(c.size(), 29u);
    EXPECT_EQ(c[0], call_text("alloc", {1, 60664}));
    EXPECT_EQ(c[1].substr(0, 4), "dma ");
    EXPECT_NE(c[1].find(" b0e05718 80600000 ecf8 800c2e48"), std::string::npos) << c[1];
    EXPECT_EQ(c[2], call_text("recv", {0x800C2E48}));
    EXPECT_EQ(c[3], call_text("sfxinit", {0x80105A78, 0x800C3890}));
    EXPECT_EQ(c[4], call_text("relocate", {0x80600000, 0xB0C22140}));
    for (size_t i = 5; i < c.size(); ++i) EXPECT_EQ(c[i], call_text("alloc", {1, 2}));
    EXPECT_EQ(read_u32(0x8006B1A8), 0x80600000u);
    EXPECT_EQ(read_u32(0x800C3890), 24u);
    EXPECT_EQ(read_u32(0x800C3894), 256u);
    EXPECT_EQ(read_u32(0x800C3898), 0x800C2E10u);
    EXPECT_EQ(read_u32(0x8006B1D0), 1u);
    EXPECT_EQ(read_u32(0x800C3914), bank);
    EXPECT_EQ(read_u32(0x800C3BBC), instrument_at(0));
    EXPECT_EQ(read_u32(0x8006B1CC), instrument_at(4));
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(sound_state(i), -1);
        EXPECT_EQ(state(i), -1);
        EXPECT_EQ(read_u8(slot(i)), 255);
        EXPECT_EQ(read_u8(slot(i) + 0x14), 0);
        EXPECT_EQ(read_u32(slot(i) + 0x0C), 0u);
    }
}

TEST_F(SoundSlotTest, APlainSoundGetsItsClassVolumeAndPitch) {
    struct Case {
        uint32_t instrument, sound;
        float pitch;
    } cases[] = {{1, 5, pitch_start},        {3, 95, pitch_start},       {0, 90, table_pitch(90)},
                 {0, 97, table_pitch(97)},  {0, 98, table_pitch(98)},  {0, 89, table_pitch(89)},
                 {0, 0, table_pitch(0)}};
    uint32_t i = 0;
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(slot(i) + 0x0C, 0x80700000 + i);
        ASSERT_EQ(start(c.sound, c.instrument, 40 + i), static_cast<int32_t>(i));
        const int32_t v = class_volume(c.instrument, c.sound, scale_start);
        EXPECT_EQ(fakes.calls(), (Calls{call_text("sfxalloc", {sound_at(c.instrument, c.sound)}),
                                        call_text("pitch", {i, bits(c.pitch)}), call_text("vol", {i, vol_word(v)}),
                                        call_text("fx", {i, 0x25}), call_text("play", {i})}))
            << c.instrument << " " << c.sound;
        EXPECT_EQ(level(i), v);
        EXPECT_EQ(read_u8(slot(i) + 0x10), 10);
        EXPECT_EQ(read_u8(slot(i) + 0x08), c.instrument);
        EXPECT_EQ(read_u8(slot(i) + 0x09), c.sound);
        EXPECT_EQ(state(i), 1);
        EXPECT_EQ(read_u8(slot(i)), 40 + i);
        EXPECT_EQ(sound_state(i), static_cast<int16_t>(i));
        EXPECT_EQ(read_u32(slot(i) + 0x0C), 0x80700000 + i) << "the plain start leaves the owner";
        EXPECT_F32_BITS(read_f32(0x8006B1D4), c.pitch);
        EXPECT_EQ(read_u32(0x800C3BBC), instrument_at(c.instrument));
        ++i;
    }
}

TEST_F(SoundSlotTest, NoFreeSlotOrNoFreeSoundStateRefusesTheStart) {
    write_u32(slot_count, 2);
    EXPECT_EQ(start(1, 1, 9), 0);
    EXPECT_EQ(start(2, 1, 9), 1);
    EXPECT_EQ(start(3, 1, 9), -1) << "slot 2 is not in use";
    EXPECT_EQ(state(2), -1);

    write_u32(slot_count, 12);
    audio.sound_of.assign(24, 1); // every state taken
    fakes.clear_calls();
    EXPECT_EQ(start(4, 1, 9), -1);
    EXPECT_EQ(state(2), -1);
    EXPECT_EQ(sound_state(2), -1);
    EXPECT_EQ(read_u8(slot(2)), 255);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("sfxalloc", {sound_at(1, 4)})}));
}

TEST_F(SoundSlotTest, TakeOverDependsOnTheAttemptParity) {
    // Slot priorities 30 40 ... (slot 4 and 7 the largest, 200); levels make slot 5 the quietest.
    std::vector<uint8_t> prio = {30, 40, 50, 60, 200, 70, 80, 200, 90, 100, 110, 120};
    std::vector<int16_t> levels = {900, 800, 700, 600, 500, 100, 300, 200, 400, 150, 120, 110};
    struct Case {
        int32_t attempt;
        uint32_t priority;
        int32_t result;
        uint32_t cleared; // slot whose owner is cleared on a refusal
    } cases[] = {{0, 0, 5, 0}, {0, 1, -1, 0}, {2, 255, -1, 0}, {1, 200, 5, 0}, {1, 199, 5, 0},
                 {1, 201, -1, 4}, {3, 255, -1, 4}, {-1, 0, 5, 0}};
    for (const Case& c : cases) {
        reset();
        fill(prio, levels);
        for (uint32_t i = 0; i < 12; ++i) write_u32(slot(i) + 0x0C, 0x80700000 + 4 * i);
        write_u32(takeovers, static_cast<uint32_t>(c.attempt));
        EXPECT_EQ(start_owned(60, 1, c.priority, 0x80710000), c.result) << c.attempt << " " << c.priority;
        EXPECT_EQ(static_cast<int32_t>(read_u32(takeovers)), c.attempt + 1);
        if (c.result == -1) {
            for (uint32_t i = 0; i < 12; ++i)
                EXPECT_EQ(read_u32(slot(i) + 0x0C), i == c.cleared ? 0u : 0x80700000 + 4 * i) << i;
            for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(state(i), 1);
        } else {
            EXPECT_EQ(read_u32(slot(5) + 0x0C), 0x80710000u);
            EXPECT_EQ(state(5), 2);
        }
    }
}

TEST_F(SoundSlotTest, SuccessiveAttemptsAlternate) {
    fill(std::vector<uint8_t>(12, 100), std::vector<int16_t>(12, 50));
    write_u32(takeovers, 0);
    std::vector<int32_t> results;
    for (int i = 0; i < 4; ++i) results.push_back(start_owned(1, 1, 100, 0));
    EXPECT_EQ(results, (std::vector<int32_t>{-1, 0, -1, 0}));
}

TEST_F(SoundSlotTest, TheQuietestSlotIsTakenOverWhateverItsPriority) {
    std::vector<int16_t> levels = {500, 40, 300, -7, 200, -7, 100, 600, 700, 800, 900, 1000};
    fill({1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12}, levels);
    const uint32_t old_owner = 0x80720000, other_owner = 0x80720004;
    write_u32(slot(3) + 0x0C, old_owner);
    write_u32(old_owner, 3);
    write_u32(slot(5) + 0x0C, other_owner);
    write_u32(other_owner, 3);
    write_u32(takeovers, 0);
    const uint32_t new_owner = 0x80720010;
    EXPECT_EQ(start_owned(33, 2, 0, new_owner), 3) << "the lowest index of the two quietest";
    EXPECT_EQ(read_u32(old_owner), 0xFFFFFFFFu) << "the previous owner forgets the slot";
    EXPECT_EQ(read_u32(other_owner), 3u);
    EXPECT_EQ(read_u32(slot(3) + 0x0C), new_owner);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("stop", {3})})) << "the new sound waits for the old one";
    EXPECT_EQ(state(3), 2);
    EXPECT_EQ(read_u8(slot(3) + 0x10), 1) << "the old sound still has to stop";
    EXPECT_EQ(read_u8(slot(3) + 0x08), 2);
    EXPECT_EQ(read_u8(slot(3) + 0x09), 33);
    EXPECT_EQ(read_u8(slot(3)), 0);
    EXPECT_EQ(sound_state(3), 3);
}

TEST_F(SoundSlotTest, ASoundIsReleasedOnItsEleventhUpdateOrOnceStopped) {
    const uint32_t owner = 0x80730000;
    write_u32(owner, 0);
    ASSERT_EQ(start_owned(7, 1, 9, owner), 0);
    EXPECT_EQ(read_u32(slot(0) + 0x0C), owner);
    audio.word[0] = 0; // stopped at once
    for (int i = 1; i <= 10; ++i) {
        update();
        EXPECT_EQ(state(0), 1) << "update " << i;
    }
    update();
    EXPECT_EQ(state(0), -1);
    EXPECT_EQ(sound_state(0), -1);
    EXPECT_EQ(read_u8(slot(0)), 255);
    EXPECT_EQ(read_u32(owner), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(slot(0) + 0x0C), 0u);
    EXPECT_EQ(audio.sound_of[0], 0u) << "the sound state is freed";

    // A playing sound is kept; a stop clears the countdown and it goes once stopped.
    ASSERT_EQ(start_owned(7, 1, 9, owner), 0);
    audio.word[0] = 1;
    update(12);
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(read_u32(slot(0) + 4), 1u) << "the state word is kept";
    ASSERT_EQ(start(8, 1, 9), 1);
    set_args({1});
    call(&func_80036A90);
    EXPECT_EQ(read_u8(slot(1) + 0x10), 0);
    audio.word[1] = 0;
    update();
    EXPECT_EQ(state(1), -1);
    EXPECT_EQ(state(0), 1);
}

TEST_F(SoundSlotTest, ARestartOfABusySlotWaitsForTheOldSound) {
    ASSERT_EQ(start(7, 1, 9), 0);
    audio.word[0] = 1;
    update(11);
    fakes.clear_calls();
    set_args({0, 12, 2, 44, 0});
    call(&func_80035680);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("stop", {0})}));
    EXPECT_EQ(state(0), 2);

    update(3);
    EXPECT_EQ(audio.sound_of[0], sound_at(1, 7)) << "the old sound plays on";
    audio.word[0] = 0;
    fakes.clear_calls();
    update();
    EXPECT_EQ(fakes.calls(), (Calls{call_text("sfxfree", {0})}));
    EXPECT_EQ(read_u8(slot(0) + 0x10), 0);
    EXPECT_EQ(state(0), 2);

    audio.sound_of.assign(24, 1); // no free state: retried
    fakes.clear_calls();
    update();
    EXPECT_EQ(state(0), 2);
    EXPECT_EQ(sound_state(0), -1);
    audio.sound_of.assign(24, 0);
    fakes.clear_calls();
    update();
    const int32_t v = class_volume(2, 12, std::vector<float>(3, scale_deferred).data());
    EXPECT_EQ(fakes.calls(), (Calls{call_text("sfxalloc", {sound_at(2, 12)}),
                                    call_text("pitch", {0, bits(pitch_deferred)}),
                                    call_text("vol", {0, vol_word(v)}), call_text("fx", {0, 0x25}),
                                    call_text("play", {0})}));
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(read_u8(slot(0) + 0x10), 10);
    EXPECT_EQ(read_u8(slot(0)), 44);
    EXPECT_EQ(level(0), v);
}

TEST_F(SoundSlotTest, ARestartOfAFreeSlotStartsAtOnceWithItsOwnConstants) {
    struct Case {
        uint32_t instrument, sound;
        float pitch;
    } cases[] = {{1, 3, pitch_free}, {0, 92, table_pitch(92)}, {0, 10, table_pitch(10)}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        set_args({4, c.sound, c.instrument, 70, 0});
        call(&func_80035680);
        EXPECT_EQ(result_s32(), 4);
        const int32_t v = class_volume(c.instrument, c.sound, scale_free);
        const uint32_t s = static_cast<uint32_t>(sound_state(4));
        EXPECT_EQ(fakes.calls(), (Calls{call_text("sfxalloc", {sound_at(c.instrument, c.sound)}),
                                        call_text("pitch", {s, bits(c.pitch)}), call_text("vol", {s, vol_word(v)}),
                                        call_text("fx", {s, 0x25}), call_text("play", {s})}));
        EXPECT_EQ(state(4), 1);
        audio.word[s] = 0;
        set_args({4});
        call(&func_80036A90);
        update();
        EXPECT_EQ(state(4), -1);
    }
    set_args({12, 1, 1, 1, 0});
    call(&func_80035680);
    EXPECT_EQ(result_s32(), -1) << "slot beyond the count";
    EXPECT_EQ(state(12), -1);
}

TEST_F(SoundSlotTest, AStopOrAPauseDropsAPendingRestart) {
    for (bool pause : {false, true}) {
        reset();
        ASSERT_EQ(start(7, 1, 9), 0);
        audio.word[0] = 1;
        set_args({0, 12, 2, 44, 0});
        call(&func_80035680);
        if (pause) {
            call(&func_800362C4);
        } else {
            set_args({0});
            call(&func_80036A90);
        }
        EXPECT_EQ(state(0), 1);
        EXPECT_EQ(read_u8(slot(0) + 0x10), 0);
        audio.word[0] = 0;
        update();
        EXPECT_EQ(state(0), -1) << pause;
        EXPECT_TRUE(fakes.calls({"sfxalloc"}).size() == 1) << "the new sound never starts";
        fakes.clear_calls();
    }
}

TEST_F(SoundSlotTest, PositionalVolumeAndPan) {
    // Reference: the routine's steps in single precision.
    struct Case {
        int32_t distance, screen_x;
        float scale;
        int32_t range;
        bool four, stereo;
    } cases[] = {
        {0, 160, 1.0f, 1000, false, true},    {500, 100, 0.75f, 1000, false, true}, {998, 319, 1.0f, 1000, false, true},
        {999, 10, 1.0f, 1000, false, true},   {5000, 10, 1.0f, 1000, false, true},  {999, 10, 1.0f, 1000, true, true},
        {50, 200, 0.5f, 3000, true, true},    {50, 200, 0.5f, 3000, false, false},  {10, -30, 1.0f, 700, false, true},
        {10, 0, 1.0f, 0, false, true},        {10, 0, 1.0f, 0, true, true},         {10, 0, 1.0f, -1, false, true},
    };
    for (const Case& c : cases) {
        write_u8(game_mode, c.four ? 4 : 1);
        write_u32(stereo, c.stereo ? 1 : 0);
        write_u16(slot(2) + 0x28, 5);
        write_u16(slot(2) + 0x0A, 0x1111);
        params(slot(2) + 0x14, c.distance, c.screen_x, c.scale, c.range);
        fakes.clear_calls();
        set_args({2});
        call(&func_8003602C);

        int32_t pan = static_cast<int32_t>(static_cast<float>(c.screen_x) * pan_scale);
        pan = pan >= 128 ? 127 : (pan < 0 ? 0 : pan);
        const int32_t step = c.range == 0 ? -1 : 32767 / c.range;
        const int32_t a = static_cast<int32_t>(full - static_cast<float>(step * c.distance));
        Calls expected;
        int16_t lvl;
        if (c.distance < c.range - 1) {
            const int32_t v = static_cast<int32_t>(c.scale * static_cast<float>(a));
            lvl = static_cast<int16_t>(static_cast<int32_t>(master * static_cast<float>(v)));
            expected = {call_text("vol", {5, vol_word(lvl)}),
                        call_text("pan", {5, static_cast<uint32_t>(!c.stereo ? 64 : (c.four ? 63 : pan))})};
        } else {
            lvl = c.four ? static_cast<int16_t>(static_cast<int32_t>(full * master)) : int16_t{0};
            expected = {call_text("vol", {5, vol_word(lvl)})};
        }
        EXPECT_EQ(fakes.calls(), expected) << c.distance << " " << c.range << " " << c.four;
        EXPECT_EQ(level(2), lvl);
    }
    // Without a sound state nothing is sent and the level stays.
    write_u16(slot(2) + 0x28, 0xFFFF);
    write_u16(slot(2) + 0x0A, 77);
    params(slot(2) + 0x14, 10, 10, 1.0f, 1000);
    fakes.clear_calls();
    set_args({2});
    call(&func_8003602C);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(level(2), 77);
}

TEST_F(SoundSlotTest, StartingWithParametersCopiesThemAndSetsVolumeAndPan) {
    const uint32_t p = 0x80740000;
    params(p, 100, 160, 1.0f, 2000);
    ASSERT_EQ(start(5, 0, 20, p), 0);
    for (uint32_t off = 0; off < 20; off += 4) EXPECT_EQ(read_u32(slot(0) + 0x14 + off), read_u32(p + off));
    Calls c = fakes.calls();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[2].substr(0, 4), "vol ");
    EXPECT_EQ(c[3], call_text("pan", {0, 64}));
    EXPECT_EQ(c[4], call_text("fx", {0, 0x25}));

    params(p, 5000, 0, 1.0f, 2000);
    fakes.clear_calls();
    set_args({0, p});
    call(&func_80036D08);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("vol", {0, 0})}));
    EXPECT_EQ(level(0), 0);
}

TEST_F(SoundSlotTest, PauseSilencesAndResumeRestoresTheLevels) {
    ASSERT_EQ(start(1, 1, 9), 0);
    ASSERT_EQ(start(2, 1, 9), 1);
    ASSERT_EQ(start(3, 1, 9), 2);
    write_u16(slot(0) + 0x0A, 1000);
    write_u16(slot(1) + 0x0A, 2000);
    write_u16(slot(2) + 0x0A, 3000);
    write_u16(saved_levels + 2 * 5, 1234); // a free slot's saved value
    fakes.clear_calls();
    call(&func_800362C4);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("vol", {0, 0}), call_text("vol", {1, 0}), call_text("vol", {2, 0})}));
    EXPECT_EQ(level(1), 2000) << "levels unchanged";

    audio.word[1] = 0; // ended meanwhile
    audio.word[0] = audio.word[2] = 1;
    set_args({1});
    call(&func_80036A90);
    update();
    EXPECT_EQ(state(1), -1);

    fakes.clear_calls();
    call(&func_800363F8);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("vol", {0, 1000}), call_text("vol", {2, 3000})}));
    EXPECT_EQ(level(0), 1000);
    EXPECT_EQ(level(2), 3000);
    EXPECT_EQ(level(5), 1234) << "copied for every slot in use";
}

TEST_F(SoundSlotTest, StopsFindsAndTheSmallRequests) {
    ASSERT_EQ(start(7, 1, 9), 0);
    ASSERT_EQ(start(7, 2, 9), 1);
    ASSERT_EQ(start(7, 1, 9), 2);
    ASSERT_EQ(start(8, 0, 9), 3);
    for (uint32_t i = 0; i < 4; ++i) audio.word[i] = 1;
    update(11);

    set_args({7});
    call(&func_80036D6C);
    EXPECT_EQ(result_s32(), 0);
    set_args({9});
    call(&func_80036D6C);
    EXPECT_EQ(result_s32(), -1);

    fakes.clear_calls();
    set_args({7, 1});
    call(&func_80035D2C);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("stop", {0}), call_text("stop", {2})}));
    fakes.clear_calls();
    set_args({7});
    call(&func_80035F64);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("stop", {0})})) << "the first slot with that sound";

    fakes.clear_calls();
    set_args({3, 0x4000});
    call(&func_80036B0C);
    const int16_t v = static_cast<int16_t>(static_cast<int32_t>(master * 16384.0f));
    EXPECT_EQ(fakes.calls(), (Calls{call_text("vol", {3, vol_word(v)})}));
    EXPECT_EQ(level(3), v);

    fakes.clear_calls();
    for (uint32_t s : {1u, 3u}) {
        set_args({s, bits(1.5f)});
        call(&func_80036C44);
        set_args({s, bits(1.5f)});
        call(&func_80036BC8);
    }
    EXPECT_EQ(fakes.calls(), (Calls{call_text("pitch", {1, bits(1.5f)}), call_text("pitch", {3, bits(1.5f)}),
                                    call_text("pitch", {3, bits(1.5f)})}))
        << "the second pitch routine only for instrument 0";

    fakes.clear_calls();
    audio.word[3] = 0;
    set_args({3});
    call(&func_80036A28);
    audio.word[1] = 1;
    set_args({1});
    call(&func_80036A28);
    set_args({11});
    call(&func_80036A28);
    EXPECT_EQ(fakes.calls(), (Calls{call_text("play", {3})}));

    for (uint32_t i = 0; i < 4; ++i) write_u32(slot(i) + 0x0C, 0x80750000);
    fakes.clear_calls();
    call(&func_80035EB4);
    EXPECT_EQ(fakes.calls({"stop"}).size(), 4u);
    EXPECT_EQ(read_u32(slot(1) + 0x0C), 0x80750000u) << "owners kept";
    EXPECT_EQ(state(3), -1) << "the update ran: slot 3's sound had stopped";
    EXPECT_EQ(state(1), 1);
    fakes.clear_calls();
    call(&func_80035E04);
    EXPECT_EQ(fakes.calls({"stop"}), (Calls{call_text("stop", {0}), call_text("stop", {1}), call_text("stop", {2})}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(slot(i) + 0x0C), 0u);
}

TEST_F(SoundSlotTest, TheMenuStartUsesPriorityFiftyAndNoOwner) {
    write_u32(slot(0) + 0x0C, 0x80760000);
    set_args({97, 0});
    call(&func_80036CB4);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(read_u8(slot(0)), 50);
    EXPECT_EQ(read_u32(slot(0) + 0x0C), 0u);
}
