#include <vector>

#include "records/camera.h"
#include "scene_fixture.h"

using namespace scene_test;

namespace {

void created(uint8_t*, CpuContext* ctx) { log_args("create", ctx, 1); }
void created_2(uint8_t*, CpuContext* ctx) { log_args("create2", ctx, 1); }
void removed(uint8_t*, CpuContext* ctx) { log_args("remove", ctx, 1); }

class WorldEntriesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        write_f32(0x80110300, 0.5f);
        fakes.record(&ovl1_func_801306EC, "shadow", 1);
        // graphics id 3: radius 4, corners (-1, 0, -2) and (3, 5, 2.5)
        const uint32_t gb = GraphicsBounds::of(3);
        const float v[7] = {4.0f, -1.0f, 0.0f, -2.0f, 3.0f, 5.0f, 2.5f};
        for (uint32_t i = 0; i < 7; ++i) write_f32(gb + 4 + 4 * i, v[i]);
    }
    uint32_t node_at(float x, float y, float z, uint8_t gid = 3) {
        const uint32_t n = make();
        write_u8(n + SceneNode::graphics_id, gid);
        write_f32(n + SceneNode::position, x);
        write_f32(n + SceneNode::position + 4, y);
        write_f32(n + SceneNode::position + 8, z);
        return n;
    }
    uint32_t create(uint32_t node, uint32_t seq = 0, uint32_t collide = 1) {
        return run(ovl1_func_80127080, {node, seq, collide});
    }
    uint16_t used() { return read_u16(EntryPool::used); }
};

TEST_F(WorldEntriesTest, CreationTakesBoundsCallbacksAndPlacement) {
    run(ovl1_func_801278B8, {callback_at(0, created)});
    run(ovl1_func_801278B8, {callback_at(1, created_2)});
    run(ovl1_func_801278E4, {callback_at(2, removed)});
    EXPECT_EQ(read_u8(EntryPool::create_count), 2);
    EXPECT_EQ(read_u8(EntryPool::remove_count), 1);
    const uint32_t n = node_at(10.0f, 20.0f, 30.0f);
    write_u32(n + SceneNode::kind, 3);
    const uint32_t e = create(n, 0xFFFE, 7);
    EXPECT_EQ(e, WorldEntry::of(0));
    EXPECT_EQ(used(), 1);
    EXPECT_EQ(read_u32(e), n);
    EXPECT_EQ(read_u16(e + WorldEntry::sequence), 0xFFFE);
    EXPECT_EQ(read_u8(e + WorldEntry::collides), 1);
    const float c[3] = {0.5f * (-1.0f + 3.0f), 0.5f * (0.0f + 5.0f), 0.5f * (-2.0f + 2.5f)};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(e + WorldEntry::centre + 4 * i), c[i]);
        EXPECT_F32_BITS(read_f32(n + SceneNode::centre + 4 * i), c[i]);
    }
    EXPECT_F32_BITS(read_f32(e + WorldEntry::radius), 4.0f);
    EXPECT_F32_BITS(read_f32(n + SceneNode::radius), 4.0f);
    EXPECT_F32_BITS(read_f32(e + WorldEntry::box_min), -1.0f);
    EXPECT_F32_BITS(read_f32(e + WorldEntry::box_max + 8), 2.5f);
    // identity rotation: the world position is the centre moved by the translation
    EXPECT_F32_BITS(read_f32(e + WorldEntry::position), c[0] + 10.0f);
    EXPECT_F32_BITS(read_f32(e + WorldEntry::position + 4), c[1] + 20.0f);
    EXPECT_F32_BITS(read_f32(e + WorldEntry::position + 8), c[2] + 30.0f);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("create", {e}), call_text("create2", {e}),
                                                       call_text("shadow", {e})}));
    EXPECT_EQ(read_u32(EntryPool::focus), 0u);
    // kind 4 bakes no shadow; no collision request gives flag 0
    fakes.clear_calls();
    const uint32_t m = node_at(0, 0, 0);
    write_u32(m + SceneNode::kind, 4);
    const uint32_t e2 = create(m, 1, 0);
    EXPECT_EQ(read_u8(e2 + WorldEntry::collides), 0);
    EXPECT_EQ(fakes.calls().size(), 2u);
    // destruction: removal callbacks, then a cleared slot
    fakes.clear_calls();
    run(ovl1_func_80127910, {e});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("remove", {e})}));
    for (uint32_t i = 0; i < WorldEntry::size; i += 4) EXPECT_EQ(read_u32(e + i), 0u);
    EXPECT_EQ(used(), 2); // not the top of the range
}

