#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::ScopedFunctionReplacement;
using R = NodeRelationRec;
using vesk::get_f32;
using vesk::gc::reg_u32;
using vesk::gc::set_reg;

namespace {

constexpr uint32_t node_a = 0x80460000, node_b = 0x80460100, mover_a = 0x80460200, mover_b = 0x80460400;
constexpr uint32_t rec = 0x80460800;

// Host state behind the scene-node fakes.
float g_distance;
std::vector<uint32_t> g_movers;
std::vector<std::string> g_log;
struct Vel {
    uint32_t node;
    vesk::Vec3 v;
    float speed;
};
std::vector<Vel> g_vel;

void fake_distance(uint8_t*, CpuContext* ctx) { vesk::gc::ret_f32(ctx, g_distance); }
void fake_heading(uint8_t*, CpuContext* ctx) { vesk::gc::ret_f32(ctx, reg_u32(ctx, vesk::reg::a0) == node_a ? 0.5f : 1.5f); }
void fake_bearing(uint8_t*, CpuContext* ctx) { vesk::gc::ret_f32(ctx, reg_u32(ctx, vesk::reg::a0) == node_a ? 2.0f : 4.0f); }
void fake_sector(uint8_t*, CpuContext* ctx) {
    // Sector from heading and bearing: their sum, so that each pair shows.
    set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(get_f32(ctx, 12) + get_f32(ctx, 14)));
}
void fake_mover(uint8_t*, CpuContext* ctx) {
    const uint32_t n = reg_u32(ctx, vesk::reg::a0);
    set_reg(ctx, vesk::reg::v0, std::find(g_movers.begin(), g_movers.end(), n) != g_movers.end() ? 1 : 0);
}
void fake_velocity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = reg_u32(ctx, vesk::reg::a0);
    for (const Vel& v : g_vel)
        if (v.node == n) {
            vesk::st_vec3(rdram, reg_u32(ctx, vesk::reg::a1), v.v);
            vesk::st_f32(rdram, reg_u32(ctx, vesk::reg::a2), v.speed);
            return;
        }
    vesk::st_vec3(rdram, reg_u32(ctx, vesk::reg::a1), {0, 0, 0});
    vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a2), 0);
}
void log_f12(const char* name, CpuContext* ctx) {
    g_log.push_back(std::string(name) + " " + std::to_string(vesk::f32_to_bits(get_f32(ctx, 12))));
}
void fake_sin(uint8_t*, CpuContext* ctx) {
    log_f12("sin", ctx);
    vesk::gc::ret_f32(ctx, 0.375f);
}
void fake_cos(uint8_t*, CpuContext* ctx) {
    log_f12("cos", ctx);
    vesk::gc::ret_f32(ctx, -0.8125f);
}

class NodeRelationsTest : public nav_test::HeapTest {
protected:
    NodeRelationsTest() {
        g_distance = 0;
        g_movers.clear();
        g_log.clear();
        g_vel.clear();
        for (uint32_t k = 0; k < 4; ++k) write_f32(0x8011EDF0 + 4 * k, 10.0f * static_cast<float>(k + 1));
        write_u32(node_a + 0x5C, mover_a);
        write_u32(node_b + 0x5C, mover_b);
    }
    ScopedFunctionReplacement d{ovl1_func_80129A28, fake_distance}, h{ovl1_func_80129908, fake_heading},
        b{ovl1_func_80129B64, fake_bearing}, s{ovl1_func_80129270, fake_sector}, m{ovl1_func_80129718, fake_mover},
        v{ovl1_func_80126BD0, fake_velocity};

    void relate() {
        set_args({rec, node_a, node_b});
        call(ovl1_func_801ADB60);
        EXPECT_EQ(result_u32(), rec);
    }
    void pos(uint32_t node, vesk::Vec3 p) { vesk::st_vec3(rdram, node + 0x3C, p); }
};

TEST_F(NodeRelationsTest, DistanceBands) {
    for (auto [d, band] : {std::pair{0.0f, 0}, {9.99f, 0}, {10.0f, 1}, {19.0f, 1}, {20.0f, 2}, {30.0f, 3}, {39.9f, 3},
                           {40.0f, 4}, {1e9f, 4}}) {
        g_distance = d;
        relate();
        EXPECT_EQ(s32(rec + R::band), band) << d;
    }
}

