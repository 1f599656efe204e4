#include <cstdio>
#include <string>
#include <vector>

#include "mission_world.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t fixture_class = 0x80484000;

void class_of(uint8_t*, CpuContext* ctx) {
    const uint32_t id = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    mission_test::current().record(text("class", {id}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, id == 0x55 ? fixture_class : 0);
}
void place_fake(uint8_t* rdram, CpuContext* ctx) {
    const vesk::Vec3 p = vesk::ld_vec3(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a1));
    const vesk::Vec3 d = vesk::ld_vec3(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a2));
    char b[128];
    std::snprintf(b, sizeof b, "place %x %a %a %a / %a %a %a", vesk::gc::reg_u32(ctx, vesk::reg::a0), p.x, p.y, p.z, d.x,
                  d.y, d.z);
    mission_test::current().record(b);
}

std::string order(uint32_t unit, uint32_t prio, uint32_t cmd, uint32_t target, uint32_t route, uint32_t arg) {
    return text("order", {unit, prio, cmd, target, route, 0, arg});
}

class OrdersTest : public mission_test::InterfaceWorld {
public:
    OrdersTest() {
        unit = make_obj({.slot = 1, .serial = 3, .x = 10.0f, .z = 20.0f});
        target = make_obj({.slot = 2, .serial = 4, .x = 500.0f, .z = 600.0f});
        path = make_path(5, {{0.0f, 0.0f}, {40.0f, 60.0f}});
        write_u32(controller() + 0x14, 0xEE);
    }
    uint32_t controller() { return read_u32(unit + GameObj::controller); }
    void run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
    }
    uint32_t unit, target, path;
    ScopedFunctionReplacement c{ovl1_func_8017BA04, class_of}, p{ovl1_func_80183F8C, place_fake};
};

TEST_F(OrdersTest, EveryOrderRoutine) {
    enum Route { none, path5, fresh, reused }; // reused: the route the previous fresh one made
    struct Case {
        const char* name;
        TranslatedFunction f;
        int args; // 1: (unit, prio); 2: (unit, x, prio)
        uint32_t x;
        uint32_t command;
        bool target;
        Route route;
        uint32_t controller_word;
        uint32_t argument;
    };
    const uint32_t th = handle(target);
    const Case cases[] = {
        {"3248", ovl1_func_801B3248, 1, 0, 2, false, none, 0xEE, 0},
        {"32EC", ovl1_func_801B32EC, 1, 0, 0xF, false, none, 0xEE, 0},
        {"3294", ovl1_func_801B3294, 2, th, 0xF, true, none, 0xEE, 0},
        {"3338", ovl1_func_801B3338, 2, th, 5, true, none, 0xEE, 0},
        {"3504", ovl1_func_801B3504, 2, th, 4, true, none, 0xEE, 0},
        {"2F2C", ovl1_func_801B2F2C, 2, th, 7, true, none, 0xEE, 0},
        {"348C", ovl1_func_801B348C, 2, 5, 3, false, path5, 0xEE, 0},
        {"30C0", ovl1_func_801B30C0, 2, 5, 3, false, path5, 0, 0},
        {"3158", ovl1_func_801B3158, 2, 5, 3, false, path5, 1, 0},
        {"3390", ovl1_func_801B3390, 2, 5, 0x1A, false, path5, 0xEE, 0},
        {"3408", ovl1_func_801B3408, 2, th, 3, true, fresh, 0xEE, 0},
        {"301C", ovl1_func_801B301C, 2, th, 3, true, reused, 0, 0},
        {"2F84", ovl1_func_801B2F84, 2, th, 0x19, true, fresh, 0xEE, 0},
        {"2E00", ovl1_func_801B2E00, 2, 5, 8, false, path5, 0xEE, 0},
        {"2D88", ovl1_func_801B2D88, 2, 0x10055, 0x15, false, none, 0xEE, fixture_class},
    };
    uint32_t last_fresh = 0;
    for (const Case& c : cases) {
        write_u32(controller() + 0x14, 0xEE);
        write_u32(path + PathRec::mode, 0);
        take_calls();
        if (c.args == 1)
            run(c.f, {handle(unit), 0x66});
        else
            run(c.f, {handle(unit), c.x, 0x66});
        auto calls = take_calls();
        uint32_t route = 0;
        if (c.route == path5) route = path;
        if (c.route == reused) {
            route = last_fresh;
            EXPECT_EQ(calls.size(), 1u) << c.name;
        }
        if (c.route == fresh) {
            ASSERT_FALSE(calls.empty()) << c.name;
            uint32_t r = 0, from = 0, to = 0;
            ASSERT_EQ(std::sscanf(calls.front().c_str(), "route_init %x %x %x", &r, &from, &to), 3) << c.name;
            EXPECT_EQ(from, unit + GameObj::position) << c.name;
            EXPECT_EQ(to, target + GameObj::position) << c.name;
            route = last_fresh = r;
        }
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.back(), order(unit, 0x66, c.command, c.target ? th : 0, route, c.argument)) << c.name;
        EXPECT_EQ(read_u32(controller() + 0x14), c.controller_word) << c.name;
        EXPECT_EQ(read_u32(path + PathRec::mode), c.name == std::string("3158") ? 2u : 0u) << c.name;
        EXPECT_EQ(read_u32(unit + GameObj::pending + 4), c.command) << c.name;
    }
    // The companion setters.
    run(ovl1_func_801B355C, {handle(unit), 0x42});
    EXPECT_EQ(read_u32(controller() + 0x14), 0x42u);
    run(ovl1_func_801B3218, {5, 7});
    EXPECT_EQ(read_u32(path + PathRec::mode), 7u);
    run(ovl1_func_801B3218, {6, 8});
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(OrdersTest, ARouteEndingWithinThirtyUnitsIsReused) {
    const float tx = 500.0f, tz = 600.0f;
    const uint32_t near = make_path(8, {{0.0f, 0.0f}, {tx + 29.9f, tz}});
    take_calls();
    run(ovl1_func_801B3408, {handle(unit), handle(target), 1});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{order(unit, 1, 3, handle(target), near, 0)}));
    write_f32(near + 0x28, tx + 30.0f);
    run(ovl1_func_801B3408, {handle(unit), handle(target), 1});
    const auto calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("route_init", 0), 0u);
}

