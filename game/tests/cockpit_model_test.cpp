#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/display.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t fr = 0x80600000;
constexpr uint32_t view = 0x80601000;
constexpr uint32_t entry = 0x80602000;
constexpr uint32_t node = 0x80603000;
constexpr uint32_t list = 0x80610000;
constexpr uint32_t mtxs = 0x80630000;
constexpr uint32_t index_byte = 0x801BD9B0, state_byte = 0x801BD9B1;

std::vector<std::string> g_log;
uint32_t g_done = 0;
std::vector<float> g_angles;

uint32_t reg(CpuContext* ctx, int r) { return static_cast<uint32_t>(ctx->r[r]); }
void fake_poll(uint8_t*, CpuContext* ctx) {
    g_log.push_back("poll");
    ctx->r[vesk::reg::v0] = g_done;
}
void fake_read(uint8_t*, CpuContext* ctx) {
    char b[64];
    std::snprintf(b, sizeof b, "read %08x %x %x %d", reg(ctx, vesk::reg::a0), reg(ctx, vesk::reg::a1),
                  reg(ctx, vesk::reg::a2), static_cast<int>(reg(ctx, vesk::reg::a3)));
    g_log.push_back(b);
}
// A recognisable projection: element i = i + 1, normalisation 0x1234.
void fake_perspective(uint8_t* rdram, CpuContext* ctx) {
    char b[80];
    std::snprintf(b, sizeof b, "persp %08x %08x", reg(ctx, vesk::reg::a2), reg(ctx, vesk::reg::a3));
    g_log.push_back(b);
    for (uint32_t i = 0; i < 16; ++i) vesk::st_f32(rdram, reg(ctx, vesk::reg::a0) + 4 * i, static_cast<float>(i + 1));
    vesk::st_u16(rdram, reg(ctx, vesk::reg::a1), 0x1234);
}
void raw_copy(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 64; i += 4)
        vesk::st_u32(rdram, reg(ctx, vesk::reg::a1) + i, vesk::ld_u32(rdram, reg(ctx, vesk::reg::a0) + i));
}
void identity_rotation(uint8_t* rdram, CpuContext* ctx) {
    float a;
    const uint32_t bits = reg(ctx, vesk::reg::a1);
    std::memcpy(&a, &bits, 4);
    g_angles.push_back(a);
    for (uint32_t i = 0; i < 12; ++i)
        vesk::st_f32(rdram, reg(ctx, vesk::reg::a0) + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
}

class CockpitTest : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement poll_{&func_8002A1D8, &fake_poll};
    ScopedFunctionReplacement read_{&func_8002A120, &fake_read};
    ScopedFunctionReplacement persp_{&func_80049740, &fake_perspective};
    ScopedFunctionReplacement fixed1_{&func_8002D348, &raw_copy};
    ScopedFunctionReplacement fixed2_{&func_8002D5A4, &raw_copy};
    ScopedFunctionReplacement ry_{&func_800322C8, &identity_rotation};
    ScopedFunctionReplacement rx_{&func_80032358, &identity_rotation};
    ScopedFunctionReplacement rz_{&func_800323E8, &identity_rotation};

    void SetUp() override {
        g_log.clear();
        g_angles.clear();
        g_done = 0;
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_f32(DisplayState::at + DisplayState::aspect, 1.5f);
        write_u32(fr + FrameRecord::list_a_ptr, list);
        write_u32(fr + FrameRecord::matrix_ptr, mtxs);
        write_u32(entry, node);
        write_u32(node + SceneNode::kind, 2);
        write_u8(node + SceneNode::graphics_id, 40);
        for (uint32_t i = 0; i < 12; ++i) write_f32(node + SceneNode::local + 4 * i, static_cast<float>(i + 1));
        for (uint32_t p = 0; p < 26; ++p) write_u8(0x801BD928 + p, static_cast<uint8_t>(100 + p));
        write_u8(0x801BD928 + 3, 40); // model 5
        write_u8(0x801BD928 + 5, 41); // model 7
        write_u8(0x801BD928 + 9, 41); // a second 41 never wins
        for (uint32_t m = 0; m < 28; ++m) {
            write_u32(0x801BD848 + 8 * m, 0x00100000 + 0x1000 * m);
            write_u32(0x801BD848 + 8 * m + 4, 0x200 + m);
        }
        write_u8(0x800B9103, 1);
        write_u8(0x800B93A9, 11);
        write_u8(index_byte, 5);
        write_u8(state_byte, 0);
        const float k[] = {2.0f, 10.0f, -10.0f, 3.0f, 20.0f, -20.0f, 0.5f};
        for (uint32_t i = 0; i < 7; ++i) write_f32(0x80110310 + 4 * i, k[i]);
        write_f32(0x80110304, 1.0f);
        write_f32(0x80110308, 100.0f);
        write_f32(0x8011030C, 1.0f);
        for (uint32_t i = 0; i < 12; ++i) write_u32(0x800B8468 + 4 * i, 0xC0DE0000 + i);
    }
    void run() {
        set_args({entry});
        call(&ovl1_func_80127284);
    }
    bool drew() { return read_u32(fr + FrameRecord::list_a_ptr) != list; }
    int8_t state() { return static_cast<int8_t>(read_u8(state_byte)); }
};

