#include <tuple>

#include "object_fixture.h"
#include "records/ai.h"

namespace objtest {
namespace {

void fake_path(uint8_t* rdram, CpuContext* ctx) {
    const vesk::Vec3 a = vesk::ld_vec3(rdram, arg(ctx, 1)), b = vesk::ld_vec3(rdram, arg(ctx, 2));
    log("path " + std::to_string(int(a.x)) + "," + std::to_string(int(a.z)) + " -> " + std::to_string(int(b.x)) + "," +
        std::to_string(int(b.z)));
    ctx->r[vesk::reg::v0] = ctx->r[vesk::reg::a0];
}

class OrderTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8013310C, fake_path);
        fakes.record(ovl1_func_80133908, "drop_path", 1);
        o = place(5, 7, make_node(1), make_class(1));
        target = place(9, 3, make_node(2), make_class(1));
        vesk::st_vec3(rdram, o + GameObj::position, {1.0f, 2.0f, 3.0f});
        vesk::st_vec3(rdram, target + GameObj::position, {10.0f, 20.0f, 30.0f});
        vesk::st_vec3(rdram, point, {-4.0f, 5.0f, -6.0f});
    }
    uint32_t pend(uint32_t w) { return read_u32(o + GameObj::pending + 4 * w); }
    uint32_t cur(uint32_t w) { return read_u32(o + GameObj::order + 4 * w); }
    static constexpr uint32_t point = 0x80430000;
    uint32_t o = 0, target = 0;
};

TEST_F(OrderTest, QueueRoutinesKeepWordFour) {
    write_u32(o + GameObj::pending + OrderRec::param, 0x3F800000);
    struct Case {
        const char* what;
        std::function<void()> queue;
        uint32_t target, argument;
        const char* path;
    } cases[] = {
        {"bare", [&] { run(ovl1_func_8016FD64, {o, 4}); }, 0, 0, nullptr},
        {"argument", [&] { run(ovl1_func_8016FB2C, {o, 4, 0x8011A560}); }, 0, 0x8011A560, nullptr},
        {"point", [&] { run(ovl1_func_8016FC40, {o, 4, point, 9}); }, 0, 9, "path 1,3 -> -4,-6"},
        {"object", [&] { run(ovl1_func_8016FCC0, {o, 4, target}); }, (3u << 9) | 9u, 0, "path 1,3 -> 10,30"},
        {"null target", [&] { run(ovl1_func_8016FCC0, {o, 4, 0}); }, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        write_u32(o + GameObj::pending + OrderRec::priority, 5);
        fakes.clear_calls();
        c.queue();
        EXPECT_EQ(pend(0), 0u) << c.what;
        EXPECT_EQ(pend(1), 4u) << c.what;
        EXPECT_EQ(pend(2), c.target) << c.what;
        EXPECT_EQ(pend(4), 0x3F800000u) << c.what;
        EXPECT_EQ(pend(5), c.argument) << c.what;
        EXPECT_EQ(fakes.calls({"path"}), c.path ? std::vector<std::string>{c.path} : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(pend(3) != 0, c.path != nullptr) << c.what;
    }
}

TEST_F(OrderTest, TargetAndPointTakesTheFloatAndATargetWithSerialZeroStillRoutes) {
    set_args({o, 6, target, point, 0x40490FDB});
    call(ovl1_func_8016FB88);
    EXPECT_EQ(pend(2), (3u << 9) | 9u);
    EXPECT_EQ(pend(4), 0x40490FDBu);
    EXPECT_EQ(pend(5), 0u);
    write_u32(target + GameObj::serial, 0);
    fakes.clear_calls();
    run(ovl1_func_8016FCC0, {o, 4, target});
    EXPECT_EQ(pend(2), 0u);
    EXPECT_EQ(fakes.calls({"path"}), std::vector<std::string>{"path 1,3 -> 10,30"});
}

TEST_F(OrderTest, TwoOrdersInAFrameKeepTheSecond) {
    const uint32_t rec = 0x80430100;
    for (uint32_t w = 0; w < 6; ++w) write_u32(rec + 4 * w, 0x10 + w);
    run(ovl1_func_8016FC40, {o, 4, point, 9});
    const uint32_t first_path = pend(3);
    fakes.clear_calls();
    run(ovl1_func_8016FEBC, {o, rec});
    for (uint32_t w = 0; w < 6; ++w) EXPECT_EQ(pend(w), 0x10 + w);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("drop_path", {first_path})});
}

