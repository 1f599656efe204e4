// The driven craft's movement update against a reference that takes the
// same single-precision steps, over a table of situations.
#include <cmath>

#include "craft_harness.h"

#include "records/audio.h"
#include "records/camera.h"
#include "records/ingame.h"

namespace crafttest {
namespace {

using vesk::Vec3;

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 unit(Vec3 a) {
    const float k = 1.0f / std::sqrt(dot(a, a));
    return mul(a, k);
}

// The terrain of a case: below x >= split the second height and normal.
struct Ground {
    float h1 = 0.0f, h2 = 0.0f, split = 1e30f;
    Vec3 n1 = {0, 1, 0}, n2 = {0, 1, 0};
};
Ground g_ground;
void terrain_at(float x, float& h, Vec3& n) {
    const bool far = x >= g_ground.split;
    h = far ? g_ground.h2 : g_ground.h1;
    n = far ? g_ground.n2 : g_ground.n1;
}
void fake_point_terrain(uint8_t* rdram, CpuContext* ctx) {
    float h;
    Vec3 n;
    terrain_at(vesk::bits_to_f32(arg(ctx, 0)), h, n);
    vesk::st_f32(rdram, arg(ctx, 3), h);
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    vesk::st_vec3(rdram, vesk::ld_u32(rdram, sp + 0x10), n);
    vesk::set_f32(ctx, 0, h);
}
void fake_xz_terrain(uint8_t* rdram, CpuContext* ctx) {
    float h;
    Vec3 n;
    terrain_at(vesk::get_f32(ctx, 12), h, n);
    if (arg(ctx, 2)) vesk::st_f32(rdram, arg(ctx, 2), h);
    if (arg(ctx, 3)) vesk::st_vec3(rdram, arg(ctx, 3), n);
    vesk::set_f32(ctx, 0, h);
}

struct Tuning {
    float hover = 2.0f, grip_rest = 3.0f, grip_top = 1.5f, stiff = 4.0f, damp = 1.25f, pitch_gain = 0.5f,
          throttle_pitch = 0.3f, strafe_roll = 0.7f, top_f = 20.0f, top_r = 8.0f, top_s = 10.0f, traction = 12.0f,
          brake = 2.0f, turn_idle = 1.5f, turn_full = 2.5f, turn_resp = 3.0f, lift_thrust = 5.0f;
};

struct Case {
    const char* name;
    bool piloted = true;
    bool player = false;
    float dt = 0.1f;
    Vec3 p = {10.0f, 2.0f, 5.0f};
    Vec3 v = {0, 0, 0}, w = {0, 0, 0};
    float speed = 0.0f;
    float turn = 0, pitch = 0, strafe = 0, throttle = 0;
    bool fixed = false, lift = false;
    Tuning t;
    Ground ground;
};

// Planted constants, by address.
constexpr float K690 = 0.75f, K694 = 1.0f, K698 = 0.0f, K69C = 0.5f, K6A0 = 0.25f, K6A4 = 0.125f, K6A8 = 4.0f,
                K6AC = 0.5f, K6B0 = 0.25f, K6B4 = 8.0f, K6B8 = 1.0f, K6BC = -2.0f, K6C0 = 9.5f, K6C4 = 0.5f,
                K6C8 = 1.5f, K6CC = 1.25f, K6D0 = 0.5f, K6D4 = -0.5f, K6D8 = 0.5f, K6DC = 1.0f, K6E0 = 1.0f,
                K6E4 = 0.0f, K6E8 = 0.25f, K6EC = 1.0f, K6F0 = 0.0f, K6F4 = 0.0f, K6F8 = 1.0f, K6FC = 0.75f,
                K700 = 0.5f, K704 = 0.25f, K708 = -0.75f, K70C = 1.0f, K710 = -0.01f, K714 = 0.25f, K718 = 2.0f,
                K71C = 1.0f, K720 = 0.5f, K724 = 0.125f, K728 = 0.875f, K72C = 6.0f, K730 = -1.5f, K734 = 9.0f,
                K738 = 0.5f, K73C = 0.75f, K740 = 2.0f, K744 = 1.0f, K748 = 0.0f, K74C = 1.0f, K750 = 0.0f,
                K754 = 0.125f, K758 = 10000.0f;
constexpr float gravity_y = -9.75f;
constexpr float box_min_y = -1.0f; // the harness's shape 5

struct Out {
    Vec3 a, al, v, w, p;
    float speed, g, engine, airborne;
};

// The update's steps as the routine takes them (the node's rotation is left to a fake).
Out reference(const Case& q) {
    const Tuning& t = q.t;
    const Vec3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
    float turn = q.turn, strafe = q.strafe, throttle = q.fixed ? K690 : q.throttle;
    const float dt = q.dt;
    const float invdt = dt == 0.0f ? K698 : K694 / dt;
    const float h = dt * K69C;
    Vec3 a = {0.0f, gravity_y, 0.0f}, al = {0, 0, 0};
    Vec3 v = q.v, w = q.w;
    const Vec3 P = q.p;
    Out o{};
    float g = 0.0f, engine = 0.0f, air = 0.0f;
    if (q.piloted) {
        const float vf = dot(Z, v), vs = dot(X, v);
        float H1, H2;
        Vec3 N1, N2;
        terrain_at(P.x, H1, N1);
        const float d1 = P.y - H1;
        terrain_at(P.x + K69C * v.x, H2, N2);
        const float d2 = P.y - H2;
        const Vec3 N = unit(add(N1, N2));
        const float d = d2 > d1 ? d1 : d2;
        float r;
        if (d <= 0.0f) r = 0.0f;
        else if (!(t.hover > 0.0f)) r = K6A0;
        else r = d * N.y / t.hover;
        if (r <= K6A4) g = K6A4;
        else g = K6B0 + K6AC / (K6A8 * ((r - K6A4) * (r - K6A4)) + K6A4);
        const float L = (K6C0 - K6B4 * N.y * (r - K6B8)) + g * K6BC * dot(v, N);
        if (L > 0.0f) a = add(a, mul(N, L));
        al.x = -t.damp * w.x;
        al.z = -t.damp * w.z;
        const Vec3 W = unit({N.x, N.y + K6C4, N.z});
        const float ka = t.stiff * g;
        al.x = al.x - ka * dot(Z, W);
        al.z = al.z + ka * dot(X, W);
        if (q.player) {
            const float tt = (K6B8 - g) * t.stiff;
            al.x = al.x - tt * Z.y;
            al.z = al.z + tt * X.y;
        }
        float m = throttle * throttle + strafe * strafe;
        if (m > K6B8) m = K6B8;
        engine = q.lift ? K6C8 : (q.fixed ? K6CC : K6D0 * (turn * turn) + m);
        float s2 = strafe;
        if (t.traction > 0.0f) {
            float k = -vf * w.y * m / t.traction;
            k = k < K6D4 ? K6D4 : (k > K6D8 ? K6D8 : k);
            s2 = (strafe + k) - k * std::fabs(strafe);
        }
        const float top = throttle > 0.0f ? t.top_f : t.top_r;
        const Vec3 dv = add(mul(Z, top * throttle - vf), mul(X, s2 * t.top_s - vs));
        Vec3 A = mul(dv, invdt);
        if (dot(A, N) < 0.0f) A = sub(A, mul(N, dot(A, N)));
        const float speed = q.speed;
        float sf = 0.0f;
        if (t.top_f > 0.0f) {
            sf = speed / t.top_f;
            sf = sf < 0.0f ? 0.0f : (sf > K6DC ? K6DC : sf);
        }
        const float grip = t.grip_rest + (t.grip_top - t.grip_rest) * sf;
        const float amax = g * ((K6E0 - m) * grip + t.traction * N.y * m);
        float ks = 0.0f;
        if (dot(A, A) <= amax * amax) {
            a = add(a, A);
        } else {
            const float fac = dot(A, A) == 0.0f ? amax * K6E4 : amax * K6E0 / std::sqrt(dot(A, A));
            a = add(a, mul(A, fac));
            if (m > K6E8) {
                const float qq = dot(dv, dv) * (speed * speed);
                if (qq > K6EC && dot(dv, v) < 0.0f) {
                    const float x = dot(dv, v) * -m;
                    const float cand = qq == 0.0f ? K6F0 * x : K6EC / std::sqrt(qq) * x;
                    if (cand > ks) ks = cand;
                }
            }
        }
        const Vec3 pv = add(v, mul(a, dt));
        const float fp = dot(pv, pv) == 0.0f ? K6F4 : K6F8 / std::sqrt(dot(pv, pv));
        float b = t.brake * ks * g * fp;
        if (b > invdt) b = invdt;
        a = sub(a, mul(pv, b));
        if (q.lift) a = add(a, mul(Y, t.lift_thrust * g));
        float tp = throttle;
        if (tp > K6FC) tp = K700 * (tp - K6FC) + K6FC;
        al.x = al.x + (2.0f * q.pitch * (t.pitch_gain * t.stiff) - K704 * tp * (ka * t.throttle_pitch));
        al.z = al.z + t.strafe_roll * ka * s2;
        const float lr = t.turn_idle + (t.turn_full - t.turn_idle) * m;
        if (lr > 0.0f) {
            float e = turn - w.y / lr;
            e = e < K708 ? K708 : (e > K6FC ? K6FC : e);
            al.y = e * t.turn_resp;
        } else {
            al.y = 0.0f;
        }
        air = K70C - g;
        air = air < 0.0f ? 0.0f : (air > K70C ? K70C : air);
        a = add(a, mul(v, K710 * speed));
    } else {
        float H;
        Vec3 N;
        terrain_at(P.x, H, N);
        const float c = ((P.y + box_min_y) - K714) - H;
        const float fs = c > 0.0f ? K724 + K720 / (K718 * (c * c) + K71C) : K728;
        const float L = (K734 - K72C * N.y * c) + K730 * dot(v, N);
        if (L > 0.0f) a = add(a, mul(N, L));
        const Vec3 pv = add(v, mul(a, dt));
        const Vec3 pw = {pv.x, K738 * pv.y, pv.z};
        const float fr = c < K738 ? K73C + K740 * (K738 - c) : K73C;
        const float inv = dt == 0.0f ? K748 : K744 / dt;
        const float sn = dot(pw, pw) == 0.0f ? K750 : K74C / std::sqrt(dot(pw, pw));
        const float b = inv < sn * fr ? inv : sn * fr;
        a = sub(a, mul(pw, b));
        al = mul(w, -t.damp * fs);
        const float kb = t.stiff * fs;
        al.x = al.x - kb * dot(Z, N);
        al.z = al.z + kb * dot(X, N);
        engine = K754;
        air = 0.0f;
    }
    v = add(v, mul(a, h));
    o.p = add(P, mul(v, dt));
    v = add(v, mul(a, h));
    o.speed = std::sqrt(dot(v, v));
    w = add(w, mul(al, h));
    w = add(w, mul(al, h));
    o.a = a, o.al = al, o.v = v, o.w = w, o.g = g, o.engine = engine, o.airborne = air;
    return o;
}

class DrivenMovementTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        const float k[] = {K690, K694, K698, K69C, K6A0, K6A4, K6A8, K6AC, K6B0, K6B4, K6B8, K6BC, K6C0, K6C4, K6C8,
                           K6CC, K6D0, K6D4, K6D8, K6DC, K6E0, K6E4, K6E8, K6EC, K6F0, K6F4, K6F8, K6FC, K700, K704,
                           K708, K70C, K710, K714, K718, K71C, K720, K724, K728, K72C, K730, K734, K738, K73C, K740,
                           K744, K748, K74C, K750, K754, K758};
        for (uint32_t i = 0; i < sizeof k / sizeof k[0]; ++i) plant(0x8011B690 + 4 * i, k[i]);
        vesk::st_vec3(rdram, 0x80110150, {0.0f, gravity_y, 0.0f});
        plant(0x80028788, 1.0f);
        fakes.replace(ovl1_func_80122760, fake_point_terrain);
        fakes.replace(ovl1_func_8012E2DC, fake_xz_terrain);
        fakes.record(ovl1_func_801226D4, "rotate", 4);
        fakes.record(ovl1_func_80189374, "sounds", 2);
        fakes.record(ovl1_func_801898DC, "stop", 1);
        fakes.record(ovl1_func_801859BC, "tail", 2);
        c = make_craft(1);
    }
    void load(const Case& q) {
        g_ground = q.ground;
        const uint32_t body = body_at(1);
        write_f32(body + DriveInputs::turn, q.turn);
        write_f32(body + DriveInputs::pitch, q.pitch);
        write_f32(body + DriveInputs::strafe, q.strafe);
        write_f32(body + DriveInputs::throttle, q.throttle);
        write_u32(body + DriveInputs::fixed, q.fixed);
        write_u32(body + DriveInputs::lift, q.lift);
        vesk::st_vec3(rdram, node_at(1) + SceneNode::position, q.p);
        vesk::st_vec3(rdram, c + GameObj::velocity, q.v);
        vesk::st_vec3(rdram, c + Craft::spin, q.w);
        write_f32(c + GameObj::speed, q.speed);
        write_u32(c + GameObj::controller, q.piloted ? 0x80479000 : 0);
        write_u32(ObjPool::player, q.player ? c : 0);
        const Tuning& t = q.t;
        const float tv[] = {t.hover, t.grip_rest, t.grip_top, t.stiff, t.damp, t.pitch_gain, t.throttle_pitch, t.strafe_roll,
                            0.0f, t.top_f, t.top_r, t.top_s, t.traction, t.brake, t.turn_idle, t.turn_full, t.turn_resp,
                            t.lift_thrust};
        for (uint32_t i = 0; i < 18; ++i) write_f32(c + DrivenCraft::hover + 4 * i, tv[i]);
    }
    void check(const Case& q) {
        const Out r = reference(q);
        const auto vec = [&](uint32_t at, Vec3 want, const char* what) {
            EXPECT_F32_BITS(read_f32(at), want.x) << q.name << " " << what;
            EXPECT_F32_BITS(read_f32(at + 4), want.y) << q.name << " " << what;
            EXPECT_F32_BITS(read_f32(at + 8), want.z) << q.name << " " << what;
        };
        vec(c + GameObj::motion + BodyProps::vec_30, r.a, "a");
        vec(c + GameObj::motion + BodyProps::vec_3c, r.al, "al");
        vec(c + GameObj::velocity, r.v, "v");
        vec(c + Craft::spin, r.w, "w");
        vec(node_at(1) + SceneNode::position, r.p, "position");
        EXPECT_F32_BITS(read_f32(c + GameObj::speed), r.speed) << q.name;
        if (q.piloted) { EXPECT_F32_BITS(read_f32(c + DrivenCraft::ground), r.g) << q.name; }
        EXPECT_F32_BITS(read_f32(c + DrivenCraft::engine), r.engine) << q.name;
        EXPECT_F32_BITS(read_f32(c + DrivenCraft::airborne), r.airborne) << q.name;
    }
    uint32_t c = 0;
};

