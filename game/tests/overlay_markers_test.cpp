#include <map>
#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace overlay_test;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;
using L = std::vector<std::string>;

namespace {

constexpr uint32_t self = 0x80480000, player = 0x80481000, obj = 0x80482000, list = 0x80483000;
constexpr uint32_t colour_c = 0x123456;

std::vector<std::string> g_log;
std::map<uint32_t, std::pair<int16_t, int16_t>> g_screen; // world address -> projected point
std::map<uint32_t, bool> g_allied;

std::string nums(CpuContext* ctx, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + std::to_string(static_cast<int32_t>(ctx->r[vesk::reg::a0 + i]));
    return s;
}
void logn(const char* name, CpuContext* ctx, int n) { g_log.push_back(name + nums(ctx, n)); }

class MarkersTest : public OverlayTest {
protected:
    MarkersTest() {
        g_log.clear();
        g_screen.clear();
        g_allied.clear();
        set_args({self});
        call(ovl1_func_801AF6F8);
        write_u32(0x801CABF4, player);
        write_u32(0x801CABE8, list);
        write_u32(list + 4, list + 0x10);
        write_u32(list + 8, list + 0x18);
        write_u32(list + 0x10, player);
        write_u32(list + 0x14, obj);
        write_u32(player + 0xE8, 1);
        write_u32(obj + 0xE0, 2);
        write_u32(player + 0xE0, 2);
        write_u32(0x801FB524 + 8, colour_c);
        for (uint32_t i = 0; i < 4; ++i) {
            write_u8(0x801FB564 + i, static_cast<uint8_t>(10 + i));
            write_u8(0x801FB568 + i, static_cast<uint8_t>(5 + i));
        }
        write_u32(0x801BFB00, 0x99);
        write_f32(0x802D50D4, 10.0f);
        write_f32(0x8011EE08, 2.0f);
        write_f32(obj + 0x150, -100.0f);
        write_f32(player + 0x150, -100.0f);
        write_f32(0x8011EE04, 1.0f);
        write_f32(0x8011EE28, 1.0f);
        write_f32(0x8011EE2C, 0.25f);
        write_f32(0x8011EE30, 0.5f);
        write_f32(0x8011EE34, 48.0f);
        write_f32(obj + 0x178, 1.0f);
        write_string(0x8011EE00, "%d");
        vesk::st_vec3(rdram, player + 0x80, {0.0f, 0.0f, 0.0f});
        vesk::st_vec3(rdram, obj + 0x80, {30.0f, 40.0f, 0.0f});
    }
    ScopedFunctionReplacement rect{ovl1_func_801BBF10, [](uint8_t* rdram, CpuContext* ctx) {
                                       const uint32_t r = reg_u32(ctx, vesk::reg::a0);
                                       const int32_t v[4] = {0, 0, 320, 240};
                                       for (uint32_t i = 0; i < 4; ++i) vesk::st_s32(rdram, r + 4 * i, v[i]);
                                   }},
        proj{ovl1_func_801B9780, [](uint8_t* rdram, CpuContext* ctx) {
                 const auto p = g_screen[reg_u32(ctx, vesk::reg::a1)];
                 vesk::st_s16(rdram, reg_u32(ctx, vesk::reg::a0), p.first);
                 vesk::st_s16(rdram, reg_u32(ctx, vesk::reg::a0) + 2, p.second);
             }},
        sub{ovl1_func_801BBFE4, [](uint8_t*, CpuContext*) {}},
        resolve{ovl1_func_80170358, [](uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, reg_u32(ctx, vesk::reg::a0)); }},
        ally{ovl1_func_8017020C, [](uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_allied[reg_u32(ctx, vesk::reg::a0)]); }},
        brk{ovl1_func_801BC38C, [](uint8_t*, CpuContext* ctx) { logn("bracket", ctx, 4); }},
        arw{ovl1_func_801BC310, [](uint8_t*, CpuContext* ctx) { logn("arrow", ctx, 4); }},
        box{ovl1_func_801BBD04, [](uint8_t* rdram, CpuContext* ctx) {
                g_log.push_back("box" + nums(ctx, 4) + " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 5)));
            }},
        col{ovl1_func_80160A74, [](uint8_t*, CpuContext*) {}},
        name{func_80033EA0, [](uint8_t*, CpuContext* ctx) { logn("name", ctx, 3); }},
        width{func_80033FFC, [](uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, 21); }},
        lit{func_80032DE4, [](uint8_t* rdram, CpuContext* ctx) {
                std::string t;
                for (uint32_t a = reg_u32(ctx, vesk::reg::a0); vesk::ld_u8(rdram, a) != 0; ++a) t += static_cast<char>(vesk::ld_u8(rdram, a));
                g_log.push_back("distance " + t + nums(ctx, 3).substr(nums(ctx, 1).size()));
            }},
        fmt{func_8004A130, [](uint8_t* rdram, CpuContext* ctx) {
                const std::string t = std::to_string(static_cast<int32_t>(ctx->r[vesk::reg::a2]));
                for (size_t i = 0; i <= t.size(); ++i) vesk::st_u8(rdram, reg_u32(ctx, vesk::reg::a0) + static_cast<uint32_t>(i), i < t.size() ? t[i] : 0);
                vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(t.size()));
            }},
        sc{ovl1_func_801BBB94, [](uint8_t*, CpuContext* ctx) { logn("scissor", ctx, 4); }},
        whole{ovl1_func_801BBC54, [](uint8_t*, CpuContext*) { g_log.push_back("whole"); }};

    L draw(int16_t x, int16_t y) {
        g_log.clear();
        g_screen[obj + 0x80] = {x, y};
        set_args({self});
        call(ovl1_func_801ADCC0);
        return g_log;
    }
    void as_target() { write_u32(player + 0x194, obj); }
};