TEST_F(WorldEntriesTest, SlotReuseAndCount) {
    std::vector<uint32_t> e;
    for (int i = 0; i < 4; ++i) e.push_back(create(node_at(0, 0, 0)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i], WorldEntry::of(i));
    EXPECT_EQ(used(), 4);
    run(ovl1_func_80127910, {e[1]});
    EXPECT_EQ(used(), 4);
    EXPECT_EQ(create(node_at(0, 0, 0)), e[1]); // the freed slot comes back
    run(ovl1_func_80127910, {e[3]});
    EXPECT_EQ(used(), 3);
    run(ovl1_func_80127910, {e[2]});
    EXPECT_EQ(used(), 2); // once more: e[2] is the top now
    run(ovl1_func_80127910, {e[0]});
    EXPECT_EQ(used(), 2);
    EXPECT_EQ(create(node_at(0, 0, 0)), e[0]); // slot 0 free: the count stays
    EXPECT_EQ(used(), 2);
    // the iterator visits the used slots of the counted range
    write_u32(WorldEntry::of(3), 0x80380000); // outside the range
    run(ovl1_func_80127B88, {});
    EXPECT_EQ(run(ovl1_func_80127AEC, {}), e[0]);
    EXPECT_EQ(run(ovl1_func_80127AEC, {}), e[1]);
    EXPECT_EQ(run(ovl1_func_80127AEC, {}), 0u);
    EXPECT_EQ(run(ovl1_func_80127AEC, {}), 0u);
    EXPECT_EQ(read_u16(EntryPool::cursor), 2);
}

// The 168th entry takes the last slot (outside the counted range of 167);
// with every slot in use the next creation is refused and changes nothing.
TEST_F(WorldEntriesTest, AFullPoolRefusesTheNextEntryAndKeepsTheLastOne) {
    run(ovl1_func_801278B8, {callback_at(0, created)});
    std::vector<uint32_t> nodes;
    for (uint32_t i = 0; i < WorldEntry::count; ++i) {
        nodes.push_back(node_at(0, 0, 0));
        ASSERT_EQ(create(nodes.back(), i + 1), WorldEntry::of(i)) << i;
    }
    EXPECT_EQ(used(), 167);
    const uint32_t last = WorldEntry::of(167);
    std::vector<uint32_t> before;
    for (uint32_t off = 0; off < WorldEntry::size; off += 4) before.push_back(read_u32(last + off));
    fakes.clear_calls();
    const uint32_t extra = node_at(5, 5, 5);
    EXPECT_EQ(create(extra, 500), 0u);
    EXPECT_EQ(used(), 167);
    EXPECT_TRUE(fakes.calls().empty()) << "no creation callback for a refused entry";
    for (uint32_t off = 0; off < WorldEntry::size; off += 4) EXPECT_EQ(read_u32(last + off), before[off / 4]) << off;
    EXPECT_EQ(read_u32(last + WorldEntry::node), nodes[167]);
    EXPECT_EQ(read_u16(last + WorldEntry::sequence), 168);
    EXPECT_EQ(read_u32(extra + SceneNode::radius), 0u) << "the refused node is untouched";
    // a slot given back is found again
    run(ovl1_func_80127910, {WorldEntry::of(40)});
    EXPECT_EQ(create(extra, 500), WorldEntry::of(40));
    EXPECT_EQ(read_u32(WorldEntry::of(40) + WorldEntry::node), extra);
}

TEST_F(WorldEntriesTest, FocusFromCreationAndChange) {
    const uint32_t n1 = node_at(0, 0, 0), n2 = node_at(0, 0, 0);
    const uint32_t kid = make(n1);
    write_u32(n1 + SceneNode::flags, SceneNode::flag_player);
    const uint32_t e1 = create(n1);
    EXPECT_EQ(run(ovl1_func_80127B4C, {}), e1);
    write_u32(n2 + SceneNode::flags, SceneNode::flag_player);
    const uint32_t e2 = create(n2);
    EXPECT_EQ(run(ovl1_func_80127B4C, {}), e2);
    EXPECT_EQ(read_u32(n1 + SceneNode::flags), SceneNode::flag_player); // not walked
    // the camera follows the old focus: it moves to the new one
    write_u32(CameraRec::at + CameraRec::subject, e2);
    run(ovl1_func_8012808C, {e1});
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::subject), e1);
    EXPECT_EQ(read_u32(n2 + SceneNode::flags), 0u);
    EXPECT_EQ(read_u32(kid + SceneNode::flags), SceneNode::flag_player);
    // a camera on something else stays there
    write_u32(CameraRec::at + CameraRec::subject, 0x80390000);
    run(ovl1_func_8012808C, {e2});
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::subject), 0x80390000u);
    EXPECT_EQ(read_u32(kid + SceneNode::flags), 0u);
    write_u32(CameraRec::at + CameraRec::subject, e2);
    run(ovl1_func_8012808C, {0});
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::subject), 0u);
    EXPECT_EQ(run(ovl1_func_80127B4C, {}), 0u);
    EXPECT_EQ(read_u32(n2 + SceneNode::flags), 0u);
    // destroying the focus entry clears the focus but not the flags
    run(ovl1_func_8012808C, {e1});
    run(ovl1_func_80127910, {e1});
    EXPECT_EQ(run(ovl1_func_80127B4C, {}), 0u);
    EXPECT_EQ(read_u32(n1 + SceneNode::flags), SceneNode::flag_player);
}