std::vector<Case> cases() {
    std::vector<Case> v;
    Case base;
    base.name = "at hover height, flat, at rest";
    v.push_back(base);
    Case below = base;
    below.name = "below the terrain";
    below.p.y = -0.5f;
    v.push_back(below);
    Case ahead = base;
    ahead.name = "lower look-ahead";
    ahead.v = {4.0f, 0.5f, 6.0f};
    ahead.speed = 7.2284f;
    ahead.ground = {0.0f, -1.5f, 11.0f, {0.0f, 1.0f, 0.0f}, {0.28f, 0.96f, 0.0f}};
    v.push_back(ahead);
    Case hover0 = base;
    hover0.name = "hover height 0";
    hover0.t.hover = 0.0f;
    hover0.p.y = 1.25f;
    v.push_back(hover0);
    Case fast = ahead;
    fast.name = "throttle above T0 at speed";
    fast.throttle = 1.0f;
    fast.turn = 0.3f;
    fast.pitch = -0.4f;
    v.push_back(fast);
    Case s1 = ahead;
    s1.name = "strafe 1 with yaw";
    s1.strafe = 1.0f;
    s1.w = {0.1f, 0.8f, -0.2f};
    v.push_back(s1);
    Case s0 = s1;
    s0.name = "strafe 0 with yaw: the assist alone";
    s0.strafe = 0.0f;
    s0.throttle = 0.6f;
    v.push_back(s0);
    Case slope = ahead;
    slope.name = "wanted acceleration into the ground";
    slope.ground = {0.5f, 0.5f, 1e30f, {0.6f, 0.8f, 0.0f}, {0.6f, 0.8f, 0.0f}};
    slope.strafe = 1.0f;
    v.push_back(slope);
    Case rev = base;
    rev.name = "reversing at speed skids";
    rev.v = {0.0f, 0.0f, 15.0f};
    rev.speed = 15.0f;
    rev.throttle = -1.0f;
    rev.p.y = 2.5f;
    v.push_back(rev);
    Case trac0 = rev;
    trac0.name = "traction 0";
    trac0.t.traction = 0.0f;
    trac0.w = {0.0f, 0.5f, 0.0f};
    v.push_back(trac0);
    Case lr0 = fast;
    lr0.name = "turn-rate limit 0";
    lr0.t.turn_idle = 0.0f;
    lr0.t.turn_full = 0.0f;
    v.push_back(lr0);
    Case flags = ahead;
    flags.name = "fixed throttle, lift, the player";
    flags.fixed = true;
    flags.lift = true;
    flags.player = true;
    flags.ground = {0.0f, 0.0f, 1e30f, {0.0f, 0.8f, 0.6f}, {0.0f, 0.8f, 0.6f}};
    v.push_back(flags);
    Case dt0 = fast;
    dt0.name = "dt 0";
    dt0.dt = 0.0f;
    v.push_back(dt0);
    Case u = base;
    u.name = "unpiloted, clearance exactly 0";
    u.piloted = false;
    u.p.y = 1.25f; // 1.25 - 1 - 0.25 - 0
    u.v = {2.0f, -1.0f, 0.5f};
    u.w = {0.3f, -0.2f, 0.1f};
    u.turn = 0.5f;
    u.throttle = 1.0f;
    u.lift = true;
    v.push_back(u);
    Case u2 = u;
    u2.name = "unpiloted, above the ground on a slope";
    u2.p.y = 3.0f;
    u2.ground = {0.5f, 0.5f, 1e30f, {0.0f, 0.8f, 0.6f}, {0.0f, 0.8f, 0.6f}};
    v.push_back(u2);
    Case u3 = u;
    u3.name = "unpiloted at rest, dt 0";
    u3.v = {0, 0, 0};
    u3.dt = 0.0f;
    v.push_back(u3);
    return v;
}

