#include <cstdio>
#include <string>
#include <vector>

#include "mission_world.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t script = 0x80488000;
constexpr uint32_t mode_flag = 0x800B93D5;

void go_to_point(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = vesk::gc::reg_u32(ctx, vesk::reg::a2);
    char b[96];
    std::snprintf(b, sizeof b, "go %x %x %g %g %g %x", vesk::gc::reg_u32(ctx, vesk::reg::a0),
                  vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::ld_f32(rdram, p), vesk::ld_f32(rdram, p + 4),
                  vesk::ld_f32(rdram, p + 8), vesk::gc::reg_u32(ctx, vesk::reg::a3));
    mission_test::current().record(b);
}

std::string go(uint32_t unit, float x, float y, float z) {
    char b[96];
    std::snprintf(b, sizeof b, "go %x 3 %g %g %g 0", unit, x, y, z);
    return b;
}

class Section6Test : public mission_test::InterfaceWorld {
public:
    Section6Test() {
        const float pts[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t k = 0; k < 3; ++k) write_f32(0x801FD170 + 12 * i + 4 * k, pts[i][k]);
        call(ovl1_func_801B46A0);
    }
    uint32_t unit(uint16_t class_id, int32_t team = 1) {
        return handle(make_obj({.slot = next_slot++, .serial = 2, .team = team, .class_id = class_id}));
    }
    void route(uint32_t h) {
        set_args({script, h});
        call(ovl5_func_801FD634);
    }
    uint32_t field(uint32_t off) { return read_u32(script + off); }
    uint32_t next_slot = 1;
    ScopedFunctionReplacement g{ovl1_func_8016FC40, go_to_point};
};

TEST_F(Section6Test, TheResetKeepsTheWordsItsSetUpWrites) {
    for (uint32_t off = 0; off < 0x60C; off += 4) write_u32(script + off, 0xEEEE0000 | off);
    for (uint32_t a = 0x801FD158; a < 0x801FD170; a += 4) write_f32(a, static_cast<float>(a & 0xFF));
    write_u32(TeamRec::of(1) + TeamRec::scrap_limit, 100);
    const uint32_t five = handle(make_obj({.slot = 5, .serial = 3}));
    write_u16(obj(5) + GameObj::label, 5);
    set_args({script});
    call(ovl5_func_801FD2B8);
    EXPECT_EQ(read_u32(TeamRec::of(1) + TeamRec::scrap), 20u);
    EXPECT_EQ(field(0x5B8), 1u);
    EXPECT_EQ(field(0x158), 1u);
    EXPECT_EQ(field(0x15C), 1u);
    EXPECT_EQ(field(0x5D8), 2u);
    for (uint32_t off : {0x284u, 0x288u, 0x28Cu, 0x290u}) EXPECT_F32_BITS(read_f32(script + off), 88.0f); // 0x58
    EXPECT_F32_BITS(read_f32(script + 0x2DC), 96.0f);
    EXPECT_F32_BITS(read_f32(script + 0x2D8), 100.0f);
    for (uint32_t off : {0x2E4u, 0x2E8u, 0x2ECu, 0x2F0u, 0x2F4u}) EXPECT_F32_BITS(read_f32(script + off), 104.0f);
    EXPECT_F32_BITS(read_f32(script + 0x2E0), 108.0f);
    EXPECT_EQ(field(0x498), five);
    EXPECT_EQ(field(0x49C), 0u);
    for (uint32_t off : {0xE4u, 0xE8u, 0xECu, 0xF0u, 0xF4u, 0x108u, 0x280u, 0x294u, 0x298u, 0x5B4u, 0x5DCu, 0x5E0u})
        EXPECT_EQ(field(off), 0xEEEE0000 | off) << std::hex << off;
    for (uint32_t off : {0x34u, 0x160u, 0x168u, 0x374u, 0x3C4u, 0x484u, 0x4A4u, 0x5BCu, 0x5D4u, 0x2A8u, 0x2D4u, 0x5F0u})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
}

