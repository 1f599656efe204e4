#include <cstring>

#include "mission_services_table.h"
#include "mission_world.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

void add_entry(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("add", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1),
                                              vesk::gc::reg_u32(ctx, vesk::reg::a2), vesk::gc::reg_u32(ctx, vesk::reg::a3)}));
}

class ServicesTest : public mission_test::InterfaceWorld {};

TEST_F(ServicesTest, EmptyRoutinesKeepEveryRegisterAndConstantsAnswer) {
    int empty = 0, constant = 0;
    for (const MissionServiceRow& row : mission_service_rows) {
        if (row.kind == 'b') continue;
        for (int i = 1; i < 32; ++i) ctx.r[i] = static_cast<int64_t>(0x1111111100000000ull | (0x9E3779B9u * i));
        for (int i = 0; i < 32; ++i) ctx.f[i] = 0x3F80000000000000ull + 0x10001ull * i;
        ctx.r[vesk::reg::sp] = static_cast<int64_t>(static_cast<int32_t>(stack_top - 0x100));
        const CpuContext before = ctx;
        row.fn(rdram, &ctx);
        if (row.kind == 'e') {
            ++empty;
            EXPECT_EQ(std::memcmp(ctx.r, before.r, sizeof ctx.r), 0) << std::hex << row.address;
            EXPECT_EQ(std::memcmp(ctx.f, before.f, sizeof ctx.f), 0) << std::hex << row.address;
        } else if (row.kind == 'c') {
            ++constant;
            EXPECT_EQ(ctx.r[vesk::reg::v0], static_cast<int64_t>(row.value)) << std::hex << row.address;
        }
    }
    EXPECT_GE(empty, 59);
    EXPECT_GT(constant, 0);
    // The 59 routines of the settings block are all empty.
    int block = 0;
    for (const MissionServiceRow& row : mission_service_rows)
        if (row.address >= 0x801B65A8 && row.address <= 0x801B6778) {
            EXPECT_EQ(row.kind, 'e');
            EXPECT_EQ((row.address - 0x801B65A8) % 8, 0u);
            ++block;
        }
    EXPECT_EQ(block, 59);
}

TEST_F(ServicesTest, AnEmptyOpenLeavesTheCallersV0) {
    set_args({});
    ctx.r[vesk::reg::v0] = 0x1234;
    call(ovl1_func_801B6620);
    EXPECT_EQ(result_u32(), 0x1234u);
}

TEST_F(ServicesTest, ClearsFourWords) {
    constexpr uint32_t w = 0x80480000;
    for (uint32_t i = 0; i < 5; ++i) write_u32(w + 4 * i, 0xAAAA0000 + i);
    set_args({0, w, w + 4, w + 8, w + 12});
    call(ovl1_func_801B7814);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(w + 4 * i), 0u);
    EXPECT_EQ(read_u32(w + 16), 0xAAAA0004u);
}

TEST_F(ServicesTest, CopiesThreeWordsAndReturnsItsFirstArgument) {
    constexpr uint32_t w = 0x80480000;
    write_u32(w + 12, 0x77);
    set_args({w, 0x11, 0x22, 0x33});
    call(ovl1_func_801B7834);
    EXPECT_EQ(result_u32(), w);
    EXPECT_EQ(read_u32(w), 0x11u);
    EXPECT_EQ(read_u32(w + 4), 0x22u);
    EXPECT_EQ(read_u32(w + 8), 0x33u);
    EXPECT_EQ(read_u32(w + 12), 0x77u);
    const uint32_t s = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    EXPECT_EQ(read_u32(s + 4), 0x11u);
    EXPECT_EQ(read_u32(s + 0xC), 0x33u);
}

TEST_F(ServicesTest, SmallBodies) {
    constexpr uint32_t w = 0x80480000;
    write_u32(w + 0x54, 0);
    set_args({w});
    call(ovl1_func_801B78C8);
    EXPECT_EQ(result_u32(), 1u);
    write_u32(w + 0x54, 9);
    call(ovl1_func_801B78C8);
    EXPECT_EQ(result_u32(), 0u);
    const uint32_t o = make_obj({.slot = 3, .serial = 5});
    write_u32(w + 4, handle(o));
    set_args({w});
    call(ovl1_func_801B7878);
    EXPECT_EQ(result_u32(), o);
    set_args({1, 2, 3});
    ctx.r[vesk::reg::v0] = 9;
    call(ovl1_func_801B7864);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(ServicesTest, AMenuEntryWithoutAMatchGoesBeforeTheTable) {
    constexpr uint32_t table = 0x80481000, counter = 0x80284BC0;
    ScopedFunctionReplacement add(ovl1_func_801B78A0, add_entry);
    write_string(0x8011F384, "menu");
    write_string(0x8011F38C, "wanted");
    write_string(table + 0x40, "other");
    write_string(table + 128 + 0x40, "wanted but longer");
    write_u32(0x801FC644, table);
    write_u32(0x801FC640, 2);
    call(ovl1_func_801B6AE0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("add", {table - 128, 1, 0x22, 10})}));
    EXPECT_EQ(read_u32(counter), 0x23u);
    // A matching entry is found by index.
    write_string(table + 128 + 0x40, "wanted");
    call(ovl1_func_801B6AE0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("add", {table + 128, 1, 0x22, 10})}));
    write_u32(0x801FC640, 0);
    call(ovl1_func_801B6AE0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("add", {table - 128, 1, 0x22, 10})}));
}

TEST_F(ServicesTest, TheUnreachedCopyLoop) {
    constexpr uint32_t rec = 0x80480000, list = 0x80481000;
    write_u32(rec + 8, 2);
    write_u32(rec + 0xC, list);
    for (uint32_t i = 0; i < 2; ++i) {
        write_u32(list + 12 * i + 4, 0x40 + i);
        write_u32(list + 12 * i + 8, 0x80 + i);
    }
    set_args({rec, 1});
    call(ovl1_func_801B4CE4);
    EXPECT_EQ(read_u32(list + 8), 0x40u);
    EXPECT_EQ(read_u32(list + 20), 0x41u);
    set_args({rec, 2});
    call(ovl1_func_801B4CE4);
    EXPECT_EQ(read_u32(list + 8), 0u);
    EXPECT_EQ(read_u32(list + 20), 0u);
}

} // namespace
