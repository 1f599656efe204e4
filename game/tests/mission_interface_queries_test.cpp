#include <cmath>
#include <string>
#include <vector>

#include "mission_world.h"
#include "records/mission.h"
#include "records/mission_interface.h"

using ObjSpec = mission_test::MissionWorld::ObjSpec;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t var = 0x80480000, var2 = 0x80480004;
constexpr uint32_t grid = 0x80481000;
constexpr float limit = 1.0e6f;

void objectives_object(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, r + 0x14) ? vesk::ld_u32(rdram, r + 0x18) : 0);
}

class QueriesTest : public mission_test::InterfaceWorld {
public:
    QueriesTest() {
        for (uint32_t a = 0x8011F1E8; a <= 0x8011F1F8; a += 4) write_f32(a, limit);
        write_f32(0x8011F1FC, 1.0e5f);
        write_f32(0x8011F20C, 111.0f);
        write_f32(0x8011F210, 222.0f);
        write_f32(0x8011F214, 333.0f);
        call(ovl1_func_801B46A0);
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    float run_f(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_f32();
    }
    static float dist(float x, float z) { return std::sqrt(x * x + z * z); }
};

TEST_F(QueriesTest, TheAliveTests) {
    struct Case {
        const char* what;
        int32_t kind;
        bool controller;
        uint16_t id_code;
        bool stale;
        uint32_t loose, strict; // results of 801B3E04 and 801B3D88
        bool loose_clears, strict_clears;
    };
    const Case cases[] = {
        {"stale serial", 1, true, 1, true, 0, 0, true, true},
        {"kind 6 without a controller", 6, false, 1, false, 0, 0, true, true},
        {"kind 1 without a controller", 1, false, 1, false, 0, 0, true, true},
        {"kind 1, controller, code 0", 1, true, 0, false, 1, 0, false, false},
        {"kind 6, controller, code 5", 6, true, 5, false, 1, 1, false, false},
        {"kind 3 without a controller", 3, false, 0, false, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t o = make_obj({.slot = 9, .serial = 21, .kind = c.kind, .controller = c.controller, .id_code = c.id_code});
        const uint32_t h = handle(o);
        if (c.stale) write_u32(o + GameObj::serial, 22);
        for (int strict = 0; strict < 2; ++strict) {
            write_u32(var, h);
            EXPECT_EQ(run(strict ? ovl1_func_801B3D88 : ovl1_func_801B3E04, {var}), strict ? c.strict : c.loose)
                << c.what << " " << strict;
            EXPECT_EQ(read_u32(var), (strict ? c.strict_clears : c.loose_clears) ? 0u : h) << c.what << " " << strict;
        }
    }
    // A variable holding 0 resolves nothing.
    ScopedFunctionReplacement never(ovl1_func_80170358, [](uint8_t*, CpuContext*) { FAIL() << "resolved"; });
    write_u32(var, 0);
    EXPECT_EQ(run(ovl1_func_801B3E04, {var}), 0u);
    EXPECT_EQ(run(ovl1_func_801B3D88, {var}), 0u);
}

TEST_F(QueriesTest, NearestSearchesKeepTheFirstOfEqualDistances) {
    const uint32_t centre = make_obj({.slot = 1, .x = 100.0f, .z = 100.0f});
    const uint32_t a = make_obj({.slot = 2, .kind = 6, .x = 110.0f, .z = 100.0f});
    const uint32_t b = make_obj({.slot = 3, .kind = 1, .x = 90.0f, .z = 100.0f});
    const uint32_t c = make_obj({.slot = 4, .kind = 5, .x = 100.0f, .z = 95.0f});
    const uint32_t d = make_obj({.slot = 5, .kind = 7, .x = 100.0f, .z = 105.0f});
    EXPECT_EQ(run(ovl1_func_801B206C, {handle(centre)}), handle(c));
    EXPECT_EQ(run(ovl1_func_801B2154, {handle(centre)}), handle(a));
    EXPECT_EQ(run(ovl1_func_801B23AC, {handle(centre)}), handle(c));
    set_active({centre, b, a, d, c});
    EXPECT_EQ(run(ovl1_func_801B2154, {handle(centre)}), handle(b));
    EXPECT_EQ(run(ovl1_func_801B23AC, {handle(centre)}), handle(d));
    // Destroyed objects and those beyond the limit are passed over.
    write_u32(node(d) + SceneNode::flags, SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_801B23AC, {handle(centre)}), handle(c));
    write_f32(0x8011F1F4, 25.0f); // strictly below
    EXPECT_EQ(run(ovl1_func_801B23AC, {handle(centre)}), 0u);
    EXPECT_EQ(run(ovl1_func_801B206C, {handle(centre) + 0x200}), 0u);
}

TEST_F(QueriesTest, NearestUnitToAPathPoint) {
    make_path(5, {{0.0f, 0.0f}, {100.0f, 0.0f}});
    make_path(6, {});
    const uint32_t a = make_obj({.slot = 1, .kind = 1, .x = 10.0f, .z = 0.0f});
    const uint32_t b = make_obj({.slot = 2, .kind = 6, .x = 95.0f, .z = 0.0f});
    make_obj({.slot = 3, .kind = 3, .x = 100.0f, .z = 0.0f});
    EXPECT_EQ(run(ovl1_func_801B2264, {5, static_cast<uint32_t>(-1)}), handle(a));
    EXPECT_EQ(run(ovl1_func_801B2264, {5, 1}), handle(b));
    EXPECT_EQ(run(ovl1_func_801B2264, {5, 9}), handle(b));
    EXPECT_EQ(run(ovl1_func_801B2264, {6, 0}), 0u); // no points
    EXPECT_EQ(run(ovl1_func_801B2264, {7, 0}), 0u); // no path
}

TEST_F(QueriesTest, TheNearestEnemySkipsAlliedAndDisguisedUnits) {
    const uint32_t centre = make_obj({.slot = 1, .team = 1, .x = 500.0f, .z = 500.0f});
    const uint32_t disguised = make_obj({.slot = 2, .team = 2, .x = 510.0f, .z = 500.0f});
    write_u32(disguised + GameObj::apparent_team, 1);
    const uint32_t friendly = make_obj({.slot = 3, .team = 0, .x = 505.0f, .z = 500.0f});
    const uint32_t fixed = make_obj({.slot = 4, .kind = 3, .team = 2, .x = 501.0f, .z = 500.0f});
    const uint32_t rogue = make_obj({.slot = 5, .kind = 4, .team = -1, .x = 540.0f, .z = 500.0f});
    const uint32_t enemy = make_obj({.slot = 6, .kind = 6, .team = 3, .x = 560.0f, .z = 500.0f});
    make_obj({.slot = 7, .kind = 1, .team = 3, .x = 990.0f, .z = 500.0f}); // outside the square
    write_f32(SpatialGrid::cell_constant, 1.0f);
    write_f32(SpatialGrid::margin, 0.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_801B1F68,
                   {grid, vesk::gc::arg_bits(100.0f), vesk::gc::arg_bits(100.0f), vesk::gc::arg_bits(0.0f),
                    vesk::gc::arg_bits(1000.0f), vesk::gc::arg_bits(0.0f), vesk::gc::arg_bits(1000.0f), 168u});
    write_u32(level_settings::object_grid, grid);
    for (uint32_t o : {centre, disguised, friendly, fixed, rogue, enemy, obj(7)})
        vesk::gc::call(rdram, &ctx, ovl1_func_801B1C38,
                       {grid, handle(o), read_u32(o + GameObj::position), read_u32(o + GameObj::position + 8)});
    EXPECT_EQ(run(ovl1_func_801B24D8, {handle(centre)}), handle(rogue));
    write_u32(node(rogue) + SceneNode::flags, SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_801B24D8, {handle(centre)}), handle(enemy));
    write_f32(0x8011F1F8, 3600.0f); // 60 units: not strictly below
    EXPECT_EQ(run(ovl1_func_801B24D8, {handle(centre)}), 0u);
    EXPECT_EQ(run(ovl1_func_801B24D8, {0}), 0u);
}

