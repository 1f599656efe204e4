#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

constexpr uint32_t carrier1 = 0x80469000, carrier2 = 0x80469100;
constexpr uint32_t carrier_node1 = 0x80469200, carrier_node2 = 0x80469300;

class AiDockingTest : public ai_test::TaskHarness {
protected:
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void SetUp() override {
        set_time(100.0f);
        // Order marker 7, course markers 7 (move) and 8 (move and back off), back-off 2.5 ahead,
        // service within 9; attach distance ahead 6.
        write_f32(0x80114E3C, 7.0f);
        write_f32(0x80114C60, 7.0f);
        write_f32(0x80114C64, 8.0f);
        write_f32(0x80114C88, 2.5f);
        write_f32(0x80114C8C, 9.0f);
        write_f32(0x80114E40, 6.0f);
        d = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x64u});
        for (uint32_t k = 0; k < 0x64; k += 4) write_u32(d + k, 0);
        write_u32(d + 4, 0x80114D24);
        write_u32(d + 0xC, u);
        write_u32(d + 0x1C, u);
        write_u32(d + 0x14, 1);
        write_u32(d + 0x18, 1);
        task_vt = fake_vtable("t", 8, 1);
        set_slot(task_vt, 1, fake_at("t.destroy", 2));
        for (auto [f, name, n] : {std::tuple<TranslatedFunction, const char*, int>{ovl1_func_80151F80, "to_point", 4},
                                  {ovl1_func_80152050, "course", 4}, {ovl1_func_801502A4, "escort", 3},
                                  {ovl1_func_801551B4, "target_task", 3}, {ovl1_func_80151B28, "follow", 4}}) {
            fake(f, name, n, [this](uint8_t* r, CpuContext* x) {
                const uint32_t t = vesk::gc::reg_u32(x, vesk::reg::a0);
                vesk::st_u32(r, t + 4, task_vt);
                vesk::gc::set_reg(x, vesk::reg::v0, t);
            });
        }
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1, [](uint8_t* r, CpuContext* x) {
            vesk::st_u32(r, vesk::gc::reg_u32(x, vesk::reg::a0) + GameObj::pending + OrderRec::command, 0);
        });
        fake(ovl1_func_8016FA88, "order_target", 1, {}, target);
        fake(ovl1_func_80138D88, "candidate", 1);
        behave("unit1.13", [](uint8_t*, CpuContext* x) { vesk::gc::set_reg(x, vesk::reg::v0, carrier1); });
        behave("unit2.13", [](uint8_t*, CpuContext* x) { vesk::gc::set_reg(x, vesk::reg::v0, carrier2); });
        write_u32(carrier1 + 0x6C, carrier_node1);
        write_u32(carrier2 + 0x6C, carrier_node2);
        take_trace();
    }
    uint32_t handler(uint32_t command) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014618C, {d, command}); }
    void update() { vesk::gc::call(rdram, &ctx, ovl1_func_801468B8, {d}); }
    void enter(int32_t s) {
        write_s32(d + 0x14, s);
        vesk::gc::call(rdram, &ctx, ovl1_func_80145BE0, {d});
    }
    uint32_t d = 0, task_vt = 0;
};

TEST_F(AiDockingTest, TheOrderTable) {
    struct Case {
        uint32_t command, result;
        int32_t requested;
    };
    const Case cases[] = {{0, 0, 99}, {1, 0, 99}, {2, 1, 1},  {3, 1, 2},  {5, 1, 3},  {7, 1, 4},  {8, 1, 6},
                          {17, 1, 8}, {18, 1, 7}, {4, 1, 99}, {6, 1, 99}, {9, 1, 99}, {12, 1, 99}, {16, 1, 99},
                          {19, 1, 99}, {40, 1, 99}};
    for (const Case& k : cases) {
        write_s32(d + 0x18, 99);
        take_trace();
        EXPECT_EQ(handler(k.command), k.result) << k.command;
        EXPECT_EQ(read_s32(d + 0x18), k.requested) << k.command;
        EXPECT_EQ(trace(), k.command == 1 ? Lines{"promote " + hex(u)} : Lines{}) << k.command;
    }
}