TEST_F(CockpitTest, SwitchingModelsLoadsOverTwoCallsThenDraws) {
    write_u8(node + SceneNode::graphics_id, 41);
    run();
    EXPECT_FALSE(drew());
    EXPECT_EQ(state(), -1);
    run();
    EXPECT_FALSE(drew());
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(read_u8(index_byte), 7u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"read 8027dfe0 107000 207 1"}));
    g_log.clear();
    run(); // still in flight
    EXPECT_FALSE(drew());
    EXPECT_EQ(state(), 1);
    g_done = 1;
    run();
    EXPECT_TRUE(drew());
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(read_u32(0x8027DFE0), 0xDB060020u);
    EXPECT_EQ(read_u32(0x8027DFE4), 0x0027DFE0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"poll", "poll", "persp 42b40000 3fc00000"}));
}

TEST_F(CockpitTest, ModelChoice) {
    struct Case {
        int32_t kind;
        uint8_t id, option;
        int expect; // model wanted, -1 none
    } cases[] = {
        {2, 40, 1, 5}, {2, 41, 1, 7}, {2, 99, 1, -1}, {2, 40, 0, -1}, {4, 99, 0, 11}, {4, 40, 1, 11},
    };
    for (const Case& c : cases) {
        write_u8(index_byte, 0x7F);
        write_u8(state_byte, 0xFF);
        write_u32(node + SceneNode::kind, static_cast<uint32_t>(c.kind));
        write_u8(node + SceneNode::graphics_id, c.id);
        write_u8(0x800B9103, c.option);
        g_log.clear();
        run();
        if (c.expect < 0) {
            EXPECT_TRUE(g_log.empty()) << c.kind << " " << int(c.id);
            EXPECT_EQ(state(), -1);
            EXPECT_EQ(read_u8(index_byte), 0x7Fu);
        } else {
            EXPECT_EQ(read_u8(index_byte), static_cast<uint32_t>(c.expect)) << c.kind << " " << int(c.id);
            EXPECT_EQ(state(), 1);
        }
    }
}

TEST_F(CockpitTest, OptionOffLeavesTheStateAlone) {
    write_u8(0x800B9103, 0);
    write_u8(node + SceneNode::graphics_id, 41);
    run();
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(drew());
}

TEST_F(CockpitTest, CompletedTransferFinishedWithoutANode) {
    write_u32(entry, 0);
    write_u8(state_byte, 1);
    g_done = 1;
    run();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(read_u32(0x8027DFE0), 0xDB060020u);
    EXPECT_FALSE(drew());
}

TEST_F(CockpitTest, DrawWritesProjectionRotationAndCommands) {
    write_f32(view + 0x0C, 2.0f);   // cx = 4, inside
    write_f32(view + 0x10, 6.0f);
    write_f32(view + 0x14, 10.0f);  // cz = 30 -> 20
    run();
    EXPECT_EQ(g_log, (std::vector<std::string>{"persp 42b40000 3fc00000"}));
    ASSERT_EQ(g_angles.size(), 3u);
    EXPECT_F32_BITS(g_angles[0], 3.0f);                // 6 x 0.5
    EXPECT_F32_BITS(g_angles[1], (2.0f - 4.0f) * 0.5f);
    EXPECT_F32_BITS(g_angles[2], (10.0f - 20.0f) * 0.5f);

    const uint32_t words[] = {0xDB060024, mtxs ^ 0x80000000u, 0xDB0E0000, 0x1234,
                              0xC0DE0000, 0xC0DE0001, 0xC0DE0002, 0xC0DE0003, 0xC0DE0008, 0xC0DE0009,
                              0xC0DE000A, 0xC0DE000B, 0xDE000000, 0x801BD948};
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(read_u32(list + 4 * i), words[i]) << i;
    EXPECT_EQ(read_u32(fr + FrameRecord::list_a_ptr), list + 56);
    EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtxs + 128);
    // the third row negated
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_F32_BITS(read_f32(mtxs + 4 * i), (i >= 8 && i < 12) ? -static_cast<float>(i + 1) : static_cast<float>(i + 1));
    // node rotation r0..r8 = 1..9 rearranged, no translation
    const float want[16] = {1, 4, 7, 0, -3, -6, -9, 0, 2, 5, 8, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_F32_BITS(read_f32(mtxs + 64 + 4 * i), want[i]) << i;
    EXPECT_F32_BITS(read_f32(node + SceneNode::position), 10.0f);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 8), 12.0f);
}

TEST_F(CockpitTest, PitchLimits) {
    struct Case {
        float ax, angle;
    } cases[] = {{2.0f, (2.0f - 4.0f) * 0.5f}, {8.0f, (8.0f - 10.0f) * 0.5f}, {-8.0f, (-8.0f + 10.0f) * 0.5f}};
    for (const Case& c : cases) {
        g_angles.clear();
        write_u32(fr + FrameRecord::list_a_ptr, list);
        write_f32(view + 0x0C, c.ax);
        run();
        ASSERT_EQ(g_angles.size(), 3u);
        EXPECT_F32_BITS(g_angles[1], c.angle) << c.ax;
    }
}

} // namespace