TEST_F(OrderTest, PromotionOfCommandsOneAndZero) {
    for (uint32_t w = 0; w < 6; ++w) write_u32(o + GameObj::order + 4 * w, 0x20 + w);
    write_u32(o + GameObj::pending + OrderRec::command, 1);
    write_u32(o + GameObj::pending + OrderRec::target, 0x99);
    EXPECT_EQ(run(ovl1_func_8016FE28, {o}), 1u);
    EXPECT_EQ(pend(1), 0u);
    EXPECT_EQ(pend(2), 0x99u);
    for (uint32_t w = 0; w < 6; ++w) EXPECT_EQ(cur(w), 0x20 + w);
    EXPECT_TRUE(fakes.calls().empty());
    // command 0 copies the (mostly empty) pending order
    write_u32(o + GameObj::pending + OrderRec::param, 0x41200000);
    EXPECT_EQ(run(ovl1_func_8016FE28, {o}), 0u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("drop_path", {0x23})});
    EXPECT_EQ(cur(2), 0x99u);
    EXPECT_EQ(cur(4), 0x41200000u);
    EXPECT_EQ(pend(2), 0u);
    EXPECT_EQ(pend(4), 0x41200000u);
    // clearing keeps word 4
    run(ovl1_func_8016FDE0, {o});
    for (uint32_t w : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(cur(w), 0u);
    EXPECT_EQ(cur(4), 0x41200000u);
}

TEST_F(OrderTest, FreeForTheAI) {
    struct Case {
        bool player;
        uint32_t controller;
        int32_t priority;
        uint32_t expect;
    } cases[] = {{false, 0x80433000, 0, 1}, {true, 0x80433000, 0, 0}, {false, 0, 0, 0}, {false, 0x80433000, 3, 0}};
    for (const Case& c : cases) {
        write_u32(ObjPool::player, c.player ? o : 0);
        write_u32(o + GameObj::controller, c.controller);
        st_s32(rdram, o + GameObj::order + OrderRec::priority, c.priority);
        EXPECT_EQ(run(ovl1_func_8016FDB4, {o}), c.expect);
    }
}

TEST_F(OrderTest, FirstPathPoint) {
    const uint32_t path = 0x80430200, points = 0x80430300, out = 0x80430400;
    write_f32(points, 7.5f);
    write_f32(points + 4, -2.25f);
    write_u32(path + PathRec::count, 2);
    write_u32(path + PathRec::points, points);
    write_u32(o + GameObj::order + OrderRec::path, path);
    write_f32(out + 4, 9.0f);
    EXPECT_EQ(run(ovl1_func_8016FAA8, {out, o}), out);
    EXPECT_F32_BITS(read_f32(out), 7.5f);
    EXPECT_F32_BITS(read_f32(out + 4), 0.0f);
    EXPECT_F32_BITS(read_f32(out + 8), -2.25f);
    write_u32(o + GameObj::order + OrderRec::path, 0); // no path: the object's own place
    run(ovl1_func_8016FAA8, {out, o});
    EXPECT_F32_BITS(read_f32(out), 1.0f);
    EXPECT_F32_BITS(read_f32(out + 8), 3.0f);
}

// A course without points, as the blank one a failed level read leaves
// registered, has no first point: the object's own place, as with no path.
TEST_F(OrderTest, FirstPathPointOfACourseWithoutPointsIsTheObjectsPlace) {
    const uint32_t ring = run(func_8003C2A0, {RingNode::size});
    write_u32(ring + RingNode::next, ring);
    write_u32(ring + RingNode::prev, ring);
    write_u32(PathList::sentinel, ring);
    const uint32_t blank = run(ovl1_func_80132F40, {run(func_8003C2A0, {PathRec::size})});
    const uint32_t cut = 0x80430200, points = 0x80430300, out = 0x80430400;
    write_f32(points, 7.5f);
    write_f32(points + 4, -2.25f);
    write_u32(cut + PathRec::points, points); // points left, none counted
    for (const auto& [what, path, count] : {std::tuple{"blank", blank, 0}, std::tuple{"count 0", cut, 0},
                                            std::tuple{"count -1", cut, -1}}) {
        st_s32(rdram, path + PathRec::count, count);
        write_u32(o + GameObj::order + OrderRec::path, path);
        write_f32(out + 4, 9.0f);
        EXPECT_EQ(run(ovl1_func_8016FAA8, {out, o}), out) << what;
        EXPECT_F32_BITS(read_f32(out), 1.0f);
        EXPECT_F32_BITS(read_f32(out + 4), 0.0f);
        EXPECT_F32_BITS(read_f32(out + 8), 3.0f);
    }
}

} // namespace
} // namespace objtest