TEST_F(AiDockingTest, TheApplyOrderTable) {
    for (int32_t s : {1, 2, 3, 4, 5, 6, 7, 8}) {
        write_s32(d + 0x18, s);
        write_u32(d + 0x2C, 0x55);
        write_f32(d + 0x24, 1.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_801467C0, {d});
        const bool takes = s == 3 || s == 4 || s == 8, marks = s == 2 || s == 6;
        EXPECT_EQ(read_u32(d + 0x2C), takes ? handle(2) : 0x55u) << s;
        EXPECT_F32_BITS(read_f32(d + 0x24), marks ? 7.0f : 1.0f);
    }
}

TEST_F(AiDockingTest, TakenOrdersReenterTheStateAndCommand1Promotes) {
    enter(3);
    write_u32(d + 0x18, 3);
    ASSERT_NE(read_u32(d + 0x30), 0u);
    for (uint32_t command : {4u, 6u, 9u, 13u, 16u}) {
        write_u32(u + GameObj::pending + OrderRec::command, command);
        const uint32_t old = read_u32(d + 0x30);
        take_trace();
        update();
        EXPECT_NE(read_u32(d + 0x30), old);
        EXPECT_EQ(trace_of({"t.destroy", "clear_order", "promote", "order_target", "escort"}),
                  (Lines{"t.destroy " + hex(old) + " 3", "clear_order " + hex(u), "promote " + hex(u),
                         "order_target " + hex(u), "escort " + hex(read_u32(d + 0x30)) + " " + hex(u) + " " + hex(target)}))
            << command;
        EXPECT_EQ(read_u32(d + 0x14), 3u);
    }
    write_u32(u + GameObj::pending + OrderRec::command, 1);
    take_trace();
    update();
    EXPECT_EQ(trace_of({"t.destroy", "clear_order", "promote", "escort"}), Lines{"promote " + hex(u)});
}

TEST_F(AiDockingTest, TheMarkerPicksTheCourseElseThePointNaNIncluded) {
    write_u32(u + GameObj::order + OrderRec::path, 0x80468800);
    struct Case {
        float value, marker;
        bool course;
    };
    for (const Case& k : {Case{7.0f, 7.0f, true}, Case{7.5f, 7.0f, false}, Case{NAN, 7.0f, false},
                          Case{NAN, NAN, false}, Case{7.0f, NAN, false}}) {
        write_f32(d + 0x24, k.value);
        write_f32(0x80114C60, k.marker);
        write_u32(d + 0x30, 0);
        take_trace();
        enter(2);
        EXPECT_EQ(trace_of({"course", "to_point"}),
                  k.course ? Lines{"course " + hex(read_u32(d + 0x30)) + " " + hex(u) + " 80468800 1"}
                           : Lines{"to_point " + hex(read_u32(d + 0x30)) + " " + hex(u) + " " + hex(d + 0x20) + " 1"})
            << k.value << " " << k.marker;
    }
    // State 6 tests its own marker.
    write_f32(d + 0x24, 8.0f);
    take_trace();
    enter(6);
    EXPECT_EQ(trace_of({"course", "to_point"}).size(), 1u);
    EXPECT_EQ(trace_of({"course"}).size(), 1u);
}

