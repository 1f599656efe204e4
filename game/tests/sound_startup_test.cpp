#include <cmath>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::call_text;
using Calls = std::vector<std::string>;

// The projection writes its pan value into the output's first halfword.
void fake_project(uint8_t* rdram, CpuContext* ctx) {
    st_s16(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]), -37);
}

class SoundStartupTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t camera = 0x80400000, emitter = 0x80400100, owner = 0x80400200;
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.replace(&func_800364A8, &fake_project);
        fakes.record(&func_800354CC, "take", 5, 3);
        fakes.record(&func_800351D8, "start", 4, 7);
        fakes.record(&func_80044A40, "select", 2);
        fakes.record(&func_80044BC0, "pan", 2);
        write_u32(ingame::main_display, camera);
        write_f32(camera, 1.0f);
        write_f32(camera + 4, 2.0f);
        write_f32(camera + 8, 3.0f);
    }
    int32_t positional(float x, float y, float z) {
        write_f32(emitter, x);
        write_f32(emitter + 4, y);
        write_f32(emitter + 8, z);
        return vesk::gc::call_s32(rdram, &ctx, func_8003707C, {emitter, 9u, 2u, 80u, owner, 0x11u, 0x22u});
    }
    engine_test::EngineFakes fakes;
};

TEST_F(SoundStartupTest, PositionalStartMeasuresTheDistance) {
    write_u32(audio::max_distance, 100);
    struct Row {
        float x, y, z;
        uint8_t mode;
        int32_t distance; // -1: not started
    };
    for (const Row& r : {Row{4.0f, 6.0f, 15.0f, 0, 13}, Row{1.0f, 2.0f, 103.0f, 0, 100}, Row{1.0f, 2.0f, 103.5f, 0, 100}, Row{1.0f, 2.0f, 104.0f, 0, -1},
                         Row{500.0f, 0.0f, 0.0f, 4, 50}, Row{1.5f, 2.0f, 3.0f, 0, 0}}) {
        write_u8(Session::game_mode, r.mode);
        fakes.clear_calls();
        const int32_t got = positional(r.x, r.y, r.z);
        if (r.distance < 0) {
            EXPECT_EQ(got, -1);
            EXPECT_TRUE(fakes.calls({"take"}).empty());
            continue;
        }
        const float dx = r.x - 1.0f, dy = r.y - 2.0f, dz = r.z - 3.0f;
        const int32_t expected = r.mode == 4 ? 50 : static_cast<int32_t>(std::sqrt((dx * dx + dy * dy) + dz * dz));
        EXPECT_EQ(expected, r.distance);
        EXPECT_EQ(got, 3);
        const Calls c = fakes.calls({"take"});
        ASSERT_EQ(c.size(), 1u);
        const uint32_t params = static_cast<uint32_t>(std::stoul(c[0].substr(c[0].rfind(' ') + 1), nullptr, 16));
        EXPECT_EQ(c[0], call_text("take", {9, 2, 80, owner, params}));
        EXPECT_EQ(read_u8(params), 1);
        EXPECT_EQ(static_cast<int32_t>(read_u32(params + 4)), r.distance);
        EXPECT_EQ(static_cast<int32_t>(read_u32(params + 8)), -37);
        EXPECT_EQ(read_u32(params + 12), 0x11u);
        EXPECT_EQ(read_u32(params + 16), 0x22u);
    }
}

TEST_F(SoundStartupTest, MasterVolumeDetachAndCount) {
    write_f32(0x8006B198, 0.75f);
    set_float_arg(12, 0.3f);
    call(func_800371A8);
    EXPECT_F32_BITS(read_f32(0x8006B18C), 0.3f);
    EXPECT_F32_BITS(read_f32(0x8006B190), 0.3f);
    EXPECT_F32_BITS(read_f32(0x8006B180), 0.3f * 0.75f);
    struct Row {
        uint32_t owner_word, expected;
    };
    for (const Row& r : {Row{5, 0xFFFFFFFF}, Row{6, 6}}) {
        write_u32(SoundSlot::of(5) + SoundSlot::owner, owner);
        write_u32(owner, r.owner_word);
        vesk::gc::call(rdram, &ctx, func_800371D0, {5u});
        EXPECT_EQ(read_u32(owner), r.expected);
        EXPECT_EQ(read_u32(SoundSlot::of(5) + SoundSlot::owner), 0u);
    }
    vesk::gc::call(rdram, &ctx, func_800371D0, {5u}); // no owner: nothing
    vesk::gc::call(rdram, &ctx, func_8003721C, {12u});
    EXPECT_EQ(read_u32(audio::slot_count), 12u);
}

