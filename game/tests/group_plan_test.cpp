#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;
using GP = GroupPlan;

namespace {

constexpr uint32_t plan = 0x80460000, group = 0x80461000, owner = 0x80462000, target = 0x80463000;
constexpr uint32_t holder = 0x80464000, params = 0x80465000, vtable = 0x80466000;
constexpr uint32_t entries = 0x80467000;

std::vector<std::string> g_log;
int32_t g_owner_count;
float g_slot5;

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
void log3(const std::string& name, CpuContext* ctx) {
    g_log.push_back(name + " " + hex(reg_u32(ctx, vesk::reg::a0)) + " " + hex(reg_u32(ctx, vesk::reg::a1)) + " " +
                    hex(reg_u32(ctx, vesk::reg::a2)));
}

void log2(const std::string& name, CpuContext* ctx) {
    g_log.push_back(name + " " + hex(reg_u32(ctx, vesk::reg::a0)) + " " + hex(reg_u32(ctx, vesk::reg::a1)));
}
void log1(const std::string& name, CpuContext* ctx) { g_log.push_back(name + " " + hex(reg_u32(ctx, vesk::reg::a0))); }

class GroupPlanTest : public nav_test::HeapTest {
protected:
    GroupPlanTest() {
        g_log.clear();
        g_owner_count = 0;
        g_slot5 = 0;
        write_u32(plan + GP::vtable, vtable);
        write_u32(plan + GP::group, group);
        write_u32(plan + GP::owner, owner);
        write_u32(plan + GP::target, target);
        write_u32(plan + GP::needed, 3);
        write_u32(plan + GP::arg_4c, 8);
        write_f32(plan + GP::base_duration, 12.5f);
        write_f32(0x8011F2C4, 999.0f);
        write_f32(0x8011F2C0, 32.0f);
        write_u32(vtable + 8 * 5 + 4, nav_test::host_at(0, [](uint8_t*, CpuContext* ctx) {
            log3("slot5", ctx);
            vesk::gc::ret_f32(ctx, g_slot5);
        }));
        write_u16(vtable + 8 * 10, 4); // slot 10 adjusts this by 4
        write_u32(vtable + 8 * 10 + 4, nav_test::host_at(1, [](uint8_t*, CpuContext* ctx) { log2("slot10", ctx); }));
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    float runf(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_f32();
    }
    void with_params() {
        write_u32(plan + GP::params_holder, holder);
        write_u32(holder + 0x60, params);
        write_u16(params + 0x08, static_cast<uint16_t>(-3));
        write_u16(params + 0x1A, 40);
        write_u16(params + 0x1C, 6);
        write_u16(params + 0x1E, static_cast<uint16_t>(-2));
    }
    ScopedFunctionReplacement count{ovl1_func_801443CC, [](uint8_t*, CpuContext* ctx) {
                                        log1("count", ctx);
                                        vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(g_owner_count));
                                    }},
        list{ovl1_func_8012B62C, [](uint8_t* rdram, CpuContext* ctx) {
                 log2("entry", ctx);
                 vesk::gc::set_reg(ctx, vesk::reg::v0, entries + 0x40 * reg_u32(ctx, vesk::reg::a1));
                 (void)rdram;
             }};
};

TEST_F(GroupPlanTest, AFinishedPlan) {
    write_u32(plan + GP::finished, 1);
    write_f32(plan + GP::best_rating, -1.0f);
    write_u32(group + GP::group_count, 3);
    run(ovl1_func_801B4D80, {plan});
    EXPECT_TRUE(g_log.empty());
    EXPECT_F32_BITS(runf(ovl1_func_801B4F18, {plan}), 0.0f);
    EXPECT_F32_BITS(runf(ovl1_func_801B4EC8, {plan}), 0.0f);
    EXPECT_EQ(run(ovl1_func_801B50C0, {plan, 0x80468000}), 1u);
    EXPECT_F32_BITS(runf(ovl1_func_801B5008, {plan, 0x80468000}), 999.0f);
    EXPECT_EQ(run(ovl1_func_801B4E9C, {plan, entries}), 0u);
    run(ovl1_func_801B4E58, {plan, entries});
    EXPECT_TRUE(g_log.empty());
    EXPECT_F32_BITS(read_f32(plan + GP::best_rating), -1.0f);
}

TEST_F(GroupPlanTest, ReadinessAndSpareCount) {
    write_u32(group + GP::group_available, 5);
    write_u32(0x80468000, 0xEEEE);
    g_owner_count = 2;
    EXPECT_EQ(run(ovl1_func_801B50C0, {plan, 0x80468000}), 0u);
    EXPECT_EQ(s32(0x80468000), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"count " + hex(owner)}));
    g_owner_count = 3;
    EXPECT_EQ(run(ovl1_func_801B50C0, {plan, 0x80468000}), 1u);
    write_u32(group + GP::group_available, 2);
    write_u32(0x80468000, 0xEEEE);
    EXPECT_EQ(run(ovl1_func_801B50C0, {plan, 0x80468000}), 0u);
    EXPECT_EQ(read_u32(0x80468000), 0xEEEEu);
    write_u32(plan + GP::group, 0);
    EXPECT_EQ(run(ovl1_func_801B50C0, {plan, 0x80468000}), 0u);
}

