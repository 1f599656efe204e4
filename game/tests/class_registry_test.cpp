#include <string>
#include <vector>

#include "mission_world.h"
#include "records/mission_interface.h"
#include "vesk/sections.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t d1 = 0x80480000, d2 = 0x80480010, d3 = 0x80480020;
constexpr uint32_t factory_at = 0x807F2000, load_at = 0x807F2010, test_at = 0x807F2020;
constexpr uint32_t instance = 0x80490000, instance_vtable = 0x80490100;

uint32_t g_load_result, g_test_result;

void factory(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record("factory");
    vesk::st_u32(rdram, instance + 4, instance_vtable);
    vesk::gc::set_reg(ctx, vesk::reg::v0, instance);
}
void load(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("load", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_load_result);
}
void slot4(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("test", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1),
                                               vesk::gc::reg_u32(ctx, vesk::reg::a2)}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_test_result);
}
void read3(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(text("read3", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a2)}));
    vesk::st_u16(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a1), 0x66);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
}
void read8(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(text("read8", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a2)}));
    vesk::st_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a1), 0xABCD1234);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
}
void add_reference(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("reference", {vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::gc::reg_u32(ctx, vesk::reg::a2)}));
}

class ClassRegistryTest : public mission_test::InterfaceWorld {
protected:
    ClassRegistryTest() {
        vesk::add_function_address(factory_at, factory);
        vesk::add_function_address(load_at, load);
        vesk::add_function_address(test_at, slot4);
        write_u32(instance_vtable + 8 * 2 + 4, load_at);
        write_u32(instance_vtable + 8 * 4 + 4, test_at);
        g_load_result = 1;
        g_test_result = 0;
    }
    void reg(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
    }
    uint32_t find(uint32_t id) {
        set_args({id});
        call(ovl1_func_801B4414);
        return result_u32();
    }
    ScopedFunctionReplacement r3{ovl1_func_801981C0, read3}, r8{ovl1_func_80197FE8, read8},
        ref{ovl1_func_80197B04, add_reference};
};

TEST_F(ClassRegistryTest, TheEarlierOfTwoEqualIdsWins) {
    EXPECT_EQ(find(0x66), 0u); // no registry yet
    reg(ovl1_func_801B4210, {d1, 0x66, factory_at});
    EXPECT_EQ(result_u32(), d1);
    reg(ovl1_func_801B4210, {d2, 0x66, 0x1111});
    reg(ovl1_func_801B4210, {d3, 0x67, 0x2222});
    const uint32_t r = read_u32(ClassRegistry::at);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(read_u32(r + 8), 3u);
    EXPECT_EQ(find(0x66), d1);
    EXPECT_EQ(find(0x10066), d1); // the low 16 bits are compared
    EXPECT_EQ(find(0x67), d3);
    EXPECT_EQ(find(0x68), 0u);
    // The walk from the sentinel visits the descriptors in registration order.
    const uint32_t s = read_u32(r + 4);
    std::vector<uint32_t> order;
    for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) order.push_back(read_u32(n + 8));
    EXPECT_EQ(order, (std::vector<uint32_t>{d1, d2, d3}));
    EXPECT_EQ(read_u32(read_u32(s + 4)), s); // the tail links back
}

TEST_F(ClassRegistryTest, TheAuxWordIsZeroOrTheGivenValue) {
    write_u32(d1 + 4, 0xFFFFFFFF);
    reg(ovl1_func_801B4210, {d1, 0x70, factory_at});
    reg(ovl1_func_801B430C, {d2, 0x71, factory_at, 0x1234});
    EXPECT_EQ(read_u16(d1), 0x70);
    EXPECT_EQ(read_u32(d1 + 4), 0u);
    EXPECT_EQ(read_u32(d1 + 8), factory_at);
    EXPECT_EQ(read_u32(d2 + 4), 0x1234u);
    EXPECT_EQ(result_u32(), d2);
}

TEST_F(ClassRegistryTest, CreationByIdAndByDescriptor) {
    reg(ovl1_func_801B4210, {d1, 0x66, factory_at});
    set_args({0x66});
    call(ovl1_func_801B4650);
    EXPECT_EQ(result_u32(), instance);
    set_args({d1});
    call(ovl1_func_801B4678);
    EXPECT_EQ(result_u32(), instance);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"factory", "factory"}));
    // An unregistered id calls no factory.
    set_args({0x99});
    call(ovl1_func_801B4650);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(ClassRegistryTest, TheTestSlotIsNormalisedToOne) {
    write_u32(instance + 4, instance_vtable);
    for (uint32_t v : {0x80000000u, 0xFFFFFFFFu, 5u, 0u}) {
        g_test_result = v;
        set_args({instance, 0x77, 0x88});
        call(ovl1_func_801B45B0);
        EXPECT_EQ(result_u32(), v != 0 ? 1u : 0u) << v;
    }
    EXPECT_EQ(take_calls().front(), text("test", {instance, 0x77, 0x88}));
}

TEST_F(ClassRegistryTest, AStreamReferenceRecreatesAndLoadsTheObject) {
    reg(ovl1_func_801B4210, {d1, 0x66, factory_at});
    const uint32_t heap_before = next_block;
    set_args({0x5000});
    call(ovl1_func_801B4494);
    EXPECT_EQ(result_u32(), instance);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"read3 5000 2", "read8 5000 4", "factory",
                                                     text("reference", {0xABCD1234, instance}),
                                                     text("load", {instance, 0x5000})}));
    EXPECT_EQ(next_block, heap_before + 16); // the 8-byte reference record
    // A failed load gives 0; the reference stays registered.
    g_load_result = 0;
    set_args({0x5000});
    call(ovl1_func_801B4494);
    EXPECT_EQ(result_u32(), 0u);
    const auto c = take_calls();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[3], text("reference", {0xABCD1234, instance}));
}

TEST_F(ClassRegistryTest, AStreamReferenceToAnUnregisteredIdIsRefused) {
    set_args({0x5000});
    call(ovl1_func_801B4494);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"read3 5000 2", "read8 5000 4"}));
}

TEST_F(ClassRegistryTest, TheBaseClass) {
    constexpr uint32_t o = 0x80490200;
    write_u32(o, 0x5555);
    set_args({o});
    call(ovl1_func_801B4638);
    EXPECT_EQ(result_u32(), o);
    EXPECT_EQ(read_u32(o), 0u);
    EXPECT_EQ(read_u32(o + 4), RegisteredObject::base_vtable);
    write_u32(o + 4, 0x1234);
    set_args({o, 0});
    call(ovl1_func_801B4608);
    EXPECT_EQ(read_u32(o + 4), RegisteredObject::base_vtable);
    EXPECT_TRUE(take_calls().empty());
    set_args({o, 3});
    call(ovl1_func_801B4608);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("free", {o})}));
    set_args({o});
    call(ovl1_func_801B4600);
    EXPECT_EQ(result_u32(), 1u);
}

} // namespace
