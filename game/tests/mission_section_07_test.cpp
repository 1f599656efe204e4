#include <algorithm>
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

class Section7Test : public mission_test::InterfaceWorld {
public:
    Section7Test() {
        for (uint32_t i = 0; i < 6; ++i) {
            write_f32(0x801FD168 + 12 * i, 10.0f * i);
            write_f32(0x801FD16C + 12 * i, 1.0f);
            write_f32(0x801FD170 + 12 * i, -5.0f * i);
        }
        write_u8(mode_flag, 1);
    }
    uint32_t unit(uint16_t class_id, int32_t team = 1) {
        return handle(make_obj({.slot = next_slot++, .serial = 2, .team = team, .class_id = class_id}));
    }
    void route(uint32_t h) {
        set_args({script, h});
        call(ovl6_func_801FD6D8);
    }
    int32_t s32(uint32_t off) { return static_cast<int32_t>(read_u32(script + off)); }
    uint32_t next_slot = 1;
    ScopedFunctionReplacement go{ovl1_func_8016FC40, go_to_point};
};

TEST_F(Section7Test, TheResetClearsItsRangesAndSetsTheTimes) {
    for (uint32_t off = 0; off < 0x61C; off += 4) write_u32(script + off, 0xEEEE0000 | off);
    write_f32(0x801FD158, 1.5f);
    write_f32(0x801FD15C, 2.5f);
    write_f32(0x801FD160, 3.5f);
    write_f32(0x801FD164, 4.5f);
    set_args({script});
    call(ovl6_func_801FD400);
    const std::vector<std::pair<uint32_t, uint32_t>> zero{{0x34, 0x60},   {0x68, 0x80},   {0x88, 0xE0},
                                                          {0xE8, 0x13C},  {0x144, 0x150}, {0x3B4, 0x488},
                                                          {0x490, 0x4D8}, {0x5E8, 0x600}, {0x608, 0x610}};
    auto cleared = [&](uint32_t off) {
        for (auto [a, b] : zero)
            if (off >= a && off <= b) return true;
        return false;
    };
    for (uint32_t off : {0x270u, 0x274u, 0x278u, 0x27Cu, 0x2E4u, 0x304u}) EXPECT_F32_BITS(read_f32(script + off), 2.5f);
    for (uint32_t off : {0x280u, 0x2F4u}) EXPECT_F32_BITS(read_f32(script + off), 1.5f);
    EXPECT_F32_BITS(read_f32(script + 0x2E8), 4.5f);
    for (uint32_t off : {0x2ECu, 0x2F0u, 0x2F8u, 0x2FCu, 0x300u, 0x310u}) EXPECT_F32_BITS(read_f32(script + off), 3.5f);
    EXPECT_EQ(read_u32(script + 0x140), 1u);
    const std::vector<uint32_t> times{0x270, 0x274, 0x278, 0x27C, 0x2E4, 0x304, 0x280, 0x2F4,
                                      0x2E8, 0x2EC, 0x2F0, 0x2F8, 0x2FC, 0x300, 0x310, 0x140};
    for (uint32_t off = 0; off < 0x61C; off += 4) {
        if (std::find(times.begin(), times.end(), off) != times.end()) continue;
        EXPECT_EQ(read_u32(script + off), cleared(off) ? 0u : (0xEEEE0000 | off)) << std::hex << off;
    }
    for (uint32_t off : {0x64u, 0x84u, 0xE4u, 0x48Cu, 0x604u}) EXPECT_EQ(read_u32(script + off), 0xEEEE0000 | off);
}

TEST_F(Section7Test, Class7CUnitsGoToThePointsAndTheSeventhIsOnlyCounted) {
    for (int i = 0; i < 7; ++i) {
        const uint32_t h = unit(0x7C);
        route(h);
        auto calls = take_calls();
        if (i < 6) {
            char want[96];
            std::snprintf(want, sizeof want, "go %x 3 %g 1 %g 0", obj(h & 0x1FF), 10.0f * i, -5.0f * i);
            EXPECT_EQ(calls, (std::vector<std::string>{want})) << i;
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(s32(0x5E8), i + 1);
    }
    route(unit(0x72));
    route(unit(0x72));
    EXPECT_EQ(s32(0x5EC), 2);
}

TEST_F(Section7Test, Class48UnitsAttackThePlayerAndFillTwoSlots) {
    write_u32(script + 0x3B8, 0x4321);
    const uint32_t a = unit(0x48), b = unit(0x48), c = unit(0x48);
    for (uint32_t h : {a, b, c}) route(h);
    EXPECT_EQ(s32(0x5F0), 3);
    EXPECT_EQ(read_u32(script + 0x4C4), a);
    EXPECT_EQ(read_u32(script + 0x4C8), b);
    const auto calls = take_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], text("order", {obj(c & 0x1FF), 1, 5, 0x4321, 0, 0, 0}));
    // A dead slot is taken again.
    write_u32(node(obj(a & 0x1FF)) + SceneNode::flags, SceneNode::flag_destroyed);
    const uint32_t d = unit(0x48);
    route(d);
    EXPECT_EQ(read_u32(script + 0x4C4), d);
}

TEST_F(Section7Test, RequestedUnitsAreKeptMarkedAndCountedDown) {
    struct Case {
        uint16_t class_id;
        uint32_t slots, counter;
    };
    for (const Case& k : {Case{0x17, 0x4D4, 0x600}, Case{0x2E, 0x4CC, 0x5FC}}) {
        write_u32(script + k.counter, 2);
        const uint32_t a = unit(k.class_id), b = unit(k.class_id), c = unit(k.class_id);
        for (uint32_t h : {a, b, c}) route(h);
        EXPECT_EQ(read_u32(script + k.slots), a);
        EXPECT_EQ(read_u32(script + k.slots + 4), b);
        EXPECT_EQ(s32(k.counter), 0); // 2, 1, 0 and then held at 0
        EXPECT_EQ(read_u32(obj(a & 0x1FF) + GameObj::objective), 1u);
        EXPECT_EQ(read_u32(obj(b & 0x1FF) + GameObj::objective), 1u);
        EXPECT_EQ(read_u32(obj(c & 0x1FF) + GameObj::objective), 0u); // both slots held: not kept
    }
    EXPECT_EQ(read_u32(ObjPool::objective_count), 4u);
}

TEST_F(Section7Test, NothingWithoutTheFlagOrForAnotherTeam) {
    for (uint32_t off = 0x3B4; off <= 0x610; off += 4) write_u32(script + off, 0);
    write_u32(script + 0x600, 3);
    const uint32_t other = unit(0x17, 2);
    route(other);
    write_u8(mode_flag, 0);
    for (uint16_t c : {0x7C, 0x72, 0x48, 0x17, 0x2E}) route(unit(c));
    EXPECT_TRUE(take_calls().empty());
    for (uint32_t off = 0x3B4; off <= 0x5FC; off += 4) EXPECT_EQ(read_u32(script + off), 0u) << std::hex << off;
    EXPECT_EQ(read_u32(script + 0x600), 3u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u);
}

} // namespace