TEST_F(NodeRelationsTest, RecordOfAMoverPair) {
    g_movers = {node_a, node_b};
    relate();
    EXPECT_EQ(read_u32(rec + R::node_a), node_a);
    EXPECT_EQ(read_u32(rec + R::node_b), node_b);
    EXPECT_F32_BITS(read_f32(rec + R::heading_a), 0.5f);
    EXPECT_F32_BITS(read_f32(rec + R::bearing_a), 2.0f);
    EXPECT_EQ(s32(rec + R::sector_a), 2);
    EXPECT_F32_BITS(read_f32(rec + R::heading_b), 1.5f);
    EXPECT_F32_BITS(read_f32(rec + R::bearing_b), 4.0f);
    EXPECT_EQ(s32(rec + R::sector_b), 5);
    write_f32(rec + R::heading_b, 9.0f);
    write_u8(mover_b + 0x104, 0x02);
    g_log.clear();
    relate();
    EXPECT_EQ(s32(rec + R::sector_b), 4); // bit 0x02: no sector, even where one was computed
    EXPECT_F32_BITS(read_f32(rec + R::heading_b), 1.5f);
}

TEST_F(NodeRelationsTest, NonMoverB) {
    write_u32(rec + R::heading_b, 0xFFFFFFFF);
    write_u32(rec + R::bearing_b, 0xFFFFFFFF);
    relate();
    EXPECT_EQ(read_u32(rec + R::heading_b), 0u);
    EXPECT_EQ(read_u32(rec + R::bearing_b), 0u);
    EXPECT_EQ(s32(rec + R::sector_b), 4);
}

// The transform routine's inputs: the local point and the matrix.
float g_local[3], g_matrix[12];
void fake_transform(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 3; ++i) g_local[i] = vesk::ld_f32(rdram, reg_u32(ctx, vesk::reg::a1) + 4 * i);
    for (int i = 0; i < 12; ++i) g_matrix[i] = vesk::ld_f32(rdram, reg_u32(ctx, vesk::reg::a2) + 4 * i);
    vesk::st_vec3(rdram, reg_u32(ctx, vesk::reg::a0), {-1.0f, -2.0f, -3.0f});
}

class PredictTest : public NodeRelationsTest {
protected:
    ScopedFunctionReplacement sn{func_8002C7E0, fake_sin}, cs{func_8002CDF4, fake_cos}, tr{func_8003190C, fake_transform};
    void predict(uint32_t node, float t, uint32_t out) {
        set_args({node, vesk::f32_to_bits(t), out});
        call(ovl1_func_801AD510);
    }
};

TEST_F(PredictTest, StraightAhead) {
    g_movers = {node_b};
    pos(node_b, {1.0f, 2.0f, 3.0f});
    g_vel = {{node_b, {0.3f, -0.7f, 1.1f}, 5.0f}};
    write_f32(0x8011EDC0, 0.01f);
    write_f32(mover_b + 0x2C, 0.005f); // below the turning limit
    predict(node_b, 1.7f, 0x80470000);
    const float t = 1.7f;
    EXPECT_F32_BITS(read_f32(0x80470000), 1.0f + t * 0.3f);
    EXPECT_F32_BITS(read_f32(0x80470004), 2.0f + t * -0.7f);
    EXPECT_F32_BITS(read_f32(0x80470008), 3.0f + t * 1.1f);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PredictTest, NonMoverWritesNothing) {
    write_u32(0x80470000, 0x12345678);
    predict(node_b, 1.0f, 0x80470000);
    EXPECT_EQ(read_u32(0x80470000), 0x12345678u);
}

