#include <cmath>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::test::ScopedFunctionReplacement;

namespace {

// Rotation a quarter turn about the vertical axis, then a translation.
constexpr float quarter[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 100, 0, 0};

std::vector<std::pair<float, float>>* g_atan_args;
void fake_atan2(uint8_t*, CpuContext* ctx) {
    g_atan_args->push_back({vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14)});
    vesk::set_f32(ctx, 0, 0.75f);
}

class SceneGeometryTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_atan_args = &atan_args;
    }
    vesk::Vec3 vec(uint32_t at) { return {read_f32(at), read_f32(at + 4), read_f32(at + 8)}; }
    void expect_vec(uint32_t at, vesk::Vec3 want) {
        EXPECT_F32_BITS(read_f32(at), want.x);
        EXPECT_F32_BITS(read_f32(at + 4), want.y);
        EXPECT_F32_BITS(read_f32(at + 8), want.z);
    }
    void set_translation(uint32_t n, float x, float y, float z) {
        write_f32(n + SceneNode::position, x);
        write_f32(n + SceneNode::position + 4, y);
        write_f32(n + SceneNode::position + 8, z);
    }
    // Entry slot of root n with centre 0 and radius r.
    void place(uint32_t slot, uint32_t n, float r) {
        write_u32(WorldEntry::of(slot), n);
        write_f32(WorldEntry::of(slot) + WorldEntry::radius, r);
    }
    float run_f(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        run(f, args);
        return result_f32();
    }
    std::vector<std::pair<float, float>> atan_args;
};

TEST_F(SceneGeometryTest, AncestorTransformSkipsSiblings) {
    const uint32_t top = make();
    const uint32_t c2 = make(top); // its back link will be c1, a sibling
    const uint32_t c1 = make(top);
    set_local(top, quarter);
    set_translation(c1, 50, 50, 50);
    set_translation(c2, 1, 2, 3);
    const uint32_t out = 0x80400000;
    run(ovl1_func_8012948C, {out, c2, 0});
    // (1, 2, 3) through the quarter turn: 1 * (0, 0, -1) + 2 * (0, 1, 0) + 3 * (1, 0, 0), then + (100, 0, 0)
    expect_vec(out + 0x24, {103, 2, -1});
    expect_vec(out, {0, 0, -1});
    run(ovl1_func_80129384, {out + 0x40, c2});
    expect_vec(out + 0x40, {103, 2, -1});
    // relative to its parent: its own local transform
    run(ovl1_func_8012948C, {out, c2, top});
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(out + 4 * i), read_u32(c2 + 0x18 + 4 * i));
    run(ovl1_func_80129580, {out + 0x40, c2, top});
    expect_vec(out + 0x40, {1, 2, 3});
    // the walk also stops when the ancestor is met as a previous sibling
    run(ovl1_func_80129580, {out + 0x40, c2, c1});
    expect_vec(out + 0x40, {1, 2, 3});
    // relative to itself: the identity
    run(ovl1_func_8012948C, {out, c2, c2});
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(out + 4 * i), read_u32(identity + 4 * i));
    // x and z of the world position; the local translation with f0 = z
    run(ovl1_func_8012969C, {out + 0x50, c2});
    EXPECT_F32_BITS(read_f32(out + 0x50), 103.0f);
    EXPECT_F32_BITS(read_f32(out + 0x54), -1.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_801299E8, {out + 0x60, c2}), 3.0f);
    expect_vec(out + 0x60, {1, 2, 3});
}

TEST_F(SceneGeometryTest, NullNodeGivesTheIdentityTranslation) {
    write_f32(identity + 0x24, 7.0f); // to tell it from zeros
    run(ovl1_func_80129384, {0x80400000, 0});
    expect_vec(0x80400000, {7, 0, 0});
}

TEST_F(SceneGeometryTest, Headings) {
    ScopedFunctionReplacement atan(func_80057710, fake_atan2);
    struct Case {
        float x, z;
        bool called;
        float want_x;
    };
    const Case cases[] = {{0.5f, -2.0f, true, 0.5f}, {0.0f, -1.0f, true, 0.0f}, {-0.0f, 3.0f, true, 0.0f},
                          {0.0f, 0.0f, false, 0}, {NAN, 0.0f, true, NAN}};
    const uint32_t n = make();
    for (const Case& c : cases) {
        for (TranslatedFunction f : {ovl1_func_80129908, ovl1_func_80129978}) {
            atan_args.clear();
            write_f32(n + 0x30, c.x);
            write_f32(n + 0x38, c.z);
            const float h = run_f(f, {n});
            ASSERT_EQ(atan_args.size(), c.called ? 1u : 0u) << c.x << " " << c.z;
            if (!c.called) {
                EXPECT_F32_BITS(h, 0.0f);
                continue;
            }
            EXPECT_F32_BITS(h, 0.75f);
            EXPECT_EQ(vesk::f32_to_bits(atan_args[0].first), vesk::f32_to_bits(c.want_x));
            EXPECT_F32_BITS(atan_args[0].second, c.z);
        }
    }
}

