#include <cstdio>
#include <string>
#include <vector>

#include "mission_world.h"
#include "records/mission.h"
#include "records/ingame.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

void no_object(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, 0); }

std::string created_text(uint32_t cls, uint32_t team, float x, float y, float z) {
    char b[96];
    std::snprintf(b, sizeof b, "create %x %x %g %g %g", cls, team, x, y, z);
    return b;
}

class ObjectsTest : public mission_test::InterfaceWorld {
public:
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    std::vector<uint32_t> marks() {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < read_u32(ObjPool::objective_count); ++i) v.push_back(read_u32(ObjPool::objectives + 4 * i));
        return v;
    }
};

TEST_F(ObjectsTest, CreatedObjectsStandOnTheGroundAtTheRoutesStart) {
    make_path(5, {{40.0f, 80.0f}, {0.0f, 0.0f}});
    make_path(6, {});
    const uint32_t h = run(ovl1_func_801B3F44, {0x25, 2, 5});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{created_text(0x25, 2, 40.0f, mission_test::terrain_height(40.0f, 80.0f), 80.0f)}));
    const uint32_t o = obj(100);
    EXPECT_EQ(h, handle(o));
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), mission_test::terrain_height(40.0f, 80.0f));
    EXPECT_EQ(run(ovl1_func_801B3F44, {0x25, 2, 9}), 0u); // no route
    EXPECT_EQ(run(ovl1_func_801B3F44, {0x25, 2, 6}), 0u); // a route without points
    EXPECT_TRUE(take_calls().empty());
    ScopedFunctionReplacement fail(ovl1_func_80138B04, no_object);
    EXPECT_EQ(run(ovl1_func_801B3F44, {0x25, 2, 5}), 0u);
}

TEST_F(ObjectsTest, CreatedBesideAnotherObject) {
    const uint32_t at = make_obj({.slot = 3, .x = 7.0f, .z = 9.0f});
    write_f32(at + GameObj::position + 4, 55.0f);
    const uint32_t h = run(ovl1_func_801B4020, {0x26, 4, handle(at)});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{created_text(0x26, 4, 7.0f, 55.0f, 9.0f)}));
    EXPECT_EQ(h, handle(obj(100)));
    EXPECT_EQ(run(ovl1_func_801B4020, {0x26, 4, handle(at) + 0x200}), 0u);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(ObjectsTest, RemovalIsIgnoredOnceTheMissionIsDecided) {
    const uint32_t o = make_obj({.slot = 3});
    run(ovl1_func_801B3EB8, {handle(o)});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("slot4", {o})}));
    write_u8(Session::mission_result, 1);
    run(ovl1_func_801B3EB8, {handle(o)});
    EXPECT_TRUE(take_calls().empty());
    write_u8(Session::mission_result, 0);
    write_u32(ObjPool::in_use + 4 * 3, 0);
    run(ovl1_func_801B3EB8, {handle(o)});
    run(ovl1_func_801B3EB8, {0});
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(ObjectsTest, DamageFillsTheRecordAndTheVector) {
    write_f32(0x8011F200, 2.5f);
    for (uint32_t a = 0x802D6040; a < 0x802D606C; a += 4) write_u32(a, 0xFFFFFFFF);
    const uint32_t o = make_obj({.slot = 3, .kind = 6});
    run(ovl1_func_801B2890, {handle(o), 75});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("slot22", {o + mission_test::MissionWorld::damage_delta, 0x802D6040, 0x802D6060})}));
    EXPECT_EQ(read_u32(0x802D6040), 0u);
    EXPECT_EQ(read_u32(0x802D6044), 0u);
    EXPECT_EQ(read_u16(0x802D6048), 1u);
    EXPECT_EQ(read_u16(0x802D604A), 0u);
    EXPECT_EQ(read_u32(0x802D604C), 75u);
    EXPECT_F32_BITS(read_f32(0x802D6060), 0.0f);
    EXPECT_F32_BITS(read_f32(0x802D6064), 2.5f);
    EXPECT_F32_BITS(read_f32(0x802D6068), 0.0f);
    // No damage to a unit without its controller, nor to what does not resolve.
    for (int32_t kind : {1, 6}) {
        const uint32_t u = make_obj({.slot = 4, .kind = kind, .controller = false});
        run(ovl1_func_801B2890, {handle(u), 10});
    }
    run(ovl1_func_801B2890, {handle(o) + 0x200, 10});
    EXPECT_TRUE(take_calls().empty());
    const uint32_t fixed = make_obj({.slot = 5, .kind = 3, .controller = false});
    run(ovl1_func_801B2890, {handle(fixed), 10});
    EXPECT_EQ(take_calls().size(), 1u);
}