TEST_F(GroupPlanTest, UpdateOrdersLivingMembersAndReportsLostOnes) {
    static uint32_t s_group_count_addr;
    s_group_count_addr = group + GP::group_count;
    write_u32(group + GP::group_count, 3);
    write_u32(plan + GP::params_holder, holder);
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(entries + 0x40 * i, 0x80470000 + i);  // the member
        write_u32(entries + 0x40 * i + 4, 0x100 + i);   // its handle
        write_u32(entries + 0x40 * i + 0x24, 0x77);
    }
    ScopedFunctionReplacement resolve(ovl1_func_80170358, [](uint8_t*, CpuContext* ctx) {
        const uint32_t h = reg_u32(ctx, vesk::reg::a0);
        vesk::gc::set_reg(ctx, vesk::reg::v0, h == 0x101 ? 0 : 0x80480000 + h); // member 1 is lost
    });
    ScopedFunctionReplacement order(ovl1_func_8016FCC0, [](uint8_t* rdram, CpuContext* ctx) {
        log3("order", ctx);
        // A member joins during the round: the count is read again.
        if (reg_u32(ctx, vesk::reg::a0) == 0x80470000) vesk::st_u32(rdram, s_group_count_addr, 4);
    });
    ScopedFunctionReplacement lost(ovl1_func_801B80D0, [](uint8_t*, CpuContext* ctx) { log3("lost", ctx); });
    run(ovl1_func_801B4D80, {plan});
    const std::string l = hex(group + GP::group_list);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "entry " + l + " 0",
                         "order 80470000 5 " + hex(target), "slot10 " + hex(plan + 4) + " " + hex(entries),
                         "entry " + l + " 1",
                         "lost " + hex(group) + " " + hex(entries + 0x40) + " " + hex(holder),
                         "entry " + l + " 2",
                         "order 80470002 5 " + hex(target), "slot10 " + hex(plan + 4) + " " + hex(entries + 0x80),
                         "entry " + l + " 3",
                         "order 80470003 5 " + hex(target), "slot10 " + hex(plan + 4) + " " + hex(entries + 0xC0),
                     }));
    EXPECT_EQ(read_u32(entries + 0x40 + 0x24), 0u);
    EXPECT_EQ(read_u32(entries + 0x24), 0x77u);
}