TEST_F(MarkersTest, ClippingTable) {
    as_target();
    write_f32(obj + 0x178, 2.0f);
    // On the border: a tag.
    L l = draw(16, 16);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "bracket 2 " + std::to_string(colour_c) + " 0 -2");
    struct Case {
        int16_t x, y;
        L want;
    };
    const std::string c = " " + std::to_string(colour_c);
    for (const Case& k : {Case{-100, -50, {"box 23 30 36 37 153", "arrow 1" + c + " 23 30"}},
                          {160, -50, {"box 156 22 163 34 153", "arrow 0" + c + " 156 21"}},
                          {200, 300, {"box 182 229 189 242 153", "arrow 3" + c + " 182 218"}},
                          {-40, 100, {"box 23 104 36 111 153", "arrow 1" + c + " 23 104"}},
                          {400, 130, {"box 312 126 322 133 153", "arrow 2" + c + " 296 126"}}}) {
        EXPECT_EQ(draw(k.x, k.y), k.want) << k.x << " " << k.y;
    }
}

TEST_F(MarkersTest, OffsetBytesOf0x80AndAboveAreUnsigned) {
    // Arrow offsets 0xF0-0xF3 and name offsets 0x80-0x83 for top, bottom, left, right.
    for (uint32_t i = 0; i < 4; ++i) {
        write_u8(0x801FB564 + i, static_cast<uint8_t>(0x80 + i));
        write_u8(0x801FB568 + i, static_cast<uint8_t>(0xF0 + i));
    }
    as_target();
    write_u16(obj + 0xF8, 5); // a name 21 pixels wide: h = 10
    const std::string c = " " + std::to_string(colour_c);
    struct Case {
        int16_t x, y; // drawn at the clipped point below
        L want;
    };
    // Clipped points: top (160, 16), bottom (186, 224), left (16, 104), right (304, 126).
    for (const Case& k : {Case{160, -50, {"box 156 257 163 269 153", "arrow 0" + c + " 156 256", "box 149 144 172 151 153",
                                          "name 5 150 144"}},
                          {200, 300, {"box 182 464 189 477 153", "arrow 3" + c + " 182 -17", "box 175 95 198 102 153",
                                      "name 5 176 95"}},
                          {-40, 100, {"box 258 104 271 111 153", "arrow 1" + c + " 258 104", "box 145 104 168 111 153",
                                      "name 5 146 104"}},
                          {400, 130, {"box 547 126 557 133 153", "arrow 2" + c + " 61 126", "box 151 126 173 133 153",
                                      "name 5 152 126"}}}) {
        EXPECT_EQ(draw(k.x, k.y), k.want) << k.x << " " << k.y;
    }
}