TEST_F(DrivenMovementTest, SituationsAgainstTheReference) {
    for (const Case& q : cases()) {
        load(q);
        fakes.clear_calls();
        run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(q.dt)});
        check(q);
        // the collision response first, the mount pose only when piloted with mounts, the tail last
        EXPECT_EQ(heads(slot_calls()), std::vector<std::string>{call_text("s42", {c})}) << q.name;
        EXPECT_EQ(fakes.calls().back(), call_text("tail", {c, vesk::f32_to_bits(q.dt)})) << q.name;
        if (!q.piloted) {
            for (uint32_t off = DriveInputs::turn; off <= DriveInputs::lift; off += 4)
                EXPECT_EQ(read_u32(body_at(1) + off), 0u) << q.name << " input " << off;
        }
    }
}

TEST_F(DrivenMovementTest, RestSamplesOnePointTwice) {
    Case q;
    q.name = "rest";
    load(q);
    std::vector<float> xs;
    fakes.replace(ovl1_func_80122760, [](uint8_t* rdram, CpuContext* ctx) {
        log(call_text("sample", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
        fake_point_terrain(rdram, ctx);
    });
    run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(0.1f)});
    const auto s = fakes.calls({"sample"});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], s[1]);
    // at hover height on flat ground the lift is B0 alone
    EXPECT_F32_BITS(read_f32(c + GameObj::motion + BodyProps::vec_30 + 4), reference(q).a.y);
    EXPECT_F32_BITS(reference(q).a.y, gravity_y + K6C0);
}

