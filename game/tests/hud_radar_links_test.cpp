// Command HUD link lines: page kinds 0 and 1 draw nothing, colours by page
// kind (recent beats highlighted on page 3; listed enemies on page 6), bus
// segments only where a colour reaches further, no sensor record.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hud_harness.h"
#include "records/display.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t SENSOR = 0x80511000, VT = 0x80571000;
constexpr uint32_t fixed = 0x80502000;

std::vector<std::string> g_lines;
std::set<uint32_t> g_allied;
uint32_t g_target = 0, g_commandable = 0;
uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
void fake_line(uint8_t* rdram, CpuContext* c) {
    const uint32_t sp = static_cast<uint32_t>(c->r[vesk::reg::sp]);
    char b[96];
    std::snprintf(b, sizeof b, "%d %d %d %d %06x", static_cast<int32_t>(a(c, 0)), static_cast<int32_t>(a(c, 1)),
                  static_cast<int32_t>(a(c, 2)), static_cast<int32_t>(a(c, 3)), vesk::ld_u32(rdram, sp + 0x10));
    g_lines.push_back(b);
}
void fake_point(uint8_t* rdram, CpuContext* c) {
    const uint32_t sp = static_cast<uint32_t>(c->r[vesk::reg::sp]);
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x10), vesk::bits_to_f32(a(c, 1)));
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x14), vesk::bits_to_f32(a(c, 3)));
}
void fake_allied(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_allied.count(a(c, 0)) ? 1 : 0); }
void fake_target(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_target); }

// The player (team 1) and the objects are built as a level builds them; the
// allied ones are of the player's team.
class Links : public hud_test::Harness {
protected:
    ScopedFunctionReplacement l_{ovl1_func_8012AEE0, fake_line}, p_{func_8002D504, fake_point},
        al_{ovl1_func_8017020C, fake_allied}, t_{ovl1_func_80170358, fake_target};
    uint32_t P = 0;

    void SetUp() override {
        g_lines.clear(), g_allied.clear(), g_target = 0, g_commandable = 0;
        recording_vtable(VT);
        answer = [](uint32_t entry, uint32_t, uint32_t) { return entry == 0x88 ? g_commandable : 0; };
        reset_pool();
        P = level_object(1, VT, true).object;
        write_u32(P + GameObj::sensor, SENSOR);
        write_f32(SENSOR, 420.0f);
        const float k[] = {1.0f, 1.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f, 5.0f}; // 0x80117CC8..0x80117CE4
        for (uint32_t i = 0; i < 8; ++i) write_f32(0x80117CC8 + 4 * i, k[i]);
        write_f32(0x802D50D4, 100.0f);
        write_u32(0x800A4558 + ViewRecord::projection_1, fixed);
        vesk::st_s16(rdram, 0x801C0428, 50), vesk::st_s16(rdram, 0x801C042A, 100);
        for (uint32_t c = 0; c < 6; ++c) write_u32(0x80117CB0 + 4 * c, 50);
        for (uint32_t r = 0; r < 10; ++r) {
            const int32_t rc[4] = {10, 20 + 16 * static_cast<int32_t>(r), 40, 30 + 16 * static_cast<int32_t>(r)};
            for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, 0x80117DE0 + 16 * r + 4 * i, rc[i]);
        }
        const int32_t hdr[4] = {5, 2, 40, 8};
        for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, 0x80117DD0 + 4 * i, hdr[i]);
        write_u32(0x801BFA14 + 16 * 2, 10), write_u32(0x801BFA14 + 16 * 2 + 4, 19);
        write_u32(0x801C0360, 2);
        write_u32(0x801C03B0, static_cast<uint32_t>(-1));
        call(ovl1_func_8015AE14);
    }
    void kind(int32_t k) { write_u32(0x801C03B8, static_cast<uint32_t>(k)); }
    // An object taking team slot `slot` (-1: none).
    uint32_t object(float x, float z, int32_t slot, bool allied, float seen = 0.0f) {
        const LevelObject lo = level_object(allied ? 1 : 2, VT, false, slot, slot);
        const uint32_t o = lo.object;
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + GameObj::team_slot)), slot);
        write_f32(o + GameObj::x, x), write_f32(o + GameObj::y, 0.0f), write_f32(o + GameObj::z, z);
        write_u32(lo.cls + ObjClassInfo::group, 2);
        write_f32(o + 0x160, seen);
        if (allied) g_allied.insert(o);
        return o;
    }
    void draw() { vesk::gc::call(rdram, &ctx, ovl1_func_8015A188, {0x801BFB08u}); }
    static std::string ln(int x0, int y0, int x1, int y1, uint32_t c) {
        char b[96];
        std::snprintf(b, sizeof b, "%d %d %d %d %06x", x0, y0, x1, y1, c);
        return b;
    }
    // y of row r's line
    static int row_y(int r) { return (20 + 16 * r + 30 + 16 * r) / 2 + 3; }
};

