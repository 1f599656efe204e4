#include <map>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::Vec3;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t work = 0x80700000;
constexpr uint32_t out_t = work, out_v = work + 0x10, ray = work + 0x20, box = work + 0x40;
constexpr uint32_t probe_p = work + 0x100, probe_q = work + 0x200, rec_p = work + 0x300, rec_q = work + 0x400;
constexpr float big = 1.0e30f;

std::map<uint32_t, Vec3> g_velocity; // point velocity by node
std::vector<uint32_t> g_sphere_calls;
uint32_t g_hit_at;

void fake_point_velocity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), n = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    st_vec3(rdram, out, g_velocity[n]);
}
void fake_sphere_box(uint8_t*, CpuContext* ctx) {
    const uint32_t n = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    g_sphere_calls.push_back(n);
    ctx->r[vesk::reg::v0] = n == g_hit_at ? 1 : 0;
}

class ContactGeometryTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_velocity.clear();
        g_sphere_calls.clear();
        g_hit_at = 0;
        write_f32(0x80110070, 0.5f);
        write_f32(0x80110074, big);
        write_f32(0x80110078, big);
        write_f32(0x801100A0, 1.0e-6f);
        write_f32(0x801100A4, 1.0e-6f);
        write_f32(0x801100A8, 1.0e-6f);
        const float normals[6] = {-1.0f, 1.0f, -2.0f, 2.0f, -3.0f, 3.0f}; // x, z, y: positive ray, otherwise
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110180 + 4 * i, normals[i]);
        write_f32(0x80110198, 1.0e-6f);
        write_f32(0x8011019C, -1000.0f);
        write_f32(0x801101A0, 1000.0f);
        write_f32(0x801101A4, 1.0f);
        write_f32(0x8011015C, 1.0f);
        write_f32(LevelTimer::step, 2.0f);
        write_vec3(0x80058720, {0.0f, 0.0f, 0.0f});
    }
    void write_vec3(uint32_t at, Vec3 v) { st_vec3(rdram, at, v); }
    Vec3 read_vec3(uint32_t at) { return ld_vec3(rdram, at); }
    void expect_vec3(uint32_t at, Vec3 v) {
        EXPECT_F32_BITS(read_f32(at), v.x);
        EXPECT_F32_BITS(read_f32(at + 4), v.y);
        EXPECT_F32_BITS(read_f32(at + 8), v.z);
    }
    void probe(uint32_t p, Vec3 pos, Vec3 vel, float r, uint32_t node, Vec3 lo, Vec3 hi) {
        write_vec3(p, pos);
        write_vec3(p + 0x0C, vel);
        write_f32(p + 0x18, r);
        write_u32(p + 0x1C, node);
        write_vec3(p + 0x20, lo);
        write_vec3(p + 0x2C, hi);
        for (uint32_t i = 0; i < 12; ++i) write_f32(p + 0x38 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_vec3(p + 0x5C, pos);
    }
};

TEST_F(ContactGeometryTest, Slab) {
    struct Case { float o, d, lo, hi; uint32_t hit; float entry, exit; };
    const float k2 = 1.0f / 2.0f, km = 1.0f / -0.5f, k3 = 1.0f / 3.0f;
    const Case cases[] = {
        {-1.0f, 2.0f, 0.0f, 2.0f, 1, (0.0f - -1.0f) * k2, (2.0f - -1.0f) * k2},
        {3.0f, -0.5f, 0.0f, 2.0f, 1, (2.0f - 3.0f) * km, (0.0f - 3.0f) * km},
        {5.0f, 3.0f, 0.0f, 2.0f, 0, (0.0f - 5.0f) * k3, (2.0f - 5.0f) * k3}, // moving away: exit behind
        {1.0f, 0.0f, 0.0f, 2.0f, 1, -1000.0f, 1000.0f},                     // parallel, inside
        {1.0f, -0.0f, 1.0f, 1.0f, 1, -1000.0f, 1000.0f},                    // on the slab's face
    };
    for (const Case& c : cases) {
        write_f32(out_t, 77.0f);
        write_f32(out_t + 4, 77.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_80122B38, {c.o, c.d, c.lo, c.hi, out_t, out_t + 4});
        EXPECT_EQ(result_u32(), c.hit) << c.o;
        EXPECT_F32_BITS(read_f32(out_t), c.entry);
        EXPECT_F32_BITS(read_f32(out_t + 4), c.exit);
    }
    // parallel and outside: nothing written
    for (float o : {-0.5f, 2.5f}) {
        write_f32(out_t, 77.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_80122B38, {o, 0.0f, 0.0f, 2.0f, out_t, out_t + 4});
        EXPECT_EQ(result_u32(), 0u);
        EXPECT_F32_BITS(read_f32(out_t), 77.0f);
    }
}

