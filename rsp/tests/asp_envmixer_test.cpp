// EnvelopeMix: volume ramps per lane, the four buses and the state record.

#include <gtest/gtest.h>

#include "asp_fixture.h"

using namespace vd::test;

namespace {

constexpr uint32_t in_rel = 0x000;
constexpr uint32_t dry_l = 0x200, dry_r = 0x300, wet_l = 0x400, wet_r = 0x500;

class AspEnvMixerTest : public AspTest {
protected:
    static constexpr uint32_t state = mem + 0x800;
    static constexpr uint32_t state_phys = mem_phys + 0x800;

    void SetUp() override {
        // With C = 0, an input of -32768 and both gains -32768, every bus
        // sample comes out as its lane's volume.
        image_u16(0x00C, 0);
        image_s16s(abs_buf(in_rel), std::vector<int16_t>(128, -32768));
    }
    void params(int16_t vol_l, int16_t vol_r, int16_t tgt_l, uint32_t rate_l, int16_t tgt_r, uint32_t rate_r,
                int16_t dry = -32768, int16_t wet = -32768) {
        setbuff_aux(dry_r, wet_l, wet_r);
        op(A_SETVOL, 0x06, static_cast<uint16_t>(vol_l), 0);
        op(A_SETVOL, 0x04, static_cast<uint16_t>(vol_r), 0);
        op(A_SETVOL, 0x02, static_cast<uint16_t>(tgt_l), rate_l);
        op(A_SETVOL, 0x00, static_cast<uint16_t>(tgt_r), rate_r);
        op(A_SETVOL, 0x08, static_cast<uint16_t>(dry), static_cast<uint16_t>(wet));
    }
    void envmix(uint32_t flags, uint32_t count) {
        setbuff(in_rel, dry_l, count);
        op(A_ENVMIXER, flags, 0, state_phys);
    }
    std::vector<int16_t> bus(uint32_t rel, uint32_t n) { return dm_s16s(abs_buf(rel), n); }
    // One value per group of 8 when every lane holds the same volume.
    std::vector<int16_t> groups(uint32_t rel, uint32_t n) {
        std::vector<int16_t> all = bus(rel, 8 * n), g;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 1; k < 8; ++k) EXPECT_EQ(all[8 * i + k], all[8 * i]) << "group " << i;
            g.push_back(all[8 * i]);
        }
        return g;
    }
};

TEST_F(AspEnvMixerTest, UpwardRampStepsPerGroupAndStopsAtTheTarget) {
    params(0x1000, 0x1000, 0x7FFF, 0x00018000, 0x7FFF, 0x00018000);
    envmix(9, 128);
    ASSERT_TRUE(run());
    std::vector<int16_t> expect = {0x1000, 0x1800, 0x2400, 0x3600, 0x5100, 0x7980, 0x7FFF, 0x7FFF};
    EXPECT_EQ(groups(dry_l, 8), expect);
    EXPECT_EQ(groups(dry_r, 8), expect);
    EXPECT_EQ(groups(wet_l, 8), expect);
    EXPECT_EQ(groups(wet_r, 8), expect);
    // The saturated step keeps its fraction 0xFFFF through the stop.
    EXPECT_EQ(mem_s16s(state, 8), std::vector<int16_t>(8, 0x7FFF));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(read_u16(state + 16 + 2 * k), 0xFFFF);
    std::vector<int16_t> block = {0x7FFF, 1, static_cast<int16_t>(0x8000), 0x7FFF, 1,
                                  static_cast<int16_t>(0x8000), -32768, -32768};
    EXPECT_EQ(mem_s16s(state + 64, 8), block);
}

TEST_F(AspEnvMixerTest, StopRulesForDownwardAndUnitRates) {
    struct Case {
        int16_t volume, target;
        uint32_t rate;
        int16_t plays;
    } cases[] = {
        {0x1000, 0x7FFF, 0x0000F000, 0x7FFF}, // downward: lifted to the target at once
        {0x6000, 0x1000, 0x00010000, 0x1000}, // 1.0 counts as upward: already past
        {0x1000, 0x7FFF, 0x00010000, 0x1000}, // 1.0 never moves
    };
    for (const Case& c : cases) {
        clear_list();
        params(c.volume, c.volume, c.target, c.rate, c.target, c.rate);
        envmix(9, 64);
        ASSERT_TRUE(run());
        EXPECT_EQ(groups(dry_l, 4), std::vector<int16_t>(4, c.plays)) << std::hex << c.volume << " " << c.rate;
    }
}

TEST_F(AspEnvMixerTest, StepKeepsTheFraction) {
    params(0x1234, 0x1234, 0x7000, 0x00012345, 0x7000, 0x00012345);
    envmix(9, 32);
    ASSERT_TRUE(run());
    EXPECT_EQ(groups(dry_l, 2), (std::vector<int16_t>{0x1234, 0x14B6}));
    EXPECT_EQ(read_u16(state), 0x14B6);
    EXPECT_EQ(read_u16(state + 16), 0x0404);
}

TEST_F(AspEnvMixerTest, FirstStepIsSpreadOverTheLanes) {
    std::vector<int16_t> e(8);
    for (int k = 0; k < 8; ++k) e[k] = static_cast<int16_t>(0x2000 * k);
    image_s16s(0x0B0, e);
    params(0x1000, 0x1000, 0x7FFF, 0x00018000, 0x7FFF, 0x00018000);
    envmix(9, 32);
    ASSERT_TRUE(run());
    std::vector<int16_t> g0(8), g1(8);
    for (int k = 0; k < 8; ++k) {
        g0[k] = static_cast<int16_t>(0x1000 + 0x100 * k);
        g1[k] = static_cast<int16_t>(0x1800 + 0x180 * k);
    }
    std::vector<int16_t> out = bus(dry_l, 16);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8), g0);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 8, out.end()), g1);
}

