#include <cmath>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::Vec3;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t work = 0x80710000;
constexpr uint32_t vel = work, dir = work + 0x10, data51 = work + 0x40, data52 = work + 0x80;

struct Seen { uint32_t node, word; uint32_t event[7]; };
std::vector<Seen> g_seen;
uint32_t g_answer, g_owner52, g_owner51;

void record_event(uint8_t* rdram, CpuContext* ctx) {
    Seen s{arg(ctx, 0), arg(ctx, 2), {}};
    for (uint32_t i = 0; i < 7; ++i) s.event[i] = ld_u32(rdram, arg(ctx, 1) + 4 * i);
    g_seen.push_back(s);
    ctx->r[vesk::reg::v0] = g_answer;
}
void copy_data(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 28; i += 4) st_u32(rdram, to + i, ld_u32(rdram, from + i));
}
void fake_effect_data(uint8_t* rdram, CpuContext* ctx) { copy_data(rdram, arg(ctx, 0), data52); }
void fake_ordnance_data(uint8_t* rdram, CpuContext* ctx) { copy_data(rdram, arg(ctx, 0), data51); }
void fake_effect_owner(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<int32_t>(g_owner52); }
void fake_ordnance_owner(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<int32_t>(g_owner51); }

// The impact amount as the game converts it: single steps, then to unsigned with the threshold.
uint32_t impact(float k0, float k1, float k2, float thr, Vec3 d, Vec3 v) {
    const float s = (-d.x * v.x + -d.y * v.y) + -d.z * v.z;
    float x = k0 * s * s;
    x = x * k1;
    x = x * k2;
    if (x >= thr) return static_cast<uint32_t>(static_cast<int32_t>(x - thr)) | 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(x));
}

class ContactEventTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_seen.clear();
        g_answer = 0x55;
        g_owner51 = g_owner52 = 0;
        // kind 1 answers contact events; the rest have no callbacks (unknown kinds fall on entry 0)
        set_kind(1, 1);
        set_callback(1, NodeKindEntry::contact_event, callback_at(0, record_event));
        const float plain[4] = {0.5f, 3.0f, 1.25f, 2147483648.0f}, body[4] = {2.0f, 0.75f, 1.5f, 2147483648.0f};
        for (uint32_t i = 0; i < 4; ++i) {
            write_f32(0x80110730 + 4 * i, plain[i]);
            write_f32(0x80110740 + 4 * i, body[i]);
        }
        st_vec3(rdram, vel, {3.0f, -1.5f, 0.25f});
        st_vec3(rdram, dir, {0.6f, 0.0f, -0.8f});
        for (uint32_t i = 0; i < 7; ++i) {
            write_u32(data51 + 4 * i, 0x51000000u + i);
            write_u32(data52 + 4 * i, 0x52000000u + i);
        }
    }
    uint32_t node(int32_t kind, uint32_t team = 0) {
        const uint32_t n = make();
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(kind));
        write_u32(n + SceneNode::flags, team << SceneNode::team_shift);
        return n;
    }
    uint32_t deliver(uint32_t hit, uint32_t source, uint32_t word = 0xABC0) {
        return run(ovl1_func_80131BC4, {hit, source, vel, dir, word});
    }
    const Vec3 v = {3.0f, -1.5f, 0.25f}, d = {0.6f, 0.0f, -0.8f};
};

TEST_F(ContactEventTest, WithoutASourceOnlyTheImpactAmount) {
    const uint32_t hit = node(1);
    EXPECT_EQ(deliver(hit, 0), 0x55u);
    ASSERT_EQ(g_seen.size(), 1u);
    const Seen& s = g_seen[0];
    EXPECT_EQ(s.node, hit);
    EXPECT_EQ(s.word, 0xABC0u);
    EXPECT_EQ(s.event[0], 0u);
    EXPECT_EQ(s.event[1], 0u);
    EXPECT_EQ(s.event[2], 0x00080000u); // mask 8, extra 0
    EXPECT_EQ(s.event[3], 0u);
    EXPECT_EQ(s.event[6], impact(0.5f, 3.0f, 1.25f, 2147483648.0f, d, v));
    EXPECT_NE(s.event[6], 0u);
}

