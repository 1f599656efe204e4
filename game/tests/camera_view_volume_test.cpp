#include <cmath>

#include "records/camera.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t v = 0x80300000, d = 0x80301000, vp = 0x80302000;

class ViewVolumeTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_u32(v + ViewRec::view_record, d);
        write_u32(d + 0x18, vp);
        viewport(0, 0, 319, 240);
        // near 1, corner depth limit 100, centroid 0.2 (inside the far plane), box centre 0.5, side radius 1
        const float k[] = {1.0f, 100.0f, 0.2f, 0.5f, 1.0f, 0.5f, 2.0f, // 0x80110410..0x80110428
                           1.0f, 5000.0f, 0.5f, 0.25f, 2.0f, 0.25f, 8.0f, 1.0f};
        for (uint32_t i = 0; i < 15; ++i) write_f32(0x80110410 + 4 * i, k[i]);
        // 0x80110424/28 fov 0.5..1; 0x8011042C/30 far 1..5000; 0x80110434 half; 0x80110438 0.25;
        // 0x8011043C 2; 0x80110440/44 zoom 0.25..8; 0x80110448 1
        write_f32(0x80028788, 1.0f); // the normaliser's one
        write_f32(0x800A477C, 0.75f);
    }
    void viewport(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        write_u16(vp + 0x10, static_cast<uint16_t>(x0));
        write_u16(vp + 0x12, static_cast<uint16_t>(y0));
        write_u16(vp + 0x14, static_cast<uint16_t>(x1));
        write_u16(vp + 0x16, static_cast<uint16_t>(y1));
    }
    void setup(float fov, float far, float zoom) {
        set_args({v, f32_to_bits(fov), f32_to_bits(far), f32_to_bits(zoom)});
        call(ovl1_func_8012AA98);
    }
    float tan_of(float fov) {
        const float h = fov * 0.5f;
        return call_f32(rdram, &ctx, func_8002C7E0, {h}) / call_f32(rdram, &ctx, func_8002CDF4, {h});
    }
};

TEST_F(ViewVolumeTest, OddViewportHalvesAsInteger) {
    setup(1.0f, 1000.0f, 1.0f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::cx), 159.0f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::cy), 120.0f);
    const float t = tan_of(1.0f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::tan_fov), t);
    EXPECT_F32_BITS(read_f32(v + ViewRec::scale_x), 1.0f * 159.0f / t);
    EXPECT_F32_BITS(read_f32(v + ViewRec::scale_y), 0.75f * -(1.0f * 159.0f) / t);
    EXPECT_F32_BITS(read_f32(v + ViewRec::vp_x1), 319.0f);
    EXPECT_F32_BITS(read_f32(d + 0x28), 1.0f / 2.0f);
    EXPECT_F32_BITS(read_f32(d + 0x2C), 0.25f);
    EXPECT_F32_BITS(read_f32(d + 0x30), 1000.0f);
}

struct ClampCase {
    float fov, far, zoom, want_fov, want_far, want_zoom;
};

TEST_F(ViewVolumeTest, ClampsAndFarCornerDepth) {
    const ClampCase cases[] = {{0.1f, 0.5f, 0.1f, 0.5f, 1.0f, 0.25f},
                               {3.0f, 9000.0f, 9.0f, 2.0f, 5000.0f, 8.0f},
                               {1.0f, 50.0f, 1.0f, 1.0f, 50.0f, 1.0f}};
    for (const ClampCase& c : cases) {
        setup(c.fov, c.far, c.zoom);
        EXPECT_F32_BITS(read_f32(v + ViewRec::far_dist), c.want_far);
        EXPECT_F32_BITS(read_f32(v + ViewRec::zoom), c.want_zoom);
        EXPECT_F32_BITS(read_f32(d + 0x24), c.want_zoom);
        EXPECT_F32_BITS(read_f32(d + 0x28), c.want_fov / 2.0f);
        // far corners at the far distance, at most the corner depth limit 100
        const float depth = c.want_far >= 100.0f ? 100.0f : c.want_far;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(v + ViewRec::far_corners + 12 * i + 8), depth);
        EXPECT_F32_BITS(read_f32(v + ViewRec::far_corners), (0.0f - 159.0f) * depth / read_f32(v + ViewRec::scale_x));
        EXPECT_F32_BITS(read_f32(v + ViewRec::near_corners + 8), 1.0f);
        // far plane faces the eye: inside is z <= depth
        EXPECT_F32_BITS(read_f32(v + ViewRec::planes + 64 + 8), -1.0f);
        EXPECT_F32_BITS(read_f32(v + ViewRec::planes + 64 + 12), depth);
        // near plane turned towards 0.8 of the far corner depth
        const float side = depth * 0.8f > 1.0f ? 1.0f : -1.0f;
        EXPECT_F32_BITS(read_f32(v + ViewRec::planes + 80 + 8), side);
        EXPECT_F32_BITS(read_f32(v + ViewRec::planes + 80 + 12), -side);
    }
}

struct SphereCase {
    float x, y, z, r;
    int32_t want;
};

TEST_F(ViewVolumeTest, SphereTest) {
    setup(1.0f, 50.0f, 1.0f);
    const SphereCase cases[] = {
        {0, 0, 10, 1, 0},      // inside
        {0, 0, 0.5f, 1, -1},   // crosses the near plane
        {0, 0, -2, 1, 1},      // behind the near plane
        {0, 0, 60, 1, 1},      // past the far plane
        {0, 0, 0, 1, -1},      // touching the near plane from outside: e + r = 0
        {0, 0, 51, 1, -1},     // touching the far plane from outside
    };
    for (const SphereCase& c : cases) {
        write_f32(0x80303000, c.x), write_f32(0x80303004, c.y), write_f32(0x80303008, c.z);
        set_args({v, 0x80303000, f32_to_bits(c.r)});
        call(ovl1_func_8012A8D8);
        EXPECT_EQ(result_s32(), c.want) << c.z;
    }
}

TEST_F(ViewVolumeTest, PlacementSphereAndEye) {
    setup(1.0f, 50.0f, 1.0f);
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    for (uint32_t i = 0; i < 12; ++i) write_f32(0x80304000 + 4 * i, m[i]);
    set_args({v, 0x80304000});
    call(ovl1_func_8012A66C);
    EXPECT_F32_BITS(read_f32(d), 10.0f);
    EXPECT_F32_BITS(read_f32(d + 8), 30.0f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::eye + 4), 20.0f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::world_to_camera + 0x24), -10.0f);
    // z runs from the eye 30 to the far corners 80: centre 55
    EXPECT_F32_BITS(read_f32(v + ViewRec::sphere_centre + 8), (30.0f + 80.0f) * 0.5f);
    EXPECT_F32_BITS(read_f32(v + ViewRec::far_world + 8), 80.0f);
}

} // namespace
