#include <cmath>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::Vec3;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap = 0x80600000;
constexpr uint32_t entries = 0x80720000;
constexpr uint32_t work = 0x80740000;

std::vector<std::string> g_log;

std::string hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
std::string vec_text(uint8_t* rdram, uint32_t at) {
    return hex(ld_u32(rdram, at)) + "," + hex(ld_u32(rdram, at + 4)) + "," + hex(ld_u32(rdram, at + 8));
}
std::string vec_text(Vec3 v) {
    return hex(f32_to_bits(v.x)) + "," + hex(f32_to_bits(v.y)) + "," + hex(f32_to_bits(v.z));
}
// Delivery of a built event: node, source, velocity, direction, word.
void log_delivery(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back(hex(arg(ctx, 0)) + " " + hex(arg(ctx, 1)) + " " + vec_text(rdram, arg(ctx, 2)) + " " +
                    vec_text(rdram, arg(ctx, 3)) + " " + vec_text(rdram, arg_u32(rdram, ctx, 4)));
}
// Delivery by value: node, the seven words, the point.
void log_by_value(uint8_t* rdram, CpuContext* ctx) {
    std::string s = hex(arg(ctx, 0));
    for (int i = 1; i < 8; ++i) s += " " + hex(arg_u32(rdram, ctx, i));
    g_log.push_back(s + " " + vec_text(rdram, arg_u32(rdram, ctx, 8)));
}

class CollisionQueryTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_log.clear();
        run(func_8002C594, {heap, 0x10000});
        run(ovl1_func_80121968, {});
        write_f32(LevelTimer::step, 1.0f);
        write_f32(LevelTimer::rate, 1.0f);
        for (uint32_t i = 0; i < 3; ++i) write_f32(0x801100A0 + 4 * i, 1.0e-6f);
        write_f32(0x80110198, 1.0e-6f);
        write_f32(0x8011019C, -1000.0f);
        write_f32(0x801101A0, 1000.0f);
        write_f32(0x801101A4, 1.0f);
        const float normals[6] = {-1.0f, 1.0f, -2.0f, 2.0f, -3.0f, 3.0f};
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110180 + 4 * i, normals[i]);
        st_vec3(rdram, GraphicsBounds::of(0) + GraphicsBounds::corner_1, {-1, -1, -1});
        st_vec3(rdram, GraphicsBounds::of(0) + GraphicsBounds::corner_2, {1, 1, 1});
    }
    // kind 2: the fixed list with its box at creation; kind 1: the moving list, box set here
    uint32_t entry(int32_t kind, Vec3 at, float radius = 1.0f) {
        const uint32_t n = make();
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(kind));
        st_vec3(rdram, n + SceneNode::position, at);
        const uint32_t e = next;
        next += WorldEntry::size;
        write_u32(e + WorldEntry::node, n);
        write_u8(e + WorldEntry::collides, 1);
        write_f32(e + WorldEntry::radius, radius);
        run(ovl1_func_80121D1C, {e});
        run(ovl1_func_80121F90, {e});
        return e;
    }
    uint32_t node_of(uint32_t e) { return read_u32(e + WorldEntry::node); }
    uint32_t next = entries;
};

