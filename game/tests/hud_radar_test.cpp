// Radar display: the display range snapped to multiples of 140, height cells
// outside the grid and through the 32-bit row base, the dot table, the alarm,
// and no player or no sensor record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hud_harness.h"
#include "records/display.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t SENSOR = 0x80511000, fr = 0x80500000, dl_b = 0x80540000, dl_c = 0x80548000;
constexpr uint32_t vb0 = 0x80550000, rect = 0x80501000, fixed = 0x80502000, VT = 0x80571000;
constexpr uint32_t heights = 0x802B50A8;

float g_k = 0.0f;
std::vector<std::string> g_sounds;
void fake_ortho(uint8_t*, CpuContext* c) { g_k = -vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a1)); }
// Offsets land on the screen as (x, z).
void fake_point(uint8_t* rdram, CpuContext* c) {
    const uint32_t sp = static_cast<uint32_t>(c->r[vesk::reg::sp]);
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x10), vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a1)));
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x14), vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a3)));
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x18), 0.0f);
}
void fake_sound(uint8_t*, CpuContext* c) {
    g_sounds.push_back(std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0)) + " " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a1)));
}
void no_target(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0); }

// The player (team 1) and the objects are built as a level builds them.
class Radar : public hud_test::Harness {
protected:
    ScopedFunctionReplacement o_{func_800494C0, fake_ortho}, p_{func_8002D504, fake_point}, s_{func_80036CB4, fake_sound},
        h_{ovl1_func_80170358, no_target};
    uint32_t P = 0;

    void SetUp() override {
        g_k = 0.0f, g_sounds.clear();
        recording_vtable(VT);
        reset_pool();
        P = level_object(1, VT, true).object;
        write_u32(P + GameObj::sensor, SENSOR);
        write_f32(SENSOR, 420.0f);
        write_f32(P + GameObj::x, 417.0f), write_f32(P + GameObj::y, 0.0f), write_f32(P + GameObj::z, 420.0f);
        const float k[] = {0.0f /*C10*/, 1.0f, 1.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f /*C30*/, 280.0f, 0.0f, 1.0f, 1.0f,
                           0.5f, 1.0f, 1.0f /*C4C*/, 1.0f, 1.0f /*C54*/};
        for (uint32_t i = 0; i < sizeof k / sizeof k[0]; ++i) write_f32(0x80117C10 + 4 * i, k[i]);
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(fr + FrameRecord::list_b_ptr, dl_b), write_u32(fr + FrameRecord::list_c_ptr, dl_c);
        write_u32(fr + FrameRecord::vertex_ptr, vb0);
        write_u32(ViewRecord::first + ViewRecord::viewport, rect);
        write_u32(0x800A4558 + ViewRecord::projection_1, fixed);
        // Row 0 loads three vertices into slot 0; the other rows none.
        write_bytes(0x801BF170, {0, 3, 0});
        write_u32(0x80294D90, 0), write_u32(0x80294D98, 0);
        write_u16(0x80294E82, 0x0777);
    }
    void draw() { call(ovl1_func_80158C6C); }
    uint32_t object(float dx, float dz, uint32_t team, int32_t kind, uint32_t objective = 0) {
        const LevelObject lo = level_object(team, VT);
        const uint32_t o = lo.object;
        write_f32(o + GameObj::x, 417.0f + dx), write_f32(o + GameObj::y, 0.0f), write_f32(o + GameObj::z, 420.0f + dz);
        write_u32(lo.cls + ObjClassInfo::group, static_cast<uint32_t>(kind));
        write_u32(o + GameObj::objective, objective);
        write_f32(o + GameObj::display_timer, 100.0f);
        return o;
    }
    // The dots after the markers and the centre dot: {x, y, half w, half h}.
    std::vector<std::vector<int32_t>> dots() {
        std::vector<std::vector<int32_t>> v;
        for (uint32_t p = dl_c + 8 * 18; p < read_u32(fr + FrameRecord::list_c_ptr); p += 16) {
            const uint32_t w0 = read_u32(p + 8), w1 = read_u32(p + 12);
            auto s10 = [](uint32_t v) { return static_cast<int32_t>((v & 0x3FF) << 22) >> 22; }; // fields read back signed
            const int32_t x1 = s10(w0 >> 14), x0 = s10(w1 >> 14), y1 = s10(w0 >> 2), y0 = s10(w1 >> 2);
            v.push_back({(x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2});
        }
        return v;
    }
};

TEST_F(Radar, DisplayRangeSnapsToMultiplesOf140) {
    struct Case { float range, shown; };
    // Threshold 10: a remainder of 10 keeps the lower multiple, 11 the upper; an exact multiple keeps the raw range.
    const Case cases[] = {{420.0f, 420.0f}, {420.5f, 420.5f}, {430.0f, 420.0f}, {431.0f, 560.0f}, {139.0f, 140.0f}};
    for (const Case& c : cases) {
        SetUp();
        write_f32(SENSOR, c.range);
        draw();
        EXPECT_F32_BITS(g_k, c.shown) << c.range;
    }
}

TEST_F(Radar, HeightCellsOutsideTheGridAndThroughTheRowBase) {
    // cell 3, step 3: column -3 (default), 0 and 3; the row base for column -3 is heights + 2 * (-3 >>> 1), wrapped.
    write_u16(heights - 2, 0x1123), write_u16(heights, 0x2456), write_u16(heights + 2, 0x3999);
    draw();
    auto height = [&](uint32_t j) { return static_cast<int16_t>(read_u16(vb0 + 16 * j + 2)); };
    EXPECT_EQ(height(0), 0x777);
    EXPECT_EQ(height(1), 0x123);
    EXPECT_EQ(height(2), 0x456);
    EXPECT_EQ(static_cast<int16_t>(read_u16(vb0)), -210);
    EXPECT_EQ(static_cast<int16_t>(read_u16(vb0 + 16)), -207);
    EXPECT_EQ(static_cast<int16_t>(read_u16(vb0 + 4)), -210);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), vb0 + 48);
    // Rows -1 and 512 take the default cell everywhere.
    for (uint32_t origin : {1u, static_cast<uint32_t>(-512)}) {
        SetUp();
        write_u32(0x80294D98, origin);
        draw();
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(height(j), 0x777) << origin << " " << j;
    }
}

