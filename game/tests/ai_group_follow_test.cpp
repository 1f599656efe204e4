#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

using ai_test::count_calls;

class AiGroupFollowTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        // no member distance, far, offset, fire no-member distance, close, close speed, blocked speed,
        // target moved, goal near.
        floats(0x80114534, {1000.0f, 100.0f, 3.0f, 10.0f, 16.0f, 0.25f, 0.75f, 49.0f, 4.0f});
        floats(0x80114B90, {25.0f, 6.5f});
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_80134D80, "nearest_any", 2, {}, 0x80475000);
        fake(ovl1_func_80156908, "aim", 1);
        fake(ovl1_func_80156F3C, "steer2", 1);
        fake(ovl1_func_801577A8, "close_steer", 1);
        fake(ovl1_func_801339E0, "allies", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        fake(ovl1_func_801584C0, "stuck", 1);
        fake(ovl1_func_80155A9C, "follow", 1);
        fake(ovl1_func_80156494, "evade", 1);
        fake(ovl1_func_801585D0, "unroute", 1);
        fake(ovl1_func_8015847C, "snapshot", 1);
        second = object(3, 7, {0.0f, 0.0f, 4.0f});
        write_u32(second + GameObj::controls, controls_at + 0x100);
        write_u32(second + GameObj::weapons, weapons_at);
        first_task = make(u);
        t = make(second);
        take_trace();
    }
    uint32_t make(uint32_t unit) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144DC8, {x, unit, target}), x);
        return x;
    }
    Lines run(TranslatedFunction f, uint32_t task, int32_t status) {
        write_u32(task + T::status, static_cast<uint32_t>(status));
        write_u32(task + T::request, 0xFFFFFFFFu);
        take_trace();
        vesk::gc::call(rdram, &ctx, f, {task});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "allied" && n != "nearest_any") out.push_back(n);
        }
        return out;
    }
    int32_t request(uint32_t task) { return static_cast<int32_t>(read_u32(task + T::request)); }
    uint32_t second = 0, first_task = 0, t = 0;
};

TEST_F(AiGroupFollowTest, ConstructionQueuesBehindTheGroup) {
    EXPECT_EQ(read_u32(t + T::vtable), 0x801145C0u);
    EXPECT_EQ(read_u32(t + T::status), 1u);
    EXPECT_EQ(request(t), 1);
    EXPECT_F32_BITS(read_f32(t + T::standoff), 6.5f);
    const uint32_t g = read_u32(t + T::group);
    EXPECT_EQ(read_u32(first_task + T::group), g);
    EXPECT_EQ(read_u32(g + GroupRec::count), 2u);
    run(ovl1_func_80144740, t, 1);
    EXPECT_EQ(request(t), 4);
}

TEST_F(AiGroupFollowTest, TheFirstMemberNeverFollows) {
    // Entering 4: the first member has nobody ahead (1000 above 100): the approach.
    run(ovl1_func_80144740, first_task, 4);
    EXPECT_EQ(request(first_task), 2);
    EXPECT_EQ(run(ovl1_func_80144888, first_task, 4), Lines{});
    EXPECT_EQ(request(first_task), 2);
    // The second follows the first only while the first approaches.
    run(ovl1_func_80144740, t, 4);
    EXPECT_EQ(request(t), -1); // 16 from the first: close enough
    EXPECT_EQ(read_u32(t + T::offset_x), 0u);
    EXPECT_F32_BITS(read_f32(t + T::offset_z), 3.0f);
    struct Case {
        int32_t ahead_status;
        Lines calls;
        int32_t request;
    } cases[] = {{2, {"close_steer"}, -1}, {5, {}, 2}, {4, {}, 2}, {3, {}, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ahead_status);
        write_u32(first_task + T::status, static_cast<uint32_t>(k.ahead_status));
        EXPECT_EQ(run(ovl1_func_80144888, t, 4), k.calls);
        EXPECT_EQ(request(t), k.request);
        EXPECT_EQ(read_u32(t + T::target_obj), k.request == -1 ? u : target);
    }
    // Far from the member ahead: straight to the approach.
    place(second, {0.0f, 0.0f, 10.5f});
    run(ovl1_func_80144740, t, 4);
    EXPECT_EQ(request(t), 2);
}

TEST_F(AiGroupFollowTest, TheAttackSpeedWithoutAMemberAheadUsesItsOwnDistance) {
    set_result("aim", 1);
    struct Case {
        float fire_no_member2;
        uint32_t ally;
        float speed;
        bool fires;
    } cases[] = {{10.0f, 0, 0.25f, true}, {10.0f, 1, 0.25f, false}, {16.0f, 0, 0.0f, true}, {16.0f, 1, 0.75f, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fire_no_member2 + k.ally);
        write_f32(0x80114540, k.fire_no_member2);
        set_result("allies", k.ally);
        write_f32(controls_at + 0xCC, 9.0f);
        Lines want{"aim", "steer2", "allies"};
        if (k.fires) want.push_back("trigger");
        EXPECT_EQ(run(ovl1_func_80144888, first_task, 5), want);
        EXPECT_F32_BITS(read_f32(controls_at + 0xCC), k.speed);
    }
    // The second member: 16 from the first is not close (16).
    set_result("allies", 0);
    run(ovl1_func_80144888, t, 5);
    EXPECT_F32_BITS(read_f32(controls_at + 0x100 + 0xCC), 0.0f);
    set_result("aim", 2); // only 1 keeps the attack
    EXPECT_EQ(run(ovl1_func_80144888, t, 5), Lines{"aim"});
    EXPECT_EQ(request(t), 2);
}

