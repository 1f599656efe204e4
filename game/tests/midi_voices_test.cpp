#include "sequence_fixture.h"

namespace {

using namespace seq_test;

// Oscillator callbacks as console functions: the set-up gives state 0xABC and
// a first value, the update a new value, the stop is logged.
std::vector<std::string> g_osc;
void osc_setup(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t type = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    g_osc.push_back(call_text("setup", {type, static_cast<uint32_t>(ctx->r[vesk::reg::a3]),
                                        vesk::gc::arg_u32(rdram, ctx, 4), vesk::gc::arg_u32(rdram, ctx, 5)}));
    st_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0]), 0xABC0 + type);
    st_f32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]), type == 1 ? 100.7f : 2.0f);
    ret_u32(ctx, type == 1 ? 5000 : 7000);
}
void osc_update(uint8_t* rdram, CpuContext* ctx) {
    g_osc.push_back(call_text("update", {static_cast<uint32_t>(ctx->r[vesk::reg::a0])}));
    st_f32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]), 64.0f);
    ret_u32(ctx, 3000);
}
void osc_stop(uint8_t*, CpuContext* ctx) {
    g_osc.push_back(call_text("stop", {static_cast<uint32_t>(ctx->r[vesk::reg::a0])}));
}

class MidiVoicesTest : public SequenceFixture {
protected:
    void SetUp() override {
        build();
        bind_and_play();
    }
    uint32_t voice(uint32_t i) { return active(i) + VoiceState::voice; }
};

TEST_F(MidiVoicesTest, FindingASoundByHalving) {
    vesk::gc::call(rdram, &ctx, func_80043988, {P, inst1, 2u});
    const uint32_t table[] = {sounds + 0x20, sounds + 0x40, sounds + 0x60, sounds + 0x80};
    for (uint32_t key = 0; key < 128; key += 7)
        for (uint32_t vel = 0; vel < 128; vel += 5) {
            uint32_t expected = 0; // naive: the first sound whose ranges hold key and velocity
            for (uint32_t s : table) {
                const uint32_t r = read_u32(s + SoundRecord::key_range);
                if (key >= read_u8(r + 2) && key <= read_u8(r + 3) && vel >= read_u8(r) && vel <= read_u8(r + 1)) {
                    expected = s;
                    break;
                }
            }
            EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80043564, {P, key, vel, 2u}), expected) << key << " " << vel;
        }
    write_u16(inst1 + InstrumentRecord::sound_count, 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80043564, {P, 70u, 70u, 2u}), 0u);
}

TEST_F(MidiVoicesTest, NoteOnStartsTheVoice) {
    sound(0, 0, 127, 0, 127, 60, -5);
    message(0x90, 72, 127, 480);
    write_u32(P + SequencePlayer::us_per_tick, 1000);
    const uint32_t s = active(0), v = voice(0);
    ASSERT_NE(s, 0u);
    EXPECT_F32_BITS(read_f32(s + VoiceState::pitch), ratio(1195));
    const float pitch = (ratio(1195) * 1.0f) * 1.0f;
    EXPECT_EQ(voice_calls(), (Calls{call_text("valloc", {Y, v}),
                                    call_text("vstart", {Y, v, waves, std::bit_cast<uint32_t>(pitch), 31505, 64, 0, 10000})}));
    EXPECT_EQ(read_u32(v + SynthVoice::client_word), s);
    EXPECT_EQ(read_u8(s + VoiceState::tremolo), 127);
    EXPECT_F32_BITS(read_f32(s + VoiceState::vibrato), 1.0f);
    // the decay after the attack, the note-off after the duration (488 microseconds a tick then)
    Pending p = pending();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (std::pair<int32_t, int16_t>{10000, 6}));
    EXPECT_EQ(p[1].second, 21);
    EXPECT_EQ(p[0].first + p[1].first, 488 * 480);
    fakes.clear_calls();
    message(0x90, 72, 127, 480); // now at 1,000 microseconds a tick
    std::vector<int32_t> offs;
    int32_t sum = 0;
    for (auto& [d, t] : pending()) {
        sum += d;
        if (t == 21) offs.push_back(sum);
    }
    EXPECT_EQ(offs, (std::vector<int32_t>{488 * 480, 480000}));
}

TEST_F(MidiVoicesTest, NoteOnIsDroppedWithoutSoundOrVoice) {
    write_u16(inst0 + InstrumentRecord::sound_count, 0);
    message(0x90, 60, 100);
    EXPECT_EQ(active(0), 0u);
    write_u16(inst0 + InstrumentRecord::sound_count, 1);
    for (int i = 0; i < 5; ++i) message(0x90, 60, 100); // four voice states
    EXPECT_EQ(fakes.calls({"vstart"}).size(), 4u);
    write_u32(P + SequencePlayer::state, 2);
    fakes.clear_calls();
    vesk::gc::call(rdram, &ctx, func_800434AC, {P, voice(0)});
    message(0x90, 60, 100); // not playing
    EXPECT_TRUE(fakes.calls({"vstart"}).empty());
}

