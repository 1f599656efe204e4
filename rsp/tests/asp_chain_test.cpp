// A voice through the whole chain, as the game's frame builder lays it out:
// decode, mix into the left bus, interleave and save to console memory.

#include <gtest/gtest.h>

#include "asp_fixture.h"

using namespace vd::test;

namespace {

class AspChainTest : public AspTest {};

TEST_F(AspChainTest, DecodedVoiceReachesTheInterleavedOutput) {
    // Two frames at scale 8: nibbles x 256.
    const uint8_t frames[18] = {0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                0x80, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    for (uint32_t i = 0; i < 18; ++i) write_u8(mem + 0x100 + i, frames[i]);
    segment(1, mem_phys);
    cmd(0x02000440, 64); // clear both buses
    cmd(0x02000580, 64);
    setbuff(0x800, 0, 18);
    loadbuff(0x01000100);
    setbuff(0x800, 0x000, 64);
    op(A_ADPCM, 1, 0, 0x01000200);
    setbuff(0, 0, 64);
    op(A_MIXER, 0, 0x7FFF, (0x020u << 16) | 0x440); // decoded samples start at +32
    cmd(0x0D000000, 0x04400580);
    setbuff(0, 0, 128);
    savebuff(0x01000400);
    ASSERT_TRUE(run());

    const int nib[32] = {1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1, 0,
                         -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(static_cast<int16_t>(read_u16(mem + 0x400 + 4 * i)), nib[i] * 256) << i;
        EXPECT_EQ(read_u16(mem + 0x402 + 4 * i), 0) << i;
    }
    // The console bytes are big-endian: sample 0 (256) is 0x01 0x00.
    EXPECT_EQ(read_u8(mem + 0x400), 0x01);
    EXPECT_EQ(read_u8(mem + 0x401), 0x00);
    // The voice state holds the second frame's samples.
    EXPECT_EQ(static_cast<int16_t>(read_u16(mem + 0x200)), -256);
    EXPECT_EQ(static_cast<int16_t>(read_u16(mem + 0x21E)), 256);
}

} // namespace
