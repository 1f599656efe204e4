#include "object_fixture.h"
#include "records/family_a.h"

namespace objtest {
namespace {

using vesk::f32_to_bits;

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
struct Particle {
    uint32_t at;
    float v[3];
};
std::vector<Particle> g_particles;
void fake_particle(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    const uint32_t v = ld_u32(rdram, sp + 0x10);
    log(call_text("particle", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    g_particles.push_back({arg(ctx, 3), {ld_f32(rdram, v), ld_f32(rdram, v + 4), ld_f32(rdram, v + 8)}});
}
// The turn: x and z swapped, so the test sees that it ran on the vector.
void fake_turn(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("turn", {arg(ctx, 2)}));
    const uint32_t x = ld_u32(rdram, arg(ctx, 1)), z = ld_u32(rdram, arg(ctx, 1) + 8);
    st_u32(rdram, arg(ctx, 0), z);
    st_u32(rdram, arg(ctx, 0) + 4, ld_u32(rdram, arg(ctx, 1) + 4));
    st_u32(rdram, arg(ctx, 0) + 8, x);
}

class ClaimSiteTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_particles.clear();
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_80167274, fake_particle);
        fakes.replace(func_80031658, fake_turn);
        fakes.record(ovl1_func_801219B4, "take_out", 1);
        fakes.record(ovl1_func_8017621C, "fa_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        write_f32(ClaimSiteObj::entry_radius, 6.5f);
        write_f32(ClaimSiteObj::rate, 120.0f);
        write_f32(ClaimSiteObj::h_speed, 2.0f);
        write_f32(ClaimSiteObj::v_speed, 9.0f);
        for (uint32_t i = 0; i < 256; ++i) write_f32(RandomProfile::table + 4 * i, static_cast<float>(i) / 256.0f);
        write_u32(RandomProfile::index, 0);
        run(ovl1_func_80176BFC, {});
    }
    uint32_t site(uint32_t slot) {
        const uint32_t n = make_node(slot);
        write_f32(n + 0x3C, 1.0f), write_f32(n + 0x40, 2.0f), write_f32(n + 0x44, 3.0f);
        const uint32_t o = place(slot, 10 + slot, n, make_class(1));
        write_u32(o + GameObj::entry, entry_at(slot));
        write_u16(o + ClaimSiteObj::accum, 0x7777);
        run(ovl1_func_80176860, {o, n, class_at(1)});
        return o;
    }
    std::vector<uint32_t> list() {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(ClaimSiteObj::list + PtrVector::begin); p < read_u32(ClaimSiteObj::list + PtrVector::end); p += 4)
            v.push_back(read_u32(p));
        return v;
    }
    int16_t accum(uint32_t o) { return static_cast<int16_t>(read_u16(o + ClaimSiteObj::accum)); }
};

TEST_F(ClaimSiteTest, ConstructionRegistersAFreeSite) {
    const uint32_t a = site(3), b = site(4);
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(read_u32(a + GameObj::vtable), ClaimSiteObj::vtable_value);
    EXPECT_EQ(read_u32(a + ClaimSiteObj::emitting), 1u);
    EXPECT_EQ(read_u32(a + ClaimSiteObj::claimed), 0u);
    EXPECT_EQ(accum(a), 0);
    EXPECT_F32_BITS(read_f32(entry_at(3) + 0x14), 6.5f);
    EXPECT_F32_BITS(read_f32(a + ClaimSiteObj::point + 4), 2.0f);
    EXPECT_EQ(fakes.calls({"take_out"}), (std::vector<std::string>{call_text("take_out", {entry_at(3)}),
                                                                   call_text("take_out", {entry_at(4)})}));
    // the point stays where the node was
    write_f32(node_at(3) + 0x40, 50.0f);
    EXPECT_F32_BITS(read_f32(a + ClaimSiteObj::point + 4), 2.0f);
}