TEST_F(PredictTest, TurningRoundTheCircle) {
    g_movers = {node_b};
    // A rotated matrix: right, up, forward rows, then the position.
    const float m[12] = {0.6f, 0.0f, -0.8f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.6f, 10.0f, 2.0f, -4.0f};
    for (int i = 0; i < 12; ++i) write_f32(node_b + 0x18 + 4 * i, m[i]);
    g_vel = {{node_b, {0, 0, 0}, 6.0f}};
    write_f32(0x8011EDC0, 0.01f);
    write_f32(0x8011EDC4, 1.0f);  // sign for a negative turn
    write_f32(0x8011EDC8, -1.0f); // sign for a positive turn
    write_f32(0x8011EDCC, 1.5707964f);
    write_f32(0x8011EDD0, 1.0f);
    const float w = 0.4f, t = 2.5f;
    write_f32(mover_b + 0x2C, w);
    predict(node_b, t, 0x80470000);
    const float s = -1.0f;
    const float angle = w * s * t - 1.0f * (s * 1.5707964f);
    const float r = 6.0f / std::fabs(w);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "sin " + std::to_string(vesk::f32_to_bits(angle)));
    EXPECT_EQ(g_log[1], "cos " + std::to_string(vesk::f32_to_bits(angle)));
    // The local point (r sin, 0, r cos) through the matrix moved by r s right.
    EXPECT_F32_BITS(g_local[0], r * 0.375f);
    EXPECT_F32_BITS(g_local[1], 0.0f);
    EXPECT_F32_BITS(g_local[2], r * -0.8125f);
    for (int i = 0; i < 9; ++i) EXPECT_F32_BITS(g_matrix[i], m[i]);
    EXPECT_F32_BITS(g_matrix[9], 10.0f + (r * s) * 0.6f);
    EXPECT_F32_BITS(g_matrix[10], 2.0f);
    EXPECT_F32_BITS(g_matrix[11], -4.0f + (r * s) * -0.8f);
    EXPECT_F32_BITS(read_f32(0x80470000), -1.0f);
    // The node itself is not moved.
    EXPECT_F32_BITS(read_f32(node_b + 0x3C), 10.0f);
}

// The same turn through the game's own sine and cosine.
class GameSinePredictTest : public NodeRelationsTest {
protected:
    ScopedFunctionReplacement tr{func_8003190C, fake_transform};
};

TEST_F(GameSinePredictTest, TurningMatchesTheGameSineAndCosine) {
    g_movers = {node_b};
    const float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 12; ++i) write_f32(node_b + 0x18 + 4 * i, m[i]);
    g_vel = {{node_b, {0, 0, 0}, 3.0f}};
    write_f32(0x8011EDC0, 0.01f);
    write_f32(0x8011EDC4, 1.0f);
    write_f32(0x8011EDC8, -1.0f);
    write_f32(0x8011EDCC, 1.5707964f);
    write_f32(0x8011EDD0, 1.0f);
    const float w = -0.7f, t = 1.3f;
    write_f32(mover_b + 0x2C, w);
    set_args({node_b, vesk::f32_to_bits(t), 0x80470000});
    call(ovl1_func_801AD510);
    const float s = 1.0f;
    const float angle = w * s * t - 1.0f * (s * 1.5707964f);
    const float r = 3.0f / std::fabs(w);
    const float sn = vesk::gc::call_f32(rdram, &ctx, func_8002C7E0, {angle});
    const float cs = vesk::gc::call_f32(rdram, &ctx, func_8002CDF4, {angle});
    EXPECT_F32_BITS(g_local[0], r * sn);
    EXPECT_F32_BITS(g_local[2], r * cs);
    EXPECT_F32_BITS(g_matrix[9], 0.0f + (r * s) * 1.0f);
}

class InterceptTest : public NodeRelationsTest {
protected:
    InterceptTest() {
        write_f32(0x8011EDD4, 0.5f);  // E
        write_f32(0x8011EDD8, 0.25f); // D
        write_f32(0x8011EDDC, 0.1f);  // L
        write_f32(0x8011EDE0, 4.0f);  // H
    }
    static inline std::vector<uint32_t> times;
    static void fake_predict(uint8_t* rdram, CpuContext* ctx) {
        times.push_back(reg_u32(ctx, vesk::reg::a1));
        vesk::st_vec3(rdram, reg_u32(ctx, vesk::reg::a2), {7.0f, 0.0f, 9.0f});
    }
    static inline std::vector<std::pair<float, float>> atan_args;
    static void fake_atan(uint8_t*, CpuContext* ctx) {
        atan_args.push_back({get_f32(ctx, 12), get_f32(ctx, 14)});
        vesk::gc::ret_f32(ctx, 0.625f);
    }
    ScopedFunctionReplacement p{ovl1_func_801AD510, fake_predict}, at{func_80057710, fake_atan};
    float intercept() {
        times.clear();
        atan_args.clear();
        set_args({node_a, node_b});
        call(ovl1_func_801AD758);
        return result_f32();
    }
};

