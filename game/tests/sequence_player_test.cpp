#include "sequence_fixture.h"

namespace {

using namespace seq_test;

class SequencePlayerTest : public SequenceFixture {
protected:
    static constexpr uint32_t seq = 0x80310000, header = 0x80311000;
    void SetUp() override { build(); }
    void post(int16_t type, int32_t delay) {
        for (uint32_t o = 0; o < 16; o += 4) write_u32(0x80306000 + o, 0);
        write_u16(0x80306000, static_cast<uint16_t>(type));
        vesk::gc::call(rdram, &ctx, func_80040CB4, {P + SequencePlayer::queue, 0x80306000u, delay});
    }
    // A one-track compact sequence: a note of 96 ticks, 16 ticks later the end.
    void open_sequence() {
        write_f64(0x80028E58, 1.0);
        for (uint32_t i = 0; i < 16; ++i) write_u32(header + 4 * i, 0);
        write_u32(header, 0x44);
        write_u32(header + 0x40, 480);
        write_bytes(header + 0x44, {0x00, 0x90, 0x3C, 0x64, 0x60, 0x10, 0xFF, 0x2F, 0x00});
        vesk::gc::call(rdram, &ctx, func_80040090, {seq, header});
    }
};

TEST_F(SequencePlayerTest, CreationSetsTheRecordAndRegistersTheHandler) {
    EXPECT_EQ(read_u32(P + SequencePlayer::handler), 0x800411B0u);
    EXPECT_EQ(read_u32(P + SequencePlayer::client_data), P);
    EXPECT_EQ(read_u32(Y + Synth::clients), P);
    EXPECT_EQ(read_u32(P + SequencePlayer::synth), Y);
    EXPECT_EQ(read_u16(P + 0x30), 0xFFu);
    EXPECT_EQ(read_u32(P + SequencePlayer::us_per_tick), 488u);
    EXPECT_EQ(read_u16(P + SequencePlayer::volume), 0x7FFFu);
    EXPECT_EQ(read_u16(P + SequencePlayer::event), 9u);
    EXPECT_EQ(read_u8(P + SequencePlayer::channel_count), 16);
    // the free list starts with the last voice state
    const uint32_t first = read_u32(P + SequencePlayer::first_free);
    EXPECT_EQ(read_u32(read_u32(read_u32(read_u32(first)))), 0u);
    EXPECT_EQ(read_u32(read_u32(read_u32(first))) + 3 * 56, first);
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(read_u32(channel(c)), 0u);
        EXPECT_EQ(read_u16(channel(c) + 4), 200u);
        EXPECT_EQ(read_u8(channel(c) + ChannelState::pan), 64);
        EXPECT_EQ(read_u8(channel(c) + ChannelState::priority), 5);
        EXPECT_EQ(read_u8(channel(c) + ChannelState::volume), 127);
        EXPECT_EQ(read_u8(channel(c) + ChannelState::effects), 0);
        EXPECT_EQ(read_u8(channel(c) + ChannelState::sustain), 0);
        EXPECT_F32_BITS(read_f32(channel(c) + 12), 1.0f);
    }
}

TEST_F(SequencePlayerTest, AnIdlePlayerWakesEveryFrame) {
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(handler(), 16000);
        EXPECT_EQ(read_u32(P + SequencePlayer::clock), 16000u * n);
    }
    EXPECT_EQ(pending(), Pending{});
}

TEST_F(SequencePlayerTest, RequestsArePostedAsEvents) {
    vesk::gc::call(rdram, &ctx, func_80040F60, {P, 0x1Fu, 0x1234u});
    vesk::gc::call(rdram, &ctx, func_80040FE0, {P, 0xABCD8001u});
    const uint32_t first = read_u32(P + SequencePlayer::queue + EventQueue::pending);
    EXPECT_EQ(read_u16(first + EventNode::event), 2u);
    EXPECT_EQ(read_u32(first + EventNode::event + 4), 0u);
    EXPECT_EQ(read_u32(first + EventNode::event + 8) >> 8, 0xBF5B34u);
    const uint32_t second = read_u32(first);
    EXPECT_EQ(read_u16(second + EventNode::event), 10u);
    EXPECT_EQ(read_u16(second + EventNode::event + 4), 0x8001u);
    handler();
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040B50, {P}), -32767);
    EXPECT_EQ(read_u8(channel(15) + ChannelState::effects), 0x34); // channel 0x1F & 0x0F
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040B60, {P}), 0);
}

TEST_F(SequencePlayerTest, PlayTwiceAndStopWhileStoppedAreIgnored) {
    vesk::gc::call(rdram, &ctx, func_80041010, {P});
    handler();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(pending(), Pending{});
    open_sequence();
    vesk::gc::call(rdram, &ctx, func_80040F30, {P, bank});
    vesk::gc::call(rdram, &ctx, func_80040FB0, {P, seq});
    vesk::gc::call(rdram, &ctx, func_80040B70, {P});
    vesk::gc::call(rdram, &ctx, func_80040B70, {P});
    handler(); // bind, play (the first event is read at once), play again
    EXPECT_EQ(state(), 1);
    const int32_t rate = trunc_to_s32(500000.0f * static_cast<float>(1.0 / 480.0));
    EXPECT_EQ(static_cast<int32_t>(read_u32(P + SequencePlayer::us_per_tick)), rate);
    int sequence_events = 0;
    for (auto& [d, t] : pending()) sequence_events += t == 0;
    EXPECT_EQ(sequence_events, 1);
}