TEST_F(ContactGeometryTest, RayAgainstBox) {
    write_vec3(box, {0.0f, 0.0f, 0.0f});
    write_vec3(box + 12, {2.0f, 2.0f, 2.0f});
    struct Case { Vec3 o, d; float margin; uint32_t hit; float t; Vec3 n; };
    const Case cases[] = {
        {{-1, 1, 1}, {1, 0, 0}, 0.0f, 1, 1.0f, {-1, 0, 0}},
        {{0, 1, 1}, {1, 0, 0}, 0.0f, 1, 0.0f, {-1, 0, 0}},  // on the face at t = 0: a hit
        {{1, 1, 1}, {1, 0, 0}, 0.0f, 0, 0.0f, {}},          // from inside: a miss
        {{3, 1, 1}, {-1, 0, 0}, 0.0f, 1, 1.0f, {1, 0, 0}},
        {{1, 1, -1}, {0, 0, 1}, 0.0f, 1, 1.0f, {0, 0, -2}},
        {{1, 3, 1}, {0, -1, 0}, 0.0f, 1, 1.0f, {0, 3, 0}},
        {{-1, 1, -1}, {1, 0, 1}, 0.0f, 1, 1.0f, {-1, 0, 0}},  // tie x and z: x
        {{1, -1, -1}, {0, 1, 1}, 0.0f, 1, 1.0f, {0, 0, -2}},  // tie z and y: z
        {{-1, -1, 1}, {1, 1, 0}, 0.0f, 1, 1.0f, {-1, 0, 0}},  // tie x and y: x
        {{-5, 1, 1}, {1, 0, 0}, 0.0f, 0, 0.0f, {}},           // beyond the time step
        {{-1.5f, 1, 1}, {1, 0, 0}, 0.5f, 1, 1.0f, {-1, 0, 0}}, // the margin grows the box
        {{-1, 3, 1}, {1, 0, 0}, 0.0f, 0, 0.0f, {}},           // parallel slab missed
        {{-1, 1, 1}, {-1, 0, 0}, 0.0f, 0, 0.0f, {}},          // moving away
    };
    for (const Case& c : cases) {
        write_vec3(ray, c.o);
        write_vec3(ray + 12, c.d);
        write_f32(out_t, 77.0f);
        write_vec3(out_v, {9, 9, 9});
        vesk::gc::call(rdram, &ctx, ovl1_func_801227A0, {ray, box, out_t, out_v, c.margin});
        SCOPED_TRACE(testing::Message() << c.o.x << " " << c.o.y << " " << c.o.z);
        EXPECT_EQ(result_u32(), c.hit);
        if (c.hit) {
            EXPECT_F32_BITS(read_f32(out_t), c.t);
            expect_vec3(out_v, c.n);
        } else {
            EXPECT_F32_BITS(read_f32(out_t), 77.0f);
        }
    }
}