TEST_F(MidiVoicesTest, SustainPedalKeyStates) {
    struct Row {
        uint8_t sustain;
        uint8_t after_off;
        bool released;
    };
    for (const Row& r : {Row{100, 4, false}, Row{0, 3, true}}) {
        SetUp();
        message(0xB0, 64, r.sustain);
        message(0x90, 60, 100);
        EXPECT_EQ(read_u8(active(0) + VoiceState::key_state), r.sustain >= 64 ? 2 : 0);
        fakes.clear_calls();
        message(0x80, 60, 0);
        EXPECT_EQ(read_u8(active(0) + VoiceState::key_state), r.after_off);
        EXPECT_EQ(!fakes.calls({"vvol"}).empty(), r.released);
        if (r.released) { EXPECT_EQ(fakes.calls({"vvol"})[0], call_text("vvol", {Y, voice(0), 0, 30000})); }
    }
    // controller 64 on every key state
    struct Pedal {
        uint8_t before, value, after;
        bool released;
    };
    for (const Pedal& p : {Pedal{0, 100, 2, false}, Pedal{2, 10, 0, false}, Pedal{4, 10, 3, true},
                           Pedal{3, 10, 3, false}, Pedal{0, 10, 0, false}, Pedal{2, 100, 2, false},
                           Pedal{4, 100, 4, false}}) {
        SetUp();
        message(0x90, 60, 100);
        write_u8(active(0) + VoiceState::key_state, p.before);
        fakes.clear_calls();
        message(0xB0, 64, p.value);
        EXPECT_EQ(read_u8(active(0) + VoiceState::key_state), p.after) << int(p.before) << " " << int(p.value);
        EXPECT_EQ(fakes.calls({"vprio"}).size(), p.released ? 1u : 0u) << int(p.before) << " " << int(p.value);
    }
}

TEST_F(MidiVoicesTest, NoteOffReleasesTheFirstOfTheKeyAndDropsThePendingDecay) {
    message(0x90, 60, 100);
    message(0x90, 60, 90);
    const uint32_t first = active(0), second = active(1);
    ASSERT_NE(second, 0u);
    fakes.clear_calls();
    message(0x90, 60, 0); // velocity 0 is a note-off
    EXPECT_EQ(read_u8(first + VoiceState::key_state), 3);
    EXPECT_EQ(read_u8(second + VoiceState::key_state), 0);
    EXPECT_EQ(read_u8(first + VoiceState::phase), 3);
    EXPECT_EQ(read_u8(first + VoiceState::velocity), 0);
    EXPECT_EQ(voice_calls(), (Calls{call_text("vprio", {Y, first + 4, 0}), call_text("vvol", {Y, first + 4, 0, 30000})}));
    int decays = 0, ends = 0;
    for (auto& [d, t] : pending()) decays += t == 6, ends += t == 5;
    EXPECT_EQ(decays, 1); // the second note's
    EXPECT_EQ(ends, 1);
    // the end gives the state back and stops the synthesizer voice
    int turns = 0;
    while (active(1) != 0 && turns++ < 10) handler();
    EXPECT_EQ(active(0), second);
    EXPECT_EQ(read_u32(P + SequencePlayer::first_free), first);
}

TEST_F(MidiVoicesTest, PitchBend) {
    message(0x90, 60, 100);
    struct Row {
        uint8_t lsb, msb;
        int16_t range;
    };
    for (const Row& r : {Row{0x00, 0x40, 200}, Row{0x7F, 0x7F, 200}, Row{0x01, 0x00, 200}, Row{0x00, 0x00, 200},
                         Row{0x33, 0x22, 1200}}) {
        write_u16(channel(0) + ChannelState::bend_range, static_cast<uint16_t>(r.range));
        fakes.clear_calls();
        message(0xE0, r.lsb, r.msb);
        const int32_t cents = r.range * (r.lsb + r.msb * 128 - 8192) / 8192; // truncating toward zero
        EXPECT_F32_BITS(read_f32(channel(0) + ChannelState::bend), ratio(cents));
        const float pitch = (ratio(cents) * read_f32(active(0) + VoiceState::pitch)) * 1.0f;
        EXPECT_EQ(voice_calls(), (Calls{call_text("vpitch", {Y, voice(0), std::bit_cast<uint32_t>(pitch)})}));
    }
    EXPECT_EQ(200 * 8191 / 8192, 199);
}

