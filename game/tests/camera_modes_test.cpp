#include <string>
#include <vector>

#include "records/camera.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::test::EngineFakes;

namespace {

constexpr uint32_t cam = CameraRec::at;
constexpr uint32_t index_word = CameraRec::stack_index;
constexpr uint32_t current = 0x801BD100, previous = 0x8027DFA8, registered = 0x801BD328;
constexpr uint32_t handler_a = 0x80500100, handler_b = 0x80500110;
constexpr uint32_t subject = 0x80260000, node = 0x80261000;

void fake_a(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(vesk::test::call_text(
        "A", {static_cast<uint32_t>(ctx->r[vesk::reg::a0]), static_cast<uint32_t>(ctx->r[vesk::reg::a1])}));
}
void fake_b(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(vesk::test::call_text(
        "B", {static_cast<uint32_t>(ctx->r[vesk::reg::a0]), static_cast<uint32_t>(ctx->r[vesk::reg::a1])}));
}

class CameraModesTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        vesk::add_function_address(handler_a, fake_a);
        vesk::add_function_address(handler_b, fake_b);
        fakes.record(ovl1_func_8012AA98, "view", 4);
        fakes.record(func_80030A10, "quat", 2);
        fakes.record(ovl1_func_80160AA8, "avail", 0, 1);
        fakes.record(ovl1_func_801615C4, "follow", 1);
        fakes.record(ovl1_func_801615A8, "ozoom", 0);
        write_u32(index_word, 8);
        // registered ids 0, 1, 3, 4, 9: A, B, A, B, A
        const uint32_t ids[5] = {0, 1, 3, 4, 9};
        for (uint32_t i = 0; i < 5; ++i) {
            write_u32(registered + 8 * i, ids[i]);
            write_u32(registered + 8 * i + 4, i % 2 ? handler_b : handler_a);
        }
        write_u32(current, 0);
        write_u32(current + 4, handler_a);
        write_u32(subject, node);
        write_u32(0x801BD130, 0x44FA0000); // far 2000
        write_u32(0x801BD108, 0x3F800000); // zoom 1
    }
    void fill_record(uint32_t seed) {
        for (uint32_t i = 0; i < CameraRec::size; i += 4) write_u32(cam + i, seed * 0x01000193u + i);
    }
    std::vector<uint32_t> record_words(uint32_t at) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < CameraRec::size; i += 4) w.push_back(read_u32(at + i));
        return w;
    }
    uint32_t push() { call(ovl1_func_8012620C); return result_u32(); }
    uint32_t pop() { call(ovl1_func_80126168); return result_u32(); }
    void switch_to(uint32_t id) {
        set_args({subject, id});
        call(ovl1_func_801262A0);
    }
    EngineFakes fakes;
};

TEST_F(CameraModesTest, NinePushesFillEightSlots) {
    fill_record(1);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(push(), 1u) << i;
        EXPECT_EQ(read_u32(index_word), 7 - i);
    }
    const std::vector<uint32_t> slot0 = record_words(CameraRec::saved(0));
    fill_record(2);
    EXPECT_EQ(push(), 0u);
    EXPECT_EQ(read_u32(index_word), 0u);
    EXPECT_EQ(record_words(CameraRec::saved(0)), slot0);
    call(ovl1_func_80126340);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_801263F4);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(CameraModesTest, PushAndPopAreByteExact) {
    fill_record(3);
    const std::vector<uint32_t> before = record_words(cam);
    EXPECT_EQ(push(), 1u);
    write_u32(cam + CameraRec::mode, 5);
    write_u32(cam + CameraRec::subject, 0x80270000);
    write_u32(cam + CameraRec::size - 4, 0xDEADBEEF);
    EXPECT_EQ(pop(), 1u);
    EXPECT_EQ(record_words(cam), before);
    EXPECT_EQ(read_u32(index_word), 8u);
    // empty: nothing changes
    write_u32(cam + CameraRec::mode, 5);
    EXPECT_EQ(pop(), 0u);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 5u);
    EXPECT_EQ(read_u32(index_word), 8u);
    call(ovl1_func_80126340);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(CameraModesTest, SwitchingByIdTable) {
    struct Case {
        uint32_t id;
        std::vector<std::string> calls;
        uint32_t current_id, current_handler, previous_id;
    };
    const Case cases[] = {
        {1, {"B 80260000 1"}, 1, handler_b, 0},
        {0, {"A 80260000 0"}, 0, handler_a, 0xFFFFFFFF}, // re-entry: previous untouched
        {9, {"A 80260000 9"}, 9, handler_a, 0},
        {7, {}, 0, handler_a, 0xFFFFFFFF},               // unknown id
    };
    for (const Case& c : cases) {
        write_u32(current, 0);
        write_u32(current + 4, handler_a);
        write_u32(previous, 0xFFFFFFFF);
        fakes.clear_calls();
        switch_to(c.id);
        EXPECT_EQ(fakes.calls({"A", "B"}), c.calls) << c.id;
        EXPECT_EQ(read_u32(current), c.current_id) << c.id;
        EXPECT_EQ(read_u32(current + 4), c.current_handler) << c.id;
        EXPECT_EQ(read_u32(previous), c.previous_id) << c.id;
    }
}

