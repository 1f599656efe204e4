#include "sequence_fixture.h"

namespace {

using namespace seq_test;

class MidiPlayerTest : public SequenceFixture {
protected:
    static constexpr uint32_t F = 0x80320000, S = 0x80321000, A = 0x80321100, B = 0x80321200, ev = 0x80321300;
    void SetUp() override {
        build(func_800422A0);
        write_f64(0x80028FC0, 1.0);
        const std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0,
                                        0x00, 0x90, 60, 100, 0x0A, 0x80, 60, 0, 0x0A, 0x90, 62, 100, 0x0A, 0x80, 62, 0,
                                        0x00, 0xFF, 0x2F, 0x00};
        for (uint32_t i = 0; i < b.size(); ++i) write_u8(F + i, b[i]);
        vesk::gc::call(rdram, &ctx, func_80043C40, {S, F, static_cast<uint32_t>(b.size())});
        vesk::gc::call(rdram, &ctx, func_80043FF0, {S, A, 0u});
        vesk::gc::call(rdram, &ctx, func_80043FF0, {S, B, 20u});
    }
    void set_loop(int32_t count) {
        for (uint32_t o = 0; o < 16; o += 4) write_u32(ev + o, 0);
        write_u16(ev, 11);
        write_u32(ev + 4, A);
        write_u32(ev + 8, B);
        write_u32(ev + 12, static_cast<uint32_t>(count));
        vesk::gc::call(rdram, &ctx, func_80040CB4, {P + SequencePlayer::queue, ev, 0u});
    }
    void start() {
        vesk::gc::call(rdram, &ctx, func_80040F30, {P, bank});
        vesk::gc::call(rdram, &ctx, func_80040FB0, {P, S});
        vesk::gc::call(rdram, &ctx, func_80040B70, {P});
    }
};

TEST_F(MidiPlayerTest, CreationAddsTheLoopWords) {
    EXPECT_EQ(read_u32(P + SequencePlayer::handler), 0x80042424u);
    EXPECT_EQ(read_u8(P + SequencePlayer::config_byte), 0x5A);
    EXPECT_EQ(read_u32(P + SequencePlayer::loop_start), 0u);
    EXPECT_EQ(read_u32(P + SequencePlayer::loop_count), 0u);
    EXPECT_EQ(handler(), 16000);
}

TEST_F(MidiPlayerTest, LoopCountTwoPlaysTheStretchThreeTimes) {
    EXPECT_EQ(read_u32(B + 8), 20u);
    set_loop(2);
    start();
    int32_t wait = 0;
    for (int i = 0; i < 200; ++i)
        if ((wait = handler()), state() == 0) break;
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(fakes.calls({"valloc"}).size(), 4u); // key 60 three times, then 62
    EXPECT_EQ(read_u32(P + SequencePlayer::loop_count), 0u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + SequencePlayer::clock)), wait); // the clock restarted at 0
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + SequencePlayer::us_per_tick)),
              trunc_to_s32(500000.0f * static_cast<float>(1.0 / 96.0)));
}

TEST_F(MidiPlayerTest, LoopForEverNeverLeaves) {
    set_loop(-1);
    start();
    for (int i = 0; i < 200; ++i) handler();
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + SequencePlayer::loop_count)), -1);
    EXPECT_GT(fakes.calls({"valloc"}).size(), 10u);
}

TEST_F(MidiPlayerTest, NotesSoundUntilTheirNoteOff) {
    bind_and_play();
    write_bytes(E + 8, {0x90, 60, 100, 0});
    write_u32(E + 12, 480); // whatever the record held: no duration here
    vesk::gc::call(rdram, &ctx, func_80042BC8, {P, E});
    ASSERT_NE(active(0), 0u);
    for (auto& [d, t] : pending()) EXPECT_NE(t, 21);
    // a queued note-off of type 21 is ignored by this player
    for (uint32_t o = 0; o < 16; o += 4) write_u32(ev + o, 0);
    write_u16(ev, 21);
    write_bytes(ev + 8, {0x80, 60, 0, 0});
    vesk::gc::call(rdram, &ctx, func_80040CB4, {P + SequencePlayer::queue, ev, 0u});
    handler();
    EXPECT_EQ(read_u8(active(0) + VoiceState::key_state), 0);
    // tempo: the rate only
    write_u32(P + SequencePlayer::sequence, S);
    write_bytes(E + 8, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40});
    vesk::gc::call(rdram, &ctx, func_800433F0, {P, E});
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + SequencePlayer::us_per_tick)),
              trunc_to_s32(1000000.0f * read_f32(S + 0x14)));
    write_u32(P + SequencePlayer::sequence, 0);
    vesk::gc::call(rdram, &ctx, func_80043C00, {P, 1000000.0f});
    EXPECT_EQ(read_u32(P + SequencePlayer::us_per_tick), 488u);
}

} // namespace