TEST_F(ContactGeometryTest, SphereSweep) {
    const uint32_t a = work + 0x80, b = work + 0xA0;
    struct Case { Vec3 pa, va, pb, vb; float r; uint32_t hit; float t; Vec3 d; };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {10, 1, 0}, {0, 0, 0}, 9.0f, 1, 2.0f, {10.0f - 2.0f, 1, 0}}, // step caps t
        {{0, 0, 0}, {0.125f, 0, 0}, {0.125f, 1, 0}, {0, 0, 0}, 2.0f, 1, 1.0f, {0, 1, 0}}, // closest at t = 1
        {{0, 0, 0}, {1, 0, 0}, {-10, 1, 0}, {0, 0, 0}, 2.0f, 0, 0.0f, {}},  // moving apart: t = 0, too far
        {{0, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {-1, 0, 0}, 2.0f, 1, 2.0f, {-1, 1, 0}}, // same velocity: t = T
    };
    for (const Case& c : cases) {
        write_vec3(a, c.pa); write_vec3(a + 12, c.va);
        write_vec3(b, c.pb); write_vec3(b + 12, c.vb);
        write_vec3(out_v, {9, 9, 9});
        vesk::gc::call(rdram, &ctx, ovl1_func_80121538, {a, b, c.r, 2.0f, out_t, out_v});
        EXPECT_EQ(result_u32(), c.hit);
        EXPECT_F32_BITS(read_f32(out_t), c.t);
        if (c.hit) expect_vec3(out_v, c.d);
    }
    // both still: nothing at all
    write_vec3(a + 12, {0.0005f, 0, 0});
    write_vec3(b + 12, {0, 0, -0.0005f});
    write_f32(out_t, 77.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80121538, {a, b, 100.0f, 2.0f, out_t, out_v});
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_F32_BITS(read_f32(out_t), 77.0f);
}

