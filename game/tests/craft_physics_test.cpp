#include <cmath>

#include "craft_harness.h"

#include "records/audio.h"
#include "records/terrain.h"

namespace crafttest {
namespace {

using vesk::Vec3;

// ---- steering ---------------------------------------------------------------

float ref_steer(float hx, float hz, float dx, float dz) {
    const float h2 = hx * hx + hz * hz;
    const float sh = h2 == 0.0f ? 0.5f : 1.0f / std::sqrt(h2);
    hx *= sh;
    hz *= sh;
    const float d2 = dx * dx + dz * dz;
    const float sd = d2 == 0.0f ? 0.25f : 1.0f / std::sqrt(d2);
    dx *= sd;
    dz *= sd;
    const float dp = dx * hx + dz * hz, cr = dz * hx - dx * hz;
    if (dp > 0.0f) {
        float s = 2.0f * cr;
        return s < -0.75f ? -0.75f : (s > 0.75f ? 0.75f : s);
    }
    return cr < 0.0f ? -3.0f : 3.0f;
}

TEST_F(CraftTest, SteeringTable) {
    const uint32_t c = make_craft(1);
    const uint32_t node = node_at(1);
    const float k[] = {1.0f, 0.5f, 1.0f, 0.25f, -0.75f, 0.75f, -3.0f, 3.0f};
    for (uint32_t i = 0; i < 8; ++i) plant(0x8011B374 + 4 * i, k[i]);
    struct C { float hx, hz, dx, dz; };
    const C cases[] = {
        {0, 1, 0, -1},       // straight behind: dot < 0, cross 0
        {0, 1, 0, 1},        // straight ahead
        {0, 0, 0, 0},        // zero heading and direction
        {0, 0, 1, 0},        // zero heading
        {3, 4, 0, 0},        // zero direction
        {3, 4, 1, 0.1f},     // small angle: 2 x cross within the clamp
        {0, 1, 1, 1},        // clamped above
        {0, 1, -1, 1},       // clamped below
        {0, 1, -1, -0.2f},   // behind, cross < 0
        {0.3f, 0.7f, 0.2f, 0.9f},
    };
    for (const C& q : cases) {
        write_f32(node + SceneNode::local + 0x18, q.hx);
        write_f32(node + SceneNode::local + 0x20, q.hz);
        run(ovl1_func_80184564, {c, vesk::f32_to_bits(q.dx), vesk::f32_to_bits(q.dz)});
        EXPECT_F32_BITS(read_f32(body_at(1) + CraftBody::steering), ref_steer(q.hx, q.hz, q.dx, q.dz))
            << q.hx << " " << q.hz << " " << q.dx << " " << q.dz;
    }
}

// ---- terrain probe ----------------------------------------------------------

std::map<std::string, float> g_hit_times;
void fake_world_velocity(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_vec3(rdram, arg(ctx, 0), {0.0f, -1.0f, 0.5f});
}
void fake_ray(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 p = vesk::ld_vec3(rdram, arg(ctx, 0));
    char key[64];
    std::snprintf(key, sizeof key, "%g %g %g", p.x, p.y, p.z);
    auto it = g_hit_times.find(key);
    const float span = vesk::ld_f32(rdram, arg(ctx, 2));
    uint32_t hit = 0;
    if (it != g_hit_times.end() && it->second <= span) {
        vesk::st_f32(rdram, arg(ctx, 2), it->second);
        vesk::st_vec3(rdram, arg(ctx, 3), {0.0f, 1.0f, 0.0f});
        hit = 1;
    }
    log(std::string("ray ") + key);
    ctx->r[vesk::reg::v0] = hit;
}

TEST_F(CraftTest, ProbeKeepsTheEarliestOfSixPoints) {
    const uint32_t c = make_craft(1);
    write_f32(node_at(1) + SceneNode::position, 10.0f); // points are carried by the node's transform
    plant(0x8011B400, 0.5f);
    fakes.replace(ovl1_func_80122574, fake_world_velocity);
    fakes.replace(ovl1_func_8012D140, fake_ray);
    // points in order: (0,0,4) (-2,0,0) (2,0,0) (0,0,-4) (0,-1,0) (0,1,0), moved by x + 10
    g_hit_times = {{"8 0 0", 0.75f}, {"10 0 -4", 0.25f}, {"10 -1 0", 0.5f}};
    const uint32_t contact = body_at(1) + CraftBody::contact;
    EXPECT_EQ(run(ovl1_func_80185020, {c, contact, vesk::f32_to_bits(1.0f)}), 1u);
    EXPECT_EQ(fakes.calls({"ray"}), (std::vector<std::string>{"ray 10 0 4", "ray 8 0 0", "ray 12 0 0", "ray 10 0 -4",
                                                             "ray 10 -1 0", "ray 10 1 0"}));
    EXPECT_EQ(read_u32(contact + ContactRecord::filled), 1u);
    EXPECT_EQ(read_u32(contact + ContactRecord::other), 0u);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::time), 0.25f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::vector + 0), 0.0f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::vector + 8), -4.0f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::relative + 0), -0.0f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::relative + 4), 1.0f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::relative + 8), -0.5f);
    EXPECT_F32_BITS(read_f32(contact + ContactRecord::normal + 4), 1.0f);
    // nothing hit: 0 and an untouched record
    for (uint32_t i = 0; i < ContactRecord::size; i += 4) write_u32(contact + i, 0);
    g_hit_times.clear();
    EXPECT_EQ(run(ovl1_func_80185020, {c, contact, vesk::f32_to_bits(1.0f)}), 0u);
    for (uint32_t i = 0; i < ContactRecord::size; i += 4) EXPECT_EQ(read_u32(contact + i), 0u) << i;
}

