// The hardpoint view (last camera mount decides, other vehicles untouched,
// unfitted slots, attachment points), the resource panel (hidden modes,
// widths from the formatted numbers, game mode 1, no TeamRec) and the weapon
// panel (salvos, costs by kind letter, the two reports, captions, four players).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/audio.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "vesk/sections.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t P = 0x80510000, CLS = 0x80511000, WS = 0x80512000, VT = 0x80513000;
constexpr uint32_t W0 = 0x80514000; // slot objects 0x100 apart
constexpr uint32_t fn = 0x807C0000;

std::vector<std::string> g_log;
uint32_t g_usable = 1;
int32_t g_caption_width = 0;
uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
int32_t s(CpuContext* c, int i) { return static_cast<int32_t>(a(c, i)); }
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
void log(const std::string& t) { g_log.push_back(t); }
void compose(uint8_t*, CpuContext* c) { log("compose " + hex(a(c, 1)) + " " + hex(a(c, 2))); }
void view(uint8_t*, CpuContext* c) { log("view " + hex(a(c, 0))); }
void usable(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_usable); }
void world(uint8_t* rdram, CpuContext* c) { vesk::st_f32(rdram, a(c, 0) + 0x24, 0.0f); }
void attach(uint8_t* rdram, CpuContext* c) {
    for (int i = 0; i < 3; ++i) vesk::st_f32(rdram, a(c, 0) + 0x24 + 4 * i, 1.5f + i);
}
void viewport(uint8_t* rdram, CpuContext* c) {
    const int32_t r[4] = {16, 16, 300, 220};
    for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, a(c, 0) + 4 * i, r[i]);
}
void nothing(uint8_t*, CpuContext*) {}
void rect(uint8_t*, CpuContext* c) {
    log("rect " + std::to_string(s(c, 0)) + " " + std::to_string(s(c, 1)) + " " + std::to_string(s(c, 2)) + " " +
        std::to_string(s(c, 3)));
}
void text(uint8_t* rdram, CpuContext* c) {
    std::string t;
    for (uint32_t p = a(c, 0); vesk::ld_u8(rdram, p) != 0; ++p) t += static_cast<char>(vesk::ld_u8(rdram, p));
    log("text " + t + " " + std::to_string(s(c, 1)) + " " + std::to_string(s(c, 2)));
}
void bank(uint8_t*, CpuContext* c) {
    log("bank " + hex(a(c, 0)) + " " + std::to_string(s(c, 1)) + " " + std::to_string(s(c, 2)));
}
void width(uint8_t* rdram, CpuContext* c) {
    uint32_t n = 0;
    while (vesk::ld_u8(rdram, a(c, 0) + n) != 0) ++n;
    vesk::gc::set_reg(c, vesk::reg::v0, 5 * n);
}
void caption_width(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(g_caption_width)); }
void colour(uint8_t*, CpuContext* c) { log("colour " + hex(a(c, 0))); }
void icon_a(uint8_t*, CpuContext* c) { log("icon A " + std::to_string(s(c, 0)) + " " + std::to_string(s(c, 1))); }
void icon_b(uint8_t*, CpuContext* c) { log("icon B " + std::to_string(s(c, 0)) + " " + std::to_string(s(c, 1))); }
void gauge(uint8_t*, CpuContext* c) {
    log("gauge " + std::to_string(s(c, 0)) + " " + std::to_string(s(c, 1)) + " " + std::to_string(s(c, 2)) + " " +
        std::to_string(s(c, 3)));
}
void report_fire(uint8_t*, CpuContext* c) { log("cannot fire " + hex(a(c, 1))); }
void report_hp(uint8_t*, CpuContext* c) { log("hp low " + hex(a(c, 1))); }
// The formatter in the tests: the "%d" the panels use.
void format(uint8_t* rdram, CpuContext* c) {
    std::string f;
    for (uint32_t p = a(c, 1); vesk::ld_u8(rdram, p) != 0; ++p) f += static_cast<char>(vesk::ld_u8(rdram, p));
    const std::string t = f == "%d" ? std::to_string(s(c, 2)) : "?";
    for (size_t i = 0; i <= t.size(); ++i) vesk::st_u8(rdram, a(c, 0) + static_cast<uint32_t>(i), i < t.size() ? t[i] : 0);
    vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(t.size()));
}
void local_player(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0x80515000); }