TEST_F(Section6Test, TheRoutingTableWithTheFlagSet) {
    write_u8(mode_flag, 1);
    make_path(0x39, {{0.0f, 0.0f}, {5.0f, 5.0f}});
    const uint32_t producer = unit(0x15);
    write_u32(script + 0x40C, producer);
    vesk::gc::call(rdram, &ctx, ovl1_func_801B3AFC, {producer});
    const uint32_t site = unit(0x113, 0);
    write_u32(script + 0x46C, site);
    // Class 0x4A: taken, marked instead of the second production object, sent to the site.
    const uint32_t u4a = unit(0x4A);
    take_calls();
    route(u4a);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(field(0x3C4), u4a);
    EXPECT_EQ(field(0x14C), 1u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(ObjPool::objectives), obj(u4a & 0x1FF));
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("order", {obj(u4a & 0x1FF), 1, 7, site, 0, 0, 0})}));
    // Class 0x7C: points A, B, C, then path 0x39, then nothing.
    std::vector<std::string> want;
    for (int i = 0; i < 6; ++i) {
        const uint32_t h = unit(0x7C);
        route(h);
        const uint32_t g = obj(h & 0x1FF);
        if (i == 0) want.push_back(go(g, 1, 2, 3));
        if (i == 1) want.push_back(go(g, 4, 5, 6));
        if (i == 2) want.push_back(go(g, 7, 8, 9));
        if (i == 3) want.push_back(text("order", {g, 1, 3, 0, routes[0x39], 0, 0}));
        if (i == 0) { EXPECT_EQ(field(0x484), h); }
    }
    EXPECT_EQ(take_calls(), want);
    EXPECT_EQ(field(0x5C4), 6u);
    // Class 0x72: the raw words decide; a third is counted, not kept.
    write_u32(script + 0x410, 0x12345); // a dead handle still holds its slot
    const uint32_t a = unit(0x72), b = unit(0x72);
    route(a);
    route(b);
    EXPECT_EQ(field(0x410), 0x12345u);
    EXPECT_EQ(field(0x414), a);
    EXPECT_EQ(field(0x5C8), 2u);
    EXPECT_EQ(field(0x150), 1u);
    EXPECT_EQ(field(0x5C8), 2u);
    route(unit(0x72));
    EXPECT_EQ(field(0x5C8), 3u);
    EXPECT_EQ(field(0x414), a);
    EXPECT_EQ(field(0x150), 1u);
    // Class 0x50 attacks +0x410; class 0x79 attacks the class-0x4A unit while it lives.
    take_calls();
    const uint32_t u50 = unit(0x50), u79 = unit(0x79);
    route(u50);
    route(u79);
    EXPECT_EQ(field(0x144), 1u);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("order", {obj(u50 & 0x1FF), 1, 5, 0x12345, 0, 0, 0}),
                                                     text("order", {obj(u79 & 0x1FF), 1, 5, u4a, 0, 0, 0})}));
    // Classes 0x17 and 0x2E take their slot only when it holds no live unit.
    const uint32_t s1 = unit(0x17), s2 = unit(0x17), e1 = unit(0x2E);
    write_u32(script + 0x15C, 0);
    route(s1);
    route(s2);
    route(e1);
    EXPECT_EQ(field(0x4A4), s1);
    EXPECT_EQ(field(0x15C), 1u);
    EXPECT_EQ(field(0x4A0), e1);
    EXPECT_EQ(field(0x158), 1u);
    // Other teams are not routed.
    route(unit(0x7C, 2));
    EXPECT_EQ(field(0x5C4), 6u);
}

TEST_F(Section6Test, WithTheFlagClearOnlyTheClass4AUnitIsTaken) {
    write_u8(mode_flag, 0);
    const uint32_t producer = unit(0x15);
    write_u32(script + 0x40C, producer);
    vesk::gc::call(rdram, &ctx, ovl1_func_801B3AFC, {producer});
    const uint32_t u4a = unit(0x4A);
    take_calls();
    route(u4a);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(field(0x3C4), u4a);
    EXPECT_EQ(field(0x14C), 0u);
    EXPECT_EQ(read_u32(ObjPool::objectives), obj(producer & 0x1FF)); // still marked
    for (uint16_t c : {0x7C, 0x72, 0x50, 0x79, 0x17, 0x2E}) route(unit(c));
    EXPECT_TRUE(take_calls().empty());
    for (uint32_t off : {0x484u, 0x5C4u, 0x5C8u, 0x410u, 0x144u, 0x4A0u, 0x4A4u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    // A class-0x4A unit of another team is not taken.
    write_u32(script + 0x6C, 0);
    route(unit(0x4A, 2));
    EXPECT_EQ(field(0x6C), 0u);
}

} // namespace