TEST_F(CameraModesTest, ScriptedShotRefusesSwitching) {
    fill_record(4);
    write_u32(cam + CameraRec::mode, 5);
    const std::vector<uint32_t> before = record_words(cam);
    switch_to(1);
    EXPECT_TRUE(fakes.calls({"A", "B"}).empty());
    EXPECT_EQ(read_u32(current), 0u);
    EXPECT_EQ(record_words(cam), before);
}

TEST_F(CameraModesTest, HandlerInModeFourRestoresTopFirst) {
    fill_record(5);
    write_u32(cam + CameraRec::pitch, 0x12345678);
    EXPECT_EQ(push(), 1u);
    write_u32(cam + CameraRec::mode, 4);
    write_u32(cam + CameraRec::pitch, 0x11111111);
    write_u32(0x80110264, 0x40A00000);
    set_args({subject});
    call(ovl1_func_80124E94);
    EXPECT_EQ(read_u32(index_word), 8u);
    // restored field survives, handler's own fields win
    EXPECT_EQ(read_u32(cam + CameraRec::distance), 5 * 0x01000193u + CameraRec::distance);
    EXPECT_EQ(read_u32(cam + CameraRec::pitch), 0u);
    EXPECT_EQ(read_u32(cam + CameraRec::yaw), 0u);
    EXPECT_EQ(read_u32(cam + CameraRec::chase + 4), 0x40A00000u);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 1u);
    EXPECT_EQ(read_u32(cam + CameraRec::inside), 0u);
    EXPECT_EQ(read_u32(cam + CameraRec::subject), subject);
    EXPECT_EQ(read_u32(cam + CameraRec::frame_fn), 0x80124B04u);
    EXPECT_EQ(fakes.calls({"view"}), std::vector<std::string>{"view 801bd144 3f860a92 44fa0000 3f800000"});
}

TEST_F(CameraModesTest, AttachedHandlersFlagsTable) {
    struct Case {
        TranslatedFunction f;
        uint32_t drawn, hud, inside;
    };
    const Case cases[] = {{ovl1_func_8012470C, 1, 1, 0}, {ovl1_func_8012485C, 0, 1, 1}, {ovl1_func_801249B4, 0, 0, 1}};
    for (const Case& c : cases) {
        write_u32(cam + CameraRec::mode, 1);
        for (uint32_t i = 0; i < 16; i += 4) write_u32(cam + CameraRec::heading + i, 0x3F000000 + i);
        fakes.clear_calls();
        set_args({subject});
        call(c.f);
        EXPECT_EQ(read_u32(0x801BD12C), c.drawn);
        EXPECT_EQ(read_u32(0x801BC754), c.hud);
        EXPECT_EQ(read_u32(cam + CameraRec::inside), c.inside);
        EXPECT_EQ(read_u32(cam + CameraRec::mode), 0u);
        EXPECT_EQ(read_u32(cam + CameraRec::frame_fn), 0x8012436Cu);
        EXPECT_EQ(fakes.calls({"quat"}), std::vector<std::string>{"quat 801bd304 80261018"});
        for (uint32_t i = 0; i < 16; i += 4)
            EXPECT_EQ(read_u32(cam + CameraRec::heading_target + i), 0x3F000000 + i);
    }
}

