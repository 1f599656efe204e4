#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

struct Kind {
    const char* name;
    TranslatedFunction ctor, dtor, factory, default_ctor, descriptor_of, first;
    uint32_t vtable, floats, descriptor;
    const char* first_name;
};
const Kind kinds[] = {
    {"circling", ovl1_func_80157EBC, ovl1_func_80157E58, ovl1_func_80157FAC, ovl1_func_8015892C, ovl1_func_80157FA0,
     ovl1_func_80157E48, 0x80117A2C, 0x80117BAC, 0x801BED38, "first.circling"},
    {"brake", ovl1_func_80158088, ovl1_func_80158024, ovl1_func_80158178, ovl1_func_80158960, ovl1_func_8015816C,
     ovl1_func_80158014, 0x80117A8C, 0x80117BC0, 0x801BED2C, "first.brake"},
    {"idle", ovl1_func_80158248, ovl1_func_801581E4, ovl1_func_80158338, ovl1_func_80158994, ovl1_func_8015832C,
     ovl1_func_801581D4, 0x80117AEC, 0x80117BD0, 0x801BED20, "first.idle"},
};

class TaskSimpleTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        write_f32(0x801FB5C8, 3.0f);
        for (const Kind& k : kinds) floats(k.floats, {11.0f, 0.5f, 0.25f, 0.75f});
        write_f32(0x80117BBC, 0.625f);
        map(0x80157E50, ovl1_func_80157E50);
        map(0x80157FEC, ovl1_func_80157FEC);
        map(0x801581B8, ovl1_func_801581B8);
        map(0x801581DC, ovl1_func_801581DC);
        // The class vtables: no-op enter and leave, the class's step.
        for (auto [vt, step] : {std::pair{0x80117A2Cu, 0x80157FECu}, {0x80117A8Cu, 0x801581B8u}, {0x80117AECu, 0x801581DCu}}) {
            set_slot(vt, 8, 0x80157E50);
            set_slot(vt, 9, 0x80157E50);
            set_slot(vt, 10, step);
        }
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    uint32_t block() { return u32(func_8003C2A0, {T::size}); }
};

TEST_F(TaskSimpleTest, ConstructorsTakeTheirOwnTuningAndStartInStatusSix) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const uint32_t t = block();
        EXPECT_EQ(u32(k.ctor, {t, u}), t);
        EXPECT_EQ(read_u32(t + T::vtable), k.vtable);
        EXPECT_EQ(read_u32(t + T::status), 6u);
        EXPECT_EQ(read_u32(t + T::request), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(t + T::target), 0u);
        EXPECT_EQ(read_u32(t + T::unit), u);
        EXPECT_F32_BITS(read_f32(t + T::standoff), 11.0f);
        EXPECT_F32_BITS(read_f32(t + T::forward_gain), 0.5f);
        EXPECT_F32_BITS(read_f32(t + T::tolerance_h), 0.5f);
        EXPECT_F32_BITS(read_f32(t + T::tolerance_v), 0.5f);
        EXPECT_F32_BITS(read_f32(t + T::lateral_gain), 0.25f);
        EXPECT_F32_BITS(read_f32(t + T::turn_gain), 0.75f);
        EXPECT_F32_BITS(read_f32(t + T::reach), 3.0f);
        EXPECT_F32_BITS(read_f32(t + T::range2), 2500.0f); // the weapon figures
    }
}

TEST_F(TaskSimpleTest, ANewCirclingTaskStepsOnItsFirstUpdate) {
    const uint32_t t = block();
    u32(ovl1_func_80157EBC, {t, u});
    floats(controls_at + 0xC4, {1.0f, 2.0f, 3.0f, 4.0f});
    write_u32(controls_at + 0xD4, 1);
    for (int frame = 0; frame < 3; ++frame) {
        u32(ovl1_func_801558B0, {t});
        EXPECT_F32_BITS(turn(), 0.625f);
        EXPECT_F32_BITS(forward(), 0.625f);
        EXPECT_F32_BITS(lateral(), 0.0f);
        EXPECT_F32_BITS(pitch(), 2.0f);
        EXPECT_EQ(flag(), 0);
        floats(controls_at + 0xC4, {1.0f});
    }
    // Its further method rests the controls.
    u32(ovl1_func_80157E28, {t});
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(forward(), 0.0f);
}