TEST_F(GroupPlanTest, UpdateIsHeldOrWithoutGroup) {
    write_u32(group + GP::group_count, 3);
    write_u32(plan + GP::hold, 1);
    run(ovl1_func_801B4D80, {plan});
    write_u32(plan + GP::hold, 0);
    write_u32(plan + GP::group, 0);
    run(ovl1_func_801B4D80, {plan});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(GroupPlanTest, DurationRatingAndParameters) {
    EXPECT_F32_BITS(runf(ovl1_func_801B4EC8, {plan}), 12.5f);
    EXPECT_F32_BITS(read_f32(plan + GP::duration), 12.5f);
    // Without a parameter record the rating is the plan's own value.
    g_slot5 = 7.0f;
    EXPECT_F32_BITS(runf(ovl1_func_801B4F18, {plan}), 12.5f);
    EXPECT_F32_BITS(read_f32(plan + GP::best_rating), 12.5f);
    run(ovl1_func_801B4FC8, {plan});
    EXPECT_EQ(s32(plan + GP::first), 3);
    EXPECT_EQ(s32(plan + GP::second), 8);
    with_params();
    EXPECT_F32_BITS(runf(ovl1_func_801B4EC8, {plan}), 40.0f);
    g_slot5 = 2.5f;
    EXPECT_F32_BITS(runf(ovl1_func_801B4F18, {plan}), 2.5f * -3.0f + 40.0f);
    EXPECT_F32_BITS(read_f32(plan + GP::best_rating), 32.5f);
    g_slot5 = 10.0f; // 10 x -3 + 40 = 10: below the best, not kept
    EXPECT_F32_BITS(runf(ovl1_func_801B4F18, {plan}), 10.0f);
    EXPECT_F32_BITS(read_f32(plan + GP::best_rating), 32.5f);
    run(ovl1_func_801B4FC8, {plan});
    EXPECT_EQ(s32(plan + GP::first), 6);
    EXPECT_EQ(s32(plan + GP::second), -2);
    write_u32(plan + GP::progress, 5);
    EXPECT_EQ(run(ovl1_func_801B64D8, {plan}), 1u);
    write_u32(plan + GP::progress, 6);
    EXPECT_EQ(run(ovl1_func_801B64D8, {plan}), 0u);
}

TEST_F(GroupPlanTest, DistanceInCells) {
    write_f32(target + 0x80, 100.0f);
    write_f32(target + 0x84, 5.0f);
    write_f32(target + 0x88, 200.0f);
    ScopedFunctionReplacement cell(ovl1_func_801B7FD0, [](uint8_t* rdram, CpuContext* ctx) {
        log3("cell", ctx);
        vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a3), 2);
        vesk::st_u32(rdram, vesk::gc::arg_u32(rdram, ctx, 4), 1);
    });
    write_u32(0x80468004, 5);
    write_u32(0x80468008, 5);
    const float d = runf(ovl1_func_801B5008, {plan, 0x80468000});
    EXPECT_F32_BITS(d, std::sqrt(9.0f + 16.0f) * 32.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"cell " + hex(vesk::f32_to_bits(100.0f)) + " " + hex(vesk::f32_to_bits(5.0f)) +
                                               " " + hex(vesk::f32_to_bits(200.0f))}));
}

TEST_F(GroupPlanTest, MemberQueries) {
    write_u32(entries, 0x80470000);
    write_u32(entries + 4, 0x2222);
    write_u32(0x80470000 + 0x70, 0x80471000);
    write_u8(0x80471000 + 0x18, 0x2F);
    EXPECT_EQ(run(ovl1_func_801B4E9C, {plan, entries}), 1u);
    write_u8(0x80471000 + 0x18, 0x2E);
    EXPECT_EQ(run(ovl1_func_801B4E9C, {plan, entries}), 0u);
    ScopedFunctionReplacement resolve(ovl1_func_80170358, [](uint8_t*, CpuContext* ctx) {
        vesk::gc::set_reg(ctx, vesk::reg::v0, reg_u32(ctx, vesk::reg::a0) + 0x80000000);
    });
    ScopedFunctionReplacement add(ovl1_func_801443EC, [](uint8_t*, CpuContext* ctx) { log3("add", ctx); });
    run(ovl1_func_801B4E58, {plan, entries});
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].rfind("add " + hex(owner) + " 80002222 ", 0), 0u);
}