TEST_F(AiDockingTest, TheBackOffPoints) {
    place(u, {10.0f, 1.0f, 20.0f});
    rows(u, {1, 0, 0}, {0, 1, 0}, {0.6f, 0.1f, 0.8f});
    write_f32(d + 0x34, 6.0f);
    set_result("t.6", 1);
    write_u32(d + 0x30, read_u32(d + 0x30));
    enter(6);
    write_u32(d + 0x18, 6);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80145E38, {d});
    EXPECT_EQ(read_s32(d + 0x18), 5);
    EXPECT_F32_BITS(read_f32(d + 0x20), 10.0f + 6.0f * 0.6f);
    EXPECT_F32_BITS(read_f32(d + 0x24), 1.0f + 6.0f * 0.1f);
    EXPECT_F32_BITS(read_f32(d + 0x28), 20.0f + 6.0f * 0.8f);
    enter(5);
    write_u32(d + 0x44, 0x77);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80145E38, {d});
    EXPECT_EQ(read_s32(d + 0x18), 2);
    EXPECT_EQ(read_u32(d + 0x44), 0u);
    EXPECT_EQ(trace_of({"unit1"}), Lines{"unit1.27 " + hex(u)});
    EXPECT_F32_BITS(read_f32(d + 0x20), 10.0f + 2.5f * 0.6f);
    EXPECT_F32_BITS(read_f32(d + 0x24), 1.0f + 2.5f * 0.1f);
    EXPECT_F32_BITS(read_f32(d + 0x28), 20.0f + 2.5f * 0.8f);
    // Unfinished: stepped.
    set_result("t.6", 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80145E38, {d});
    EXPECT_EQ(trace_of({"t.7"}).size(), 1u);
}

TEST_F(AiDockingTest, DockingNotesBothCarrierNodesAndAMissingRecordGivesZero) {
    write_u32(d + 0x2C, handle(2));
    enter(4);
    EXPECT_EQ(read_u32(d + 0x48), carrier_node1);
    EXPECT_EQ(read_u32(d + 0x44), carrier_node2);
    EXPECT_EQ(trace_of({"follow"}), Lines{"follow " + hex(read_u32(d + 0x30)) + " " + hex(u) + " " + hex(target) + " 41f00000"});
    EXPECT_EQ(read_u32(read_u32(d + 0x30) + 4), 0x80114D64u);
    set_result("unit1.13", 0);
    behave("unit1.13", {});
    behave("unit2.13", {});
    set_result("unit2.13", 0);
    enter(4);
    EXPECT_EQ(read_u32(d + 0x48), 0u);
    EXPECT_EQ(read_u32(d + 0x44), 0u);
    // A target gone: no record asked for.
    write_u32(d + 0x2C, 0);
    take_trace();
    enter(4);
    EXPECT_EQ(trace_of({"unit2"}), Lines{});
}

class AiDockTaskTest : public AiDockingTest {
protected:
    void SetUp() override {
        AiDockingTest::SetUp();
        write_f32(0x80114CDC, 100.0f);
        write_f32(0x80114CE0, 4.0f);
        t = 0x80469400;
        for (uint32_t k = 0; k < 0x128; k += 4) write_u32(t + k, 0);
        write_u32(t + T::unit, u);
        write_u32(t + T::target_obj, target);
        write_s32(t + T::request, -1);
        positions[carrier_node1] = {0.0f, 0.0f, 0.0f};
        positions[node] = {1.0f, 2.0f, 3.0f};
        fake(ovl1_func_8012948C, "xf", 3, [this](uint8_t* r, CpuContext* x) {
            const uint32_t m = vesk::gc::reg_u32(x, vesk::reg::a0);
            vesk::st_vec3(r, m + 0x24, positions[vesk::gc::reg_u32(x, vesk::reg::a1)]);
        });
        fake(func_80031750, "normalise", 2, [](uint8_t* r, CpuContext* x) {
            vesk::st_vec3(r, vesk::gc::reg_u32(x, vesk::reg::a0), {0.6f, 0.0f, 0.8f});
        });
        fake(ovl1_func_801572E4, "steer_out", 3, [this](uint8_t* r, CpuContext* x) {
            v = vesk::ld_vec3(r, vesk::gc::reg_u32(x, vesk::reg::a1));
            dir = vesk::ld_vec3(r, vesk::gc::reg_u32(x, vesk::reg::a2));
        });
        take_trace();
    }
    uint32_t hook() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80146238, {t}); }
    uint32_t t = 0;
    std::map<uint32_t, vesk::Vec3> positions;
    vesk::Vec3 v{}, dir{};
};