TEST_F(MarkersTest, RecentlyHitOffScreen) {
    write_f32(obj + 0x150, 9.0f);
    EXPECT_EQ(draw(400, 130).size(), 2u); // an edge arrow with its box
    write_u8(0x800B93A8, 4);
    EXPECT_TRUE(draw(400, 130).empty());
    // On screen it is tagged in either mode.
    EXPECT_EQ(draw(100, 100)[0], "bracket 2 " + std::to_string(colour_c) + " 84 82");
    // Not hit and not marked: on screen nothing, off screen nothing.
    write_u8(0x800B93A8, 0);
    write_f32(obj + 0x150, 7.0f);
    EXPECT_TRUE(draw(100, 100).empty());
    EXPECT_TRUE(draw(400, 130).empty());
}

TEST_F(MarkersTest, HealthBarColours) {
    as_target();
    struct Case {
        float ratio;
        uint32_t colour;
        int32_t top;
    };
    for (const Case& k : {Case{-1.0f, 0xFF0000, 132}, {0.2499f, 0xFF0000, 84 + static_cast<int32_t>((1.0f - 0.2499f) * 48.0f)},
                          {0.25f, 0xFFFF00, 120}, {0.4999f, 0xFFFF00, 84 + static_cast<int32_t>((1.0f - 0.4999f) * 48.0f)},
                          {0.5f, 0x00FF00, 108}, {2.0f, 0x00FF00, 84}}) {
        write_f32(obj + 0x178, k.ratio);
        const L l = draw(100, 100);
        L bar;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind("scissor", 0) == 0) bar = L(l.begin() + i, l.begin() + i + 3);
        EXPECT_EQ(bar, (L{"scissor 76 " + std::to_string(k.top) + " 84 132", "bracket 4 " + std::to_string(k.colour) + " 76 84", "whole"}))
            << k.ratio;
    }
}

TEST_F(MarkersTest, NameLabelOnlyWithANameId) {
    g_allied[obj] = true;
    write_u32(obj + 0x100, 1);
    L l = draw(100, 100);
    for (const auto& s : l) EXPECT_EQ(s.rfind("name", 0), std::string::npos) << s;
    EXPECT_EQ(l[0], "bracket 1 " + std::to_string(colour_c) + " 84 82");
    write_u16(obj + 0xF8, 77);
    l = draw(100, 100);
    EXPECT_EQ(l[1], "box 89 73 112 80 153"); // w = 21: h = 10 and one more for the odd pixel
    EXPECT_EQ(l[2], "name 77 90 73");
    // Off screen, the name goes beside the arrow.
    l = draw(400, 130);
    EXPECT_EQ(l, (L{"box 312 126 322 133 153", "arrow 2 " + std::to_string(colour_c) + " 296 126", "box 269 126 291 133 153",
                    "name 77 270 126"}));
}

TEST_F(MarkersTest, OwnObjectOnlyInCameraMode3OrFourPlayers) {
    write_u32(player + 0xFC, 1); // the player's object is an objective
    write_u32(0x801CABE8, list);
    write_u32(list + 8, list + 0x14); // only the player on the list
    g_screen[player + 0x80] = {100, 100};
    L l = draw(0, 0);
    EXPECT_TRUE(l.empty());
    write_u32(0x801BD140, 3);
    l = draw(0, 0);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "bracket 0 " + std::to_string(colour_c) + " 84 82");
    write_u32(0x801BD140, 0);
    write_u8(0x800B93A8, 4);
    l = draw(0, 0);
    EXPECT_EQ(l.size(), 1u); // no other players on the table: the objective's bracket alone
}