class Panels : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement r1{func_8003137C, compose}, r2{ovl1_func_8012A66C, view}, r3{ovl1_func_8012948C, world},
        r4{ovl1_func_80126350, attach}, r5{ovl1_func_801BBF10, viewport}, r6{ovl1_func_801BBF94, nothing},
        r7{ovl1_func_8012AF20, rect}, r8{func_80032DE4, text}, r9{func_80033EA0, bank}, r10{func_800340BC, width},
        r11{func_80033FFC, caption_width}, r12{ovl1_func_80160A74, colour}, r13{ovl1_func_801BC450, icon_a},
        r14{ovl1_func_801BC410, icon_b}, r15{ovl1_func_801BC1E4, gauge}, r16{ovl1_func_80169918, report_fire},
        r17{ovl1_func_801698E4, report_hp}, r18{ovl1_func_8016F748, local_player}, r19{func_800341A0, nothing}, r20{func_8004A130, format};

    void SetUp() override {
        g_log.clear(), g_usable = 1, g_caption_width = 0;
        vesk::add_function_address(fn + 0xE0, usable);
        vesk::add_function_address(fn + 0x38, usable);
        write_u16(VT + 0xE0, 0), write_u32(VT + 0xE4, fn + 0xE0);
        write_u16(VT + 0x38, 0), write_u32(VT + 0x3C, fn + 0x38);
        write_u32(ObjPool::player, P);
        write_u32(P + GameObj::vtable, VT);
        write_u32(P + GameObj::class_info, CLS);
        write_u32(CLS + ObjClassInfo::group, 4);
        write_u32(P + GameObj::weapons, WS);
        write_u8(Session::game_mode, 0);
        write_u8(Session::demo, 0);
        write_u8(0x800B93D5, 0);
        write_u32(0x801BD134, 0);
    }
    uint32_t slot(uint32_t i, uint8_t kind, uint32_t fitted = 1) {
        const uint32_t w = W0 + 0x100 * i, c = W0 + 0x100 * i + 0x80;
        write_u32(w, c);
        write_u8(c + 4, kind);
        write_u32(w + 4, 0);
        write_u32(w + 8, 0x80516000 + 0x100 * i); // mount node
        write_u32(WS + 0x18 + 4 * i, fitted ? w : 0x12345); // an unfitted slot's word is not an object
        if (fitted) write_u32(WS + 0x2C, read_u32(WS + 0x2C) | (1u << i));
        write_u32(WS + 0x30, read_u32(WS + 0x30) | (1u << i));
        return w;
    }
};

// Hardpoint view.

constexpr uint32_t HP = 0x801C0AF0;

TEST_F(Panels, TheHigherCameraMountDecides) {
    write_u16(CLS + 0x44, 2);
    slot(1, 0x3F);
    slot(2, 'M');
    const uint32_t w3 = slot(3, 0x3F);
    vesk::gc::call(rdram, &ctx, ovl1_func_80162040, {HP});
    EXPECT_EQ(g_log, (std::vector<std::string>{"compose 80516118 80514118", "view 801c0af8", "compose 80516318 " + hex(w3 + 0x18),
                                               "view 801c0af8"}));
    EXPECT_EQ(read_u32(HP + 0x188), 1u);
    EXPECT_EQ(read_u32(HP + 0x18C), 1u);
    EXPECT_EQ(read_u32(0x801BD134), 1u);
}