TEST_F(MidiVoicesTest, PanAndVolume) {
    message(0x90, 60, 100);
    const uint32_t s = active(0);
    struct Pan {
        uint8_t sound, channel;
        int32_t expected;
    };
    for (const Pan& p : {Pan{64, 64, 64}, Pan{10, 20, 0}, Pan{127, 127, 127}, Pan{100, 90, 126}}) {
        write_u8(sounds + SoundRecord::pan, p.sound);
        write_u8(channel(0) + ChannelState::pan, p.channel);
        EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800436C4, {s, P}), p.expected);
    }
    struct Vol {
        uint8_t tremolo, velocity, level, sound, channel;
        int16_t player;
    };
    for (const Vol& v : {Vol{127, 127, 127, 127, 127, 0x7FFF}, Vol{127, 100, 127, 127, 100, 0x7FFF},
                         Vol{1, 1, 1, 127, 127, 0x7FFF}, Vol{255, 255, 255, 255, 255, -2}, Vol{127, 127, 127, 127, 127, 0}}) {
        write_u8(s + VoiceState::tremolo, v.tremolo);
        write_u8(s + VoiceState::velocity, v.velocity);
        write_u8(s + VoiceState::level, v.level);
        write_u8(sounds + SoundRecord::volume, v.sound);
        write_u8(channel(0) + ChannelState::volume, v.channel);
        write_u16(P + SequencePlayer::volume, static_cast<uint16_t>(v.player));
        const uint32_t a = (uint32_t{v.tremolo} * v.velocity * v.level) >> 6;
        const int32_t b = static_cast<int32_t>(uint32_t{v.sound} * static_cast<uint32_t>(int32_t{v.player}) * v.channel) >> 14;
        const int16_t expected = static_cast<int16_t>((a * static_cast<uint32_t>(b)) >> 15);
        EXPECT_EQ(static_cast<int16_t>(vesk::gc::call_s32(rdram, &ctx, func_80043638, {s, P})), expected);
    }
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800436A8, {s, read_u32(s + VoiceState::phase_end) + 1}), 1000);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_800436A8, {s, read_u32(s + VoiceState::phase_end) - 7}), 7);
}

TEST_F(MidiVoicesTest, VolumeControllerSkipsReleasingVoicesButPressureDoesNot) {
    message(0x90, 60, 100);
    message(0x90, 62, 100);
    message(0x80, 62, 0);
    fakes.clear_calls();
    message(0xB0, 7, 50);
    EXPECT_EQ(fakes.calls({"vvol"}).size(), 1u);
    EXPECT_EQ(read_u8(channel(0) + ChannelState::volume), 50);
    fakes.clear_calls();
    message(0xD0, 77, 0);
    EXPECT_EQ(fakes.calls({"vvol"}).size(), 2u);
    EXPECT_EQ(read_u8(active(1) + VoiceState::velocity), 77);
    fakes.clear_calls();
    message(0xB0, 10, 20);
    message(0xB0, 91, 40);
    message(0xB0, 16, 9);
    EXPECT_EQ(fakes.calls({"vpan"}).size(), 2u);
    EXPECT_EQ(fakes.calls({"vmix"}), (Calls{call_text("vmix", {Y, voice(0), 40}), call_text("vmix", {Y, voice(1), 40})}));
    EXPECT_EQ(read_u8(channel(0) + ChannelState::priority), 9);
    message(0xC0, 1, 0);
    EXPECT_EQ(read_u32(channel(0)), inst1);
    message(0xC0, 2, 0); // beyond the bank's instruments
    EXPECT_EQ(read_u32(channel(0)), inst1);
}

TEST_F(MidiVoicesTest, ProgramChangeToAnEmptyEntryKeepsTheProgram) {
    // entries 0 and 1 hold instruments, entry 2 is empty, entry 3 holds instrument 0 again
    write_u16(bank + BankRecord::instrument_count, 4);
    write_u32(bank + BankRecord::instruments + 8, 0);
    write_u32(bank + BankRecord::instruments + 12, inst0);
    struct Step {
        uint8_t program;
        uint32_t instrument;
        uint8_t pan, volume, priority;
        int16_t bend;
    };
    // inst0: volume 127, pan 64, priority 5, bend 200; inst1: 100, 30, 7, 300
    for (const Step& s : {Step{1, inst1, 30, 100, 7, 300}, Step{2, inst1, 30, 100, 7, 300},
                          Step{3, inst0, 64, 127, 5, 200}, Step{2, inst0, 64, 127, 5, 200},
                          Step{4, inst0, 64, 127, 5, 200}}) {
        SCOPED_TRACE(int(s.program));
        message(0xC0 | 5, s.program, 0);
        const uint32_t ch = channel(5);
        EXPECT_EQ(read_u32(ch + ChannelState::instrument), s.instrument);
        EXPECT_EQ(read_u8(ch + ChannelState::pan), s.pan);
        EXPECT_EQ(read_u8(ch + ChannelState::volume), s.volume);
        EXPECT_EQ(read_u8(ch + ChannelState::priority), s.priority);
        EXPECT_EQ(static_cast<int16_t>(read_u16(ch + ChannelState::bend_range)), s.bend);
    }
    // the kept program still sounds
    message(0xC0 | 5, 1, 0);
    message(0xC0 | 5, 2, 0);
    fakes.clear_calls();
    message(0x90 | 5, 70, 80);
    ASSERT_NE(active(0), 0u);
    EXPECT_EQ(read_u32(active(0) + VoiceState::sound), sounds + 0x80); // inst1's keys 60-127, velocities 64-100
}

