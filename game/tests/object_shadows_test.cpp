#include <cmath>
#include <vector>

#include "dl_hooks.h"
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
constexpr uint32_t top = 0x80610000;
constexpr uint32_t verts = 0x80620000;
constexpr uint32_t mtxs = 0x80630000;

float g_slope = 0.0f;
float ground_of(float x) { return x * g_slope; }
void fake_ground(uint8_t*, CpuContext* ctx) { set_f32(ctx, 0, ground_of(get_f32(ctx, 12))); }

std::vector<float> g_points;   // the three sample points, in argument order
int g_accept = 1;
void fake_plane(uint8_t* rdram, CpuContext* ctx) {
    g_points.clear();
    for (int a = 1; a <= 3; ++a)
        for (uint32_t i = 0; i < 3; ++i)
            g_points.push_back(vesk::ld_f32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0 + a]) + 4 * i));
}
// Identity projection, so the composed matrix is the node's own.
void fake_projection(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    for (uint32_t i = 0; i < 12; ++i) vesk::st_f32(rdram, out + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    ctx->r[vesk::reg::v0] = g_accept;
}
void raw_copy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t in = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), o = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 48; i += 4) vesk::st_u32(rdram, o + i, vesk::ld_u32(rdram, in + i));
}

struct Contact {
    bool hit;
    float x, y, z;
};

// A naive reference of the halving search with the constants set below.
Contact reference_contact(float px, float py, float pz, float qx, float qy, float qz, float tol) {
    float a[3] = {px, py, pz}, b[3] = {qx, qy, qz};
    for (int i = 0; i < 10; ++i) {
        float m[3];
        for (int j = 0; j < 3; ++j) m[j] = (a[j] + b[j]) * 0.5f;
        const float d = ground_of(m[0]) - m[1];
        if (std::fabs(d) < tol) return {true, m[0], m[1], m[2]};
        float* side = d < 0.0f ? a : b;
        for (int j = 0; j < 3; ++j) side[j] = m[j];
    }
    return {false, 0, 0, 0};
}

class ObjectShadowTest : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement ground_{&ovl1_func_8012E09C, &fake_ground};
    ScopedFunctionReplacement plane_{&func_80031C2C, &fake_plane};
    ScopedFunctionReplacement proj_{&func_80032478, &fake_projection};
    ScopedFunctionReplacement fixed_{&func_800326A0, &raw_copy};

    void SetUp() override {
        g_slope = 0.0f;
        g_accept = 1;
        vd::reset_display_list_hooks();
        write_f32(0x801103D0, 1.0f);
        write_f32(0x801103D4, 2.0f);
        write_f32(0x801103D8, 4.0f);
        write_f32(0x801103DC, 0.5f);
        write_f32(0x801103E0, 0.25f);
        write_f32(0x801103E4, 1.0f);
        write_f32(0x801103E8, 0.5f);
        write_f32(0x801103EC, 1.0f);
        write_f32(0x801103F0, 1.0f);
        write_f32(0x801103F4, 3.0f);
        write_f32(0x80284B70, 0.0f);
        write_f32(0x80284B74, 10.0f);
        write_f32(0x80284B78, 0.0f);
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_f32(view + 0, 2.0f);
        write_f32(view + 4, 1.0f);
        write_f32(view + 8, 4.0f);
        write_u32(fr + FrameRecord::list_a_branch, top);
        write_u32(fr + FrameRecord::vertex_ptr, verts);
        write_u32(fr + FrameRecord::matrix_ptr, mtxs);
        write_u32(entry + WorldEntry::node, node);
        write_f32(entry + 0x0C, 1.5f);
        place(10.0f, 5.0f, 20.0f);
        write_f32(entry + 0x3C, 6.0f);
        write_f32(entry + 0x44, 15.0f);
        write_f32(entry + 0x48, 13.0f);
        write_f32(entry + 0x50, 24.0f);
        write_u8(node + SceneNode::graphics_id, 12);
        for (uint32_t i = 0; i < 9; ++i) write_f32(node + SceneNode::local + 4 * i, (i % 4 == 0) ? 1.0f : 0.0f);
    }
    void place(float x, float y, float z) {
        write_f32(entry + 0x18, x);
        write_f32(entry + 0x1C, y);
        write_f32(entry + 0x20, z);
        write_f32(node + SceneNode::position, x);
        write_f32(node + SceneNode::position + 4, y);
        write_f32(node + SceneNode::position + 8, z);
    }
    void shadow(uint32_t fade) {
        set_args({entry, fade});
        call(&ovl1_func_80129CE0);
    }
    bool nothing_written() {
        return read_u32(fr + FrameRecord::list_a_branch) == top && read_u32(fr + FrameRecord::vertex_ptr) == verts &&
               read_u32(fr + FrameRecord::matrix_ptr) == mtxs;
    }
};