// ---- collision response -----------------------------------------------------

struct Response {
    Vec3 v, spin;
    float speed, term;
    bool sound;
};

// The response's single steps, with the constants the test plants.
Response ref_response(Vec3 v, Vec3 n, Vec3 lever, Vec3 rel, Vec3 spin, bool two_body, Vec3 u, float m1, float m2,
                      bool keep_spin) {
    auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    float speed = std::sqrt(dot(v, v));
    float term = speed >= 0.5f ? 1.0f / speed : 0.0f;
    float e;
    if (speed > 1.0f) {
        const float kk = term * dot(v, n);
        e = 0.875f - 0.25f * (kk * kk);
    } else {
        e = 0.5f;
    }
    bool sound = false;
    if (!two_body) {
        const float s = -1.5f * dot(n, v);
        v = {v.x + n.x * s, v.y + n.y * s, v.z + n.z * s};
        if (speed > 2.0f) e = e * (1.0f - 0.125f * (v.y * v.y) * (term * term));
        v = {v.x * e, v.y * e, v.z * e};
        sound = dot(v, v) > 1.0f;
    } else {
        const float q = 1.0f / (m1 + m2);
        const Vec3 vc = {(v.x * m1 + u.x * m2) * q, (v.y * m1 + u.y * m2) * q, (v.z * m1 + u.z * m2) * q};
        const Vec3 vr = {v.x - vc.x, v.y - vc.y, v.z - vc.z};
        const float d = -dot(vr, n);
        const Vec3 dn = {n.x * d, n.y * d, n.z * d};
        Vec3 w = {(vr.x * 0.5f + dn.x) * 0.5f + dn.x, (vr.y * 0.5f + dn.y) * 0.5f + dn.y, (vr.z * 0.5f + dn.z) * 0.5f + dn.z};
        if (dot(w, w) < 0.0625f) w = {n.x * 0.25f, n.y * 0.25f, n.z * 0.25f};
        v = {vc.x + w.x, vc.y + w.y, vc.z + w.z};
    }
    const float ks = 0.5f / dot(lever, lever);
    Vec3 a = {(rel.y * lever.z - rel.z * lever.y) * ks, (rel.z * lever.x - rel.x * lever.z) * ks,
              (rel.x * lever.y - rel.y * lever.x) * ks};
    if (!keep_spin) {
        auto lim = [&](float comp) {
            if (comp > 0.125f) a = {a.x * (0.125f / comp), a.y * (0.125f / comp), a.z * (0.125f / comp)};
            else if (comp < -0.125f) a = {a.x * (-0.125f / comp), a.y * (-0.125f / comp), a.z * (-0.125f / comp)};
        };
        lim(a.x);
        lim(a.y);
        lim(a.z);
        spin = {spin.x + a.x, spin.y + a.y, spin.z + a.z};
    }
    speed = std::sqrt(dot(v, v));
    term = speed > 0.5f ? 1.0f / speed : 0.0f;
    return {v, spin, speed, term, sound};
}

class CraftCollisionTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        const float k[] = {0.5f, 0.0f, 1.0f,                 // 394 c1, 398 c3, 39C c2
                           1.0f, 0.25f, 0.875f, 0.5f,        // restitution
                           -1.5f, 2.0f, 0.125f, 1.0f,        // bounce, skim
                           1.0f, 0.75f,                      // sound
                           1.0f, 0.5f, 0.0625f, 0.25f,       // two-body
                           0.5f,                             // spin
                           0.125f, -0.125f, 0.125f, -0.125f, 0.125f, -0.125f,
                           0.5f, 1.0f, 0.0f};                // 3F4 c1, 3F8 c2, 3FC c3
        for (uint32_t i = 0; i < sizeof k / sizeof k[0]; ++i) plant(0x8011B394 + 4 * i, k[i]);
        plant(0x8011015C, 1.0f); // body defaults of the record reset
        plant(0x80110160, 1.0f);
        fakes.record(ovl1_func_801226D4, "rotate", 4);
        fakes.record(func_80036DC0, "sound", 4);
        fakes.record(ovl1_func_80131BC4, "event", 4);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        c = make_craft(1);
        contact = body_at(1) + CraftBody::contact;
        load();
    }
    void load() {
        write_u32(contact + ContactRecord::filled, 1);
        vesk::st_vec3(rdram, c + GameObj::velocity, v);
        vesk::st_vec3(rdram, contact + ContactRecord::normal, n);
        vesk::st_vec3(rdram, contact + ContactRecord::vector, point);
        vesk::st_vec3(rdram, contact + ContactRecord::relative, rel);
        vesk::st_vec3(rdram, entry_at(1) + WorldEntry::centre, centre);
        vesk::st_vec3(rdram, c + Craft::spin, spin);
        vesk::st_vec3(rdram, node_at(1) + SceneNode::position, {1.0f, 2.0f, 3.0f});
    }
    void expect(const Response& r) {
        EXPECT_F32_BITS(read_f32(c + GameObj::vx), r.v.x);
        EXPECT_F32_BITS(read_f32(c + GameObj::vy), r.v.y);
        EXPECT_F32_BITS(read_f32(c + GameObj::vz), r.v.z);
        EXPECT_F32_BITS(read_f32(c + Craft::spin), r.spin.x);
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 4), r.spin.y);
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 8), r.spin.z);
        EXPECT_F32_BITS(read_f32(c + GameObj::speed), r.speed);
        EXPECT_F32_BITS(read_f32(c + GameObj::speed_derived), r.term);
        const float dt = 0.1f;
        EXPECT_F32_BITS(read_f32(node_at(1) + SceneNode::position), 1.0f + r.v.x * dt);
        EXPECT_F32_BITS(read_f32(node_at(1) + SceneNode::position + 4), 2.0f + r.v.y * dt);
        EXPECT_F32_BITS(read_f32(node_at(1) + SceneNode::position + 8), 3.0f + r.v.z * dt);
        EXPECT_EQ(read_u32(contact + ContactRecord::filled), 0u); // record reset
    }
    uint32_t c = 0, contact = 0;
    const Vec3 v = {3.0f, -5.0f, 1.25f}, n = {0.6f, 0.8f, 0.0f}, point = {1.5f, -1.0f, 2.25f};
    const Vec3 rel = {-3.0f, 5.0f, -1.25f}, centre = {0.25f, 0.5f, -0.5f}, spin = {0.01f, -0.02f, 0.03f};
    const Vec3 lever = {1.5f - 0.25f, -1.0f - 0.5f, 2.25f - -0.5f};
};