TEST_F(AiGroupFollowTest, TheEndsOfTheUpdate) {
    set_result("allied", 1);
    EXPECT_EQ(run(ovl1_func_80144888, t, 2), Lines{});
    EXPECT_EQ(request(t), 13);
    set_result("allied", 0);
    write_u32(second + GameObj::weapons, 0);
    EXPECT_EQ(run(ovl1_func_80144888, t, 2), Lines{});
    EXPECT_EQ(request(t), 13);
    write_u32(second + GameObj::weapons, weapons_at);
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(run(ovl1_func_80144888, t, 2), Lines{});
    EXPECT_EQ(request(t), 13);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    write_u32(target + GameObj::serial, 6);
    EXPECT_EQ(run(ovl1_func_80144888, t, 13), Lines{});
    EXPECT_EQ(request(t), -1);
    EXPECT_EQ(run(ovl1_func_80144888, t, 3), Lines{"evade"});
}

TEST_F(AiGroupFollowTest, TheApproachAndItsExits) {
    vesk::st_vec3(rdram, t + T::goal, {0.0f, 0.0f, 20.0f});
    struct Case {
        uint32_t aim, stuck;
        float target_z, unit_z;
        Lines calls;
        int32_t request;
    } cases[] = {
        {1, 0, 20.0f, 0.0f, {"aim"}, 5},
        {0, 1, 20.0f, 0.0f, {"aim", "stuck"}, 3},
        {0, 0, 27.5f, 0.0f, {"aim", "stuck"}, 2},
        {0, 0, 20.0f, 18.5f, {"aim", "stuck"}, 2},
        {0, 0, 27.0f, 18.0f, {"aim", "stuck", "follow"}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target_z + k.unit_z);
        set_result("aim", k.aim);
        set_result("stuck", k.stuck);
        place(target, {0.0f, 0.0f, k.target_z});
        place(second, {0.0f, 0.0f, k.unit_z});
        EXPECT_EQ(run(ovl1_func_80144888, t, 2), k.calls);
        EXPECT_EQ(request(t), k.request);
    }
}

TEST_F(AiGroupFollowTest, DestroyingInTheApproachDropsTheRouteAndTheGroup) {
    const uint32_t g = read_u32(t + T::group);
    write_u32(t + T::status, 2);
    vesk::gc::call(rdram, &ctx, ovl1_func_80144D64, {t, 3u});
    EXPECT_EQ(trace_of({"unroute"}), (Lines{"unroute " + hex(t)}));
    EXPECT_EQ(read_u32(g + GroupRec::count), 1u);
    EXPECT_EQ(read_u32(GroupList::count), 1u);
    EXPECT_TRUE(freed(t));
    write_u32(first_task + T::status, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_80144D64, {first_task, 3u});
    EXPECT_EQ(count_calls(trace(), "snapshot"), 1);
    EXPECT_EQ(read_u32(GroupList::count), 0u);
    EXPECT_TRUE(freed(g));
}

TEST_F(AiGroupFollowTest, AReturnAlreadyWithinItsRadiusMarksTheUnitAtOnce) {
    fake(ovl1_func_80135374, "obstacle", 2, {}, 0x80476000);
    place(u, {0.0f, 0.0f, 15.5f}); // 4.5 from the base (target): 20.25 < 25
    const uint32_t r = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {MoveTask::size});
    vesk::gc::call(rdram, &ctx, ovl1_func_80144C98, {r, u, target});
    EXPECT_EQ(read_u32(r + T::vtable), 0x80114558u);
    set_slot(0x80114558, 12, 0x80144BD0);
    map(0x80144BD0, ovl1_func_80144BD0);
    const uint32_t flags = read_u32(node + SceneNode::flags);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80150E24, {r});
    EXPECT_EQ(read_u32(node + SceneNode::flags), flags | 0x200u);
    EXPECT_EQ(count_calls(trace(), "obstacle"), 0);
    // Out of the radius the move update runs, the base left out of the obstacle search.
    write_u32(node + SceneNode::flags, flags);
    place(u, {0.0f, 0.0f, 15.0f});
    write_u32(r + T::status, 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144BD0, {r}), 1u);
    EXPECT_EQ(read_u32(node + SceneNode::flags), flags);
    EXPECT_EQ(read_u32(r + T::ignore), target);
    EXPECT_EQ(read_u32(r + T::nearest), 0x80476000u);
    EXPECT_EQ(trace_of({"obstacle"}), (Lines{"obstacle " + hex(u) + " " + hex(target)}));
    // The base gone: the end.
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144BD0, {r}), 0u);
    EXPECT_EQ(read_u32(r + T::request), 13u);
}

TEST_F(AiGroupFollowTest, Registration) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_80144B5C, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be420 6 80144f38", "register 801be42c 7 80144ed4",
                                             "register 801be438 3f1 80144e54", "register 801be444 3f2 80144cd8"}));
    EXPECT_EQ(read_u32(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144E54, {}) + T::vtable), 0x801145C0u);
    EXPECT_EQ(read_u32(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144CD8, {}) + T::vtable), 0x80114558u);
}

} // namespace