TEST_F(ObjectsTest, TheObjectiveMarks) {
    std::vector<uint32_t> o;
    for (uint32_t i = 0; i < 14; ++i) o.push_back(make_obj({.slot = 10 + i, .serial = 2}));
    run(ovl1_func_801B3AFC, {handle(o[0])});
    run(ovl1_func_801B3AFC, {handle(o[0])});
    EXPECT_EQ(marks(), (std::vector<uint32_t>{o[0]}));
    EXPECT_EQ(read_u32(o[0] + GameObj::objective), 1u);
    run(ovl1_func_801B3AFC, {handle(o[1])});
    run(ovl1_func_801B3AFC, {handle(o[2])});
    run(ovl1_func_801B3A68, {handle(o[0])});
    EXPECT_EQ(marks(), (std::vector<uint32_t>{o[2], o[1]}));
    EXPECT_EQ(read_u32(o[0] + GameObj::objective), 0u);
    run(ovl1_func_801B3A68, {handle(o[0])}); // not marked: the list stays
    EXPECT_EQ(marks(), (std::vector<uint32_t>{o[2], o[1]}));
    // Twelve fit; the thirteenth is refused and the grid pointer after the list stays.
    write_u32(ObjPool::grid, 0x80481234);
    for (uint32_t i = 3; i < 13; ++i) run(ovl1_func_801B3AFC, {handle(o[i])});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
    run(ovl1_func_801B3AFC, {handle(o[13])});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
    EXPECT_EQ(read_u32(o[13] + GameObj::objective), 0u);
    EXPECT_EQ(read_u32(ObjPool::grid), 0x80481234u);
    EXPECT_EQ(marks().back(), o[12]);
}

TEST_F(ObjectsTest, ScrapAndPilotsOfATeam) {
    call(ovl1_func_801B46A0);
    const uint32_t rec = TeamRec::of(3);
    write_u32(rec + TeamRec::scrap_limit, 30);
    write_u32(rec + TeamRec::pilot_limit, 4);
    write_u32(rec + TeamRec::scrap, 10);
    EXPECT_EQ(run(ovl1_func_801B3638, {3, 40}), 30u);
    EXPECT_EQ(run(ovl1_func_801B3614, {3}), 30u);
    EXPECT_EQ(run(ovl1_func_801B35F0, {3}), 30u);
    EXPECT_EQ(run(ovl1_func_801B3684, {3, static_cast<uint32_t>(-50)}), static_cast<uint32_t>(-20));
    EXPECT_EQ(run(ovl1_func_801B3638, {3, 12}), 12u);
    EXPECT_EQ(run(ovl1_func_801B3710, {3, 9}), 4u);
    EXPECT_EQ(run(ovl1_func_801B375C, {3, static_cast<uint32_t>(-1)}), 3u);
    EXPECT_EQ(run(ovl1_func_801B36EC, {3}), 3u);
    EXPECT_EQ(run(ovl1_func_801B36C8, {3}), 4u);
}

TEST_F(ObjectsTest, PutOnTheGroundWithAndWithoutAWorldEntry) {
    make_path(5, {{40.0f, 80.0f}});
    const float y = mission_test::terrain_height(40.0f, 80.0f);
    const uint32_t o = make_obj({.slot = 3});
    const uint32_t n = node(o);
    for (uint32_t i = 0; i < 3; ++i) write_f32(n + SceneNode::local + 16 * i, 1.0f); // identity rotation
    write_f32(n + SceneNode::centre, 1.0f);
    write_f32(n + SceneNode::centre + 4, 2.0f);
    write_f32(n + SceneNode::centre + 8, 3.0f);
    run(ovl1_func_801B3B5C, {handle(o), 5});
    EXPECT_F32_BITS(read_f32(n + SceneNode::position), 40.0f);
    EXPECT_F32_BITS(read_f32(n + SceneNode::position + 4), y);
    EXPECT_F32_BITS(read_f32(n + SceneNode::position + 8), 80.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position), 41.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), y + 2.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), 83.0f);
    constexpr uint32_t entry = 0x80485000;
    write_u32(o + GameObj::entry, entry);
    write_f32(entry + WorldEntry::centre, -4.0f);
    write_f32(entry + WorldEntry::centre + 4, 0.5f);
    write_f32(entry + WorldEntry::centre + 8, 6.0f);
    run(ovl1_func_801B3B5C, {handle(o), 5});
    EXPECT_F32_BITS(read_f32(o + GameObj::position), 36.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), y + 0.5f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), 86.0f);
    // Nothing for an unknown route or a dead object.
    write_f32(o + GameObj::position, 0.0f);
    run(ovl1_func_801B3B5C, {handle(o), 9});
    run(ovl1_func_801B3B5C, {handle(o) + 0x200, 5});
    EXPECT_F32_BITS(read_f32(o + GameObj::position), 0.0f);
}

TEST_F(ObjectsTest, ObjectSettings) {
    const uint32_t o = make_obj({.slot = 3});
    const uint32_t p = make_obj({.slot = 4, .serial = 6});
    run(ovl1_func_801B3C60, {handle(o), 5});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("apparent", {o, 5})}));
    run(ovl1_func_801B3A3C, {handle(o), 0x12345});
    EXPECT_EQ(read_u16(o + GameObj::objective_value), 0x2345u);
    run(ovl1_func_801B35C4, {handle(o), 0x1F});
    EXPECT_EQ(read_u32(o + GameObj::mount_mask), 0x1Fu);
    run(ovl1_func_801B3CF4, {handle(o)}); // no player: nothing
    write_u32(ObjPool::player, p);
    run(ovl1_func_801B3CF4, {handle(o)});
    EXPECT_EQ(read_u32(p + GameObj::target), handle(o));
    run(ovl1_func_801B3CF4, {handle(o) + 0x200});
    EXPECT_EQ(read_u32(p + GameObj::target), 0u);
    // Unresolvable handles change nothing.
    run(ovl1_func_801B3C60, {0, 5});
    run(ovl1_func_801B3A3C, {0, 1});
    run(ovl1_func_801B35C4, {0, 1});
    EXPECT_TRUE(take_calls().empty());
    run(ovl1_func_801B35BC, {});
}

} // namespace