TEST_F(QueriesTest, Counting) {
    const uint32_t centre = make_obj({.slot = 1, .team = 1, .x = 50.0f, .z = 50.0f, .class_id = 0x30});
    make_obj({.slot = 2, .team = 1, .x = 50.0f, .z = 50.0f, .class_id = 0x31});
    make_obj({.slot = 3, .team = 2, .x = 53.0f, .z = 54.0f, .class_id = 0x30}); // exactly 5 away
    make_obj({.slot = 4, .team = 2, .x = 56.0f, .z = 50.0f, .class_id = 0x30});
    const uint32_t dead = make_obj({.slot = 5, .team = 1, .x = 50.0f, .z = 50.0f, .class_id = 0x30});
    write_u32(node(dead) + SceneNode::flags, SceneNode::flag_destroyed);
    struct Case {
        float radius;
        int32_t team;
        uint32_t class_id;
        uint32_t expect;
    };
    for (const Case& c : {Case{0.0f, -1, 0, 2}, Case{5.0f, -1, 0, 3}, Case{5.0f, 2, 0, 1}, Case{5.0f, -1, 0x10030, 2},
                          Case{1.0e5f, -1, 0, 4}, Case{1.0e5f, 2, 0x30, 2}}) {
        set_args({handle(centre), vesk::f32_to_bits(c.radius), static_cast<uint32_t>(c.team), c.class_id});
        call(ovl1_func_801B2748);
        EXPECT_EQ(result_u32(), c.expect) << c.radius << " " << c.team << " " << c.class_id;
    }
    // Without the whole map, an unresolvable centre counts nothing; with it, the centre is not needed.
    set_args({0, vesk::f32_to_bits(5.0f), static_cast<uint32_t>(-1), 0});
    call(ovl1_func_801B2748);
    EXPECT_EQ(result_u32(), 0u);
    set_args({0, vesk::f32_to_bits(2.0e5f), static_cast<uint32_t>(-1), 0});
    call(ovl1_func_801B2748);
    EXPECT_EQ(result_u32(), 4u);
}