TEST_F(ClaimSiteTest, EmissionFollowsTheRateAndTheSharedTable) {
    const uint32_t o = site(3);
    write_u32(RandomProfile::index, 252);
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.5f)}); // 60
    ASSERT_EQ(g_particles.size(), 3u);
    EXPECT_EQ(accum(o), -15);
    const uint32_t idx[3][2] = {{253, 254}, {255, 0}, {1, 2}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(g_particles[k].at, o + ClaimSiteObj::point);
        // after the turn x and z are swapped
        EXPECT_F32_BITS(g_particles[k].v[0], 2.0f * (static_cast<float>(idx[k][1]) / 256.0f));
        EXPECT_F32_BITS(g_particles[k].v[1], 9.0f);
        EXPECT_F32_BITS(g_particles[k].v[2], 2.0f * (static_cast<float>(idx[k][0]) / 256.0f));
    }
    EXPECT_EQ(read_u32(RandomProfile::index), 2u);
    EXPECT_EQ(fakes.calls({"particle"}).front(), call_text("particle", {0x801C5650, 1, 20, o + ClaimSiteObj::point}));
    EXPECT_EQ(fakes.calls({"turn"}).front(), call_text("turn", {node_at(3) + 0x18}));
    // the next update starts from 45: two particles, -5 left
    g_particles.clear();
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.5f)});
    EXPECT_EQ(g_particles.size(), 2u);
    EXPECT_EQ(accum(o), -5);
}

TEST_F(ClaimSiteTest, SmallStepsAddNothing) {
    const uint32_t o = site(3);
    for (int i = 0; i < 10; ++i) run(ovl1_func_80176ABC, {o, f32_to_bits(0.0075f)}); // 0.9 each
    EXPECT_TRUE(g_particles.empty());
    EXPECT_EQ(accum(o), 0);
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.01f)}); // 1.2: one in, one particle, -24 left
    EXPECT_EQ(g_particles.size(), 1u);
    EXPECT_EQ(accum(o), -24);
}

TEST_F(ClaimSiteTest, TheEmittingFlagStopsAndResumes) {
    const uint32_t o = site(3);
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.1f)}); // 12: one particle
    EXPECT_EQ(g_particles.size(), 1u);
    EXPECT_EQ(accum(o), -13);
    run(ovl1_func_80176C8C, {o});
    run(ovl1_func_80176ABC, {o, f32_to_bits(1.0f)});
    EXPECT_EQ(g_particles.size(), 1u);
    EXPECT_EQ(accum(o), -13);
    EXPECT_EQ(run(ovl1_func_80176C94, {o}), 1u);
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.1f)}); // -1
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.01f)}); // 0
    EXPECT_EQ(g_particles.size(), 1u);
    run(ovl1_func_80176ABC, {o, f32_to_bits(0.01f)}); // 1
    EXPECT_EQ(g_particles.size(), 2u);
    EXPECT_EQ(accum(o), -24);
    EXPECT_EQ(run(ovl1_func_80176C80, {o}), 1u);
    EXPECT_EQ(read_u32(o + ClaimSiteObj::claimed), 1u);
    run(ovl1_func_80176C78, {o});
    EXPECT_EQ(read_u32(o + ClaimSiteObj::claimed), 0u);
}

TEST_F(ClaimSiteTest, ADestroyedSiteLeavesTheList) {
    const uint32_t a = site(3), b = site(4), c = site(5);
    fakes.clear_calls();
    run(ovl1_func_80176CA0, {b, 1});
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(read_u32(b + ClaimSiteObj::emitting), 0u);
    EXPECT_EQ(read_u32(b + GameObj::vtable), ClaimSiteObj::vtable_value);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("fa_dtor", {b, 0}), call_text("release", {b})}));
    run(ovl1_func_80176CA0, {b, 0});
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, c}));
    // the static destructor gives the storage back
    const uint32_t store = read_u32(ClaimSiteObj::list + PtrVector::begin);
    run(ovl1_func_80176C24, {});
    EXPECT_EQ(heap().freed.back(), store);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(run(ovl1_func_80176D74, {a}), 1u);
    EXPECT_EQ(run(ovl1_func_80176D7C, {a}), 0u);
}

} // namespace
} // namespace objtest