TEST_F(AspEnvMixerTest, ChannelsAndGainsAreSeparate) {
    // Left climbs, right falls; wet gain half of dry.
    params(0x2000, 0x4000, 0x7FFF, 0x00020000, 0x1000, 0x00008000, -32768, -16384);
    envmix(9, 48);
    ASSERT_TRUE(run());
    EXPECT_EQ(groups(dry_l, 3), (std::vector<int16_t>{0x2000, 0x4000, 0x7FFF}));
    EXPECT_EQ(groups(dry_r, 3), (std::vector<int16_t>{0x4000, 0x2000, 0x1000}));
    // Wet: VMULF(v, -16384) = -v/2, then VMULF(-32768, -v/2) = v/2; for
    // 0x7FFF the first product is exactly -16383.
    EXPECT_EQ(groups(wet_l, 3), (std::vector<int16_t>{0x1000, 0x2000, 0x3FFF}));
    EXPECT_EQ(groups(wet_r, 3), (std::vector<int16_t>{0x2000, 0x1000, 0x0800}));
}

TEST_F(AspEnvMixerTest, GroupCountsWithAndWithoutInit) {
    struct Case {
        uint32_t flags;
        uint16_t count;
        uint32_t samples;
    } cases[] = {{9, 16, 16}, {9, 0, 16}, {9, 0xFFF0, 16}, {9, 48, 24}, {8, 16, 8}, {8, 0, 8}, {8, 17, 16}};
    for (const Case& c : cases) {
        clear_list();
        image_s16s(abs_buf(dry_l), std::vector<int16_t>(32, 0x5555));
        params(0x1000, 0x1000, 0x7FFF, 0x00010000, 0x7FFF, 0x00010000);
        if (!(c.flags & 1)) envmix(9, 16); // a record to continue from
        image_s16s(abs_buf(dry_l), std::vector<int16_t>(32, 0x5555));
        ASSERT_TRUE(run());
        clear_list();
        image_s16s(abs_buf(dry_l), std::vector<int16_t>(32, 0x5555));
        if (c.flags & 1) params(0x1000, 0x1000, 0x7FFF, 0x00010000, 0x7FFF, 0x00010000);
        envmix(c.flags, c.count);
        ASSERT_TRUE(run());
        std::vector<int16_t> out = bus(dry_l, 32);
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(out[i], i < c.samples ? 0x1000 : 0x5555) << c.flags << " " << c.count << " " << i;
    }
}

TEST_F(AspEnvMixerTest, LaterCallsContinueTheRampFromTheRecord) {
    params(0x0800, 0x0700, 0x7FFF, 0x00014000, 0x0100, 0x0000C000);
    envmix(9, 64);
    ASSERT_TRUE(run());
    std::vector<int16_t> left = bus(dry_l, 32), right = bus(dry_r, 32);

    clear_list();
    params(0x0800, 0x0700, 0x7FFF, 0x00014000, 0x0100, 0x0000C000);
    envmix(9, 32);
    ASSERT_TRUE(run());
    std::vector<int16_t> l1 = bus(dry_l, 16), r1 = bus(dry_r, 16);
    clear_list();
    // DMEM's parameters no longer matter without the init flag.
    params(0x7000, 0x7000, 0, 0, 0, 0, 0, 0);
    envmix(8, 32);
    ASSERT_TRUE(run());
    std::vector<int16_t> l2 = bus(dry_l, 16), r2 = bus(dry_r, 16);
    l1.insert(l1.end(), l2.begin(), l2.end());
    r1.insert(r1.end(), r2.begin(), r2.end());
    EXPECT_EQ(l1, left);
    EXPECT_EQ(r1, right);
    EXPECT_EQ(left[8], 0x0A00);
    EXPECT_EQ(right[8], 0x0540);
}

TEST_F(AspEnvMixerTest, FullScaleBusSamplesShrinkSlightlyWithCJustBelowOne) {
    image_u16(0x00C, 0x7FFF);
    image_s16s(abs_buf(in_rel), std::vector<int16_t>(16, 0));
    std::vector<int16_t> held = {32767, -16384, -32768, 16384, 1000, -1000, 0, 1};
    std::vector<int16_t> after = {32766, -16383, -32767, 16384, 1000, -1000, 0, 1};
    image_s16s(abs_buf(dry_l), held);
    image_s16s(abs_buf(wet_r), held);
    params(0x7FFF, 0x7FFF, 0x7FFF, 0x00010000, 0x7FFF, 0x00010000, 0x7FFF, 0x7FFF);
    envmix(9, 16);
    ASSERT_TRUE(run());
    EXPECT_EQ(bus(dry_l, 8), after);
    EXPECT_EQ(bus(wet_r, 8), after);
}

TEST_F(AspEnvMixerTest, WithoutTheAuxiliaryFlagTheWetBusesAreLeftAlone) {
    image_s16s(abs_buf(wet_l), std::vector<int16_t>(16, 0x5555));
    image_s16s(abs_buf(wet_r), std::vector<int16_t>(16, 0x5555));
    params(0x1000, 0x2000, 0x7FFF, 0x00010000, 0x7FFF, 0x00010000);
    envmix(1, 16);
    ASSERT_TRUE(run());
    EXPECT_EQ(groups(dry_l, 2), (std::vector<int16_t>{0x1000, 0x1000}));
    EXPECT_EQ(groups(dry_r, 2), (std::vector<int16_t>{0x2000, 0x2000}));
    EXPECT_EQ(bus(wet_l, 16), std::vector<int16_t>(16, 0x5555));
    EXPECT_EQ(bus(wet_r, 16), std::vector<int16_t>(16, 0x5555));
}

} // namespace
