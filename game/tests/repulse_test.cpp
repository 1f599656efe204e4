#include <cmath>

#include "object_fixture.h"
#include "records/family_a.h"
#include "records/ordnance.h"

namespace objtest {
namespace {

using vesk::f32_to_bits;

class RepulseTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.record(ovl1_func_801789F0, "take", 2);
        fakes.record(ovl1_func_80121C74, "box", 2, 1);
        fakes.record(func_800354CC, "start", 5, 4);
        fakes.record(ovl1_func_801AF5D8, "emit", 4);
        info = make_class(1, 0x56, 2);
        write_f32(info + 0xBC, 100.0f), write_f32(info + 0xC0, 30.0f), write_f32(info + 0xC4, 10.0f);
        write_f32(info + 0xC8, 2.0f), write_f32(info + 0xCC, 0.5f), write_f32(info + 0xD0, 0.25f);
        write_f32(info + 0xD4, 3.0f), write_f32(info + 0xD8, 0.75f), write_f32(info + 0xDC, 0.125f);
        write_u16(info + 0xB8, 0x35);
        write_f32(0x8011D410, 1.0f), write_f32(0x8011D414, 7.0f), write_f32(0x8011D418, 9.0f), write_f32(0x8011D41C, 0.01f);
        write_f32(0x8011D420, 1.0f), write_f32(0x8011D424, 5.0f), write_f32(0x8011D428, 11.0f), write_f32(0x8011D42C, 0.01f);
        o = place(1, 11, make_node(1), info, 0);
        write_f32(o + HitPointObj::hit_points, 100.0f);
        write_u32(o + FamilyAObj::sound, 0xFFFFFFFF);
        for (uint32_t i = 0; i < 3; ++i) write_f32(o + GameObj::position + 4 * i, 0.0f);
        write_u32(OrdnanceList::at + OrdnanceList::sentinel, 0);
    }
    // A craft in slot i at (x, 0, 0) with velocity (0, 1, 0).
    uint32_t craft(uint32_t i, float x) {
        const uint32_t n = make_node(i, 0, 0, 1);
        const uint32_t c = place(i, 10 + i, n, make_class(i), 0);
        write_f32(n + SceneNode::position, x);
        write_u32(c + GameObj::entry, entry_at(i));
        write_f32(c + GameObj::velocity, 0.0f), write_f32(c + GameObj::velocity + 4, 1.0f), write_f32(c + GameObj::velocity + 8, 0.0f);
        return c;
    }
    void craft_list(std::initializer_list<uint32_t> cs) {
        const uint32_t store = 0x80490000;
        uint32_t p = store;
        for (uint32_t c : cs) write_u32(p, c), p += 4;
        write_u32(Craft::list + PtrVector::begin, store);
        write_u32(Craft::list + PtrVector::end, p);
    }
    void hit(float d) { run(ovl1_func_80198F6C, {o, f32_to_bits(d)}); }
    uint32_t info = 0, o = 0;
};

TEST_F(RepulseTest, BlastsOnlyPastTheThreshold) {
    const uint32_t c = craft(3, 5.0f);
    craft_list({c});
    hit(40.0f); // 0 lost before it
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("take", {o, f32_to_bits(40.0f)})});
    write_f32(o + HitPointObj::hit_points, 70.0f); // exactly 30 lost: still none
    fakes.clear_calls();
    hit(40.0f);
    EXPECT_EQ(fakes.calls().size(), 1u);
    write_f32(o + HitPointObj::hit_points, 60.0f); // 40 lost
    fakes.clear_calls();
    hit(40.0f);
    const std::vector<std::string> calls = fakes.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], call_text("start", {0x35, 0, 200, o + FamilyAObj::sound, 0}));
    EXPECT_EQ(calls[1], call_text("emit", {o, 4, f32_to_bits(1.0f), 60}));
    EXPECT_EQ(calls[3], call_text("take", {o, f32_to_bits(40.0f)}));
    // k = (2 * (1 / 5) + 0.5) * 40, e = 40 * 0.25
    const float k = (2.0f * (1.0f / 5.0f) + 0.5f) * 40.0f, e = 40.0f * 0.25f;
    const float vx = 0.0f + (5.0f * k - 0.0f * e), vy = 1.0f + (0.0f * k - 1.0f * e);
    EXPECT_F32_BITS(read_f32(c + GameObj::velocity), vx);
    EXPECT_F32_BITS(read_f32(c + GameObj::velocity + 4), vy);
    const float s = std::sqrt((vx * vx + vy * vy) + 0.0f);
    EXPECT_F32_BITS(read_f32(c + GameObj::speed), s);
    EXPECT_F32_BITS(read_f32(c + GameObj::speed + 4), 1.0f / s);
}