TEST_F(InterceptTest, NonMoverIsAimedAtWhereItIs) {
    pos(node_a, {1.0f, 0.0f, 2.0f});
    pos(node_b, {4.0f, 5.0f, -3.0f});
    EXPECT_F32_BITS(intercept(), 0.625f);
    EXPECT_TRUE(times.empty());
    ASSERT_EQ(atan_args.size(), 1u);
    EXPECT_F32_BITS(atan_args[0].first, 3.0f);
    EXPECT_F32_BITS(atan_args[0].second, -5.0f);
}

TEST_F(InterceptTest, MoverIsAimedAtItsPredictedPosition) {
    g_movers = {node_b};
    pos(node_a, {0.0f, 0.0f, 0.0f});
    pos(node_b, {10.0f, 0.0f, 0.0f});
    g_vel = {{node_a, {0.0f, 0.0f, 0.0f}, 0}, {node_b, {-2.0f, 0.0f, 0.0f}, 2}};
    intercept();
    // u = (-2, 0, 0), q = (-10, 0, 0): t = 20 / 4 = 5, lowered to H.
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(4.0f)}));
    EXPECT_F32_BITS(atan_args[0].first, 7.0f);
    EXPECT_F32_BITS(atan_args[0].second, 9.0f);
    g_vel[1].v = {-20.0f, 0.0f, 0.0f}; // t = 200 / 400 = 0.5
    intercept();
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(0.5f)}));
    g_vel[1].v = {20.0f, 0.0f, 0.0f}; // moving away: t negative, raised to L
    intercept();
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(0.1f)}));
}

namespace {
// A kind's motion callback that, having answered, keeps its arguments in its
// home area (sp+0..0xF), as a callee may.
void spilling_velocity(uint8_t* rdram, CpuContext* ctx) {
    fake_velocity(rdram, ctx);
    const uint32_t sp = reg_u32(ctx, vesk::reg::sp);
    for (uint32_t i = 0; i < 4; ++i) vesk::st_u32(rdram, sp + 4 * i, reg_u32(ctx, vesk::reg::a0 + static_cast<int>(i)));
}
} // namespace

TEST_F(InterceptTest, TheVelocitiesSurviveACalleeThatSpillsItsArguments) {
    ScopedFunctionReplacement spill{ovl1_func_80126BD0, spilling_velocity};
    g_movers = {node_b};
    pos(node_a, {0.0f, 0.0f, 0.0f});
    pos(node_b, {10.0f, 0.0f, 0.0f});
    g_vel = {{node_a, {1.0f, 0.0f, 0.0f}, 0}, {node_b, {-1.0f, 0.0f, 0.0f}, 2}};
    intercept();
    // u = (-2, 0, 0), q = (-10, 0, 0): t = 20 / 4 = 5, lowered to H.
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(4.0f)}));
}

TEST_F(InterceptTest, EqualVelocitiesFallBackToDThenClamped) {
    g_movers = {node_b};
    g_vel = {{node_a, {1.0f, 0.0f, 1.0f}, 0}, {node_b, {1.0f, 0.0f, 1.0f}, 0}};
    intercept();
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(0.5f)})); // D = 0.25 raised to E
    write_f32(0x8011EDD8, 9.0f);
    intercept();
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(4.0f)})); // lowered to H
    write_f32(0x8011EDD8, 2.0f);
    intercept();
    EXPECT_EQ(times, (std::vector<uint32_t>{vesk::f32_to_bits(2.0f)}));
}

TEST_F(NodeRelationsTest, ClosestApproach) {
    write_f32(0x8011EDE4, 0.01f);
    write_f32(0x8011EDE8, -1.0f);
    vesk::st_vec3(rdram, 0x80470000, {0, 0, 0});
    vesk::st_vec3(rdram, 0x80470010, {1, 0, 0});
    vesk::st_vec3(rdram, 0x80470020, {10, 0, 2});
    vesk::st_vec3(rdram, 0x80470030, {-1, 0, 0});
    set_args({0x80470000, 0x80470010, 0x80470020, 0x80470030});
    call(ovl1_func_801ADA9C);
    EXPECT_F32_BITS(result_f32(), 20.0f / 4.0f);
    vesk::st_vec3(rdram, 0x80470030, {1, 0, 0});
    call(ovl1_func_801ADA9C);
    EXPECT_F32_BITS(result_f32(), -1.0f);
}