TEST_F(Panels, OtherVehiclesAndUnfittedSlotsLeaveTheViewAlone) {
    slot(0, 0x3F, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_80162040, {HP});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(read_u32(HP + 0x188), 0u);
    slot(4, 0x3F);
    write_u32(HP + 0x18C, 7);
    for (int c = 0; c < 3; ++c) {
        SetUp();
        if (c == 0) write_u32(CLS + ObjClassInfo::group, 2);
        if (c == 1) g_usable = 0;
        if (c == 2) write_u32(P + GameObj::weapons, 0);
        vesk::gc::call(rdram, &ctx, ovl1_func_80162040, {HP});
        EXPECT_EQ(read_u32(HP + 0x188), 0u) << c;
        EXPECT_EQ(read_u32(HP + 0x18C), 7u) << c;
        EXPECT_EQ(read_u32(0x801BD134), 0u) << c;
    }
    write_u32(ObjPool::player, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_80162040, {HP});
    EXPECT_EQ(read_u32(HP + 0x188), 0u);
    // Init and clear.
    vesk::gc::call(rdram, &ctx, ovl1_func_8016232C, {HP});
    EXPECT_EQ(read_u32(HP + 0x184), 0x800A4178u);
    write_u32(HP + 0x188, 1);
    call(ovl1_func_8016230C);
    EXPECT_EQ(read_u32(HP + 0x188), 0u);
}

TEST_F(Panels, AttachmentPoints) {
    constexpr uint32_t node = 0x80517000, out = 0x80518000;
    const uint32_t o = GameObj::of(5);
    write_u32(node + 0x60, o);
    write_u32(o + GameObj::vtable, VT);
    write_u32(o + GameObj::class_info, CLS);
    write_u8(CLS + ObjClassInfo::category, 3);
    write_u32(ObjPool::in_use + 4 * 5, 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_801621F8, {out, node});
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_F32_BITS(read_f32(out), 1.5f);
    EXPECT_F32_BITS(read_f32(out + 8), 3.5f);
    for (int c = 0; c < 5; ++c) {
        write_u32(node + 0x60, o), write_u8(CLS + ObjClassInfo::category, 3), write_u32(ObjPool::in_use + 20, 1), g_usable = 1;
        write_u32(ObjPool::player, P);
        if (c == 0) write_u8(CLS + ObjClassInfo::category, 0x26);
        if (c == 1) write_u32(ObjPool::in_use + 20, 0);
        if (c == 2) g_usable = 0;
        if (c == 3) write_u32(ObjPool::player, o);
        if (c == 4) write_u32(node + 0x60, 0);
        vesk::gc::call(rdram, &ctx, ovl1_func_801621F8, {out, node});
        EXPECT_EQ(result_u32(), 0u) << c;
    }
}

// Resource panel.

class Resources : public Panels {
protected:
    static constexpr uint32_t team = 0x80519000;
    void SetUp() override {
        Panels::SetUp();
        write_string(0x80118130, "%d");
        write_string(0x80118138, "%d");
        const int32_t pos[6] = {30, 40, 100, 20, 200, 20};
        for (int i = 0; i < 6; ++i) vesk::st_s32(rdram, 0x801C0AD8 + 4 * i, pos[i]);
        write_u32(ObjPool::player_team_rec, team);
        write_u32(team + 0x168, 0), write_u32(team + 0x16C, 100), write_u32(team + 0x170, 3), write_u32(team + 0x174, 12);
        write_u32(0x801BFB00, 0x99);
    }
    void draw() { vesk::gc::call(rdram, &ctx, ovl1_func_80161A90, {0x801C0AC0u}); }
};

TEST_F(Resources, ScrapAndPilotsWithTheirLimits) {
    draw();
    // B = 220; scrap at (100, 20): lines at y 192 and 201; pilots at (200, 20).
    EXPECT_EQ(g_log, (std::vector<std::string>{"icon A 92 192", "colour 80ff", "rect 110 192 116 199", "text 0 111 192",
                                               "rect 110 201 126 208", "text 100 111 201", "icon B 192 192", "colour ff00",
                                               "rect 210 192 216 199", "text 3 211 192", "rect 210 201 221 208",
                                               "text 12 211 201"}));
}

