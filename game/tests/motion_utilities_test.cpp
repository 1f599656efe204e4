#include <map>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::Vec3;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t work = 0x80710000;
constexpr uint32_t out = work, pos = work + 0x10, vel = work + 0x20, acc = work + 0x30, pt = work + 0x40;

struct Props { Vec3 velocity, spin; };
std::map<uint32_t, Props> g_props; // by node
std::vector<std::string> g_log;

void fake_props(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t b = arg(ctx, 0), n = arg(ctx, 1);
    for (uint32_t i = 0; i < BodyProps::size; i += 4) st_u32(rdram, b + i, 0);
    st_vec3(rdram, b + BodyProps::velocity, g_props[n].velocity);
    st_vec3(rdram, b + BodyProps::spin, g_props[n].spin);
}

// The row-vector rotation, then the translation of a node's local transform.
Vec3 rotate(const float (&m)[12], Vec3 v) {
    return {(v.x * m[0] + v.y * m[3]) + v.z * m[6], (v.x * m[1] + v.y * m[4]) + v.z * m[7],
            (v.x * m[2] + v.y * m[5]) + v.z * m[8]};
}
Vec3 place(const float (&m)[12], Vec3 v) {
    const Vec3 r = rotate(m, v);
    return {r.x + m[9], r.y + m[10], r.z + m[11]};
}
Vec3 cross(Vec3 p, Vec3 w) { return {p.y * w.z - p.z * w.y, p.z * w.x - p.x * w.z, p.x * w.y - p.y * w.x}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

class MotionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_props.clear();
        g_log.clear();
        set_kind(0, 1);
        set_callback(0, NodeKindEntry::body_props, callback_at(0, fake_props));
    }
    void expect_vec3(uint32_t at, Vec3 v) {
        EXPECT_F32_BITS(read_f32(at), v.x);
        EXPECT_F32_BITS(read_f32(at + 4), v.y);
        EXPECT_F32_BITS(read_f32(at + 8), v.z);
    }
    uint32_t node(uint32_t parent, const float (&m)[12]) {
        const uint32_t n = make(parent);
        write_u32(n + SceneNode::kind, 1);
        set_local(n, m);
        return n;
    }
};

constexpr float turn_y[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 3.0f, -2.0f, 0.5f}; // a quarter turn about y, then moved
constexpr float tilted[12] = {0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1, 1.25f, 7.0f, -3.0f};

TEST_F(MotionTest, RootWithoutSpinGivesItsLinearVelocityAnywhere) {
    const uint32_t n = node(0, tilted);
    g_props[n] = {{1.5f, -2.0f, 0.25f}, {0, 0, 0}};
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{10.0f, -3.0f, 100.0f}}) {
        st_vec3(rdram, pt, p);
        run(ovl1_func_80122574, {out, pt, n});
        expect_vec3(out, {1.5f, -2.0f, 0.25f});
    }
}

TEST_F(MotionTest, ParentSpinActsOnTheChildsPointInTheParentsFrame) {
    const uint32_t parent = node(0, tilted), child = node(parent, turn_y);
    const Vec3 w = {0.5f, -1.0f, 2.0f}, lin = {0.125f, 0, -4.0f};
    g_props[parent] = {lin, w};
    g_props[child] = {{0, 0, 0}, {0, 0, 0}};
    const Vec3 p = {1.0f, 2.0f, -0.75f};
    st_vec3(rdram, pt, p);
    run(ovl1_func_80122574, {out, pt, child});
    // child: nothing of its own; the point moves into the parent's frame
    const Vec3 c0 = cross(p, {0, 0, 0});
    const Vec3 v0 = rotate(turn_y, c0);
    const Vec3 q = place(turn_y, p);
    // parent: its spin on the carried point, turned by its rotation, plus its velocity
    const Vec3 v1 = add(rotate(tilted, add(v0, cross(q, w))), lin);
    expect_vec3(out, v1);
    EXPECT_NE(read_f32(out + 4), lin.y); // the point gained a velocity from the parent's spin
    expect_vec3(pt, p);                  // the caller's point is left alone
}