TEST_F(RepulseTest, CentreSphereSelfAndRadiusZero) {
    write_f32(o + HitPointObj::hit_points, 50.0f);
    const uint32_t at_centre = craft(3, 0.0f), on_sphere = craft(4, 10.0f), inside = craft(5, 9.999f);
    write_u32(o + GameObj::entry, entry_at(1));
    write_f32(o + GameObj::velocity + 4, 1.0f);
    craft_list({o, at_centre, on_sphere, inside});
    hit(4.0f);
    // at the centre: only the damping; k = (7 * 2 + 0.5) * 4 multiplies d = 0
    const float e = 4.0f * 0.25f;
    EXPECT_F32_BITS(read_f32(at_centre + GameObj::velocity), 0.0f);
    EXPECT_F32_BITS(read_f32(at_centre + GameObj::velocity + 4), 1.0f + (0.0f - 1.0f * e));
    EXPECT_F32_BITS(read_f32(on_sphere + GameObj::velocity + 4), 1.0f);
    EXPECT_NE(read_f32(inside + GameObj::velocity), 0.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4), 1.0f); // never itself
    // radius 0: nothing inside
    write_f32(info + 0xC4, 0.0f);
    write_f32(at_centre + GameObj::velocity + 4, 1.0f);
    hit(4.0f);
    EXPECT_F32_BITS(read_f32(at_centre + GameObj::velocity + 4), 1.0f);
}

TEST_F(RepulseTest, OrdnancePushedKeepsFlying) {
    write_f32(o + HitPointObj::hit_points, 50.0f);
    craft_list({});
    const uint32_t s = 0x80491000, n1 = 0x80491010, ord = 0x80491100, on = node_at(6);
    make_node(6, 0, 0, 0x33);
    write_u32(OrdnanceList::at + OrdnanceList::sentinel, s);
    write_u32(s + OrdnanceList::next, n1), write_u32(n1 + OrdnanceList::next, s), write_u32(n1 + OrdnanceList::object, ord);
    write_u32(ord + Ordnance::node, on);
    write_f32(on + SceneNode::position + 8, 2.0f);
    for (uint32_t i = 0; i < 3; ++i) write_f32(ord + Ordnance::velocity + 4 * i, i == 2 ? 8.0f : 0.0f);
    hit(2.0f);
    const float k = (3.0f * (1.0f / 2.0f) + 0.75f) * 2.0f, e = 2.0f * 0.125f;
    const float vz = 8.0f + (2.0f * k - 8.0f * e);
    EXPECT_F32_BITS(read_f32(ord + Ordnance::velocity + 8), vz);
    EXPECT_F32_BITS(read_f32(ord + Ordnance::speed), std::sqrt(0.0f + vz * vz));
    EXPECT_F32_BITS(read_f32(ord + Ordnance::speed + 4), 1.0f / std::sqrt(0.0f + vz * vz));
}

TEST_F(RepulseTest, ClassInfoConvertsTheCraftSlope) {
    ParamTable().f32(40, 0x102, 4.0f).f32(40, 0x103, 2.0f).f32(40, 0x104, 10.0f).write(rdram, 41);
    fakes.record(ovl1_func_80180FCC, "base", 3);
    const uint32_t proto = class_at(7), r = class_at(8);
    write_f32(proto + 0xC0, 30.0f);
    run(ovl1_func_801997E0, {r, proto, 40});
    EXPECT_F32_BITS(read_f32(r + 0xCC), (10.0f - 2.0f) / 4.0f);
    EXPECT_F32_BITS(read_f32(r + 0xC0), 30.0f);
    EXPECT_EQ(read_u16(r + 0xB8), 0x35u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011D518u);
}

} // namespace
} // namespace objtest