TEST_F(Radar, TheDotTable) {
    object(840.0f, 0.0f, 2, 2, 1);  // important enemy far out: on the rim
    object(10.0f, 20.0f, 1, 4);     // own small kind inside: halved
    object(0.0f, 900.0f, 1, 4);     // own small kind outside: not drawn
    object(0.0f, 900.0f, 1, 3);     // own kind 3 outside: rim, quartered
    object(-30.0f, 40.0f, 2, 5);    // enemy small kind inside: halved
    object(500.0f, 0.0f, 2, 5);     // enemy small kind outside: not drawn
    object(500.0f, 0.0f, 2, 6);     // enemy kind 6 outside: rim, halved
    object(500.0f, 0.0f, 2, 2);     // enemy other kind outside: not drawn
    const uint32_t quiet = object(5.0f, 5.0f, 2, 2); // display timer 0: not drawn
    write_f32(quiet + GameObj::display_timer, 0.0f);
    write_f32(P + GameObj::display_timer, 100.0f); // the player itself, listed first: never
    write_u32(0x8007A594, 0);
    draw();
    EXPECT_EQ(dots(), (std::vector<std::vector<int32_t>>{
                          {420, 0, 1, 1}, {10, 20, 1, 1}, {0, 420, 0, 0}, {-30, 40, 1, 1}, {420, 0, 1, 1}}));
    // The important one blinks with bit 5 of the retrace count.
    write_u32(0x8007A594, 0x20);
    write_u32(fr + FrameRecord::list_c_ptr, dl_c);
    draw();
    EXPECT_EQ(dots()[0], (std::vector<int32_t>{420, 0, 0, 0}));
    // Alpha from the display timer; colour command copied from its table, by
    // the relation code of an enemy team's object (8).
    write_u32(0x80058398 + 8 * 8, 0xFA000000u), write_u32(0x80058398 + 8 * 8 + 4, 0x11223344u);
    write_u32(fr + FrameRecord::list_c_ptr, dl_c);
    draw();
    EXPECT_EQ(read_u32(dl_c + 8 * 18), 0xFA000000u);
    EXPECT_EQ(read_u32(dl_c + 8 * 18 + 4), 0x11223364u); // 100
}