TEST_F(CollisionQueryTest, BlastHitsWithinTheSphereAndPushesOutward) {
    ScopedFunctionReplacement d{ovl1_func_80131BC4, log_delivery};
    write_f32(0x80110080, 1.0e-6f);
    write_f32(0x80110084, 3.0f);
    write_f32(0x80110088, 0.0f);
    write_f32(0x8011008C, 1.0f);
    const uint32_t s = make();
    const uint32_t far = entry(2, {10, 0, 0}), side = entry(2, {2, 0, 0}), skipped = entry(2, {0, 1, 0}),
                   centred = entry(1, {0, 0, 0}), edge = entry(2, {0, 0, 2.5f});
    (void)far;
    (void)edge; // box overlaps, but 1 + 4 is not above 6.25
    vesk::gc::call(rdram, &ctx, ovl1_func_801209C0, {2.0f, s, node_of(skipped)});
    // walk: moving first, then the fixed list newest first
    const std::string zero = vec_text({0, 0, 0});
    auto scaled = [](Vec3 v, float k) { return Vec3{v.x * k, v.y * k, v.z * k}; };
    const Vec3 u_centred = {0, 0, 3.0f}, u_side = scaled({2, 0, 0}, -3.0f / std::sqrt(4.0f));
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         hex(node_of(centred)) + " " + hex(s) + " " + zero + " " + vec_text(u_centred) + " " +
                             vec_text(scaled(u_centred, -1.0f)),
                         hex(node_of(side)) + " " + hex(s) + " " + zero + " " + vec_text(u_side) + " " +
                             vec_text(scaled(u_side, -1.0f)),
                     }));
    EXPECT_EQ(result_u32(), node_of(side));
    g_log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_801209C0, {0.5f, s, 0u});
    EXPECT_EQ(g_log.size(), 2u); // the centred entry and the one at (0, 1, 0): 1 + 0.25 > 1
}

