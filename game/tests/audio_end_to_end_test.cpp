// One 736-sample frame: 24 ADPCM voices through the game's audio library and
// the audio microcode, against a mix computed here from the formats.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio_frame_scene.h"
#include "vesk/testkit.h"

namespace {

using namespace audio_scene;

int32_t clamp16(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, -32768, 32767)); }
int64_t floor16(int64_t x) { return x >= 0 ? x >> 16 : -((-x + 0xFFFF) >> 16); }
// Fractional multiply with rounding: a b / 2^15.
int32_t fmul(int32_t a, int32_t b) { return clamp16(floor16(2 * int64_t{a} * b + 0x8000)); }
// Accumulate: o scaled by the microcode's unit 0x7FFF plus x times g, rounded.
int32_t fmac(int32_t o, int32_t x, int32_t g) { return clamp16(floor16(2 * int64_t{o} * 0x7FFF + 2 * int64_t{x} * g + 0x8000)); }

// The naive frame: every voice's sample is its residual shifted by the frame's
// scale (a zero codebook predicts nothing); unity pitch copies it; flat volumes
// (the squared volume panned) weight it into the dry and wet pairs; the main
// bus adds wet to dry; left and right interleave.
std::vector<int16_t> reference() {
    std::vector<int16_t> out;
    for (uint32_t t = 0; t < frame_samples; ++t) {
        int32_t dl = 0, dr = 0, wl = 0, wr = 0;
        // The auxiliary bus pulls voices in creation order; the free list hands
        // them out last first, so player 23 sounds first.
        for (uint32_t n = voice_count; n-- > 0;) {
            const VoiceSpec s = voice(n);
            const int32_t x = residual(n, t / 16, t % 16) * (1 << s.scale);
            const int32_t level = (int32_t{s.volume} * s.volume) >> 15;
            const int32_t left = (gain(s.pan) * level) >> 15, right = (gain(127 - s.pan) * level) >> 15;
            const int32_t dry = gain(s.mix), wet = gain(127 - s.mix);
            dl = fmac(dl, x, fmul(left, dry));
            dr = fmac(dr, x, fmul(right, dry));
            wl = fmac(wl, x, fmul(left, wet));
            wr = fmac(wr, x, fmul(right, wet));
        }
        out.push_back(static_cast<int16_t>(fmac(dl, wl, 0x7FFF)));
        out.push_back(static_cast<int16_t>(fmac(dr, wr, 0x7FFF)));
    }
    return out;
}

class AudioEndToEndTest : public vesk::test::GameTest {};

TEST_F(AudioEndToEndTest, TwentyFourAdpcmVoicesMixAsComputed) {
    build(rdram, &ctx);
    for (uint32_t i = 0; i < 2 * frame_samples; ++i) write_u16(output + 2 * i, 0xDEAD);
    const uint32_t commands = build_frame(rdram, &ctx);
    ASSERT_GT(commands, 0u);
    for (uint32_t v = 0; v < voice_count; ++v) ASSERT_NE(read_u32(player(v) + SynthVoice::phys), 0u) << v;
    ASSERT_TRUE(run_list(rdram, commands));

    const std::vector<int16_t> want = reference();
    int32_t loudest = 0;
    for (uint32_t i = 0; i < 2 * frame_samples; ++i) {
        const int16_t got = static_cast<int16_t>(read_u16(output + 2 * i));
        EXPECT_EQ(got, want[i]) << (i % 2 ? "right " : "left ") << i / 2;
        loudest = std::max(loudest, std::abs(int32_t{want[i]}));
    }
    EXPECT_GT(loudest, 1000); // the case is not silence
    EXPECT_LT(loudest, 32767); // nor clipped
    // nothing past the frame
    EXPECT_EQ(read_u16(output + 4 * frame_samples), 0u);
}

} // namespace