TEST_F(CraftCollisionTest, StaticResponseAgainstTheTerrain) {
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 1u);
    const Response r = ref_response(v, n, lever, rel, spin, false, {}, 0, 0, false);
    ASSERT_TRUE(r.sound);
    expect(r);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {node_at(1) + SceneNode::local, 0x75, 0, 80})});
    EXPECT_EQ(heads(fakes.calls({"event"})), std::vector<std::string>{call_text("event", {node_at(1)})});
    EXPECT_TRUE(fakes.calls({"rumble"}).empty()); // neither the player nor driven
    EXPECT_EQ(fakes.calls({"rotate"}).size(), 1u);
}

TEST_F(CraftCollisionTest, TwoBodyResponseAgainstAnotherCraft) {
    const uint32_t other = make_node(2, 0, 0, 1);
    write_u8(other + SceneNode::graphics_id, shape_id);
    write_f32(mass_table + 4 * shape_id, 3.0f);
    write_u32(contact + ContactRecord::other, other);
    const Vec3 u = {1.0f, 0.0f, 0.5f};
    vesk::st_vec3(rdram, contact + ContactRecord::props + BodyProps::velocity, u);
    write_u32(ObjPool::player, c); // the player's craft rumbles on controller 0
    write_u8(c + GameObj::player_number, 3);
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 1u);
    expect(ref_response(v, n, lever, rel, spin, true, u, 3.0f, 3.0f, false));
    EXPECT_TRUE(fakes.calls({"sound", "event"}).empty());
    const uint32_t m01 = vesk::f32_to_bits(-0.1f);
    EXPECT_EQ(fakes.calls({"rumble"}), (std::vector<std::string>{call_text("rumble", {0, m01}), call_text("rumble", {2, m01})}));
    // a kind-13 party is answered statically
    load();
    write_u32(contact + ContactRecord::other, other);
    st_s32(rdram, other + SceneNode::kind, 13);
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 1u);
    expect(ref_response(v, n, lever, rel, spin, false, {}, 0, 0, false));
}

TEST_F(CraftCollisionTest, BodyFlag200KeepsTheSpin) {
    write_u32(body_at(1) + CraftBody::flags, 0x200);
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 1u);
    expect(ref_response(v, n, lever, rel, spin, false, {}, 0, 0, true));
}

TEST_F(CraftCollisionTest, NoContactReturnsTheProbeResult) {
    write_u32(contact + ContactRecord::filled, 0);
    slot_answers().v0[Craft::slot_probe] = 0;
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 0u);
    EXPECT_EQ(slot_calls(), std::vector<std::string>{call_text("s43", {c, contact, vesk::f32_to_bits(0.1f), 0})});
    EXPECT_F32_BITS(read_f32(c + GameObj::vx), v.x); // nothing moved
    // a contact found, but no WorldEntry: 0
    slot_answers().v0[Craft::slot_probe] = 1;
    write_u32(c + GameObj::entry, 0);
    EXPECT_EQ(run(ovl1_func_80184714, {c, vesk::f32_to_bits(0.1f)}), 0u);
    EXPECT_F32_BITS(read_f32(c + GameObj::vx), v.x);
}

// ---- damaging ground ----------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> g_bad_cells;
void fake_surface(uint8_t*, CpuContext* ctx) {
    const int32_t x = static_cast<int32_t>(arg(ctx, 0)), z = static_cast<int32_t>(arg(ctx, 1));
    uint32_t t = 1;
    for (auto& q : g_bad_cells)
        if (q.first == x && q.second == z) t = 7;
    ctx->r[vesk::reg::v0] = t;
}
void fake_height(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 2.0f); }
int32_t g_amount = -1;
uint16_t g_mask = 0;
void capture_damage(uint8_t* rdram, CpuContext* ctx) {
    g_mask = vesk::ld_u16(rdram, arg(ctx, 1) + ContactEvent::mask);
    g_amount = vesk::ld_s32(rdram, arg(ctx, 1) + ContactEvent::amounts + 8);
    log(call_text("damage", {arg(ctx, 0)}));
}