TEST_F(ContactGeometryTest, SphereAgainstBoxGrowsTheBoxEachCall) {
    ScopedFunctionReplacement v{ovl1_func_80122574, fake_point_velocity};
    const uint32_t n = make();
    write_vec3(n + SceneNode::centre, {50, 50, 50});
    write_f32(n + SceneNode::radius, 1.0f);
    probe(probe_p, {0, 0, 0}, {0, 0, 0}, 1.0f, 0, {0, 0, 0}, {1, 1, 1});
    for (int i = 0; i < 2; ++i)
        vesk::gc::call(rdram, &ctx, ovl1_func_8012018C, {probe_p, n, 0.75f, identity, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 0u);
    expect_vec3(probe_p + 0x20, {-1.5f, -1.5f, -1.5f});
    expect_vec3(probe_p + 0x2C, {2.5f, 2.5f, 2.5f});
    EXPECT_EQ(read_u32(rec_p), 0u);
    // a sphere moving into the box: P's record holds the face and -0.0 velocity
    write_vec3(n + SceneNode::centre, {-3, 0.5f, 0.5f});
    g_velocity[n] = {1, 0, 0};
    const uint32_t pn = make();
    probe(probe_p, {0, 0, 0}, {0, 0, 0}, 1.0f, pn, {0, 0, 0}, {1, 1, 1});
    vesk::gc::call(rdram, &ctx, ovl1_func_8012018C, {probe_p, n, 1.0f, identity, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(rec_p), 1u);
    EXPECT_EQ(read_u32(rec_p + 4), n);
    EXPECT_F32_BITS(read_f32(rec_p + 0x50), 2.0f);
    expect_vec3(rec_p + 0x54, {-1, 0, 0});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u32(rec_p + 0x60 + 4 * i), 0x80000000u);
    expect_vec3(rec_p + 0x6C, {1, -0.0f, -0.0f});
    EXPECT_EQ(read_u32(rec_q + 4), pn);
    expect_vec3(rec_q + 0x54, {1, -0.0f, -0.0f});
    expect_vec3(rec_q + 0x6C, {-1, 0, 0});
    EXPECT_F32_BITS(read_f32(rec_q + 0x08 + 0x04), 1.0f); // P's node has no kind: the default properties
}

TEST_F(ContactGeometryTest, BoxAgainstBoxTakesTheEarliestPoint) {
    ScopedFunctionReplacement v{ovl1_func_80122574, fake_point_velocity};
    const uint32_t pn = make(), qn = make();
    g_velocity[pn] = {2, 0, 0};
    probe(probe_p, {-2, 1, 1}, {2, 0, 0}, 1.0f, pn, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    probe(probe_q, {0, 0, 0}, {0, 0, 0}, 1.0f, qn, {0, 0, 0}, {2, 2, 2});
    run(ovl1_func_8011FD10, {probe_p, probe_q, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 1u);
    // points (max.x, min.z), (max.x, c.z), (max.x, max.z) meet the x face at 0.75: the first of them wins
    EXPECT_EQ(read_u32(rec_p + 4), qn);
    EXPECT_F32_BITS(read_f32(rec_p + 0x50), 0.75f);
    expect_vec3(rec_p + 0x54, {0.5f, 0.0f, -0.5f});
    expect_vec3(rec_p + 0x60, {-2, -0.0f, -0.0f});
    expect_vec3(rec_p + 0x6C, {-1, 0, 0});
    EXPECT_EQ(read_u32(rec_q + 4), pn);
    EXPECT_F32_BITS(read_f32(rec_q + 0x50), 0.75f);
    expect_vec3(rec_q + 0x54, {-1.5f + 0.75f * 2.0f, 1.0f, 0.5f});
    expect_vec3(rec_q + 0x60, {2, 0, 0});
    expect_vec3(rec_q + 0x6C, {1, -0.0f, -0.0f});
    // too far to arrive within the step: nothing written
    write_u32(rec_p, 0);
    probe(probe_p, {-9, 1, 1}, {2, 0, 0}, 1.0f, pn, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    run(ovl1_func_8011FD10, {probe_p, probe_q, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(rec_p), 0u);
}

TEST_F(ContactGeometryTest, TreeWalkOrder) {
    ScopedFunctionReplacement v{ovl1_func_80122574, fake_point_velocity};
    ScopedFunctionReplacement s{ovl1_func_8012018C, fake_sphere_box};
    // A { B(none) { C }, D }, E; F(0x5000) too far for its sweep, with child G
    uint32_t a = make(), b = make(), c = make(), d = make(), e = make(), f = make(), g = make();
    for (uint32_t n : {a, b, c, d, e, f, g}) {
        write_u32(n + SceneNode::flags, 0x4000);
        write_f32(n + SceneNode::radius, 1.0f);
        write_u32(n + SceneNode::next_sibling, 0);
        write_u32(n + SceneNode::first_child, 0);
    }
    write_u32(b + SceneNode::flags, 0x1000);
    write_u32(f + SceneNode::flags, 0x5000);
    write_f32(f + SceneNode::position, 50.0f);
    write_f32(g + SceneNode::position, -50.0f); // back beside P below F
    write_u32(a + SceneNode::first_child, b);
    write_u32(b + SceneNode::next_sibling, d);
    write_u32(b + SceneNode::first_child, c);
    write_u32(a + SceneNode::next_sibling, e);
    write_u32(e + SceneNode::next_sibling, f);
    write_u32(f + SceneNode::first_child, g);
    probe(probe_p, {0, 0, 0}, {0.5f, 0, 0}, 1.0f, 0, {0, 0, 0}, {1, 1, 1});
    run(ovl1_func_8011FA80, {probe_p, a, identity, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(g_sphere_calls, (std::vector<uint32_t>{a, c, d, e, g}));
    g_sphere_calls.clear();
    g_hit_at = c;
    run(ovl1_func_8011FA80, {probe_p, a, identity, rec_p, rec_q});
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(g_sphere_calls, (std::vector<uint32_t>{a, c}));
}

} // namespace