TEST_F(DrivenMovementTest, MountPoseAndSoundGate) {
    Case q;
    q.name = "gate";
    load(q);
    write_u32(c + GameObj::weapons, 0x80470000);
    vesk::st_vec3(rdram, c + GameObj::position, {10.0f, 2.0f, 5.0f});
    vesk::st_vec3(rdram, ingame::main_view + ViewRec::eye, {10.0f, 2.0f, 105.0f}); // 100 away: 10000, not below
    run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(heads(slot_calls()), (std::vector<std::string>{call_text("s42", {c}), call_text("s41", {c})}));
    EXPECT_EQ(fakes.calls({"stop"}).size(), 1u);
    EXPECT_TRUE(fakes.calls({"sounds"}).empty());
    // game mode 4 runs them whatever the distance
    write_u8(Session::game_mode, 4);
    fakes.clear_calls();
    run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(fakes.calls({"sounds"}).size(), 1u);
    EXPECT_TRUE(fakes.calls({"stop"}).empty());
    // body flag 0x200: neither
    write_u32(body_at(1) + CraftBody::flags, 0x200);
    fakes.clear_calls();
    run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_TRUE(fakes.calls({"sounds", "stop"}).empty());
    // near: updated
    write_u32(body_at(1) + CraftBody::flags, 0);
    write_u8(Session::game_mode, 0);
    vesk::st_vec3(rdram, ingame::main_view + ViewRec::eye, {10.0f, 2.0f, 104.0f});
    fakes.clear_calls();
    run(ovl1_func_80187BE0, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(fakes.calls({"sounds"}).size(), 1u);
}

} // namespace
} // namespace crafttest