TEST_F(CameraModesTest, OverheadToggle) {
    write_u32(previous, 1);
    write_u32(previous + 4, handler_b);
    // not in mode 3: enter the overhead view
    write_u32(cam + CameraRec::mode, 0);
    set_args({subject, 3});
    call(ovl1_func_80126434);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 3u);
    EXPECT_EQ(read_u32(cam + CameraRec::frame_fn), 0x80125F54u);
    EXPECT_EQ(fakes.calls({"follow"}), std::vector<std::string>{"follow 80261000"});
    EXPECT_EQ(read_u32(current + 4), handler_a);
    // in mode 3: the previous handler, a0 and a1 passed on
    fakes.clear_calls();
    set_args({subject, 3});
    call(ovl1_func_80126434);
    EXPECT_EQ(fakes.calls({"A", "B", "follow"}), std::vector<std::string>{"B 80260000 3"});
}

TEST_F(CameraModesTest, OverheadUnavailableDoesNothing) {
    fakes.set_result("avail", 0);
    write_u32(cam + CameraRec::mode, 1);
    set_args({subject});
    call(ovl1_func_80125570);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 1u);
    EXPECT_TRUE(fakes.calls({"view", "follow"}).empty());
}

TEST_F(CameraModesTest, OrbitEntryKeepsSubjectAndAngles) {
    write_u32(cam + CameraRec::subject, subject);
    write_u32(cam + CameraRec::yaw, 0x3F000000);
    call(ovl1_func_80126414);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 7u);
    EXPECT_EQ(read_u32(cam + CameraRec::frame_fn), 0x80124FD8u);
    EXPECT_EQ(read_u32(cam + CameraRec::subject), subject);
    EXPECT_EQ(read_u32(cam + CameraRec::yaw), 0x3F000000u);
    write_u32(0x801102F8, 0x3E99999A);
    call(ovl1_func_80126404);
    EXPECT_F32_BITS(result_f32(), 0.3f);
}

// Fly-around: stack emptied, the subject frozen, the yaw rotation built.
TEST_F(CameraModesTest, FlyAroundHeading) {
    uint32_t captured[12] = {};
    static uint32_t* sink;
    sink = captured;
    fakes.replace(func_80030A10, [](uint8_t* rd, CpuContext* c) {
        const uint32_t m = static_cast<uint32_t>(c->r[vesk::reg::a1]);
        for (uint32_t i = 0; i < 12; ++i) sink[i] = ld_u32(rd, m + 4 * i);
    });
    for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    write_f32(0x801102DC, 1e-6f);
    write_f32(0x801102E0, 1.0f);
    write_f32(0x802D50D4, 12.5f);
    const float rot[12] = {0.6f, 0, 0.8f, 0, 1, 0, 3.0f, 0, 4.0f, 7, 8, 9};
    for (uint32_t i = 0; i < 12; ++i) write_f32(node + 0x18 + 4 * i, rot[i]);
    for (uint32_t i = 0; i < 4; ++i) write_f32(subject + 8 + 4 * i, 1.5f + i);
    fill_record(6);
    push();
    push();
    write_u32(cam + CameraRec::mode, 2);
    set_args({subject});
    call(ovl1_func_80125CC8);
    EXPECT_EQ(read_u32(index_word), 8u);
    EXPECT_F32_BITS(read_f32(0x801BD324), 12.5f);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(0x8027D080 + 4 * i), rot[i]);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(0x8027D0B0 + 4 * i), 1.5f + i);
    EXPECT_EQ(read_u32(cam + CameraRec::mode), 6u);
    EXPECT_EQ(read_u32(cam + CameraRec::subject), 0u);
    EXPECT_EQ(read_u32(cam + CameraRec::frame_fn), 0x801256A4u);
    // s = 9 + 16 = 25, k = 1 / 5: hc = 4 * 0.2, hs = 3 * 0.2
    const float k = 1.0f / 5.0f, hc = 4.0f * k, hs = 3.0f * k;
    const float want[12] = {hc, 0, -hs, 0, 1, 0, hs, 0, hc, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(bits_to_f32(captured[i]), want[i]) << i;
}

} // namespace