TEST_F(SequencePlayerTest, TheLastTrackEndingStopsThePlayer) {
    open_sequence();
    vesk::gc::call(rdram, &ctx, func_80040F30, {P, bank});
    vesk::gc::call(rdram, &ctx, func_80040FB0, {P, seq});
    vesk::gc::call(rdram, &ctx, func_80040B70, {P});
    std::vector<int32_t> states;
    for (int i = 0; i < 20 && (states.empty() || states.back() != 0); ++i) {
        handler();
        if (states.empty() || states.back() != state()) states.push_back(state());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(fakes.calls({"vstart"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"vfree"}).size(), 1u); // the note ended with the player
    EXPECT_NE(read_u32(P + SequencePlayer::clock), 0u); // the clock keeps running
}

TEST_F(SequencePlayerTest, StopClearsTheQueueAndFadesTheVoices) {
    bind_and_play();
    message(0x90, 60, 100, 100); // a note-off 48,800 microseconds away
    const uint32_t v = active(0) + VoiceState::voice;
    fakes.clear_calls();
    vesk::gc::call(rdram, &ctx, func_80041010, {P});
    vesk::gc::call(rdram, &ctx, func_80040F60, {P, 0u, 50u});
    EXPECT_EQ(handler(), 16000);
    EXPECT_EQ(voice_calls(), (Calls{call_text("vprio", {Y, v, 0}), call_text("vvol", {Y, v, 0, 50000})}));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(pending(), (Pending{{34000, 5}, {0, 16}})); // the frame is the current event
    EXPECT_EQ(read_u8(channel(0) + ChannelState::effects), 0); // the queued message vanished
    int turns = 0;
    while (state() == 2 && turns++ < 10) handler();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(fakes.calls({"vstop", "vfree"}), (Calls{call_text("vstop", {Y, v}), call_text("vfree", {Y, v})}));
    EXPECT_EQ(active(0), 0u);
}

TEST_F(SequencePlayerTest, StopKeepsAnEndDueWithinTheFade) {
    bind_and_play();
    message(0x90, 60, 100);
    const uint32_t v = active(0) + VoiceState::voice;
    message(0x80, 60, 0); // released over 30,000 microseconds
    fakes.clear_calls();
    vesk::gc::call(rdram, &ctx, func_80041010, {P});
    handler();
    EXPECT_TRUE(voice_calls().empty());
    int ends = 0;
    for (auto& [d, t] : pending()) ends += t == 5;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(active(0) + VoiceState::voice, v); // still releasing
}

TEST_F(SequencePlayerTest, TempoChangeKeepsScheduledNoteOffsOnTheBeat) {
    struct Row {
        uint32_t old_rate;
        Pending expected;
    };
    for (const Row& r : {Row{100, {{15000, 9}, {5000, 21}}}, Row{0, {{-200, 21}, {15200, 9}}}}) {
        SetUp();
        write_u32(P + SequencePlayer::sequence, seq);
        write_f32(seq + 0x08, 0.001f);
        write_u32(P + SequencePlayer::us_per_tick, r.old_rate);
        post(21, 10000);
        post(9, 15000);
        write_bytes(E + 8, {0xFF, 0x51, 0x00, 0x03, 0x0D, 0x40, 0, 0}); // 200,000 per quarter note
        vesk::gc::call(rdram, &ctx, func_80042048, {P, E});
        EXPECT_EQ(read_u32(P + SequencePlayer::us_per_tick), 200u);
        EXPECT_EQ(pending(), r.expected) << r.old_rate;
    }
    write_bytes(E + 8, {0xFF, 0x58, 0x00, 0x00, 0x00, 0x01});
    vesk::gc::call(rdram, &ctx, func_80042048, {P, E});
    EXPECT_EQ(read_u32(P + SequencePlayer::us_per_tick), 200u); // not a tempo event
    write_u32(P + SequencePlayer::sequence, 0);
    vesk::gc::call(rdram, &ctx, func_80042268, {P, 1000000.0f});
    EXPECT_EQ(read_u32(P + SequencePlayer::us_per_tick), 488u);
}

TEST_F(SequencePlayerTest, ABankWithPercussionGivesChannelNineItsInstrument) {
    write_u16(bank + BankRecord::instrument_count, 3);
    write_u32(bank + BankRecord::instruments, 0);
    write_u32(bank + BankRecord::instruments + 4, inst1);
    write_u32(bank + BankRecord::instruments + 8, inst0);
    write_u32(bank + BankRecord::percussion, perc);
    write_u8(channel(3) + ChannelState::sustain, 99);
    vesk::gc::call(rdram, &ctx, func_80040F30, {P, bank});
    handler();
    for (uint32_t c = 0; c < 16; ++c) {
        const bool nine = c == 9;
        EXPECT_EQ(read_u32(channel(c)), nine ? perc : inst1) << c;
        EXPECT_EQ(read_u8(channel(c) + ChannelState::pan), nine ? 64 : 30) << c;
        EXPECT_EQ(read_u8(channel(c) + ChannelState::volume), nine ? 127 : 100) << c;
        EXPECT_EQ(read_u8(channel(c) + ChannelState::priority), nine ? 5 : 7) << c;
        EXPECT_EQ(read_u16(channel(c) + ChannelState::bend_range), nine ? 200u : 300u) << c;
        EXPECT_EQ(read_u8(channel(c) + ChannelState::sustain), 0) << c;
    }
}

} // namespace