TEST_F(MarkersTest, DistanceShows) {
    auto has_distance = [&](const L& l) {
        for (const auto& s : l)
            if (s.rfind("distance", 0) == 0) return s;
        return std::string();
    };
    as_target();
    EXPECT_EQ(has_distance(draw(100, 100)), "distance 50 95 118");
    write_u32(player + 0x194, 0);
    g_allied[obj] = true;
    write_u32(obj + 0x100, 1);
    EXPECT_NE(has_distance(draw(100, 100)), "");
    g_allied[obj] = false;
    write_u32(obj + 0xFC, 1);
    EXPECT_EQ(has_distance(draw(100, 100)), ""); // an objective far from the centre
    EXPECT_NE(has_distance(draw(165, 125)), "");
    write_u8(0x800B93A8, 4);
    EXPECT_EQ(has_distance(draw(165, 125)), "");
    as_target();
    EXPECT_EQ(has_distance(draw(165, 125)), "");
}

TEST_F(MarkersTest, OtherPlayersMarkers) {
    const uint32_t recs = 0x80484000;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t node = 0x80485000 + 0x100 * i, owner = 0x80486000 + 0x100 * i;
        write_u32(0x801BD82C + 4 * i, recs + 16 * i);
        write_u32(recs + 16 * i, node);
        write_u32(node + 0x60, owner);
        write_u8(owner + 0x66, static_cast<uint8_t>(i + 1));
    }
    g_screen[0x80485100 + 0x3C] = {100, 100};
    g_screen[0x80485200 + 0x3C] = {400, 100};
    set_args({self, 0});
    call(ovl1_func_801AEAFC);
    EXPECT_EQ(g_log, (L{"bracket 0 " + std::to_string(0x00FF00) + " 84 68", "arrow 2 " + std::to_string(0x0000FF) + " 296 108"}));
    // A right-edge offset of 0xF3 moves the arrow 243 pixels in.
    write_u8(0x801FB56B, 0xF3);
    g_log.clear();
    set_args({self, 0});
    call(ovl1_func_801AEAFC);
    EXPECT_EQ(g_log, (L{"bracket 0 " + std::to_string(0x00FF00) + " 84 68", "arrow 2 " + std::to_string(0x0000FF) + " 61 108"}));
}

TEST_F(MarkersTest, ConstructionAndDefaults) {
    static std::vector<std::string> seen;
    seen.clear();
    ScopedFunctionReplacement base(ovl1_func_80163080, [](uint8_t*, CpuContext* ctx) { seen.push_back("base" + nums(ctx, 1)); });
    ScopedFunctionReplacement layer(ovl1_func_8016446C, [](uint8_t*, CpuContext* ctx) { seen.push_back("layer" + nums(ctx, 3)); });
    ScopedFunctionReplacement dtor(ovl1_func_80163210, [](uint8_t*, CpuContext* ctx) { seen.push_back("dtor" + nums(ctx, 2)); });
    call(ovl1_func_801AF3E0);
    const std::string s = " " + std::to_string(static_cast<int32_t>(0x801FB4F0));
    EXPECT_EQ(seen, (L{"base" + s, "layer" + s + " 0 -1", "layer" + s + " 2 -1", "layer" + s + " 1 -1", "layer" + s + " 7 -1",
                       "layer" + s + " 3 -1"}));
    EXPECT_EQ(read_u32(0x801FB4F4), 0x8011EE68u);
    seen.clear();
    call(ovl1_func_801AF468);
    EXPECT_EQ(seen, (L{"dtor" + s + " 2"}));
    const uint32_t want[11] = {0, 1, 2, 0, 1, 2, 3, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(self + 8 + 4 * i), want[i]);
}

} // namespace
