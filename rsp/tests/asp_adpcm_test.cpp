// DecodeAdpcm: residual expansion, prediction, state and loop records.

#include <gtest/gtest.h>

#include "asp_fixture.h"

using namespace vd::test;

namespace {

constexpr uint32_t in_rel = 0x800;
constexpr uint32_t out_rel = 0x100;
constexpr uint32_t out_abs = abs_buf(out_rel);

class AspAdpcmTest : public AspTest {
protected:
    static constexpr uint32_t data = mem + 0x400;
    static constexpr uint32_t state = mem + 0x800;
    static constexpr uint32_t state_phys = mem_phys + 0x800;
    static constexpr uint32_t loop = mem + 0x900;
    static constexpr uint32_t loop_phys = mem_phys + 0x900;

    // Queues the load of the compressed bytes and one DecodeAdpcm call.
    void decode(uint32_t flags, uint32_t count, const std::vector<uint8_t>& frames) {
        for (size_t i = 0; i < frames.size(); ++i) write_u8(data + static_cast<uint32_t>(i), frames[i]);
        setbuff(in_rel, 0, static_cast<uint32_t>(frames.size()));
        loadbuff(mem_phys + 0x400);
        setbuff(in_rel, out_rel, count);
        op(A_ADPCM, flags, 0, state_phys);
    }
    void codebook(uint32_t predictor, const std::vector<int16_t>& c1, const std::vector<int16_t>& c2) {
        image_s16s(0x4C0 + 32 * predictor, c1);
        image_s16s(0x4C0 + 32 * predictor + 16, c2);
    }
    std::vector<int16_t> decoded(uint32_t n) { return dm_s16s(out_abs + 32, n); }
};

const std::vector<uint8_t> nibble_residuals = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
const int nibbles[16] = {1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1, 0};

std::vector<uint8_t> frame(uint8_t header, const std::vector<uint8_t>& residuals) {
    std::vector<uint8_t> f(1 + residuals.size());
    f[0] = header;
    for (size_t i = 0; i < residuals.size(); ++i) f[1 + i] = residuals[i];
    return f;
}

TEST_F(AspAdpcmTest, ScaleShiftsTheSignedNibbleUpToTwelve) {
    for (uint32_t s = 0; s < 16; ++s) {
        clear_list();
        decode(1, 32, frame(static_cast<uint8_t>(s << 4), nibble_residuals));
        ASSERT_TRUE(run());
        std::vector<int16_t> expect(16);
        for (int i = 0; i < 16; ++i) expect[i] = static_cast<int16_t>(nibbles[i] * (1 << (s < 12 ? s : 12)));
        EXPECT_EQ(decoded(16), expect) << "scale " << s;
    }
}

TEST_F(AspAdpcmTest, KnownScalesGiveTheListedSamples) {
    decode(1, 32, frame(0xB0, nibble_residuals));
    ASSERT_TRUE(run());
    std::vector<int16_t> out = decoded(16);
    EXPECT_EQ(out[0], 2048);
    EXPECT_EQ(out[1], 4096);
    EXPECT_EQ(out[7], -16384);
    EXPECT_EQ(out[15], 0);
    clear_list();
    decode(1, 32, frame(0xF0, nibble_residuals));
    ASSERT_TRUE(run());
    out = decoded(16);
    EXPECT_EQ(out[0], 4096);
    EXPECT_EQ(out[6], 28672);
    EXPECT_EQ(out[7], -32768);
}

TEST_F(AspAdpcmTest, FrameCountIsCountOverThirtyTwoRoundedUp) {
    struct Case {
        uint32_t count, frames;
    } cases[] = {{1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}};
    std::vector<uint8_t> two = frame(0x00, nibble_residuals);
    std::vector<uint8_t> second = frame(0x10, nibble_residuals);
    two.insert(two.end(), second.begin(), second.end());
    for (const Case& c : cases) {
        clear_list();
        for (uint32_t i = 0; i < 64; ++i) image_u16(out_abs + 32 + 2 * i, 0x5555);
        decode(1, c.count, two);
        ASSERT_TRUE(run());
        std::vector<int16_t> out = decoded(48);
        for (uint32_t i = 0; i < 48; ++i) {
            if (i < 16 * c.frames)
                EXPECT_EQ(out[i], nibbles[i % 16] * (i < 16 ? 1 : 2)) << c.count << " " << i;
            else
                EXPECT_EQ(out[i], 0x5555) << c.count << " " << i;
        }
        // The state record holds the last 16 decoded samples.
        std::vector<int16_t> st = mem_s16s(state, 16);
        EXPECT_EQ(st, std::vector<int16_t>(out.begin() + 16 * (c.frames - 1), out.begin() + 16 * c.frames));
    }
}

TEST_F(AspAdpcmTest, CountZeroOnlyCopiesTheStateThrough) {
    std::vector<int16_t> st(16);
    for (int i = 0; i < 16; ++i) st[i] = static_cast<int16_t>(-300 * i + 7);
    write_s16s(state, st);
    image_u16(out_abs + 32, 0x5555);
    decode(0, 0, frame(0x00, nibble_residuals));
    ASSERT_TRUE(run());
    EXPECT_EQ(dm_s16s(out_abs, 16), st);
    EXPECT_EQ(dm_s16(out_abs + 32), 0x5555);
    EXPECT_EQ(mem_s16s(state, 16), st);
}

TEST_F(AspAdpcmTest, InitWinsOverLoopAndZeroesTheHistory) {
    write_s16s(loop, std::vector<int16_t>(16, 1234));
    write_s16s(state, std::vector<int16_t>(16, 999));
    op(A_SETLOOP, 0, 0, loop_phys);
    decode(3, 0, frame(0x00, nibble_residuals));
    ASSERT_TRUE(run());
    EXPECT_EQ(dm_s16s(out_abs, 16), std::vector<int16_t>(16, 0));
    EXPECT_EQ(mem_s16s(state, 16), std::vector<int16_t>(16, 0));
    EXPECT_EQ(mem_s16s(loop, 16), std::vector<int16_t>(16, 1234));
}

TEST_F(AspAdpcmTest, LoopFlagReadsTheLoopStateAndWritesTheVoiceState) {
    std::vector<int16_t> ls(16);
    for (int i = 0; i < 16; ++i) ls[i] = static_cast<int16_t>(50 * i);
    write_s16s(loop, ls);
    write_s16s(state, std::vector<int16_t>(16, 999));
    op(A_SETLOOP, 0, 0, loop_phys);
    decode(2, 0, frame(0x00, nibble_residuals));
    ASSERT_TRUE(run());
    EXPECT_EQ(dm_s16s(out_abs, 16), ls);
    EXPECT_EQ(mem_s16s(state, 16), ls);
    EXPECT_EQ(mem_s16s(loop, 16), ls);
}

TEST_F(AspAdpcmTest, FirstCoefficientsPredictFromTheSecondToLastSample) {
    std::vector<int16_t> c1(8);
    for (int i = 0; i < 8; ++i) c1[i] = static_cast<int16_t>(2048 * (i + 1));
    codebook(2, c1, std::vector<int16_t>(8, 0));
    std::vector<int16_t> st(16, 0);
    st[14] = 100;
    st[15] = 200;
    write_s16s(state, st);
    decode(0, 32, frame(0x02, std::vector<uint8_t>(8, 0)));
    ASSERT_TRUE(run());
    // Group 0 predicts from 100; group 1 from group 0's sample 6 (700).
    std::vector<int16_t> expect = {100, 200, 300, 400, 500, 600, 700, 800,
                                   700, 1400, 2100, 2800, 3500, 4200, 4900, 5600};
    EXPECT_EQ(decoded(16), expect);
}

TEST_F(AspAdpcmTest, SecondCoefficientsWeighTheLastSampleAndEarlierResiduals) {
    codebook(1, std::vector<int16_t>(8, 0), std::vector<int16_t>(8, 1024));
    std::vector<int16_t> st(16, 0);
    st[15] = 200;
    write_s16s(state, st);
    decode(0, 32, frame(0x01, nibble_residuals));
    ASSERT_TRUE(run());
    // y_i = floor((200 + r_0 + ... + r_{i-1}) / 2 + r_i) for r = 1..7, -8.
    std::vector<int16_t> out = decoded(8);
    std::vector<int16_t> expect = {101, 102, 104, 107, 110, 113, 117, 106};
    EXPECT_EQ(out, expect);
}

TEST_F(AspAdpcmTest, PredictorsAboveSevenReadTheAudioBuffers) {
    // Predictor 9 lies at 0x4C0 + 288 = 0x5E0, inside the audio buffers.
    std::vector<int16_t> c1(8, 4096);
    image_s16s(0x5E0, c1);
    image_s16s(0x5F0, std::vector<int16_t>(8, 0));
    std::vector<int16_t> st(16, 0);
    st[14] = 10;
    write_s16s(state, st);
    decode(0, 16, frame(0x09, std::vector<uint8_t>(8, 0)));
    ASSERT_TRUE(run());
    EXPECT_EQ(decoded(8), std::vector<int16_t>(8, 20));
}

TEST_F(AspAdpcmTest, PredictionWrapsAtThirtyTwoBitsBeforeScaling) {
    codebook(3, std::vector<int16_t>(8, 32767), std::vector<int16_t>(8, 32767));
    write_s16s(state, std::vector<int16_t>(16, 32767));
    // Scale 12, first nibble 7: 2 x 32767^2 + 2048 x 28672 = 2206072834 wraps negative.
    decode(0, 16, frame(0xC3, {0x70, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(run());
    EXPECT_EQ(decoded(1)[0], -32768);
    // Without the residual the sum stays below 2^31 and saturates high.
    clear_list();
    write_s16s(state, std::vector<int16_t>(16, 32767));
    decode(0, 16, frame(0xC3, {0x00, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(run());
    EXPECT_EQ(decoded(1)[0], 32767);
}

TEST_F(AspAdpcmTest, ConsecutiveCallsContinueWithoutASeam) {
    std::vector<int16_t> c1 = {-1200, -900, -600, -300, 0, 300, 600, 900};
    std::vector<int16_t> c2 = {3500, 2800, 2100, 1400, 700, 0, -700, -1400};
    codebook(0, c1, c2);
    std::vector<uint8_t> frames;
    for (int f = 0; f < 4; ++f) {
        frames.push_back(static_cast<uint8_t>(0x40 + 0x10 * f));
        for (int b = 0; b < 8; ++b) frames.push_back(static_cast<uint8_t>(0x1F * (f + 1) + 0x35 * b));
    }
    decode(1, 128, frames);
    ASSERT_TRUE(run());
    std::vector<int16_t> whole = decoded(64);

    clear_list();
    decode(1, 64, std::vector<uint8_t>(frames.begin(), frames.begin() + 18));
    ASSERT_TRUE(run());
    std::vector<int16_t> first = decoded(32);
    clear_list();
    decode(0, 64, std::vector<uint8_t>(frames.begin() + 18, frames.end()));
    ASSERT_TRUE(run());
    std::vector<int16_t> second = decoded(32);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
}

TEST_F(AspAdpcmTest, CodebookLoadedThroughLoadCodebook) {
    std::vector<int16_t> book(16, 0);
    book[0] = 2048; // c1[0] = 1.0
    write_s16s(mem + 0xA00, book);
    loadcodebook(32, mem_phys + 0xA00);
    std::vector<int16_t> st(16, 0);
    st[14] = -77;
    write_s16s(state, st);
    decode(0, 16, frame(0x00, std::vector<uint8_t>(8, 0)));
    ASSERT_TRUE(run());
    EXPECT_EQ(decoded(2), (std::vector<int16_t>{-77, 0}));
}

} // namespace