TEST_F(WorldEntriesTest, FocusKindRecordBit) {
    EXPECT_EQ(run(ovl1_func_80127B5C, {}), 0u);
    const uint32_t n = node_at(0, 0, 0);
    write_u32(EntryPool::focus, create(n));
    EXPECT_EQ(run(ovl1_func_80127B5C, {}), 0u); // no kind data
    write_u32(n + SceneNode::kind_data, 0x80440000);
    write_u32(0x80440000 + 0x104, 0xFF);
    EXPECT_EQ(run(ovl1_func_80127B5C, {}), 0x20u);
}

TEST_F(WorldEntriesTest, PerFrameStep) {
    write_f32(LevelTimer::step, 1.0f);
    write_f32(0x8011032C, 5.0f);  // countdown per frame
    write_f32(0x80110330, 7.0f);  // step without speed
    write_f32(0x80110334, 30.0f); // r
    write_f32(0x80110338, 0.5f);
    write_f32(0x8011033C, 3.0f);
    struct Case {
        uint8_t code;
        int16_t phase;
        uint8_t timer;
        int16_t phase_1, phase_2;
        uint8_t code_2, timer_2;
    };
    const int32_t k = vesk::trunc_to_s32(30.0f * 0.5f * 3.0f * 2.0f); // speed 2
    const Case cases[] = {
        {0x25, 20, 3, static_cast<int16_t>((20 - k / 2) & 0x3FF), static_cast<int16_t>((20 - 2 * (k / 2)) & 0x3FF),
         0x25, 0},                                  // spin backwards, wrapping
        {0x16, 1000, 9, 1024, 1024, 10, 0},         // one-shot forward stops at 1024
        {0x17, 20, 0, 0, 0, 11, 0},                 // one-shot backward stops at 0
        {0x12, 1000, 0, 1030 & 0x3FF, 1060 & 0x3FF, 0x12, 0}, // loop, step 30
        {0x02, 1020, 12, (1020 + 7) & 0x3FF, (1020 + 14) & 0x3FF, 0x02, 2}, // no speed: the default step
        {0x20, 99, 0, 99, 99, 0x20, 0},             // low nibble 0: unchanged
        {0x0A, 5, 0, 5, 5, 0x0A, 0},                // stopped
        {0x00, 5, 0, 5, 5, 0x00, 0},
    };
    std::vector<uint32_t> nodes;
    for (const Case& c : cases) {
        const uint32_t n = node_at(1.0f, 2.0f, 3.0f);
        write_u8(n + SceneNode::anim_code, c.code);
        write_u16(n + SceneNode::anim_phase, static_cast<uint16_t>(c.phase));
        write_u8(n + SceneNode::timer, c.timer);
        write_u16(n + SceneNode::frame_word, 0xFFFF);
        create(n);
        nodes.push_back(n);
    }
    write_u32(WorldEntry::of(8), 0x00123456); // positive: skipped
    write_u16(EntryPool::used, 9);
    run(ovl1_func_801276E4, {});
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(static_cast<int16_t>(read_u16(nodes[i] + SceneNode::anim_phase)), cases[i].phase_1) << i;
    run(ovl1_func_801276E4, {});
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t n = nodes[i], e = WorldEntry::of(static_cast<uint32_t>(i));
        EXPECT_EQ(static_cast<int16_t>(read_u16(n + SceneNode::anim_phase)), cases[i].phase_2) << i;
        EXPECT_EQ(read_u8(n + SceneNode::anim_code), cases[i].code_2) << i;
        EXPECT_EQ(read_u8(n + SceneNode::timer), cases[i].timer_2) << i;
        EXPECT_EQ(read_u16(n + SceneNode::frame_word), 0);
        EXPECT_F32_BITS(read_f32(e + WorldEntry::position), 1.0f);
        EXPECT_F32_BITS(read_f32(e + WorldEntry::position + 8), 3.0f);
    }
    EXPECT_EQ(read_u32(WorldEntry::of(8) + WorldEntry::position), 0u);
}

TEST_F(WorldEntriesTest, LevelResetAndStubs) {
    write_u32(SceneTree::serial_counter, 500);
    write_u32(0x801BD9D0, 1);
    write_u32(0x801BD9D4, 2);
    EXPECT_EQ(run(ovl1_func_8012789C, {}), 1u);
    EXPECT_EQ(read_u32(SceneTree::serial_counter), 1u);
    EXPECT_EQ(read_u32(0x801BD9D0), 0u);
    EXPECT_EQ(read_u32(0x801BD9D4), 0u);
    ctx.r[vesk::reg::v0] = 5;
    EXPECT_EQ(run(ovl1_func_80127C88, {}), 0u);
}

} // namespace