TEST_F(Resources, HiddenModesDrawNothing) {
    for (int c = 0; c < 3; ++c) {
        SetUp();
        if (c == 0) write_u8(Session::game_mode, 4);
        if (c == 1) write_u8(Session::demo, 1);
        if (c == 2) write_u8(0x800B93D5, 1);
        draw();
        EXPECT_TRUE(g_log.empty()) << c;
    }
}

TEST_F(Resources, GameMode1ShowsTheNumber) {
    write_u8(Session::game_mode, 1);
    write_f32(0x800B93DC, 42.9f);
    draw();
    EXPECT_EQ(g_log, (std::vector<std::string>{"rect 27 170 80 190", "bank 147 38 180", "colour ff00", "text 42 30 170"}));
}

TEST_F(Resources, NoTeamRecDrawsNoLines) {
    write_u32(ObjPool::player_team_rec, 0);
    draw();
    EXPECT_EQ(g_log, (std::vector<std::string>{"icon A 92 192", "colour 80ff", "icon B 192 192", "colour ff00"}));
}

// Weapon panel.

class Weapons : public Panels {
protected:
    static constexpr uint32_t E = 0x801C0C80;
    void SetUp() override {
        Panels::SetUp();
        write_string(0x80118260, "%d");
        write_f32(0x80118268, 1.0f), write_f32(0x8011826C, 20.0f);
        write_u32(0x802D5700, static_cast<uint32_t>(-1));
        write_u32(E + 0x28, 0), write_u32(E + 0x2C, 0);
        write_u32(WS + 0x2C, 0), write_u32(WS + 0x30, 0), write_u32(WS + 0x34, 0);
        write_u32(P + GameObj::ammo, 10);
        write_u32(P + GameObj::hp, 100), write_u32(P + GameObj::hp_max, 100);
        write_f32(P + GameObj::ammo_ratio, 0.25f), write_f32(P + GameObj::hp_ratio, 0.5f);
    }
    void cost(uint32_t i, uint8_t kind, int32_t c) {
        const uint32_t w = slot(i, kind);
        write_u32(w + 0x80 + 0x28, static_cast<uint32_t>(c));
    }
    void draw() { vesk::gc::call(rdram, &ctx, ovl1_func_801623B0, {E}); }
    std::vector<std::string> without_colour() {
        std::vector<std::string> v;
        for (auto& l : g_log)
            if (l.rfind("colour", 0) != 0) v.push_back(l);
        return v;
    }
};

TEST_F(Weapons, NoActiveSlotDrawsNoSalvosAndAnEmptyFirstBar) {
    draw();
    EXPECT_EQ(without_colour(), (std::vector<std::string>{"gauge 243 196 0 10"}));
    EXPECT_F32_BITS(read_f32(E + 0x24), 0.25f);
    EXPECT_F32_BITS(read_f32(E + 0x18), 0.5f);
}

TEST_F(Weapons, AmmunitionOverTheActiveCosts) {
    cost(0, 'M', 3);
    cost(2, 'H', 4);
    draw();
    // 10 / 7 = 1; g1 = (1 - 0.25) * 20 = 15.
    EXPECT_EQ(without_colour(), (std::vector<std::string>{"rect 243 195 250 202", "text 1 244 195", "gauge 243 196 15 10"}));
}