TEST_F(SceneGeometryTest, DistancesAndBearingBetweenObjects) {
    ScopedFunctionReplacement atan(func_80057710, fake_atan2);
    const uint32_t a = make(), b = make(), part = make(b), loose = make();
    set_translation(a, 3, 10, 4);
    set_translation(b, 0, 4, 0);
    set_translation(part, 9, 9, 9); // b has no flag 0x100: the part stands where b does
    place(0, a, 2.0f);
    place(5, b, 6.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_80129A28, {a, part}), 5.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_80129ABC, {a, b}), std::sqrt((9.0f + 36.0f) + 16.0f));
    EXPECT_F32_BITS(run_f(ovl1_func_80129A04, {part}), 6.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_80129A04, {loose}), 0.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_80129B64, {a, b}), 0.75f);
    ASSERT_EQ(atan_args.size(), 1u);
    EXPECT_F32_BITS(atan_args[0].first, -3.0f);
    EXPECT_F32_BITS(atan_args[0].second, -4.0f);
    // same x and z: bearing 0 without a call, horizontal distance 0, full distance the height
    set_translation(b, 3, 4, 4);
    atan_args.clear();
    EXPECT_F32_BITS(run_f(ovl1_func_80129B64, {a, b}), 0.0f);
    EXPECT_TRUE(atan_args.empty());
    EXPECT_F32_BITS(run_f(ovl1_func_80129A28, {a, b}), 0.0f);
    EXPECT_F32_BITS(run_f(ovl1_func_80129ABC, {a, b}), 6.0f);
    // a node without an entry stands at the origin
    EXPECT_F32_BITS(run_f(ovl1_func_80129A28, {loose, a}), 5.0f);
    // difference a - b, negated by s2
    ctx.r[vesk::reg::s2] = 0;
    run(ovl1_func_80129C10, {0x80400000, a, b});
    expect_vec(0x80400000, {0, 6, 0});
    ctx.r[vesk::reg::s2] = 1;
    run(ovl1_func_80129C10, {0x80400000, a, b});
    expect_vec(0x80400000, {-0.0f, -6, -0.0f});
}

TEST_F(SceneGeometryTest, SectorIndex) {
    write_f32(0x80110360, 0.5f);
    write_f32(0x80110364, 1.0f);
    struct Case {
        float a, b;
        uint32_t want;
    };
    const Case cases[] = {{1.0f, 1.0f, 0}, {0.0f, 3.7f, 4}, {2.0f, 0.0f, 6}, {0.0f, 9.0f, 1}, {0.0f, 7.5f, 0}};
    for (const Case& c : cases) {
        set_float_arg(12, c.a);
        set_float_arg(14, c.b);
        call(ovl1_func_80129270);
        const float q = ((c.b - c.a) + 0.5f) / 1.0f;
        EXPECT_EQ(result_u32(), static_cast<uint32_t>(static_cast<int32_t>(std::floor(q))) & 7u) << c.a << " " << c.b;
        EXPECT_EQ(result_u32(), c.want);
    }
}

TEST_F(SceneGeometryTest, HeadingRotation) {
    ScopedFunctionReplacement sine(func_8002C7E0, [](uint8_t*, CpuContext* ctx) {
        EXPECT_F32_BITS(vesk::get_f32(ctx, 12), 0.25f);
        vesk::set_f32(ctx, 0, 0.6f);
    });
    ScopedFunctionReplacement cosine(func_8002CDF4, [](uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 0.8f); });
    write_f32(0x80110368, 2.0f);
    const uint32_t n = make();
    set_translation(n, 5, 6, 7);
    run(ovl1_func_801292B0, {n, vesk::f32_to_bits(0.25f)});
    const float want[12] = {0.8f, 0, -0.6f, 0, 2.0f, 0, 0.6f, 0, 0.8f, 5, 6, 7};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(n + 0x18 + 4 * i), want[i]) << i;
}

} // namespace