TEST_F(TaskSimpleTest, TheIdleTaskLeavesTheControlsAndTheBrakeTaskBrakes) {
    const uint32_t idle = block(), brake = block();
    u32(ovl1_func_80158248, {idle, u});
    u32(ovl1_func_80158088, {brake, u});
    floats(controls_at + 0xC4, {1.0f, 2.0f, 3.0f, 4.0f});
    write_u32(controls_at + 0xD4, 1);
    u32(ovl1_func_801558B0, {idle});
    EXPECT_F32_BITS(turn(), 1.0f);
    EXPECT_F32_BITS(forward(), 4.0f);
    EXPECT_EQ(flag(), 1);
    fake(ovl1_func_801562F4, "brake", 1);
    u32(ovl1_func_801558B0, {brake});
    EXPECT_EQ(trace_of({"brake"}), (Lines{"brake " + hex(brake)}));
}

TEST_F(TaskSimpleTest, DeletingSetsThirteenBeforeTheBaseAndClearsTheUnitsTarget) {
    for (const Kind& k : kinds) fake(k.first, k.first_name, 1);
    fake(ovl1_func_8014D064, "tracked", 2);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const uint32_t t = block();
        u32(k.ctor, {t, u});
        write_u32(u + GameObj::target, 0x1234);
        take_trace();
        std::vector<std::string> seen;
        auto probe = [&](uint8_t* m, CpuContext* c) {
            const uint32_t self = vesk::gc::reg_u32(c, vesk::reg::a0);
            seen.push_back("base status " + std::to_string(ld_s32(m, self + T::status)) + " vtable " +
                           hex(ld_u32(m, self + T::vtable)) + " target " + hex(ld_u32(m, u + GameObj::target)));
            ovl1_func_801B4608(m, c);
        };
        behave("tracked", probe);
        u32(k.dtor, {t, 1u});
        EXPECT_EQ(trace_of({"first.", "tracked"}), (Lines{std::string(k.first_name) + " " + hex(t), "tracked " + hex(t) + " 1"}));
        EXPECT_EQ(seen, (Lines{"base status 13 vtable " + hex(T::base_vtable) + " target 0"}));
        EXPECT_TRUE(freed(t));
    }
}

TEST_F(TaskSimpleTest, FactoriesDefaultConstructorsAndDescriptors) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        trace_memory = true;
        const uint32_t t = u32(k.factory);
        trace_memory = false;
        EXPECT_EQ(trace_of({"new"}).front(), "new f4 -> " + hex(t));
        take_trace();
        EXPECT_EQ(read_u32(t + T::vtable), k.vtable);
        EXPECT_EQ(read_u32(t + T::status), 13u);
        EXPECT_EQ(read_u32(t + T::unit), 0u);
        const uint32_t d = block();
        EXPECT_EQ(u32(k.default_ctor, {d}), d);
        EXPECT_EQ(read_u32(d + T::vtable), k.vtable);
        EXPECT_EQ(read_u32(d + T::request), 13u);
        EXPECT_EQ(u32(k.descriptor_of), k.descriptor);
    }
    const uint32_t a = block();
    EXPECT_EQ(u32(ovl1_func_80155248, {a}), a);
    EXPECT_EQ(read_u32(a + T::vtable), 0x80117800u);
}

TEST_F(TaskSimpleTest, RegistrationOrder) {
    fake(ovl1_func_801B4210, "register", 3);
    u32(ovl1_func_80157DCC);
    EXPECT_EQ(trace(), (Lines{"register 801bed20 408 80158338", "register 801bed2c 409 80158178",
                              "register 801bed38 40a 80157fac"}));
}

} // namespace