TEST_F(ContactEventTest, ResponsibleNodeBySourceKind) {
    ScopedFunctionReplacement a{ovl1_func_80165458, fake_effect_data};
    ScopedFunctionReplacement b{ovl1_func_801654A0, fake_effect_owner};
    ScopedFunctionReplacement c{ovl1_func_8019FE00, fake_ordnance_data};
    ScopedFunctionReplacement e{ovl1_func_8019FD50, fake_ordnance_owner};
    const uint32_t hit = node(1), owner = node(3);
    g_owner51 = g_owner52 = owner;
    struct Case { int32_t kind; bool self; };
    const Case cases[] = {{1, true}, {3, true}, {4, true}, {6, true}, {14, true},
                          {2, false}, {5, false}, {7, false}, {8, false}, {10, false}, {9, false}, {13, false}};
    for (const Case& k : cases) {
        g_seen.clear();
        const uint32_t src = node(k.kind);
        deliver(hit, src);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].event[0], k.self ? src : 0u) << k.kind;
        EXPECT_EQ(g_seen[0].event[1], src) << k.kind;
        EXPECT_EQ(g_seen[0].event[2] >> 16, 8u) << k.kind;
    }
    // ordnance and effects: their own data, then source and owner; the impact only when their mask asks
    write_u32(data52 + 8, 0x000F0007); // mask 15 (bit 3 set), extra 7
    write_u32(data51 + 8, 0x00030002); // mask 3 (bit 3 clear), extra 2
    for (int32_t kind : {51, 52}) {
        g_seen.clear();
        const uint32_t src = node(kind), data = kind == 51 ? data51 : data52;
        deliver(hit, src);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].event[0], owner);
        EXPECT_EQ(g_seen[0].event[1], src);
        for (uint32_t i = 2; i < 6; ++i) EXPECT_EQ(g_seen[0].event[i], read_u32(data + 4 * i)) << kind << " " << i;
        // 51 and 52 are not moving kinds: the plain factors give the computed amount
        EXPECT_EQ(g_seen[0].event[6], kind == 52 ? impact(0.5f, 3.0f, 1.25f, 2147483648.0f, d, v) : read_u32(data + 24));
    }
    // an ordnance whose owner is gone
    g_owner51 = 0;
    g_seen.clear();
    deliver(hit, node(51));
    EXPECT_EQ(g_seen.at(0).event[0], 0u);
}

TEST_F(ContactEventTest, ImpactAmountsAndTheTeamExemption) {
    struct Case { int32_t src_kind, hit_kind; uint32_t src_team, hit_team; bool zero; bool body; };
    const Case cases[] = {
        {1, 1, 2, 2, true, true},  {1, 6, 0, 0, true, true},  {6, 1, 5, 5, true, true},
        {1, 1, 2, 3, false, true}, {3, 1, 2, 2, false, true}, {1, 3, 2, 2, false, true},
        {13, 13, 1, 1, false, true}, {2, 1, 0, 0, false, false}, {14, 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t src = node(c.src_kind, c.src_team), hit = node(c.hit_kind, c.hit_team);
        const uint32_t got = run(ovl1_func_801319C0, {hit, src, vel, dir});
        const uint32_t want = c.zero ? 0u
                              : c.body ? impact(2.0f, 0.75f, 1.5f, 2147483648.0f, d, v)
                                       : impact(0.5f, 3.0f, 1.25f, 2147483648.0f, d, v);
        EXPECT_EQ(got, want) << c.src_kind << " " << c.hit_kind;
    }
    EXPECT_EQ(run(ovl1_func_801319C0, {node(1), 0u, vel, dir}), impact(0.5f, 3.0f, 1.25f, 2147483648.0f, d, v));
}

TEST_F(ContactEventTest, ImpactAboveTwoToThe31KeepsItsTopBit) {
    const uint32_t hit = node(1);
    // s = -40000; x = 0.5 s^2 * 3 * 1.25 = 3e9: above 2^31, below 2^32
    st_vec3(rdram, vel, {40000.0f, 0, 0});
    st_vec3(rdram, dir, {1.0f, 0, 0});
    const uint32_t got = run(ovl1_func_801319C0, {hit, 0u, vel, dir});
    EXPECT_EQ(got, impact(0.5f, 3.0f, 1.25f, 2147483648.0f, {1.0f, 0, 0}, {40000.0f, 0, 0}));
    EXPECT_EQ(got, 0x80000000u | (3000000000u - 2147483648u));
    EXPECT_NE(got & 0x80000000u, 0u);
    // just above the threshold: the remainder plus the top bit
    write_f32(0x8011073C, 1000.0f);
    st_vec3(rdram, vel, {20.0f, 0, 0});
    // x = 0.5 * 400 * 3 * 1.25 = 750: below the threshold
    EXPECT_EQ(run(ovl1_func_801319C0, {hit, 0u, vel, dir}), 750u);
    write_f32(0x8011073C, 700.0f);
    EXPECT_EQ(run(ovl1_func_801319C0, {hit, 0u, vel, dir}), 0x80000000u | 50u);
}

TEST_F(ContactEventTest, ByValueDelivery) {
    const uint32_t hit = node(1), plain = node(9);
    struct Case { uint32_t node, responsible, answer, result; };
    const Case cases[] = {{hit, 0x1234, 0x55, 1}, {hit, 0, 0x55, 0}, {plain, 0x1234, 0, 0}};
    for (const Case& c : cases) {
        g_seen.clear();
        const uint32_t r = run(ovl1_func_80131CC4, {c.node, c.responsible, 2, 3, 4, 5, 6, 7, 0xDEAD0});
        EXPECT_EQ(r, c.result);
        if (c.node == hit) {
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0].word, 0xDEAD0u);
            const uint32_t want[7] = {c.responsible, 2, 3, 4, 5, 6, 7};
            for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(g_seen[0].event[i], want[i]) << i;
        } else {
            EXPECT_TRUE(g_seen.empty()); // no contact-event callback for this kind
        }
    }
    // a hit node whose kind has no callback: v0 = 0 from the delivery
    EXPECT_EQ(deliver(plain, 0), 0u);
}

} // namespace