TEST_F(ObjectShadowTest, FlatGroundQuad) {
    shadow(0x10000);
    // tag (24), matrix, vertices, triangles, untag (16), executed forward from the new pointer
    const uint32_t p = read_u32(fr + FrameRecord::list_a_branch);
    ASSERT_EQ(p, top - 64);
    EXPECT_EQ(read_u32(p + 24), 0xDA380003u);
    EXPECT_EQ(read_u32(p + 28), mtxs);
    EXPECT_EQ(read_u32(p + 32), 0x01004008u);
    EXPECT_EQ(read_u32(p + 36), verts);
    EXPECT_EQ(read_u32(p + 40), 0x06000604u);
    EXPECT_EQ(read_u32(p + 44), 0x00040200u);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), verts + 64);
    EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtxs + 64);

    const int16_t want[4][5] = {{-8, 6, -10, 0, 0}, {6, 6, -10, 0x7C0, 0}, {6, 6, 8, 0x7C0, 0x7C0}, {-8, 6, 8, 0, 0x7C0}};
    const uint32_t offs[5] = {0, 2, 4, 8, 10};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 5; ++j)
            EXPECT_EQ(static_cast<int16_t>(vesk::ld_u16(rdram, verts + 16 * i + offs[j])), want[i][j]) << i << " " << j;
        EXPECT_EQ(read_u8(verts + 16 * i + 15), 80u);
    }
    // translation relative to the eye (2, 1, 4), times the vertex scale
    EXPECT_F32_BITS(read_f32(mtxs + 0x24), 32.0f);
    EXPECT_F32_BITS(read_f32(mtxs + 0x28), 16.0f);
    EXPECT_F32_BITS(read_f32(mtxs + 0x2C), 64.0f);
    EXPECT_F32_BITS(read_f32(mtxs + 0x00), 1.0f);
}

TEST_F(ObjectShadowTest, AlphaFromFadeAndHeight) {
    struct Case {
        uint32_t fade;
        float alpha_b;
        int alpha; // -1: no shadow
    } cases[] = {
        {0x10000, 1.0f, 80},  // base 80
        {0x3334, 1.0f, 16},   // just enough
        {0x3333, 1.0f, -1},   // below 16
        {0, 1.0f, -1},
        {0x10000, 20.0f, 50}, // k = trunc(5.5 x 20) = 110, base 50
        {0x10000, 40.0f, -1}, // base below zero
    };
    for (const Case& c : cases) {
        write_u32(fr + FrameRecord::list_a_branch, top);
        write_u32(fr + FrameRecord::vertex_ptr, verts);
        write_u32(fr + FrameRecord::matrix_ptr, mtxs);
        write_f32(0x801103F0, c.alpha_b);
        shadow(c.fade);
        if (c.alpha < 0) {
            EXPECT_TRUE(nothing_written()) << c.fade << " " << c.alpha_b;
        } else {
            ASSERT_FALSE(nothing_written()) << c.fade;
            EXPECT_EQ(read_u8(verts + 15), static_cast<uint32_t>(c.alpha)) << c.fade << " " << c.alpha_b;
        }
    }
}

TEST_F(ObjectShadowTest, NoShadowCases) {
    struct Case {
        const char* what;
        float y;     // object height
        float step;  // light step down
        float tol;
        int accept;
    } cases[] = {
        {"under the ground", -3.0f, 10.0f, 0.25f, 1},
        {"on the ground", -1.0f, 10.0f, 0.25f, 1},
        {"step stays above", 5.0f, 3.0f, 0.25f, 1},
        {"no contact in ten steps", 5.0f, 10.0f, 0.0f, 1},
        {"projection rejected", 5.0f, 10.0f, 0.25f, 0},
    };
    for (const Case& c : cases) {
        place(10.0f, c.y, 20.0f);
        write_f32(0x80284B74, c.step);
        write_f32(0x801103E0, c.tol);
        g_accept = c.accept;
        shadow(0x10000);
        EXPECT_TRUE(nothing_written()) << c.what;
    }
}

TEST_F(ObjectShadowTest, SlopeSamplesAroundTheContact) {
    g_slope = 1.0f;
    write_f32(0x80284B70, 4.0f); // light slanted along x
    place(3.0f, 5.0f, 20.0f);
    shadow(0x10000);
    const Contact m = reference_contact(3.0f, 6.0f, 20.0f, 3.0f - 4.0f, 6.0f - 10.0f, 20.0f, 0.25f);
    ASSERT_TRUE(m.hit);
    ASSERT_EQ(g_points.size(), 9u);
    // p1, then p3, then p2
    const float want[9] = {m.x,        ground_of(m.x) + 0.5f,        m.z - 1.0f,
                           m.x - 1.0f, ground_of(m.x - 1.0f) + 0.5f, m.z + 1.0f,
                           m.x + 1.0f, ground_of(m.x + 1.0f) + 0.5f, m.z + 1.0f};
    for (int i = 0; i < 9; ++i) EXPECT_F32_BITS(g_points[i], want[i]) << i;
}

TEST_F(ObjectShadowTest, LargeShapesGetTheExtraFootprint) {
    for (uint8_t shape : {157, 158, 159, 160, 161}) {
        write_u32(fr + FrameRecord::vertex_ptr, verts);
        write_u8(node + SceneNode::graphics_id, shape);
        shadow(0x10000);
        const int16_t x0 = static_cast<int16_t>(read_u16(verts));
        EXPECT_EQ(x0, (shape >= 158 && shape <= 160) ? -24 : -8) << int(shape);
    }
}

TEST_F(ObjectShadowTest, SetupListCalledFromTheDownwardList) {
    call(&ovl1_func_8012A1A8);
    EXPECT_EQ(read_u32(fr + FrameRecord::list_a_branch), top - 8);
    EXPECT_EQ(read_u32(top - 8), 0xDE000000u);
    EXPECT_EQ(read_u32(top - 4), 0x801BDA60u);
}

} // namespace