TEST_F(CraftTest, DamagingGroundByCellCount) {
    const uint32_t c = make_craft(1);
    set_slot(craft_vtable, Craft::slot_apply_damage, host_at(1, capture_damage));
    plant(0x8011B440, 0.25f);
    plant(0x8011B444, 1.0f);
    plant(0x8011B448, 1.0f);
    plant(0x8011B44C, 1.0f);
    plant(0x8011B450, 100.0f);
    write_u32(terrain::water_type, 7);
    fakes.replace(ovl1_func_80130D80, fake_surface);
    fakes.replace(ovl1_func_8012E09C, fake_height);
    fakes.record(ovl1_func_8012E1BC, "normal", 3);
    write_f32(c + GameObj::x, 10.5f);  // cell 2
    write_f32(c + GameObj::z, -3.5f);  // cell 0 (towards zero)
    struct C { std::vector<std::pair<int32_t, int32_t>> cells; float node_y; float dt; int32_t want; };
    const C cases[] = {
        {{{3, 0}}, 2.0f, 0.5f, 50},                          // one cell of four, on the ground
        {{{2, 0}, {3, 0}, {2, 1}, {3, 1}}, 2.0f, 0.5f, 200}, // four cells
        {{{2, 1}}, 1.0f, 0.5f, 50},                          // below the ground: factor 1
        {{{2, 1}}, 3.0f, 0.5f, 25},                          // 1 above: factor 1 / (1 + 1)
        {{{2, 0}}, 2.0f, 0.001f, 0},                         // 0.1 truncates to 0: no damage
        {{{-2, 0}}, 2.0f, 0.5f, 0},                          // no damaging cell
    };
    for (const C& q : cases) {
        g_bad_cells = q.cells;
        g_amount = -1;
        write_f32(node_at(1) + SceneNode::position + 4, q.node_y);
        fakes.clear_calls();
        run(ovl1_func_801857EC, {c, vesk::f32_to_bits(q.dt)});
        if (q.want == 0) {
            EXPECT_TRUE(fakes.calls({"damage"}).empty()) << q.dt;
            continue;
        }
        EXPECT_EQ(g_amount, q.want);
        EXPECT_EQ(g_mask, 4u);
        const auto normal = fakes.calls({"normal"});
        ASSERT_EQ(normal.size(), 1u);
        const std::string tail = call_text("", {vesk::f32_to_bits(10.5f), vesk::f32_to_bits(-3.5f)});
        EXPECT_EQ(normal[0].substr(normal[0].size() - tail.size()), tail);
    }
}

// ---- ground-effect grade and wake ----------------------------------------------

TEST_F(CraftTest, GradeTable) {
    const uint32_t c = make_craft(1);
    const uint32_t body = body_at(1);
    plant(0x8011B64C, 8.0f);
    plant(0x8011B650, 1.0f);
    plant(0x8011B654, 2.0f);
    plant(0x8011B658, 4.0f);
    struct C { float h; uint8_t grade; };
    const C cases[] = {{-1.0f, 4}, {0.5f, 4}, {1.0f, 3}, {1.5f, 3}, {2.0f, 2}, {3.9f, 2}, {4.0f, 1}, {7.9f, 1}};
    for (const C& q : cases) {
        write_u32(body + CraftBody::flags, 1);
        run(ovl1_func_80186E30, {c, vesk::f32_to_bits(q.h)});
        EXPECT_EQ(read_u8(c + Craft::grade), q.grade) << q.h;
        EXPECT_EQ(read_u32(body + CraftBody::flags), 0x101u) << q.h;
    }
    // at or above the cut-off: the flag and the wake timer are cleared, the grade stays
    write_u16(c + Craft::wake_timer, 0xFFFF);
    run(ovl1_func_80186E30, {c, vesk::f32_to_bits(8.0f)});
    EXPECT_EQ(read_u32(body + CraftBody::flags), 1u);
    EXPECT_EQ(read_u16(c + Craft::wake_timer), 0u);
    EXPECT_EQ(read_u8(c + Craft::grade), 1u);
    // without the flag the wake timer is left alone
    write_u16(c + Craft::wake_timer, 0xFFFF);
    run(ovl1_func_80186E30, {c, vesk::f32_to_bits(9.0f)});
    EXPECT_EQ(read_u16(c + Craft::wake_timer), 0xFFFFu);
}