class PursuitTest : public NodeRelationsTest {
protected:
    static void fake_value(uint8_t*, CpuContext* ctx) {
        g_log.push_back("value " + std::to_string(reg_u32(ctx, vesk::reg::a0)));
        vesk::gc::ret_f32(ctx, 42.5f);
    }
    static void set_v(uint8_t*, CpuContext* ctx) {
        g_log.push_back("set " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    }
    static void set_h(uint8_t*, CpuContext* ctx) {
        g_log.push_back("heading " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    }
    static void family_value(uint8_t*, CpuContext* ctx) {
        g_log.push_back("family value");
        vesk::gc::ret_f32(ctx, 3.0f);
    }
    static void family_set(uint8_t*, CpuContext* ctx) { g_log.push_back("family set " + std::to_string(reg_u32(ctx, vesk::reg::a1))); }
    static void family_heading(uint8_t*, CpuContext* ctx) {
        g_log.push_back("family heading " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    }
    static void bearing(uint8_t*, CpuContext* ctx) {
        g_log.push_back("intercept " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " +
                        std::to_string(reg_u32(ctx, vesk::reg::a1)));
        vesk::gc::ret_f32(ctx, 1.25f);
    }
    ScopedFunctionReplacement c1{ovl1_func_80187448, fake_value}, c2{ovl1_func_8018750C, set_v},
        c3{ovl1_func_8018747C, set_h}, f1{ovl1_func_8017332C, family_value}, f2{ovl1_func_801733F0, family_set},
        f3{ovl1_func_80173360, family_heading}, i{ovl1_func_801AD758, bearing};
    void hook(TranslatedFunction f, int32_t kind) {
        g_log.clear();
        write_u32(node_a + 0x54, static_cast<uint32_t>(kind));
        write_u32(rec + R::node_a, node_a);
        write_u32(rec + R::node_b, node_b);
        set_args({rec});
        call(f);
    }
};

TEST_F(PursuitTest, HooksByKind) {
    const std::string bits1000 = std::to_string(vesk::f32_to_bits(1000.0f));
    const std::string bits_h = std::to_string(vesk::f32_to_bits(1.25f));
    const std::string inter = "intercept " + std::to_string(node_a) + " " + std::to_string(node_b);
    for (int32_t kind : {1, 6}) {
        hook(ovl1_func_801AD93C, kind);
        EXPECT_EQ(g_log, (std::vector<std::string>{"set " + bits1000, inter, "heading " + bits_h}));
        hook(ovl1_func_801AD9E0, kind);
        EXPECT_EQ(g_log, (std::vector<std::string>{"value " + std::to_string(node_a),
                                                   "set " + std::to_string(vesk::f32_to_bits(42.5f)), inter,
                                                   "heading " + bits_h}));
    }
    hook(ovl1_func_801AD93C, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"family set " + bits1000, inter, "family heading " + bits_h}));
    hook(ovl1_func_801AD9E0, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"family value", "family set " + std::to_string(vesk::f32_to_bits(3.0f)),
                                               inter, "family heading " + bits_h}));
    for (int32_t kind : {0, 3, 14, 0x32}) {
        hook(ovl1_func_801AD93C, kind);
        EXPECT_TRUE(g_log.empty());
        hook(ovl1_func_801AD9E0, kind);
        EXPECT_TRUE(g_log.empty());
    }
}

class ConditionsTest : public NodeRelationsTest {
protected:
    ConditionsTest() {
        write_f32(0x8011F0E0, 100.0f);
        write_f32(0x8011F0E4, 50.0f);
        write_f32(0x8011F0E8, 30.0f);
        write_f32(0x8011F0EC, 20.0f);
        write_f32(0x8011F0F0, 5.0f);
    }
    int32_t cond(TranslatedFunction f) {
        set_args({node_a, node_b});
        call(f);
        return result_s32();
    }
};