TEST_F(AiDockTaskTest, TheHookByLinkAndDistance) {
    const uint32_t other = object(3, 9, {0, 0, 0});
    struct Case {
        uint32_t link;
        float last2; // +0x124
        vesk::Vec3 q;
        uint32_t slot29;
        uint32_t result;
        bool steers, backs, still, sets_up, ends;
    };
    const Case cases[] = {
        {other, 101.0f, {1, 0, 1}, 0, 1, false, false, false, false, false}, // taken, far: follow on
        {other, 100.0f, {1, 0, 1}, 1, 0, true, false, true, false, false},   // taken, near: turn in place
        {0, 500.0f, {3, 0, 0}, 1, 0, true, true, false, false, false},       // free, not close: back in
        {0, 500.0f, {1, 0, 1}, 1, 0, true, true, false, true, false},        // free, close: set up, back in
        {0, 500.0f, {1, 0, 1}, 0, 0, true, true, false, false, false},
        {u, 500.0f, {1, 0, 1}, 1, 0, false, false, false, false, true},      // linked and close: done
        {u, 500.0f, {2, 0, 0}, 1, 0, true, true, false, false, false},       // linked, exactly 4 away: not yet
    };
    for (const Case& k : cases) {
        write_u32(target + GameObj::linked, k.link);
        write_f32(t + 0x124, k.last2);
        positions[carrier_node2] = k.q;
        set_result("unit1.29", k.slot29);
        write_s32(t + T::request, -1);
        v = dir = {9, 9, 9};
        take_trace();
        EXPECT_EQ(hook(), k.result);
        const std::string what = hex(k.link) + " " + std::to_string(k.q.x);
        EXPECT_EQ(trace_of({"steer_out"}).size(), k.steers ? 1u : 0u) << what;
        EXPECT_EQ(trace_of({"unit1.26"}).size(), k.sets_up ? 1u : 0u) << what;
        EXPECT_EQ(read_s32(t + T::request), k.ends ? 13 : -1) << what;
        if (!k.steers) continue;
        if (k.still) {
            EXPECT_F32_BITS(v.x, 0.0f);
            EXPECT_F32_BITS(v.z, 0.0f);
            EXPECT_F32_BITS(dir.x, 0.6f);
            EXPECT_F32_BITS(dir.z, 0.8f);
        } else {
            EXPECT_F32_BITS(v.x, k.q.x);
            EXPECT_F32_BITS(v.z, k.q.z);
            EXPECT_F32_BITS(dir.x, -0.6f);
            EXPECT_F32_BITS(dir.y, -0.0f);
            EXPECT_F32_BITS(dir.z, -0.8f);
        }
    }
}

TEST_F(AiDockTaskTest, WithoutACarrierRecordTheObjectsOwnNodeCounts) {
    behave("unit1.13", {});
    set_result("unit1.13", 0);
    positions[carrier_node2] = {5.0f, 0.0f, 5.0f};
    hook();
    const Lines xf = trace_of({"xf"});
    ASSERT_EQ(xf.size(), 2u);
    EXPECT_NE(xf[0].find(" " + hex(node) + " 0"), std::string::npos) << xf[0];
    EXPECT_NE(xf[1].find(" " + hex(carrier_node2) + " 0"), std::string::npos) << xf[1];
    EXPECT_F32_BITS(v.x, 5.0f - 1.0f);
    EXPECT_F32_BITS(v.y, 0.0f - 2.0f);
    EXPECT_F32_BITS(v.z, 5.0f - 3.0f);
}

} // namespace
