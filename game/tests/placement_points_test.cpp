#include "object_fixture.h"
#include "records/depots.h"

#include <bit>

namespace objtest {
namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// A reference squared distance in single steps, grouped ((dx² + dy²) + dz²).
float ref_sq(float ax, float ay, float az, float x, float y, float z) {
    const float dx = ax - x, dy = ay - y, dz = az - z;
    const float xy = dx * dx + dy * dy;
    return xy + dz * dz;
}

class PlacementTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        write_u32(PlacementPoint::list, 0);
        write_f32(PlacementPoint::craft_start, 1.0e6f);
        write_f32(PlacementPoint::best_start, 0.0f);
        write_f32(PlacementPoint::choose_occ_start, 1.0e6f);
        write_f32(PlacementPoint::occupied_start, 5.0e5f);
    }
    uint32_t point(float x, float y, float z) { return run(ovl1_func_8017400C, {bits(x), bits(y), bits(z)}); }
    std::vector<uint32_t> listed() {
        const uint32_t l = read_u32(PlacementPoint::list);
        std::vector<uint32_t> out;
        for (uint32_t e = read_u32(l + PtrVector::begin); e < read_u32(l + PtrVector::end); e += 4)
            out.push_back(read_u32(e));
        return out;
    }
    uint32_t capacity() {
        const uint32_t l = read_u32(PlacementPoint::list);
        return (read_u32(l + PtrVector::cap_end) - read_u32(l + PtrVector::begin)) / 4;
    }
    uint32_t craft(uint32_t slot, int32_t kind, float x, float y, float z) {
        const uint32_t o = place(slot, 10 + slot, make_node(slot, 0, 0, kind), class_at(1));
        write_f32(o + GameObj::position, x);
        write_f32(o + GameObj::position + 4, y);
        write_f32(o + GameObj::position + 8, z);
        return o;
    }
};

TEST_F(PlacementTest, TheFirstPointMakesTheHeaderAndTheStorageDoubles) {
    const uint32_t p = point(1.0f, 2.0f, 3.0f);
    const uint32_t l = read_u32(PlacementPoint::list);
    ASSERT_NE(l, 0u);
    ASSERT_GE(heap().allocated.size(), 3u);
    EXPECT_EQ(heap().allocated[0].second, 20u); // the point
    EXPECT_EQ(heap().allocated[1], (std::pair<uint32_t, uint32_t>{l, 16u}));
    EXPECT_EQ(heap().allocated[2].second, 4u);
    EXPECT_EQ(read_f32(p), 1.0f);
    EXPECT_EQ(read_f32(p + 4), 2.0f);
    EXPECT_EQ(read_f32(p + 8), 3.0f);
    EXPECT_EQ(read_u32(p + PlacementPoint::occupant), 0u);
    EXPECT_EQ(read_u32(p + PlacementPoint::word_c), 0u);
    const uint32_t caps[] = {1, 2, 4, 4, 8, 8, 8, 8};
    EXPECT_EQ(capacity(), caps[0]);
    std::vector<uint32_t> all{p};
    for (uint32_t i = 1; i < 8; ++i) {
        all.push_back(point(0.0f, 0.0f, static_cast<float>(i)));
        EXPECT_EQ(capacity(), caps[i]) << i;
    }
    EXPECT_EQ(listed(), all);
    EXPECT_EQ(read_u32(PlacementPoint::list), l); // one header
}

TEST_F(PlacementTest, DestroyTakesOutTheFirstEntryOnly) {
    const uint32_t p = 0x801F1000, q = 0x801F1020;
    run(ovl1_func_80173928, {p});
    run(ovl1_func_80173928, {q});
    run(ovl1_func_80173928, {p});
    run(ovl1_func_80174068, {p, 0x1234});
    EXPECT_EQ(read_u32(p + PlacementPoint::occupant), 0x1234u);
    run(ovl1_func_80174090, {p, 0});
    EXPECT_EQ(listed(), (std::vector<uint32_t>{q, p}));
    EXPECT_EQ(read_u32(p + PlacementPoint::occupant), 0u);
    EXPECT_TRUE(heap().freed.empty() || heap().freed.back() != p);
    run(ovl1_func_80174090, {q, 1});
    EXPECT_EQ(listed(), (std::vector<uint32_t>{p}));
    EXPECT_EQ(heap().freed.back(), q);
    // a point not in the list changes nothing
    run(ovl1_func_80174090, {0x801F1040, 0});
    EXPECT_EQ(listed(), (std::vector<uint32_t>{p}));
}