TEST_F(Links, PageKinds0And1DrawNothing) {
    object(60.0f, 30.0f, 12, true, 99.0f);
    for (int32_t k : {0, 1, 9, -1}) {
        g_lines.clear();
        kind(k);
        draw();
        EXPECT_TRUE(g_lines.empty()) << k;
    }
}

TEST_F(Links, Page3ColoursAndTheBuses) {
    kind(3);
    write_u32(0x801C03B0, 2);                  // row 2 highlighted
    const uint32_t a0 = object(70.0f, 10.0f, 12, true, 98.0f); // recent beats highlighted: 0
    const uint32_t c1 = object(60.0f, 20.0f, 13, true);        // row 3, linked: 2
    write_u32(c1 + GameObj::hooked_flag, 1);
    object(65.0f, 30.0f, 14, true);             // row 4, commandable: 3
    object(90.0f, 40.0f, 30, true);             // outside the page's entry: nothing
    object(55.0f, 50.0f, 11, false);            // not allied: nothing
    (void)a0;
    g_commandable = 1;
    draw();
    const std::vector<std::string> want = {
        ln(10, row_y(2), 50, row_y(2), 0xFF0000), ln(70, 100, 70, 10, 0xFF0000),
        ln(10, row_y(3), 50, row_y(3), 0xFFFF00), ln(60, 100, 60, 20, 0xFFFF00),
        ln(10, row_y(4), 50, row_y(4), 0x00FF00), ln(65, 100, 65, 30, 0x00FF00),
        // Horizontal bus: colour 0 to 70; colours 2 (60) and 3 (65) reach no further.
        ln(50, 100, 70, 100, 0xFF0000),
        // Vertical bus: 0 up to row 2, colour 2 and 3 below it reach no further.
        ln(50, row_y(2), 50, 100, 0xFF0000)};
    EXPECT_EQ(g_lines, want);
}

TEST_F(Links, Page3FallsBackToColour5AndBusSegmentsFollowOn) {
    kind(3);
    object(60.0f, 10.0f, 15, true); // row 5, not commandable: 5
    object(80.0f, 20.0f, 16, true); // row 6: 5 too
    const uint32_t c = object(75.0f, 30.0f, 10, true); // row 0, linked: 2
    write_u32(c + GameObj::hooked_flag, 1);
    draw();
    // Buses: colour 2 reaches 75, then colour 5 continues from 75 to 80; vertically colour 2 to row 0.
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[g_lines.size() - 3], ln(50, 100, 75, 100, 0xFFFF00));
    EXPECT_EQ(g_lines[g_lines.size() - 2], ln(75, 100, 80, 100, 0x666666));
    EXPECT_EQ(g_lines.back(), ln(50, row_y(0), 50, 100, 0xFFFF00));
}

TEST_F(Links, Page6ListedEnemies) {
    kind(6);
    const uint32_t x = object(60.0f, 10.0f, -1, false), y = object(70.0f, 20.0f, -1, false);
    const uint32_t friendly = object(80.0f, 30.0f, 3, true);
    object(90.0f, 40.0f, -1, false); // not listed
    g_target = x;
    auto handle = [&](uint32_t o) { return (read_u32(o + GameObj::serial) << 9) | (read_u32(o + GameObj::slot) & 0x1FF); };
    write_u32(0x801C023C, handle(y)), write_u32(0x801C0240, handle(x)), write_u32(0x801C0244, handle(friendly));
    write_u32(0x801C0264, 3);
    draw();
    EXPECT_EQ(g_lines[0], ln(10, row_y(1), 50, row_y(1), 0xFFFF00)); // the target: 2
    EXPECT_EQ(g_lines[2], ln(10, row_y(0), 50, row_y(0), 0xFF0000)); // another enemy: 4
    EXPECT_EQ(g_lines[4], ln(10, row_y(2), 50, row_y(2), 0x00FF00)); // an allied one: 3
    // Page 7 takes allied ones only.
    g_lines.clear();
    kind(7);
    draw();
    EXPECT_EQ(g_lines[0], ln(10, row_y(2), 50, row_y(2), 0x00FF00));
    EXPECT_EQ(g_lines.size(), 4u);
}

TEST_F(Links, NoSensorRecordDrawsNothing) {
    kind(3);
    object(70.0f, 10.0f, 12, true, 98.0f);
    write_u32(P + GameObj::sensor, 0);
    draw();
    EXPECT_TRUE(g_lines.empty());
    write_u32(ObjPool::player, 0);
    draw();
    EXPECT_TRUE(g_lines.empty());
}

} // namespace