TEST_F(Weapons, CostByKindLetter) {
    struct Case { uint8_t kind; bool second; uint32_t want; };
    // Class +0x28 = 6; second record: u16 +0x32 = 5, s32 +0x24 = 2; ammunition 60.
    const Case cases[] = {{'F', true, 12}, {'N', true, 12}, {'F', false, 0}, {'H', true, 10}, {'M', false, 10},
                          {'S', true, 10}, {'X', true, 30}, {'X', false, 0}};
    for (const Case& c : cases) {
        SetUp();
        write_u32(P + GameObj::ammo, 60);
        const uint32_t w = slot(1, c.kind);
        write_u32(w + 0x80 + 0x28, 6);
        if (c.second) {
            write_u32(w + 4, 0x8051A000);
            write_u16(0x8051A000 + 0x32, 5);
            write_u32(0x8051A000 + 0x24, 2);
        }
        draw();
        const auto l = without_colour();
        if (c.want == 0) {
            EXPECT_EQ(l.size(), 1u) << c.kind; // only the gauge: the sum stays 0
        } else {
            ASSERT_EQ(l.size(), 3u) << c.kind;
            EXPECT_EQ(l[1].substr(0, 5 + std::to_string(c.want).size()), "text " + std::to_string(c.want)) << c.kind;
        }
    }
}

TEST_F(Weapons, ReportsFireOnceWhenTheyStart) {
    cost(0, 'M', 20);
    write_u32(WS + 0x34, 1); // selected slot 0 costs more than the 10 left
    draw();
    draw();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "cannot fire " + hex(P)), 1);
    write_u32(P + GameObj::ammo, 30);
    draw(); // able again
    write_u32(P + GameObj::ammo, 10);
    draw();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "cannot fire " + hex(P)), 2);
    // Another slot over the ammunition too, not selected: no report.
    SetUp();
    cost(0, 'M', 20);
    cost(1, 'M', 20);
    write_u32(WS + 0x34, 1);
    draw();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "cannot fire " + hex(P)), 0);
    // Hit points below a quarter: 24 of 100 (25 is not below).
    SetUp();
    write_u32(P + GameObj::hp, 25);
    draw();
    write_u32(P + GameObj::hp, 24);
    draw();
    draw();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "hp low " + hex(P)), 1);
}

TEST_F(Weapons, CaptionsLeftOrRightAligned) {
    write_u32(0x802D5700, 77);
    g_caption_width = 56;
    draw();
    EXPECT_EQ(without_colour()[0], "rect 243 188 300 195");
    EXPECT_EQ(without_colour()[1], "bank 4d 244 188");
    g_log.clear();
    g_caption_width = 57;
    draw();
    EXPECT_EQ(without_colour()[0], "rect 241 188 300 195");
    EXPECT_EQ(without_colour()[1], "bank 4d 242 188");
    g_log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_80162894, {static_cast<uint32_t>(-1)});
    draw();
    EXPECT_EQ(without_colour().size(), 1u);
}

TEST_F(Weapons, FourPlayersDescribeTheLocalVehicle) {
    write_u8(Session::game_mode, 4);
    constexpr uint32_t local = 0x80515000;
    write_f32(local + GameObj::hp_ratio, 0.75f), write_u32(local + GameObj::weapons, 0);
    write_u32(local + GameObj::hp, 10), write_u32(local + GameObj::hp_max, 10);
    draw();
    EXPECT_F32_BITS(read_f32(E + 0x18), 0.75f);
    write_u8(Session::demo, 1);
    g_log.clear();
    draw();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Weapons, SetUpClearsTheStates) {
    write_u32(E + 0x28, 1), write_u32(E + 0x2C, 1), write_u32(E + 0x08, 9), write_u32(0x801C0CB0 + 4 * 8 + 4, 9);
    vesk::gc::call(rdram, &ctx, ovl1_func_801628C8, {E});
    EXPECT_EQ(read_u32(E + 0x28), 0u);
    EXPECT_EQ(read_u32(E + 0x2C), 0u);
    EXPECT_EQ(read_u32(E + 0x08), 0u);
    EXPECT_EQ(read_u32(0x801C0CB0 + 8 * 4 + 4), 0u);
    vesk::gc::call(rdram, &ctx, ovl1_func_801628A0, {E});
    EXPECT_F32_BITS(read_f32(E + 0x24), 0.25f);
}

} // namespace