TEST_F(Radar, AlarmAndNothingWithoutPlayerOrSensor) {
    write_u32(SENSOR + 8, 1), write_f32(SENSOR + 4, 1.0f);
    draw();
    draw();
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"100 0", "100 0"}));
    EXPECT_EQ(read_u8(0x801BFA10), 255);
    // Off: the brightness decays by trunc(step * time step).
    write_u32(SENSOR + 8, 0);
    write_f32(0x80117C10, 100.0f), write_f32(LevelTimer::step, 0.5f);
    draw();
    EXPECT_EQ(read_u8(0x801BFA10), 205);
    write_f32(LevelTimer::step, 10.0f);
    draw();
    EXPECT_EQ(read_u8(0x801BFA10), 0);
    // Nothing at all.
    for (int c = 0; c < 2; ++c) {
        SetUp();
        if (c == 0) write_u32(ObjPool::player, 0);
        else write_u32(P + GameObj::sensor, 0);
        draw();
        EXPECT_EQ(read_u32(fr + FrameRecord::list_b_ptr), dl_b);
        EXPECT_EQ(read_u32(fr + FrameRecord::list_c_ptr), dl_c);
        EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), vb0);
    }
}

TEST_F(Radar, TheFirstCommands) {
    write_u8(0x801BFA10, 0x81);
    vesk::st_s16(rdram, rect + 0x10, 10), vesk::st_s16(rdram, rect + 0x12, 20);
    vesk::st_s16(rdram, rect + 0x14, 300), vesk::st_s16(rdram, rect + 0x16, 220);
    draw();
    const std::vector<uint32_t> want = {0xDE000000u, 0x801BEEF0u, 0xDC080008u, 0x801BEED0u, 0xED000000u | 10u << 12 | 20u,
                                        300u << 12 | 220u, 0xDC38000Eu, fixed, 0xDB0C0000u, 0x00010000u,
                                        0xFA000000u, 0x002000FFu + (0x80u << 15), 0x01003006u, vb0, 0xDE000000u, 0x801BEF18u};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(read_u32(dl_b + 4 * static_cast<uint32_t>(i)), want[i]) << i;
}

TEST_F(Radar, FieldOfVisionLines) {
    write_f32(ViewRecord::first + 0x50, 1.0f);
    draw();
    // After the set-up (6), the 15 rows (2 each), the vertex load and the colour.
    const uint32_t p = dl_b + 8 * 36;
    EXPECT_EQ(read_u32(p), 0x01002004u);
    EXPECT_EQ(read_u32(p + 4), 0x800B8430u);
    EXPECT_EQ(read_u32(p + 12), 0x606060FFu);
    const float q = std::sqrt(420.0f * 420.0f / (1.0f * 1.0f + 1.0f)), e = q * 1.0f;
    const int32_t ex = static_cast<int32_t>(e), qz = static_cast<int32_t>(q);
    const uint32_t want[8] = {0x02180002u, (static_cast<uint32_t>(-ex) << 16) + static_cast<uint32_t>(qz), 0x08000200u, 0u,
                              0x02180002u, (static_cast<uint32_t>(ex) << 16) + static_cast<uint32_t>(qz), 0x08000200u, 0u};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(p + 16 + 4 * i), want[i]) << i;
    EXPECT_EQ(read_u32(fr + FrameRecord::list_b_ptr), p + 16 + 32);
}

} // namespace