TEST_F(CollisionQueryTest, ProjectileHitsEveryEntryWithinTheStep) {
    ScopedFunctionReplacement d{ovl1_func_80131CC4, log_by_value};
    // made far to near, so the walk meets them near to far
    const uint32_t c = entry(2, {20, 0, 0}), b = entry(2, {7, 0, 0}), a = entry(2, {5.5f, 0, 0});
    (void)c;
    const uint32_t out_node = work;
    auto fire = [&](uint32_t skip) {
        g_log.clear();
        write_u32(out_node, 0);
        set_args({f32_to_bits(4.0f), 0, 0, f32_to_bits(4.0f), 0, 0, 0, 0, skip, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                  out_node});
        call(ovl1_func_80120CF8);
        return result_u32();
    };
    EXPECT_EQ(fire(0), 1u);
    // ray from P1 = (4, 0, 0) with v = (4, 0, 0): A's box at t = 0.125, B's at 0.5; C out of reach
    const std::string words = " 0 11 22 33 44 55 66 ";
    const float ta = (4.5f - 4.0f) * (1.0f / 4.0f), tb = (6.0f - 4.0f) * (1.0f / 4.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{hex(node_of(a)) + words + vec_text({(4.0f + 4.0f * ta) - 5.5f, 0, 0}),
                                               hex(node_of(b)) + words + vec_text({(4.0f + 4.0f * tb) - 7.0f, 0, 0})}));
    EXPECT_EQ(read_u32(out_node), node_of(b)); // the last one hit
    // the event's first word names the node to pass by
    EXPECT_EQ(fire(node_of(a)), 1u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].substr(0, hex(node_of(b)).size()), hex(node_of(b)));
    // an entry without its collision flag is reached but not hit
    write_u8(b + WorldEntry::collides, 0);
    EXPECT_EQ(fire(node_of(a)), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CollisionQueryTest, MoveWithStopStopsAtTheFirstTouch) {
    ScopedFunctionReplacement d{ovl1_func_80131BC4, log_delivery};
    write_f32(0x80110090, 1.0f);
    const uint32_t s = make();
    const uint32_t near = entry(2, {4, 0, 0}), farther = entry(2, {7, 0, 0}); // walk: farther first
    (void)near;
    const uint32_t target = work, out_node = work + 0x10;
    st_vec3(rdram, target, {10, 0, 0});
    EXPECT_EQ(run(ovl1_func_80120F78, {s, 0, target, out_node}), 1u);
    const float t = 70.0f / 100.0f;
    const Vec3 stop = {0.0f + 10.0f * t, 0, 0};
    EXPECT_F32_BITS(read_f32(target), stop.x);
    EXPECT_EQ(read_u32(out_node), node_of(farther));
    const Vec3 rel = {7.0f - t * 10.0f, 0, 0};
    EXPECT_EQ(g_log, std::vector<std::string>{hex(node_of(farther)) + " " + hex(s) + " " + vec_text({10, 0, 0}) + " " +
                                              vec_text(rel) + " " + vec_text({stop.x - 7.0f, 0, 0})});
    // the target where S stands, everything still: no contact, nothing changed
    g_log.clear();
    st_vec3(rdram, s + SceneNode::position, {4, 0, 0});
    st_vec3(rdram, target, {4, 0, 0});
    write_u32(out_node, 0x77);
    EXPECT_EQ(run(ovl1_func_80120F78, {s, 0, target, out_node}), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(read_u32(out_node), 0x77u);
    EXPECT_F32_BITS(read_f32(target), 4.0f);
}

TEST_F(CollisionQueryTest, ConeSearchTakesTheNearestMovingEntryAhead) {
    write_f32(0x80110094, 100.0f);
    write_f32(0x80110098, 0.5f);
    write_f32(0x8011009C, 0.5f);
    const uint32_t ref = make();
    const uint32_t ahead = entry(1, {0, 0, 5}), farther = entry(1, {0, 0, 8});
    entry(1, {0, 0, -3});         // behind
    entry(2, {0, 0, 2});          // fixed: never a candidate
    entry(1, {0, 0, 12});         // out of range
    const uint32_t turned = entry(1, {0, 0, 4});
    const float quarter_x[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 4};
    set_local(node_of(turned), quarter_x); // facing across: rejected though nearer
    auto search = [&](uint32_t skip) {
        set_args({0, 0, 0, 0, 0, f32_to_bits(1.0f), ref, skip});
        call(ovl1_func_801212C0);
        return result_u32();
    };
    EXPECT_EQ(search(0), node_of(ahead));
    EXPECT_EQ(search(node_of(ahead)), node_of(farther));
}

TEST_F(CollisionQueryTest, GroundCirclesAndBoxes) {
    struct Case { float x1, z1, r1, x2, z2, r2; uint32_t hit; };
    const Case cases[] = {{0, 0, 1, 2, 0, 1, 1}, {0, 0, 1, 2.001f, 0, 1, 0}, {1, 1, 3, 4, 5, 2, 1}, {1, 1, 2, 4, 5, 2, 0}};
    for (const Case& c : cases) {
        set_args({f32_to_bits(c.x1), f32_to_bits(c.z1), f32_to_bits(c.r1), f32_to_bits(c.x2), f32_to_bits(c.z2),
                  f32_to_bits(c.r2)});
        call(ovl1_func_80121B50);
        EXPECT_EQ(result_u32(), c.hit) << c.x2;
    }
    const uint32_t origin = entry(2, {0, 0, 0}), right = entry(2, {5, 9, 0});
    EXPECT_EQ(run(ovl1_func_80121AA8, {f32_to_bits(3.0f), 0, f32_to_bits(1.0f), 0}), node_of(right)); // touching; y ignored
    EXPECT_EQ(run(ovl1_func_80121AA8, {f32_to_bits(2.5f), 0, f32_to_bits(0.4f), 0}), 0u);
    EXPECT_EQ(run(ovl1_func_80121AA8, {f32_to_bits(0.5f), 0, f32_to_bits(0.1f), node_of(origin)}), 0u);

    const uint32_t box = work;
    struct Box { Vec3 lo, hi; uint32_t hit; };
    const Box boxes[] = {
        {{1, 1, 1}, {2, 2, 2}, 1},       // touching the corner
        {{1.01f, 0, 0}, {2, 2, 2}, 0},   // past x
        {{-3, -3, -3}, {-1.01f, 3, 3}, 0},
        {{-3, 1.5f, -3}, {3, 3, 3}, 0},  // past y
        {{-3, -3, -3}, {3, 3, -1.5f}, 0}, // short of z
        {{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 1},
    };
    for (const Box& b : boxes) {
        st_vec3(rdram, box, b.lo);
        st_vec3(rdram, box + 12, b.hi);
        EXPECT_EQ(run(ovl1_func_80121C74, {box, origin}), b.hit) << b.lo.x << " " << b.hi.z;
    }
}

} // namespace
