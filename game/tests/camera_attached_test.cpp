#include <string>
#include <vector>

#include "records/camera.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::EngineFakes;

namespace {

constexpr uint32_t cam = CameraRec::at;
constexpr uint32_t subject = 0x80260000, node = 0x80261000;
constexpr uint32_t clock = 0x801BD128, rate = 0x8027D0C0, zoom = 0x801BD108;

float placed[12];
void place(uint8_t* rd, CpuContext* c) {
    const uint32_t m = static_cast<uint32_t>(c->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 12; ++i) placed[i] = ld_f32(rd, m + 4 * i);
    EngineFakes::current().log("place");
}
// Look-at stand-in: keeps the position, rotation marked.
void look_at(uint8_t* rd, CpuContext* c) {
    const uint32_t out = static_cast<uint32_t>(c->r[vesk::reg::a0]);
    const uint32_t pos = static_cast<uint32_t>(c->r[vesk::reg::a1]);
    const uint32_t dir = static_cast<uint32_t>(c->r[vesk::reg::a2]);
    float p[3], d[3];
    for (uint32_t i = 0; i < 3; ++i) p[i] = ld_f32(rd, pos + 4 * i), d[i] = ld_f32(rd, dir + 4 * i);
    for (uint32_t i = 0; i < 9; ++i) st_f32(rd, out + 4 * i, i < 3 ? d[i] : 0.0f);
    for (uint32_t i = 0; i < 3; ++i) st_f32(rd, out + 0x24 + 4 * i, p[i]);
}
float ground = 0.0f;
void terrain(uint8_t*, CpuContext* c) { set_f32(c, 0, ground); }
void world_xf(uint8_t* rd, CpuContext* c) {
    const uint32_t out = static_cast<uint32_t>(c->r[vesk::reg::a0]);
    const uint32_t n = static_cast<uint32_t>(c->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 12; ++i) st_u32(rd, out + 4 * i, ld_u32(rd, n + 0x18 + 4 * i));
}

class CameraAttachedTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.replace(ovl1_func_8012A66C, place);
        fakes.replace(func_80030EFC, look_at);
        fakes.replace(ovl1_func_8012E09C, terrain);
        fakes.replace(ovl1_func_8012948C, world_xf);
        fakes.record(ovl1_func_8012470C, "enter", 1);
        fakes.record(ovl1_func_8012AC2C, "zoom", 2);
        fakes.record(ovl1_func_80127B4C, "focus", 0, static_cast<int32_t>(subject));
        ground = -100.0f;
        for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_u32(subject, node);
        write_u8(node + 1, 7);
        for (uint32_t i = 0; i < 12; ++i) write_f32(node + 0x18 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_f32(node + 0x3C, 10.0f);
        write_f32(node + 0x40, 20.0f);
        write_f32(node + 0x44, 30.0f);
        write_f32(0x801BD118, 0.0f);
        write_f32(0x801BD11C, 4.0f);
        write_f32(0x801BD120, -8.0f);
        write_f32(0x801BD124, 1.0f);
        write_f32(rate, 0.5f);
        write_u32(cam + CameraRec::subject, subject);
        write_u32(0x801BD318, subject);
        // attached: end 2, length 2, P 1, Q 0.5, C1 0.25, C2 0.125; chase likewise with rest clearance 3, 1
        const float a[] = {2, 2, 1, 0.5f, 0.25f, 0.125f};
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110218 + 4 * i, a[i]);
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110244 + 4 * i, a[i]);
        write_f32(0x8011025C, 3.0f);
        write_f32(0x80110260, 1.0f);
        // zoom: scales 64 and 32, upper 4, lower 0.5, rest 1
        write_f32(0x80110230, 64.0f);
        write_f32(0x80110234, 32.0f);
        write_f32(0x80110238, 4.0f);
        write_f32(0x8011023C, 0.5f);
        write_f32(0x80110240, 1.0f);
    }
    EngineFakes fakes;
};

struct ClockCase {
    float clock;
    bool transition;
};

TEST_F(CameraAttachedTest, ChaseClockOpenInterval) {
    const ClockCase cases[] = {{0.0f, false}, {2.0f, false}, {1.0f, true}, {-1.0f, false}};
    for (const ClockCase& c : cases) {
        write_f32(clock, c.clock);
        call(ovl1_func_80124B04);
        if (c.transition) {
            // t = 0.5: (0, (4 - 1) * 0.5 + 0.5, -4) from the node at (10, 20, 30)
            EXPECT_F32_BITS(read_f32(clock), c.clock + 0.5f);
            EXPECT_F32_BITS(placed[9], 10.0f + 0.0f * 0.5f);
            EXPECT_F32_BITS(placed[10], 20.0f + ((4.0f - 1.0f) * 0.5f + 0.5f));
            EXPECT_F32_BITS(placed[11], 30.0f + -8.0f * 0.5f);
        } else {
            EXPECT_F32_BITS(read_f32(clock), c.clock);
            EXPECT_F32_BITS(placed[10], 24.0f);
            EXPECT_F32_BITS(placed[11], 22.0f);
        }
        // direction towards the node, raised by the target height
        EXPECT_F32_BITS(placed[1], (20.0f - placed[10]) + 1.0f);
    }
}