TEST_F(MotionTest, IntegrationSteps) {
    write_f32(0x80110170, 0.5f);
    write_f32(0x80110174, 0.25f);
    write_f32(0x80110178, 0.75f);
    write_f32(0x8011017C, 0.375f);
    const Vec3 p0 = {1.0f, 2.0f, 3.0f}, v0 = {0.3f, -1.7f, 2.9f}, a = {-9.8f, 0.1f, 4.4f};
    const float t = 0.033f;
    auto expect_step = [&](float d, Vec3 p_out, bool added) {
        const float av[3] = {a.x, a.y, a.z}, pv[3] = {p0.x, p0.y, p0.z}, vv[3] = {v0.x, v0.y, v0.z};
        for (uint32_t i = 0; i < 3; ++i) {
            const float dv = av[i] * t, s = (vv[i] + dv * d) * t;
            EXPECT_F32_BITS(read_f32(p_out.x == 0 ? out + 4 * i : pos + 4 * i), added ? pv[i] + s : s);
            EXPECT_F32_BITS(read_f32(vel + 4 * i), vv[i] + dv);
        }
    };
    for (auto [f, d] : {std::pair<TranslatedFunction, float>{ovl1_func_80122238, 0.5f}, std::pair<TranslatedFunction, float>{ovl1_func_80122308, 0.25f}}) {
        st_vec3(rdram, pos, p0);
        st_vec3(rdram, vel, v0);
        st_vec3(rdram, acc, a);
        run(f, {pos, vel, acc, f32_to_bits(t)});
        expect_step(d, {1, 0, 0}, true);
    }
    st_vec3(rdram, vel, v0);
    st_vec3(rdram, out, {99.0f, 99.0f, 99.0f});
    run(ovl1_func_80122454, {out, vel, f32_to_bits(a.x), f32_to_bits(a.y), f32_to_bits(a.z), f32_to_bits(t)});
    expect_step(0.375f, {0, 0, 0}, false);

    // ballistic: only the vertical velocity changes
    st_vec3(rdram, pos, p0);
    st_vec3(rdram, vel, v0);
    const float g = -9.8f;
    run(ovl1_func_801223EC, {pos, vel, f32_to_bits(g), f32_to_bits(t)});
    expect_vec3(pos, {p0.x + v0.x * t, p0.y + (v0.y + g * t * 0.75f) * t, p0.z + v0.z * t});
    expect_vec3(vel, {v0.x, v0.y + g * t, v0.z});
}

void fake_angles(uint8_t* rdram, CpuContext* ctx) {
    char b[64];
    snprintf(b, sizeof b, "angles %08x %08x %08x", arg(ctx, 1), arg(ctx, 2), arg(ctx, 3));
    g_log.push_back(b);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 9; ++i) st_f32(rdram, arg(ctx, 0) + 4 * i, id[i]);
}

TEST_F(MotionTest, RotationStepTurnsByMinusScaledAnglesThenT) {
    ScopedFunctionReplacement r{func_800320D0, fake_angles};
    const uint32_t t = work + 0x100;
    for (uint32_t i = 0; i < 12; ++i) write_f32(t + 4 * i, tilted[i]);
    for (uint32_t i = 0; i < 12; ++i) write_u32(out + 0x200 + 4 * i, 0x7F7F7F7F);
    st_vec3(rdram, work + 0x50, {0.5f, -2.0f, 3.0f});
    for (float s : {0.0f, 0.25f}) {
        g_log.clear();
        run(ovl1_func_801226D4, {out + 0x200, t, work + 0x50, f32_to_bits(s)});
        char b[64];
        snprintf(b, sizeof b, "angles %08x %08x %08x", f32_to_bits(-s * 0.5f), f32_to_bits(-s * -2.0f), f32_to_bits(-s * 3.0f));
        EXPECT_EQ(g_log, std::vector<std::string>{b});
        for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(out + 0x200 + 4 * i), tilted[i]) << i;
    }
}

void fake_height(uint8_t*, CpuContext* ctx) {
    char b[80];
    snprintf(b, sizeof b, "height %08x %08x %x %x", get_f32_bits(ctx, 12), get_f32_bits(ctx, 14), arg(ctx, 2), arg(ctx, 3));
    g_log.push_back(b);
    set_f32(ctx, 0, 42.5f);
}

TEST_F(MotionTest, TerrainHeightPassesXZOn) {
    ScopedFunctionReplacement h{ovl1_func_8012E2DC, fake_height};
    run(ovl1_func_80122760, {f32_to_bits(1.5f), f32_to_bits(-7.0f), f32_to_bits(2.25f), work, 0x1234});
    char b[80];
    snprintf(b, sizeof b, "height %08x %08x %x %x", f32_to_bits(1.5f), f32_to_bits(2.25f), work, 0x1234);
    EXPECT_EQ(g_log, std::vector<std::string>{b});
    EXPECT_F32_BITS(result_f32(), 42.5f);
}

void log_view(uint8_t*, CpuContext* ctx) { g_log.push_back("view " + std::to_string(arg(ctx, 0))); }

TEST_F(MotionTest, NewPlayerCraftResetsTheView) {
    ScopedFunctionReplacement v{ovl1_func_80124230, log_view};
    const uint32_t player = make(), other = make();
    write_u32(player + SceneNode::flags, SceneNode::flag_player | 0x4);
    write_u32(other + SceneNode::flags, ~SceneNode::flag_player);
    for (uint32_t n : {0u, other}) run(ovl1_func_8012A288, {n});
    EXPECT_TRUE(g_log.empty());
    run(ovl1_func_8012A288, {player});
    EXPECT_EQ(g_log, std::vector<std::string>{"view 1"});
}

} // namespace