TEST_F(PlacementTest, SetPositionAndRelease) {
    const uint32_t p = point(0.0f, 0.0f, 0.0f);
    write_f32(0x801F2000, 4.0f), write_f32(0x801F2004, 5.0f), write_f32(0x801F2008, 6.0f);
    run(ovl1_func_80174070, {p, 0x801F2000});
    EXPECT_EQ(read_f32(p + 4), 5.0f);
    run(ovl1_func_80174068, {p, 9});
    run(ovl1_func_80174060, {p});
    EXPECT_EQ(read_u32(p + PlacementPoint::occupant), 0u);
}

TEST_F(PlacementTest, OnlyCraftNodesCountForTheCraftDistance) {
    const uint32_t a = craft(1, 1, 3.0f, 0.5f, -1.0f);
    const uint32_t b = craft(2, 6, 0.3f, 0.7f, 0.1f);
    const uint32_t c = craft(3, 2, 0.0f, 0.0f, 0.0f); // on the spot, but not a craft
    set_active({a, c});
    set_args({bits(0.1f), bits(0.2f), bits(0.3f)});
    call(ovl1_func_80173850);
    EXPECT_F32_BITS(result_f32(), ref_sq(3.0f, 0.5f, -1.0f, 0.1f, 0.2f, 0.3f));
    set_active({a, b, c});
    set_args({bits(0.1f), bits(0.2f), bits(0.3f)});
    call(ovl1_func_80173850);
    EXPECT_F32_BITS(result_f32(), ref_sq(0.3f, 0.7f, 0.1f, 0.1f, 0.2f, 0.3f));
    set_active({c});
    set_args({bits(0.1f), bits(0.2f), bits(0.3f)});
    call(ovl1_func_80173850);
    EXPECT_F32_BITS(result_f32(), 1.0e6f);
}

TEST_F(PlacementTest, OccupiedDistanceStartsFromItsConstant) {
    set_args({bits(1.0f), bits(1.0f), bits(1.0f)});
    call(ovl1_func_80173F40);
    EXPECT_F32_BITS(result_f32(), 5.0e5f); // no list
    const uint32_t p = point(2.0f, 3.0f, 4.0f);
    point(1.0f, 1.0f, 1.0f); // free: does not count
    set_args({bits(1.0f), bits(1.0f), bits(1.0f)});
    call(ovl1_func_80173F40);
    EXPECT_F32_BITS(result_f32(), 5.0e5f);
    run(ovl1_func_80174068, {p, 1});
    set_args({bits(1.0f), bits(1.0f), bits(1.0f)});
    call(ovl1_func_80173F40);
    EXPECT_F32_BITS(result_f32(), ref_sq(2.0f, 3.0f, 4.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(PlacementTest, ChooseCases) {
    EXPECT_EQ(run(ovl1_func_80173DA4, {}), 0u); // no list
    set_active({craft(1, 1, 0.0f, 0.0f, 0.0f)});
    const uint32_t near = point(1.0f, 0.0f, 0.0f);   // craft 1, occupied 81
    const uint32_t far = point(5.0f, 0.0f, 0.0f);    // craft 25, occupied 25
    const uint32_t tie = point(-5.0f, 0.0f, 0.0f);   // craft 25, occupied 225
    const uint32_t occ = point(10.0f, 0.0f, 0.0f);
    run(ovl1_func_80174068, {occ, 1});
    EXPECT_EQ(run(ovl1_func_80173DA4, {}), far); // the earlier of two equal scores
    run(ovl1_func_80174068, {far, 1});
    // far now occupied: tie's occupied distance is 100, near's 16
    EXPECT_EQ(run(ovl1_func_80173DA4, {}), tie);
    // nothing above the starting best
    write_f32(PlacementPoint::best_start, 25.0f);
    EXPECT_EQ(run(ovl1_func_80173DA4, {}), 0u);
    write_f32(PlacementPoint::best_start, 0.0f);
    run(ovl1_func_80174068, {near, 1});
    run(ovl1_func_80174068, {tie, 1});
    EXPECT_EQ(run(ovl1_func_80173DA4, {}), 0u); // all occupied
}

} // namespace
} // namespace objtest