TEST_F(MidiVoicesTest, CancellingALateEnd) {
    message(0x90, 60, 100);
    const uint32_t v = voice(0);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_8004382C, {P, v, 50000u}), 1); // no end queued
    message(0x80, 60, 0); // end 30,000 away
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_8004382C, {P, v, 50000u}), 0);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_8004382C, {P, v, 20000u}), 1);
    for (auto& [d, t] : pending()) EXPECT_NE(t, 5);
}

class OscillatorTest : public SequenceFixture {
protected:
    static constexpr uint32_t setup = 0x80F00100, update = 0x80F00110, stop = 0x80F00120;
    void SetUp() override {
        vesk::add_function_address(setup, osc_setup);
        vesk::add_function_address(update, osc_update);
        vesk::add_function_address(stop, osc_stop);
        g_osc.clear();
        build(func_80041040, 4, setup, update, stop);
        write_bytes(inst0 + 4, {1, 11, 12, 13, 2, 21, 22, 23});
        bind_and_play();
    }
};

TEST_F(OscillatorTest, CallbacksDriveTremoloAndVibrato) {
    message(0x90, 60, 100);
    const uint32_t s = active(0), v = s + VoiceState::voice;
    EXPECT_EQ(g_osc, (Calls{call_text("setup", {1, 11, 12, 13}), call_text("setup", {2, 21, 22, 23})}));
    EXPECT_EQ(read_u8(s + VoiceState::tremolo), 100);
    EXPECT_F32_BITS(read_f32(s + VoiceState::vibrato), 2.0f);
    EXPECT_EQ(read_u8(s + VoiceState::osc_flags), 3);
    const float pitch = (read_f32(s + VoiceState::pitch) * 1.0f) * 2.0f;
    EXPECT_EQ(fakes.calls({"vstart"})[0].substr(0, 30), call_text("vstart", {Y, v, waves, std::bit_cast<uint32_t>(pitch)}).substr(0, 30));
    Pending p = pending();
    EXPECT_EQ(p[0], (std::pair<int32_t, int16_t>{5000, 22}));
    EXPECT_EQ(p[1], (std::pair<int32_t, int16_t>{2000, 23}));
    // run up to the first two updates
    g_osc.clear();
    fakes.clear_calls();
    while (g_osc.size() < 2) handler();
    EXPECT_EQ(g_osc, (Calls{call_text("update", {0xABC1}), call_text("update", {0xABC2})}));
    EXPECT_EQ(read_u8(s + VoiceState::tremolo), 64);
    EXPECT_F32_BITS(read_f32(s + VoiceState::vibrato), 64.0f);
    const float bent = (read_f32(s + VoiceState::pitch) * 64.0f) * 1.0f;
    EXPECT_EQ(fakes.calls({"vpitch"}).back(), call_text("vpitch", {Y, v, std::bit_cast<uint32_t>(bent)}));
    // stopping a fresh note's oscillators takes both updates out of the queue
    message(0x90, 64, 100);
    const uint32_t s2 = active(1);
    g_osc.clear();
    vesk::gc::call(rdram, &ctx, func_80043B10, {P, s2});
    EXPECT_EQ(g_osc, (Calls{call_text("stop", {0xABC1}), call_text("stop", {0xABC2})}));
    EXPECT_EQ(read_u8(s2 + VoiceState::osc_flags), 0);
    int left = 0;
    for (auto& [d, t] : pending()) left += t == 22 || t == 23;
    EXPECT_EQ(left, 1); // the first note's update that is not the current event
    g_osc.clear();
    vesk::gc::call(rdram, &ctx, func_80043B10, {P, s});
    EXPECT_EQ(g_osc.size(), 1u);
    for (auto& [d, t] : pending()) EXPECT_TRUE(t != 22 && t != 23) << t;
}

} // namespace