TEST_F(SoundStartupTest, SampleDmaListGivesEveryLinkedNodeABuffer) {
    vesk::gc::call(rdram, &ctx, func_80040000, {AudioHeap::at, AudioHeap::memory, AudioHeap::memory_size});
    const uint32_t word = 0x80400300;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80037228, {word}), 0x800347E8u);
    EXPECT_EQ(read_u32(word), SampleDmaList::at);
    EXPECT_EQ(read_u8(SampleDmaList::at), 1);
    EXPECT_EQ(read_u32(SampleDmaList::at + SampleDmaList::used), 0u);
    uint32_t n = read_u32(SampleDmaList::at + SampleDmaList::free), count = 0;
    const uint32_t base = (AudioHeap::memory + 15) & ~15u;
    for (; n != 0 && count < 40; n = read_u32(n), ++count) {
        EXPECT_EQ(n, SampleDmaBuffer::of(count));
        EXPECT_EQ(read_u32(n + SampleDmaBuffer::buffer), base + 2048 * count) << count;
    }
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(read_u32(AudioHeap::at + AudioHeap::current), base + 31 * 2048); // the heap as the game lays it out
    vesk::gc::call_u32(rdram, &ctx, func_80037228, {word});                  // built once
    EXPECT_EQ(read_u32(AudioHeap::at + AudioHeap::current), base + 31 * 2048);
}

TEST_F(SoundStartupTest, PanGoesToTheSelectedStateOrTheCentre) {
    struct Row {
        int16_t state;
        int32_t stereo;
        Calls expected;
    };
    const std::string p = std::to_string(0);
    for (const Row& r : {Row{3, 1, {call_text("select", {audio::sound_player, 3}), call_text("pan", {audio::sound_player, 100})}},
                         Row{3, 0, {call_text("select", {audio::sound_player, 3}), call_text("pan", {audio::sound_player, 64})}},
                         Row{-1, 1, {}}}) {
        fakes.clear_calls();
        write_u16(SoundSlot::of(2) + SoundSlot::sound_state, static_cast<uint16_t>(r.state));
        write_u32(audio::stereo, static_cast<uint32_t>(r.stereo));
        vesk::gc::call(rdram, &ctx, func_80037334, {2u, 100u});
        EXPECT_EQ(fakes.calls({"select", "pan"}), r.expected) << r.state << " " << r.stereo;
    }
}

TEST_F(SoundStartupTest, ThreeSoundSequence) {
    write_u32(SoundSlot::of(7) + SoundSlot::owner, owner);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800374E0, {21u, 4u}), 7);
    EXPECT_EQ(fakes.calls({"start"}), (Calls{call_text("start", {48, 4, 50, 0})}));
    EXPECT_EQ(read_u32(SoundSlot::of(7) + SoundSlot::owner), 0u);
    for (int advance = 1; advance <= 10; ++advance) call(func_80037454);
    // a new start restarts both countdowns
    vesk::gc::call(rdram, &ctx, func_800374E0, {22u, 5u});
    std::vector<std::pair<int, std::string>> played;
    for (int advance = 1; advance <= 60; ++advance) {
        fakes.clear_calls();
        call(func_80037454);
        for (const std::string& c : fakes.calls({"take"})) played.push_back({advance, c});
    }
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], (std::pair<int, std::string>{15, call_text("take", {22, 5, 25, 0, 0})}));
    EXPECT_EQ(played[1], (std::pair<int, std::string>{44, call_text("take", {48, 5, 55, 0, 0})}));
}

TEST_F(SoundStartupTest, StartUpLoadsTheBanksAndStartsTheAudioThread) {
    fakes.record(&func_80034600, "audio", 0);
    fakes.record(&func_80034EDC, "music", 4);
    fakes.record(&func_80035034, "effects", 3);
    fakes.record(&func_80051840, "thread", 6);
    fakes.record(&func_80051AE0, "go", 1);
    call(func_800373B4);
    EXPECT_EQ(fakes.calls({"audio", "music", "effects", "thread", "go"}),
              (Calls{"audio", call_text("music", {0xB0C217B0, 2448, 0xB0BE4060, 0xB0C06F08}),
                     call_text("effects", {0xB0E05718, 60664, 0xB0C22140}),
                     call_text("thread", {0x800C0C50, 5, 0x80034974, 0x8007A648, 0x800C2E00, 50}),
                     call_text("go", {0x800C0C50})}));
}

TEST_F(SoundStartupTest, CheckReturnsWhenTheWordsMatch) {
    write_u32(0x800C3914, 0x80400400);
    write_u32(0x80400400 + 28, 0xCAFE);
    write_u32(0x8006B1CC, 0xCAFE);
    call(func_80037300); // returns; a mismatch idles the thread for good
    SUCCEED();
}

} // namespace