TEST_F(GroupPlanTest, ConstructionAndRelease) {
    for (uint32_t i = 0; i < 0x54; i += 4) write_u32(plan + i, 0xFFFFFFFF);
    set_args({plan, owner, target, 4, 0x44, vesk::f32_to_bits(2.5f), 0x38, holder});
    call(ovl1_func_801B516C);
    EXPECT_EQ(result_u32(), plan);
    EXPECT_EQ(read_u32(plan + GP::vtable), GP::plan_vtable);
    EXPECT_EQ(s32(plan + GP::type), 10);
    for (uint32_t off = 4; off <= 0x20; off += 4) EXPECT_EQ(read_u32(plan + off), 0u) << off;
    EXPECT_EQ(read_u32(plan + GP::finished), 0u);
    EXPECT_EQ(read_u32(plan + 0x30), 0u);
    EXPECT_EQ(read_u32(plan + GP::hold), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(plan + GP::owner), owner);
    EXPECT_EQ(read_u32(plan + GP::target), target);
    EXPECT_EQ(s32(plan + GP::needed), 4);
    EXPECT_EQ(read_u32(plan + GP::arg_4c), 0x44u);
    EXPECT_F32_BITS(read_f32(plan + GP::base_duration), 2.5f);
    EXPECT_EQ(read_u32(plan + GP::arg_38), 0x38u);
    EXPECT_EQ(read_u32(plan + GP::params_holder), holder);

    ScopedFunctionReplacement release(ovl1_func_801B80D8, [](uint8_t*, CpuContext* ctx) { log3("release", ctx); });
    write_u32(plan + GP::group, group);
    run(ovl1_func_801B5148, {plan, 1});
    EXPECT_EQ(read_u32(plan + GP::vtable), GP::base_vtable);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].rfind("release " + hex(group), 0), 0u);
    EXPECT_EQ(g_heap.freed, (std::vector<uint32_t>{plan}));
    write_u32(plan + GP::group, 0);
    run(ovl1_func_801B64E8, {plan, 0});
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_heap.freed.size(), 1u);

    write_u32(0x80468000, 0);
    EXPECT_EQ(run(ovl1_func_801B513C, {0x80468000}), 10u);
    EXPECT_EQ(read_u32(0x80468000), 10u);
    EXPECT_EQ(run(ovl1_func_801B6580, {plan}), 0u);
    EXPECT_EQ(run(ovl1_func_801B658C, {plan}), 1u);
    EXPECT_EQ(run(ovl1_func_801B6580, {plan}), 1u);
    const CpuContext before = ctx;
    call(ovl1_func_801B512C);
    call(ovl1_func_801B5134);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(ctx.r[r], before.r[r]);
}

class GatherTest : public GroupPlanTest {
protected:
    GatherTest() {
        write_f32(0x8011F394, 1.0f);
        write_f32(0x8011F398, 10.0f);
        write_f32(0x802D50D4, 5.0f);
    }
    void unit(uint32_t i, float x, float y, float z, uint32_t flag) {
        const uint32_t o = 0x80470000 + 0x100 * i;
        write_u32(entries + 8 * i, o);
        write_u32(entries + 8 * i + 4, flag);
        vesk::st_vec3(rdram, o + 0x80, {x, y, z});
    }
    void gather(uint32_t n) {
        set_args({entries, n, 0, 0, 0x80468000, 0x80468010});
        call(ovl1_func_801B7488);
    }
};

TEST_F(GatherTest, ThreeFlaggedUnits) {
    unit(0, 0, 0, 0, 1);
    unit(1, 10, 0, 0, 1);
    unit(2, 50, 50, 50, 0);
    unit(3, 0, 0, 20, 1);
    gather(4);
    const float k = 1.0f / 3.0f;
    const float px = 10.0f * k, pz = 20.0f * k;
    EXPECT_F32_BITS(read_f32(0x80468000), px);
    EXPECT_F32_BITS(read_f32(0x80468004), 0.0f);
    EXPECT_F32_BITS(read_f32(0x80468008), pz);
    EXPECT_NEAR(px, 3.33f, 0.01f);
    EXPECT_NEAR(pz, 6.67f, 0.01f);
    const float t = (std::fabs(0.0f - px) + std::fabs(20.0f - pz)) / 10.0f;
    EXPECT_F32_BITS(read_f32(0x80468010), t + 5.0f);
    EXPECT_NEAR(read_f32(0x80468010), 6.67f, 0.01f);
}

TEST_F(GatherTest, FewerThanTwoFlagged) {
    unit(0, 1, 2, 3, 1);
    unit(1, 4, 5, 6, 0);
    write_u32(0x80468000, 0xAAAA);
    write_u32(0x80468010, 0xBBBB);
    gather(2);
    EXPECT_EQ(read_u32(0x80468000), 0xAAAAu);
    EXPECT_EQ(read_u32(0x80468010), 0u);
}

} // namespace