std::vector<std::vector<float>> g_particles;
void fake_particle(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 p = vesk::ld_vec3(rdram, arg(ctx, 3));
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    const Vec3 v = vesk::ld_vec3(rdram, vesk::ld_u32(rdram, sp + 0x10));
    g_particles.push_back({static_cast<float>(arg(ctx, 1)), static_cast<float>(arg(ctx, 2)), p.x, p.y, p.z, v.x, v.y, v.z});
}
void fake_pose(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 48; i += 4) vesk::st_u32(rdram, arg(ctx, 0) + i, vesk::ld_u32(rdram, arg(ctx, 1) + i));
}

TEST_F(CraftTest, WakeEmitsWhileTheRemainderIsPositive) {
    const uint32_t c = make_craft(1);
    write_u32(body_at(1) + CraftBody::flags, 0x100);
    write_u8(c + Craft::grade, 3);
    plant(0x8011B468, 10.0f); // particles per second
    plant(0x8011B46C, 0.5f);
    plant(0x8011B470, 2.0f);
    plant(0x8011B474, 0.25f);
    plant(0x8011B478, 1.5f);
    plant(0x8011B47C, 1.0f);
    for (uint32_t i = 0; i < 256; ++i) write_f32(0x800B8CE0 + 4 * i, 0.125f * static_cast<float>(i));
    write_u32(0x800589A0, 254);
    vesk::st_vec3(rdram, c + GameObj::velocity, {4.0f, 0.0f, -2.0f});
    vesk::st_vec3(rdram, node_at(1) + SceneNode::position, {1.0f, 2.0f, 3.0f});
    fakes.replace(ovl1_func_80167274, fake_particle);
    fakes.replace(ovl1_func_801226D4, fake_pose);
    g_particles.clear();
    write_u16(c + Craft::wake_timer, static_cast<uint16_t>(-1));
    run(ovl1_func_80185D24, {c, vesk::f32_to_bits(0.25f)}); // a = -1 + 2.5 = 1.5: two particles
    ASSERT_EQ(g_particles.size(), 2u);
    EXPECT_EQ(read_u16(c + Craft::wake_timer), 0u); // trunc(-0.5)
    EXPECT_EQ(read_u32(0x800589A0), (254u + 6u) & 0xFF);
    const float as[2] = {1.5f, 0.5f};
    // the index moves on before each read: entries 255, 0, 1, 2, 3, 4
    const float prof[6] = {0.125f * 255, 0.0f, 0.125f, 0.25f, 0.375f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        const float s = -as[i] * 0.25f;
        const std::vector<float>& p = g_particles[i];
        EXPECT_EQ(p[0], 8.0f);
        EXPECT_EQ(p[1], 3.0f);
        // emission point (0, 0, min z = -4) through the pose moved by v x s
        EXPECT_F32_BITS(p[2], 0.0f + (1.0f + 4.0f * s));
        EXPECT_F32_BITS(p[3], 0.0f + (2.0f + 0.0f * s));
        EXPECT_F32_BITS(p[4], -4.0f + (3.0f + -2.0f * s));
        EXPECT_F32_BITS(p[5], 0.5f * 4.0f + 2.0f * prof[3 * i]);
        EXPECT_F32_BITS(p[6], (0.5f * 0.0f + 2.0f * prof[3 * i + 1]) + 1.5f);
        EXPECT_F32_BITS(p[7], 0.5f * -2.0f + 2.0f * prof[3 * i + 2]);
    }
    // the ground effect off: nothing
    write_u32(body_at(1) + CraftBody::flags, 0);
    g_particles.clear();
    run(ovl1_func_80185D24, {c, vesk::f32_to_bits(0.25f)});
    EXPECT_TRUE(g_particles.empty());
}

// ---- per-frame tail -------------------------------------------------------------

void fake_effect(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    log(call_text("effect", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3), vesk::ld_u32(rdram, sp + 0x10)}));
}

class CraftTailTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        fakes.record(ovl1_func_801857EC, "ground", 2);
        fakes.record(ovl1_func_801B4904, "scrap", 2);
        fakes.record(ovl1_func_801B47F4, "pilots", 2);
        fakes.replace(ovl1_func_801654B0, fake_effect);
        plant(0x8011B454, 0.5f);
        plant(0x8011B458, 1.0f);
        plant(0x8011B45C, 0.0f);
        c = make_craft(1);
        write_u32(c + GameObj::team_rec, TeamRec::of(0));
        write_u32(ObjPool::player_team, 5);
    }
    uint32_t c = 0;
};