TEST_F(OrdersTest, CommandEightWithoutAPathAndOnTheGround) {
    run(ovl1_func_801B2E00, {handle(unit), 0, 2});
    auto calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    uint32_t r = 0;
    ASSERT_EQ(std::sscanf(calls[0].c_str(), "route_init %x", &r), 1);
    EXPECT_EQ(calls[0], text("route_init", {r, unit + GameObj::position, unit + GameObj::position}));
    EXPECT_EQ(calls[1], order(unit, 2, 8, 0, r, 0));
    const uint32_t pts = read_u32(r + PathRec::points);
    EXPECT_F32_BITS(read_f32(pts), 10.0f);
    EXPECT_F32_BITS(read_f32(pts + 12), 20.0f);

    // A category-0x11 unit stands at the route's last point, its heading flattened.
    write_u8(read_u32(unit + GameObj::class_info) + ObjClassInfo::category, 0x11);
    const uint32_t n = node(unit);
    write_f32(n + 0x30, 0.6f);
    write_f32(n + 0x34, 0.5f);
    write_f32(n + 0x38, -0.8f);
    run(ovl1_func_801B2E00, {handle(unit), 5, 3});
    calls = take_calls();
    char want[256];
    std::snprintf(want, sizeof want, "place %x %a %a %a / %a %a %a", unit, 40.0f, mission_test::terrain_height(40.0f, 60.0f),
                  60.0f, 0.6f, 0.0f, -0.8f);
    EXPECT_EQ(calls, (std::vector<std::string>{want, order(unit, 3, 8, 0, path, 0)}));
}

TEST_F(OrdersTest, ADeadUnitGetsNothing) {
    const uint32_t dead = handle(unit) + 0x200;
    for (TranslatedFunction f : {ovl1_func_801B3248, ovl1_func_801B30C0, ovl1_func_801B301C, ovl1_func_801B2E00,
                                 ovl1_func_801B2D88, ovl1_func_801B3408, ovl1_func_801B2F84, ovl1_func_801B355C})
        run(f, {dead, 5, 1});
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(read_u32(controller() + 0x14), 0xEEu);
    run(ovl1_func_801B3158, {dead, 5, 1});
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(read_u32(controller() + 0x14), 0xEEu);
    EXPECT_EQ(read_u32(path + PathRec::mode), 2u);
    // A dead target, an unknown path and a class without a record give no order either.
    run(ovl1_func_801B3408, {handle(unit), handle(target) + 0x200, 1});
    run(ovl1_func_801B348C, {handle(unit), 9, 1});
    run(ovl1_func_801B2E00, {handle(unit), 9, 1});
    run(ovl1_func_801B2D88, {handle(unit), 0x56, 1});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("class", {0x56})}));
}

} // namespace