TEST_F(CameraAttachedTest, TerrainLift) {
    write_f32(clock, 0.0f);
    ground = 30.0f; // 30 + 3 > 24: lifted to 30 + 3 + 1
    call(ovl1_func_80124B04);
    EXPECT_F32_BITS(placed[10], 34.0f);
    EXPECT_F32_BITS(placed[1], (20.0f - 24.0f) + 1.0f); // direction as before the lift
    ground = 20.0f; // 23 < 24: stays
    call(ovl1_func_80124B04);
    EXPECT_F32_BITS(placed[10], 24.0f);
}

TEST_F(CameraAttachedTest, NullSubjectTakesFocus) {
    write_u32(cam + CameraRec::subject, 0);
    write_f32(clock, 0.0f);
    call(ovl1_func_80124B04);
    EXPECT_EQ(read_u32(cam + CameraRec::subject), subject);
    EXPECT_EQ(fakes.calls({"place"}).size(), 1u);
}

TEST_F(CameraAttachedTest, EyePointLookup) {
    const uint32_t t = 0x80262000;
    for (uint32_t i = 0; i < 12; ++i) write_f32(t + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    write_f32(t + 0x24, 5.0f);
    // entry 0: model 7 kind 3; entry 2: model 7 kind 40; entry 4: model 7 kind 40 again
    const uint32_t tab = 0x801BC7A0;
    write_u16(tab, 7), write_u8(tab + 2, 3), write_f32(tab + 4, 99.0f);
    write_u16(tab + 32, 7), write_u8(tab + 34, 40), write_f32(tab + 36, 1.0f), write_f32(tab + 40, 2.0f),
        write_f32(tab + 44, 3.0f);
    write_u16(tab + 64, 7), write_u8(tab + 66, 40), write_f32(tab + 68, 50.0f);
    set_args({t, node});
    call(ovl1_func_80126350);
    EXPECT_F32_BITS(read_f32(t + 0x24), 6.0f);
    EXPECT_F32_BITS(read_f32(t + 0x28), 2.0f);
    EXPECT_F32_BITS(read_f32(t + 0x2C), 3.0f);
    // no eye point for model 8, and no node: unchanged
    write_u8(node + 1, 8);
    set_args({t, node});
    call(ovl1_func_80126350);
    set_args({t, 0});
    call(ovl1_func_80126350);
    EXPECT_F32_BITS(read_f32(t + 0x24), 6.0f);
}

TEST_F(CameraAttachedTest, AttachedAtOriginWithoutEyePoint) {
    write_f32(clock, 0.0f);
    write_u32(0x801BD134, 0);
    call(ovl1_func_8012436C);
    EXPECT_EQ(read_u32(cam + CameraRec::inside), 1u);
    EXPECT_F32_BITS(placed[9], 10.0f);
    EXPECT_F32_BITS(placed[10], 20.0f);
    EXPECT_F32_BITS(placed[11], 30.0f);
    EXPECT_TRUE(fakes.calls({"enter"}).empty());
}

TEST_F(CameraAttachedTest, NewSubjectReentersHandler) {
    write_u32(0x801BD318, 0x80270000);
    write_f32(clock, 1.0f);
    call(ovl1_func_8012436C);
    EXPECT_EQ(fakes.calls({"enter"}), std::vector<std::string>{"enter 80260000"});
    EXPECT_EQ(read_u32(0x801BD318), subject);
    EXPECT_F32_BITS(read_f32(clock), 1.5f);
    EXPECT_EQ(read_u32(cam + CameraRec::inside), 0u);
}

struct ZoomCase {
    uint32_t flag;
    uint8_t players_mode;
    int8_t in, out;
    float zoom_before, want;
};

TEST_F(CameraAttachedTest, ZoomInputsAndClamp) {
    const ZoomCase cases[] = {
        {0, 0, 64, 0, 2.0f, 1.0f},                 // flag clear: rest
        {1, 4, 64, 0, 2.0f, 1.0f},                 // four players: rest
        {1, 0, 64, 0, 2.0f, 2.0f + (64.0f / 64.0f) / 4.0f},
        {1, 0, 0, 0, 2.0f, 2.0f},
        {1, 0, 0, -3, 2.0f, 2.0f + (3.0f / 32.0f) / 4.0f},
        {1, 0, 0, 3, 2.0f, 2.0f + (3.0f / 32.0f) / 4.0f},
        {1, 0, -5, 3, 2.0f, 2.0f + (3.0f / 32.0f) / 4.0f},
        {1, 0, 127, 0, 3.9f, 4.0f},                // upper clamp
        {1, 0, 0, 0, 0.25f, 0.5f},                 // lower clamp
    };
    for (const ZoomCase& c : cases) {
        write_f32(clock, 0.0f);
        write_u32(0x801BD134, c.flag);
        write_u8(0x800B93A8, c.players_mode);
        write_u8(0x800C0AD9, static_cast<uint8_t>(c.in));
        write_u8(0x800C0ADD, static_cast<uint8_t>(c.out));
        write_f32(zoom, c.zoom_before);
        write_f32(0x801BD144 + 0x34, c.want);
        fakes.clear_calls();
        call(ovl1_func_8012436C);
        EXPECT_F32_BITS(read_f32(zoom), c.want);
        EXPECT_EQ(read_u32(0x801BD134), c.players_mode == 4 ? c.flag : 0u); // four players leave it set
        EXPECT_TRUE(fakes.calls({"zoom"}).empty()); // same as the view's: not applied again
    }
    write_u32(0x801BD134, 0);
    write_f32(0x801BD144 + 0x34, 2.0f);
    call(ovl1_func_8012436C);
    EXPECT_EQ(fakes.calls({"zoom"}), std::vector<std::string>{"zoom 801bd144 3f800000"});
}

} // namespace