TEST_F(QueriesTest, PathDistances) {
    const uint32_t p = make_path(5, {{10.0f, 0.0f}, {40.0f, 40.0f}});
    const uint32_t empty = make_path(6, {});
    const uint32_t o = make_obj({.slot = 1, .x = 0.0f, .z = 0.0f});
    write_u32(var, handle(o));
    struct Case {
        int32_t index;
        float expect;
    };
    for (const Case& c : {Case{-1, dist(10.0f, 0.0f)}, Case{0, dist(10.0f, 0.0f)}, Case{1, dist(40.0f, 40.0f)},
                          Case{7, dist(40.0f, 40.0f)}}) {
        EXPECT_F32_BITS(run_f(ovl1_func_801B37A0, {var, p, static_cast<uint32_t>(c.index)}), c.expect) << c.index;
        EXPECT_F32_BITS(run_f(ovl1_func_801B385C, {var, 5, static_cast<uint32_t>(c.index)}), c.expect) << c.index;
    }
    EXPECT_F32_BITS(run_f(ovl1_func_801B37A0, {var, 0, 0}), 111.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_801B37A0, {var, empty, 0}), 111.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_801B385C, {var, 6, 0}), 222.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_801B385C, {var, 9, 0}), 222.0f);
    write_u32(var, handle(o) + 0x200);
    EXPECT_F32_BITS(run_f(ovl1_func_801B37A0, {var, p, 0}), 111.0f);
    EXPECT_EQ(read_u32(var), handle(o) + 0x200); // never cleared
}

TEST_F(QueriesTest, DistancesBetweenObjects) {
    const uint32_t a = make_obj({.slot = 1, .x = 3.0f, .z = 4.0f});
    const uint32_t b = make_obj({.slot = 2, .x = 6.0f, .z = 8.0f});
    write_u32(var, handle(a));
    write_u32(var2, handle(b));
    EXPECT_F32_BITS(run_f(ovl1_func_801B39C0, {var, var2}), dist(3.0f, 4.0f));
    EXPECT_EQ(run(ovl1_func_801B392C, {var, var2, vesk::f32_to_bits(5.0f)}), 0u); // strictly within
    EXPECT_EQ(run(ovl1_func_801B392C, {var, var2, vesk::f32_to_bits(5.01f)}), 1u);
    write_u32(var2, 0);
    EXPECT_F32_BITS(run_f(ovl1_func_801B39C0, {var, var2}), 333.0f);
    EXPECT_EQ(run(ovl1_func_801B392C, {var, var2, vesk::f32_to_bits(100.0f)}), 0u);
}