TEST_F(CraftTailTest, RemovalRefundsOnceAndEndsTheTail) {
    const uint32_t cls = read_u32(c + GameObj::class_info);
    write_u8(cls + CraftClass::scrap_value, 3);
    write_u8(cls + CraftClass::pilot_value, 1);
    write_u32(c + Craft::remove_request, 1);
    write_u32(body_at(1) + CraftBody::destroy_request, 1);
    write_u32(c + GameObj::weapons, 0x80470000);
    write_u32(c + GameObj::team, 5); // would ask for the command list
    run(ovl1_func_801859BC, {c, vesk::f32_to_bits(0.25f)});
    EXPECT_EQ(fakes.calls({"scrap", "pilots"}),
              (std::vector<std::string>{call_text("scrap", {TeamRec::of(0), 3}), call_text("pilots", {TeamRec::of(0), 1})}));
    EXPECT_EQ(heads(slot_calls()), std::vector<std::string>{call_text("s4", {c})});
    EXPECT_EQ(read_u32(body_at(1) + CraftBody::destroy_request), 1u);
    EXPECT_EQ(fakes.calls({"ground"}).size(), 1u);
}

TEST_F(CraftTailTest, LiveCraftSteps) {
    vesk::st_vec3(rdram, c + GameObj::velocity, {3.0f, 0.0f, 4.0f});
    vesk::st_vec3(rdram, entry_at(1) + WorldEntry::centre, {0.5f, 1.0f, 1.5f});
    vesk::st_vec3(rdram, node_at(1) + SceneNode::position, {10.0f, 20.0f, 30.0f});
    write_u32(body_at(1) + CraftBody::event_request, 1);
    write_u32(c + GameObj::team, 5);
    write_u32(c + GameObj::weapons, 0x80470000);
    write_u32(c + GameObj::command_selected, 0xFFFFFFFE);
    const uint32_t dt = vesk::f32_to_bits(0.25f);
    run(ovl1_func_801859BC, {c, dt});
    EXPECT_EQ(heads(slot_calls()), (std::vector<std::string>{call_text("s36", {c}), call_text("s25", {c}), call_text("s41", {c})}));
    EXPECT_EQ(fakes.calls({"s25"})[0].substr(0, call_text("s25", {c, c + GameObj::commands}).size()),
              call_text("s25", {c, c + GameObj::commands}));
    EXPECT_EQ(read_u32(body_at(1) + CraftBody::event_request), 0u);
    EXPECT_EQ(read_u32(c + GameObj::command_selected), 0u);
    EXPECT_F32_BITS(read_f32(c + GameObj::speed), 5.0f);
    EXPECT_F32_BITS(read_f32(c + GameObj::speed_derived), 0.2f);
    EXPECT_F32_BITS(read_f32(body_at(1) + CraftBody::props + 0x08), 5.0f); // BodyProps copied into the body
    EXPECT_F32_BITS(read_f32(c + GameObj::x), 10.5f);
    EXPECT_F32_BITS(read_f32(c + GameObj::y), 21.0f);
    EXPECT_F32_BITS(read_f32(c + GameObj::z), 31.5f);
    EXPECT_EQ(read_u32(c + GameObj::family_self), c); // no controller: the craft itself
}

std::vector<int32_t> g_randoms;
size_t g_next_random = 0;
void fake_random(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<uint32_t>(g_randoms[g_next_random++]); }