TEST_F(ConditionsTest, DistanceConditions) {
    struct Case {
        TranslatedFunction f;
        float d;
        int32_t want;
    };
    for (const Case& c : {Case{ovl1_func_801AFE70, 100.0f, 0}, {ovl1_func_801AFE70, 100.5f, 1},
                          {ovl1_func_801AFF80, 30.0f, 0}, {ovl1_func_801AFF80, 29.5f, 1},
                          {ovl1_func_801AFFB8, 20.0f, 0}, {ovl1_func_801AFFB8, 19.5f, 1}}) {
        g_distance = c.d;
        EXPECT_EQ(cond(c.f), c.want) << c.d;
    }
}

TEST_F(ConditionsTest, CloseAndToOneSide) {
    // The fake sector is heading + bearing of A: 0.5 + 2.0 -> 2.
    g_distance = 49.0f;
    EXPECT_EQ(cond(ovl1_func_801AFEA8), 1);
    g_distance = 50.0f;
    EXPECT_EQ(cond(ovl1_func_801AFEA8), 0);
    ScopedFunctionReplacement six(ovl1_func_80129270, [](uint8_t*, CpuContext* ctx) { set_reg(ctx, vesk::reg::v0, 6); });
    g_distance = 1.0f;
    EXPECT_EQ(cond(ovl1_func_801AFEA8), 1);
    ScopedFunctionReplacement three(ovl1_func_80129270, [](uint8_t*, CpuContext* ctx) { set_reg(ctx, vesk::reg::v0, 3); });
    EXPECT_EQ(cond(ovl1_func_801AFEA8), 0);
}

TEST_F(ConditionsTest, MovementRecordConditions) {
    write_f32(mover_a + 0x0C, 4.5f);
    EXPECT_EQ(cond(ovl1_func_801AFFF0), 1);
    write_f32(mover_a + 0x0C, 5.0f);
    EXPECT_EQ(cond(ovl1_func_801AFFF0), 0);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 1);
    write_u8(mover_a + 0x104, 0x20);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 0);
    write_u8(mover_a + 0x104, 0xDF);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 1);
    write_u32(node_a + 0x14, 0x200);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 0);
    // Without a movement record both give 0.
    write_u32(node_a + 0x14, 0);
    write_u32(node_a + 0x5C, 0);
    write_f32(0x8011F0F0, 1e9f);
    EXPECT_EQ(cond(ovl1_func_801AFFF0), 0);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 0);
    EXPECT_EQ(cond(ovl1_func_801AFC50), 1);
}

TEST_F(ConditionsTest, HeldConditionEntryWordsTouchOnlyAtAndT4) {
    write_u32(0x801AFBE8, 0x3C011234); // lui at, 0x1234
    write_u32(0x801AFBEC, 0x342C0056); // ori t4, at, 0x56
    ctx.r[vesk::reg::s0] = 0x55;
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 1);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::at]), 0x12340000u);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::t4]), 0x12340056u);
    EXPECT_EQ(ctx.r[vesk::reg::s0], 0x55);
    write_u32(0x801AFBE8, 0x3C101234); // lui s0: not the entry's register, not carried out
    write_u32(0x801AFBEC, 0);
    EXPECT_EQ(cond(ovl1_func_801AFBE8), 1);
    EXPECT_EQ(ctx.r[vesk::reg::s0], 0x55);
}

TEST_F(ConditionsTest, OneChanceInAHundredFromTheSeededGenerator) {
    // A naive copy of the generator finds seeds that give each remainder.
    auto next = [](uint32_t s) { return ((s * 20077u + 12345u) >> 16) & 0x7FFFu; };
    uint32_t hit = 0, miss = 0;
    for (uint32_t s = 1; hit == 0 || miss == 0; ++s) {
        if (next(s) % 100 == 1 && hit == 0) hit = s;
        if (next(s) % 100 == 2 && miss == 0) miss = s;
    }
    write_u32(0x8010FFD0, hit);
    EXPECT_EQ(cond(ovl1_func_801AFF28), 1);
    EXPECT_EQ(read_u32(0x8010FFD0), hit * 20077u + 12345u);
    write_u32(0x8010FFD0, miss);
    EXPECT_EQ(cond(ovl1_func_801AFF28), 0);
}

} // namespace