TEST_F(QueriesTest, ThePlayerHandleCache) {
    constexpr uint32_t cache = 0x801FB640;
    write_u32(cache, 0x1234);
    EXPECT_EQ(run(ovl1_func_801B40A0, {}), 0u);
    EXPECT_EQ(read_u32(cache), 0u);
    const uint32_t p = make_obj({.slot = 4, .serial = 9});
    const uint32_t other = make_obj({.slot = 5, .serial = 3});
    write_u32(ObjPool::player, p);
    EXPECT_EQ(run(ovl1_func_801B40A0, {}), handle(p));
    EXPECT_EQ(read_u32(cache), handle(p));
    // A cached handle that resolves to the player is used as it is.
    const uint32_t alias = (9u << 9) | 4u | 0x00;
    write_u32(cache, alias);
    EXPECT_EQ(run(ovl1_func_801B40A0, {}), alias);
    // Another object's handle, or a stale one, is recomputed.
    write_u32(cache, handle(other));
    EXPECT_EQ(run(ovl1_func_801B40A0, {}), handle(p));
    write_u32(p + GameObj::serial, 10);
    EXPECT_EQ(run(ovl1_func_801B40A0, {}), (10u << 9) | 4u);
    EXPECT_EQ(read_u32(cache), (10u << 9) | 4u);
}

TEST_F(QueriesTest, FactsOfSingleObjects) {
    const uint32_t a = make_obj({.slot = 1, .serial = 2, .team = 5, .class_id = 0x44});
    const uint32_t b = make_obj({.slot = 2, .serial = 3});
    const uint32_t c = make_obj({.slot = 3, .serial = 4});
    write_u16(b + GameObj::label, 77);
    write_u16(c + GameObj::label, 77);
    write_u32(a + GameObj::linked, b);
    write_u32(a + GameObj::back_link, 9);
    write_u32(a + GameObj::current_command, 0x19);
    EXPECT_EQ(run(ovl1_func_801B4148, {0x10000 | 77}), handle(b));
    EXPECT_EQ(run(ovl1_func_801B4148, {78}), 0u);
    EXPECT_EQ(run(ovl1_func_801B2D04, {handle(a)}), handle(b));
    EXPECT_EQ(run(ovl1_func_801B2D04, {handle(b)}), 0u);
    EXPECT_EQ(run(ovl1_func_801B2D5C, {handle(a)}), 1u);
    EXPECT_EQ(run(ovl1_func_801B2D5C, {handle(b)}), 0u);
    EXPECT_EQ(run(ovl1_func_801B3594, {handle(a)}), 0x19u);
    EXPECT_EQ(run(ovl1_func_801B3594, {0}), 0u);
    EXPECT_EQ(run(ovl1_func_801B3D60, {handle(a)}), 5u);
    EXPECT_EQ(run(ovl1_func_801B3D60, {handle(a) ^ 0x400}), 0u);
    EXPECT_EQ(run(ovl1_func_801B3E74, {handle(a), 0x20044}), 1u);
    EXPECT_EQ(run(ovl1_func_801B3E74, {handle(a), 0x45}), 0u);
    // The player's target.
    EXPECT_EQ(run(ovl1_func_801B3C94, {}), 0u);
    write_u32(ObjPool::player, c);
    write_u32(c + GameObj::target, handle(a));
    EXPECT_EQ(run(ovl1_func_801B3C94, {}), handle(a));
    write_u32(c + GameObj::target, handle(a) + 0x200);
    EXPECT_EQ(run(ovl1_func_801B3C94, {}), 0u);
    // The graphics id table and the objectives display.
    write_u16(0x801FB644 + 2 * 0x44, 0x1234);
    EXPECT_EQ(run(ovl1_func_801B2A14, {0x30044}), 0x1234u);
    ScopedFunctionReplacement shown(ovl1_func_80160FEC, objectives_object);
    EXPECT_EQ(run(ovl1_func_801B2A34, {0x44}), 0u);
    write_u32(0x801C0970 + 0x14, 1);
    write_u32(0x801C0970 + 0x18, a);
    EXPECT_EQ(run(ovl1_func_801B2A34, {0x44}), 1u);
    EXPECT_EQ(run(ovl1_func_801B2A34, {0x20}), 0u);
}

} // namespace