TEST_F(CraftTailTest, BurnOutDrawsXXYYZZ) {
    write_u32(node_at(1) + SceneNode::flags, SceneNode::flag_destroyed);
    write_f32(body_at(1) + CraftBody::burn_timer, 1.0f);
    plant(0x8011B460, 0.5f);
    plant(0x8011B464, 3.0f);
    g_randoms = {100, 200, 300, 400, 500, 600};
    g_next_random = 0;
    fakes.replace(func_800572CC, fake_random);
    vesk::st_vec3(rdram, node_at(1) + SceneNode::position, {10.0f, 20.0f, 30.0f});
    run(ovl1_func_801859BC, {c, vesk::f32_to_bits(0.25f)});
    EXPECT_F32_BITS(read_f32(body_at(1) + CraftBody::burn_timer), 0.75f);
    const float r = 0.5f * 4.0f;
    const float x = (10.0f + 100.0f * r / 3.0f) - 200.0f * r / 3.0f;
    const float y = (20.0f + 300.0f * r / 3.0f) - 400.0f * r / 3.0f;
    const float z = (30.0f + 500.0f * r / 3.0f) - 600.0f * r / 3.0f;
    EXPECT_EQ(fakes.calls({"effect"}), std::vector<std::string>{call_text("effect", {2, 0, vesk::f32_to_bits(x),
                                                                                      vesk::f32_to_bits(y), vesk::f32_to_bits(z)})});
    EXPECT_TRUE(slot_calls().empty());
    // the timer run out: destroyed instead
    write_f32(body_at(1) + CraftBody::burn_timer, 0.0f);
    fakes.clear_calls();
    run(ovl1_func_801859BC, {c, vesk::f32_to_bits(0.25f)});
    EXPECT_EQ(heads(slot_calls()), std::vector<std::string>{call_text("s32", {c})});
    EXPECT_TRUE(fakes.calls({"effect"}).empty());
}

} // namespace
} // namespace crafttest

namespace crafttest {
namespace {

Vec3 g_rel;
void fake_contact_event(uint8_t* rdram, CpuContext* ctx) {
    g_rel = vesk::ld_vec3(rdram, arg(ctx, 2));
    log(call_text("event", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 3)}));
}
void fake_props(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < BodyProps::size; i += 4) vesk::st_u32(rdram, arg(ctx, 0) + i, 0);
    vesk::st_vec3(rdram, arg(ctx, 0) + BodyProps::velocity, {1.0f, 2.0f, 3.0f});
}

TEST_F(CraftTest, ReportedContactIsKeptForTheResponse) {
    const uint32_t c = make_craft(1);
    const uint32_t other = make_node(2, 0, 0, 1);
    fakes.replace(ovl1_func_80131BC4, fake_contact_event);
    fakes.replace(ovl1_func_80126C94, fake_props);
    fakes.record(ovl1_func_8012401C, "rumble", 2);
    const uint32_t rec = 0x80478400;
    for (uint32_t i = 0; i < ContactRecord::size; i += 4) write_u32(rec + i, 0x3F000000 + i);
    vesk::st_vec3(rdram, c + GameObj::velocity, {0.5f, -0.25f, 4.0f});
    write_u8(c + GameObj::player_number, 2);
    run(ovl1_func_80186FBC, {c, other, rec});
    for (uint32_t i = 0; i < ContactRecord::size; i += 4) EXPECT_EQ(read_u32(body_at(1) + CraftBody::contact + i), 0x3F000000 + i);
    EXPECT_EQ(fakes.calls({"event"}), std::vector<std::string>{call_text("event", {node_at(1), other, rec + ContactRecord::normal})});
    EXPECT_F32_BITS(g_rel.x, 1.0f - 0.5f);
    EXPECT_F32_BITS(g_rel.y, 2.0f - -0.25f);
    EXPECT_F32_BITS(g_rel.z, 3.0f - 4.0f);
    EXPECT_EQ(fakes.calls({"rumble"}), std::vector<std::string>{call_text("rumble", {1, vesk::f32_to_bits(-0.05f)})});
    // a simple object (kind 3), or the craft's node flag 0x20: ignored
    for (uint32_t i = 0; i < ContactRecord::size; i += 4) write_u32(body_at(1) + CraftBody::contact + i, 0);
    st_s32(rdram, other + SceneNode::kind, 3);
    fakes.clear_calls();
    run(ovl1_func_80186FBC, {c, other, rec});
    st_s32(rdram, other + SceneNode::kind, 1);
    write_u32(node_at(1) + SceneNode::flags, 0x20);
    run(ovl1_func_80186FBC, {c, other, rec});
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(read_u32(body_at(1) + CraftBody::contact), 0u);
}

} // namespace
} // namespace crafttest
