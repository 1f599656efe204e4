#include "craft_harness.h"

namespace crafttest {
namespace {

int32_t g_index = -1;
void fake_take(uint8_t*, CpuContext* ctx) {
    log(call_text("take", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(g_index));
}

class LinkedTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        write_u32(c + LinkedProductionCraft::linked_object, 0x801CB128);
        write_u32(c + LinkedProductionCraft::link, 0xFFFFFFFF);
        fakes.replace(ovl1_func_80175190, fake_take);
        fakes.record(ovl1_func_80174E88, "give", 1);
        fakes.record(ovl1_func_8018CD30, "fixup", 1);
        fakes.record(ovl1_func_8018A9E0, "update", 1);
        fakes.record(ovl1_func_8018CB04, "production", 2, 1);
    }
    uint32_t c = 0;
};

TEST_F(LinkedTest, PostLoadGivesTheLinkBackAtOnce) {
    struct Row { int32_t index; std::vector<std::string> calls; };
    const Row rows[] = {{3, {"take 801cb128", "give 3", "fixup 801cae90"}}, {-1, {"take 801cb128", "fixup 801cae90"}}};
    for (const Row& r : rows) {
        fakes.clear_calls();
        g_index = r.index;
        run(ovl1_func_8018D760, {c});
        EXPECT_EQ(fakes.calls({"take", "give", "fixup"}), r.calls);
        EXPECT_EQ(read_u32(c + LinkedProductionCraft::link), 0xFFFFFFFFu);
    }
}

TEST_F(LinkedTest, AFailingReferenceEndsTheLoad) {
    fakes.record(ovl1_func_80198010, "ref", 5, 0);
    EXPECT_EQ(run(ovl1_func_8018D7AC, {c, 0x80470000}), 0u);
    EXPECT_TRUE(fakes.calls({"production"}).empty());
    fakes.record(ovl1_func_80198010, "ref", 5, 1);
    EXPECT_EQ(run(ovl1_func_8018D7AC, {c, 0x80470000}), 1u);
    EXPECT_EQ(fakes.calls({"production"}).size(), 1u);
}

TEST_F(LinkedTest, MobileFrameReleasesAHeldLink) {
    write_u32(c + LinkedProductionCraft::link, 5);
    write_u32(c + Craft::mode, 2);
    run(ovl1_func_8018D804, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_TRUE(fakes.calls({"give"}).empty());
    write_u32(c + Craft::mode, 0);
    run(ovl1_func_8018D804, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(fakes.calls({"give", "update"}),
              (std::vector<std::string>{"update 801cae90", "give 5", "update 801cae90"}));
    EXPECT_EQ(read_u32(c + LinkedProductionCraft::link), 0xFFFFFFFFu);
}

} // namespace
} // namespace crafttest

namespace crafttest {
namespace {

// A release that leaves 0 in a1, as any callee may; an update that logs its frame time.
void give_leaving_a1(uint8_t*, CpuContext* ctx) {
    log(call_text("give", {arg(ctx, 0)}));
    ctx->r[vesk::reg::a1] = 0;
}
void update_with_time(uint8_t*, CpuContext* ctx) { log(call_text("update", {arg(ctx, 0), arg(ctx, 1)})); }

TEST_F(LinkedTest, MobileFrameHandsItsFrameTimeOn) {
    vesk::test::ScopedFunctionReplacement give(ovl1_func_80174E88, give_leaving_a1),
        update(ovl1_func_8018A9E0, update_with_time);
    write_u32(c + LinkedProductionCraft::link, 5);
    write_u32(c + Craft::mode, 0);
    run(ovl1_func_8018D804, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(fakes.calls({"give", "update"}), (std::vector<std::string>{"give 5", call_text("update", {c, 0x3DCCCCCDu})}));
}

} // namespace
} // namespace crafttest
