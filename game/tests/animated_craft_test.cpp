#include "object_fixture.h"

#include <cmath>

namespace objtest {
namespace {

using vesk::f32_to_bits;

constexpr uint32_t body = 0x80448000;
constexpr uint32_t player_obj = 0x801CABF4;

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
void slot5(uint8_t*, CpuContext* ctx) { log(call_text("slot5", {arg(ctx, 0), arg(ctx, 1)})); }
void slot38(uint8_t*, CpuContext* ctx) { log(call_text("v38", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); }
uint32_t g_made = 0;
// The pair routine as the console's sine and cosine give it.
void fake_sincos(uint8_t* rdram, CpuContext* ctx) {
    const float a = vesk::bits_to_f32(arg(ctx, 1));
    st_f32(rdram, arg(ctx, 0), std::sin(a));
    st_f32(rdram, arg(ctx, 0) + 4, std::cos(a));
}
void create_slot(uint8_t*, CpuContext* ctx) {
    log(call_text("create", {arg(ctx, 0), arg(ctx, 1)}));
    set_reg(ctx, v0, g_made);
}

class AnimatedTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        vt = logging_vtable(1);
        cls = make_class(1, 0x1D, 4);
        for (uint32_t i = 0; i < 39; ++i) write_f32(cls + 0xFC + 4 * i, static_cast<float>(i + 1));
        write_u16(cls + ObjClassInfo::class_id, 0x123);
        const Walker wk = walker(2, cls, vt, body, 0x1C0);
        node = wk.node;
        o = wk.object;
        write_u32(node + SceneNode::flags, 3u << 16);
        write_u16(node + SceneNode::class_id, 0x77);
    }
    uint32_t vt = 0, cls = 0, node = 0, o = 0;
};

TEST_F(AnimatedTest, ConstructorLinksTheBodyAndCopiesTheBlocks) {
    fakes.replace(ovl1_func_80184120, same_slot);
    const uint32_t q = GameObj::of(5);
    write_u32(q + GameObj::entry, entry_at(5));
    write_u32(q + 0x1A0, 7);
    write_f32(q + 0x1BC, 5.0f);
    EXPECT_EQ(run(ovl1_func_80173140, {q, node, cls, 0}), q);
    EXPECT_EQ(read_u32(q + GameObj::vtable), 0x80118F88u);
    EXPECT_EQ(read_u32(q + 0x1A0), 0u);
    EXPECT_EQ(read_u32(q + 0x1BC), 0u);
    EXPECT_EQ(read_u16(q + GameObj::crew), 0x77u);
    EXPECT_EQ(read_u32(q + 0x1A8), body);
    EXPECT_EQ(read_u32(body), entry_at(5));
    EXPECT_EQ(read_u32(body + 0x10C), q);
    EXPECT_EQ(read_u32(node + SceneNode::object), q);
    for (uint32_t i = 0; i < 39; ++i) EXPECT_F32_BITS(read_f32(q + 0x1C0 + 4 * i), static_cast<float>(i + 1));
    // a node of a kind without a body
    st_s32(rdram, node_at(6) + SceneNode::kind, 2);
    make_node(6, 0, 0, 2);
    const uint32_t r = GameObj::of(6);
    run(ovl1_func_80173140, {r, node_at(6), cls, 0});
    EXPECT_EQ(read_u32(r + 0x1A8), 0u);
}

TEST_F(AnimatedTest, SteeringAndSpeed) {
    write_f32(0x80119100, 2.0f);
    write_f32(0x80119104, 0.5f);
    write_f32(0x80119108, 3.0f), write_f32(0x8011910C, -1.0f), write_f32(0x80119110, 1.0f);
    write_f32(0x80119114, 0.25f), write_f32(0x80119118, -0.5f), write_f32(0x8011911C, 0.75f);
    write_f32(node + 0x18, 0.6f), write_f32(node + 0x20, 0.8f);
    write_f32(node + 0x30, -0.8f), write_f32(node + 0x38, 0.6f);
    // the zero direction: the zero-length scale for both components
    run(ovl1_func_80172EA4, {o, 0, 0});
    EXPECT_F32_BITS(read_f32(body + 0xC4), 3.0f * (0.6f * (0.0f * 0.5f) + 0.8f * (0.0f * 0.5f)));
    // a direction of length 5: scale 2 / 5
    run(ovl1_func_80172EA4, {o, f32_to_bits(3.0f), f32_to_bits(4.0f)});
    const float sc = 2.0f / 5.0f, x = 3.0f * sc, z = 4.0f * sc;
    const float turn = 3.0f * (0.6f * x + 0.8f * z);
    EXPECT_F32_BITS(read_f32(body + 0xC4), turn > 1.0f ? 1.0f : turn);
    const float fwd = 0.25f * (-0.8f * x + 0.6f * z);
    EXPECT_F32_BITS(read_f32(body + 0xD0), fwd);
    // speed 0 takes the reverse top speed and the reverse clamp
    write_f32(o + 0x1F4 + 0x14, 8.0f), write_f32(o + 0x1F4 + 0x18, 4.0f);
    write_f32(0x80119120, -1.0f), write_f32(0x80119124, 1.0f), write_f32(0x80119128, -0.75f), write_f32(0x8011912C, 0.5f);
    for (auto [v, want] : {std::pair<float, float>{0.0f, 0.0f / 4.0f}, {2.0f, 2.0f / 8.0f}, {-4.0f, -0.75f}, {-2.0f, -0.5f}, {16.0f, 1.0f}}) {
        run(ovl1_func_80172FDC, {o, f32_to_bits(v)});
        EXPECT_F32_BITS(read_f32(body + 0xD0), want);
    }
    // without a body nothing is steered
    write_u32(o + 0x1A8, 0);
    run(ovl1_func_80172EA4, {o, f32_to_bits(1.0f), 0});
    run(ovl1_func_80172FDC, {o, f32_to_bits(1.0f)});
}

TEST_F(AnimatedTest, ScalingByOneRestoresAllButTheGains) {
    for (uint32_t i = 0; i < 39; ++i) write_f32(o + 0x1C0 + 4 * i, 100.0f);
    run(ovl1_func_80172D14, {o, f32_to_bits(1.0f)});
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < 13; ++i) {
            const bool kept = k == 2 || (i >= 2 && i <= 4);
            EXPECT_F32_BITS(read_f32(o + 0x1C0 + 0x34 * k + 4 * i), kept ? 100.0f : static_cast<float>(13 * k + i + 1)) << k << " " << i;
        }
    run(ovl1_func_80172D14, {o, f32_to_bits(0.5f)});
    EXPECT_F32_BITS(read_f32(o + 0x1C0 + 0x34 + 4 * 12), 26.0f * 0.5f);
}

TEST_F(AnimatedTest, BodyCallbacksAndSmallOperations) {
    fakes.record(ovl1_func_8012A1E0, "new_body", 2, static_cast<int32_t>(0x80449000));
    fakes.record(ovl1_func_8012A2C8, "free_body", 1);
    write_u32(0x80449000 + 0x10C, 0x1234);
    EXPECT_EQ(run(ovl1_func_80173478, {5, 6}), 0x80449000u);
    EXPECT_EQ(read_u32(0x80449000 + 0x10C), 0u);
    write_u32(body + 0x10C, o);
    run(ovl1_func_8017342C, {body});
    run(ovl1_func_8017342C, {body});
    EXPECT_EQ(read_u32(body + 0x10C), 0u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("new_body", {5, 6}), call_text("v1", {o, 3}),
                                                       call_text("free_body", {body}), call_text("free_body", {body})}));
    fakes.clear_calls();
    fakes.record(ovl1_func_8012917C, "mark", 2);
    run(ovl1_func_80172E10, {o});
    EXPECT_EQ(read_u32(body + 0x104) & 0x20, 0x20u);
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{"mark " + call_text("", {node}).substr(1), "v4 " + call_text("", {o}).substr(1)}));
    write_u32(body + 0x104, 0x4);
    run(ovl1_func_80172E60, {o});
    EXPECT_EQ(read_u8(node + SceneNode::mode), 3u);
    write_u32(body + 0x104, 0x80);
    run(ovl1_func_80172E60, {o});
    EXPECT_EQ(read_u8(node + SceneNode::mode), 0u);
    write_f32(0x801190FC, 4.5f);
    set_args({o});
    call(ovl1_func_80172E8C);
    EXPECT_F32_BITS(result_f32(), 4.5f);
    EXPECT_EQ(run(ovl1_func_80172E9C, {o}), 1u);
}

TEST_F(AnimatedTest, AimTurnsFittedWeaponsOnly) {
    const uint32_t set = 0x8044A000, w = 0x8044B000, wn = node_at(10);
    make_node(10);
    for (uint32_t k = 0; k < WeaponSlotSet::size; k += 4) write_u32(set + k, 0);
    write_u32(o + GameObj::weapons, set);
    write_u32(set + WeaponSlotSet::weapons + 4, w);  // slot 1 fitted
    write_u32(set + WeaponSlotSet::weapons + 8, w);  // slot 2 not fitted
    write_u32(set + WeaponSlotSet::fitted, 0x2 | 0x8); // slot 3 fitted without a weapon
    write_u32(w + 8, wn);
    write_f32(wn + 0x3C, 7.0f);
    write_f32(0x801190F8, 2.0f);
    write_f32(body + 0xC8, 0.25f);
    fakes.record(func_80032358, "rotx", 2);
    run(ovl1_func_80172BF0, {o});
    EXPECT_EQ(fakes.calls({"rotx"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"rotx"})[0].substr(13), call_text("", {f32_to_bits(-0.5f)}));
    EXPECT_F32_BITS(read_f32(wn + 0x3C), 7.0f);
}

class AnimatedHitTest : public AnimatedTest {
protected:
    void SetUp() override {
        AnimatedTest::SetUp();
        fakes.record(ovl1_func_8016E350, "record_hit", 2);
        fakes.record(ovl1_func_8015B890, "flash", 4);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        fakes.replace(ovl1_func_8016FA08, fake_hp);
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.record(ovl1_func_80165C84, "template", 1, 0x8044C000);
        fakes.record(ovl1_func_80165EC8, "effect", 3, 0x8044D000);
        fakes.record(ovl1_func_801AF48C, "sound", 7, 1);
        fakes.record(func_800572CC, "rand", 0, 5);
        write_u32(0x8044D000 + 8, node_at(11));
        make_node(11);
        write_u32(node_at(11) + SceneNode::object, 0x8044E000);
        write_f32(0x80118F6C, 0.5f), write_f32(0x80118F70, 10.0f), write_f32(0x80118F74, 20.0f);
        write_f32(0x80118F80, 2.0f);
        write_u32(o + GameObj::hp, 50);
        hit = 0x80447000;
    }
    void set_hit(uint16_t mask, int32_t a0, int32_t a1v, int32_t a2v, int32_t a3v) {
        write_u16(hit + DamageRec::mask, mask);
        const int32_t v[4] = {a0, a1v, a2v, a3v};
        for (uint32_t i = 0; i < 4; ++i) write_u32(hit + DamageRec::amounts + 4 * i, static_cast<uint32_t>(v[i]));
    }
    static void fake_hp(uint8_t* rdram, CpuContext* ctx) {
        log(call_text("hp", {arg(ctx, 0), arg(ctx, 1)}));
        st_s32(rdram, arg(ctx, 0) + GameObj::hp, ld_s32(rdram, arg(ctx, 0) + GameObj::hp) + static_cast<int32_t>(arg(ctx, 1)));
    }
    uint32_t hit = 0;
};

TEST_F(AnimatedHitTest, TypeThreeCountsTenTimes) {
    write_u32(player_obj, o);
    write_u8(o + GameObj::player_number, 2);
    set_hit(0x9, 3, 100, 100, 2);
    write_f32(0x802D50D4, 10.0f);
    EXPECT_EQ(run(ovl1_func_80172618, {o, hit}), 0u);
    EXPECT_EQ(read_u32(hit + DamageRec::amounts + 12), 20u);
    EXPECT_EQ(fakes.calls({"flash", "rumble", "hp"}),
              (std::vector<std::string>{call_text("flash", {0x801BFAE0, f32_to_bits(0.5f * 23.0f), f32_to_bits(2.0f), 255}),
                                        call_text("rumble", {0, f32_to_bits(-23.0f / 10.0f)}),
                                        call_text("rumble", {1, f32_to_bits(-23.0f / 20.0f)}),
                                        call_text("hp", {o, static_cast<uint32_t>(-23)})}));
    // the hurt sound: a type-2 amount gives 0x7D, at the node's object
    const std::string want = call_text("sound", {o, 0x7D, 0, 0x50});
    ASSERT_EQ(fakes.calls({"sound"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"sound"})[0].substr(0, want.size()), want);
    EXPECT_F32_BITS(read_f32(o + 0x1BC), 12.0f);
    EXPECT_EQ(fakes.calls({"rand"}).size(), 1u);
}

TEST_F(AnimatedHitTest, SoundsByOutcome) {
    write_u32(node + SceneNode::object, o);
    struct Case {
        const char* what;
        uint16_t mask;
        int32_t amounts[4];
        int32_t hp;
        float now;
        uint32_t controller;
        uint32_t result;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"empty mask", 0x0, {5, 5, 0, 5}, 50, 10.0f, 1, 0, {0x52}},
        {"hurt", 0x1, {5, 0, 0, 0}, 50, 10.0f, 1, 0, {0x63}},
        {"type 2", 0x4, {0, 0, 5, 0}, 50, 10.0f, 1, 0, {0x7D}},
        {"pause", 0x1, {5, 0, 0, 0}, 50, 0.5f, 1, 0, {}},
        {"no controller", 0x1, {5, 0, 0, 0}, 50, 10.0f, 0, 0, {}},
        {"ends at 0", 0x1, {50, 0, 0, 0}, 50, 10.0f, 1, 0, {}},
        {"destroyed, type 3", 0x8, {0, 0, 0, 6}, 50, 10.0f, 1, 1, {0x6C}},
        {"destroyed, driven", 0x1, {60, 0, 0, 0}, 50, 10.0f, 1, 1, {0x2B}},
        {"destroyed, empty", 0x1, {60, 0, 0, 0}, 50, 10.0f, 0, 1, {}},
    };
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(node + SceneNode::flags, 0);
        write_u32(o + GameObj::hp, static_cast<uint32_t>(c.hp));
        write_f32(o + 0x1BC, 1.0f);
        write_f32(0x802D50D4, c.now);
        write_u32(o + GameObj::controller, c.controller);
        set_hit(c.mask, c.amounts[0], c.amounts[1], c.amounts[2], c.amounts[3]);
        EXPECT_EQ(run(ovl1_func_80172618, {o, hit}), c.result) << c.what;
        std::vector<std::string> want;
        for (uint32_t id : c.sounds) want.push_back(call_text("sound", {c.result ? 0x8044E000u : o, id, 0, 0x50}));
        std::vector<std::string> got;
        for (const std::string& l : fakes.calls({"sound"})) got.push_back(l.substr(0, want.empty() ? l.size() : want[0].size()));
        EXPECT_EQ(got, want) << c.what;
        if (c.result) { EXPECT_EQ(fakes.calls({"effect"}).size(), 1u) << c.what; }
    }
    // a hit on a destroyed node changes nothing, not even the record
    fakes.clear_calls();
    write_u32(node + SceneNode::flags, 0x200);
    set_hit(0x8, 0, 0, 0, 3);
    EXPECT_EQ(run(ovl1_func_80172618, {o, hit}), 0u);
    EXPECT_EQ(read_u32(hit + DamageRec::amounts + 12), 3u);
    EXPECT_TRUE(fakes.calls().empty());
}

class AnimatedContactTest : public AnimatedTest {
protected:
    void SetUp() override {
        AnimatedTest::SetUp();
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.record(ovl1_func_80170274, "switch", 2);
        fakes.record(ovl1_func_8017026C, "apparent", 2);
        fakes.record(ovl1_func_80127B4C, "focus", 0, 0x80281400);
        fakes.record(ovl1_func_801262A0, "camera", 2);
        fakes.record(ovl1_func_80132E30, "script", 0, 0x8044E800);
        fakes.record(ovl1_func_80126C94, "props", 2);
        fakes.record(ovl1_func_80131BC4, "event", 5);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        const uint32_t sv = vtable_at(3);
        set_slot(sv, 5, host_at(1, slot5));
        write_u32(0x8044E800 + 4, sv);
        set_slot(vt, 5, host_at(1, slot5));
        const uint32_t cv = vtable_at(4);
        set_slot(cv, 1, host_at(2, slot5));
        write_u32(0x8044F000 + 4, cv);
        ccls = make_class(5, 0x30, 1);
        write_u8(ccls + ObjClassInfo::pilots, 1);
        cnode = make_node(7, 2, 0, 1);
        c = place(7, 17, cnode, ccls, vt);
        write_u32(c + GameObj::team, 2);
        write_u32(c + GameObj::controller, 0);
        write_u32(o + GameObj::team, 3);
    }
    uint32_t ccls = 0, cnode = 0, c = 0;
};

TEST_F(AnimatedContactTest, BoardingByThePlayerAndByTheAI) {
    for (bool player : {true, false}) {
        fakes.clear_calls();
        write_u32(player_obj, player ? o : 0);
        write_u32(o + GameObj::controller, 0x8044F000);
        write_u16(c + GameObj::crew, 0);
        run(ovl1_func_80172954, {o, cnode, 0x80446000, 0x80446100});
        EXPECT_EQ(read_u16(c + GameObj::crew), 0x123u);
        std::vector<std::string> want;
        if (player) {
            want = {"slot5 " + call_text("", {c}).substr(1), "focus", call_text("camera", {0x80281400, 0})};
        } else {
            want = {call_text("switch", {c, 3}), "script", call_text("slot5", {0x8044E800, c})};
        }
        want.push_back(call_text("apparent", {c, 2}));
        want.push_back(call_text("slot5", {0x8044F000, 3}));
        want.push_back(call_text("mark", {node, 0x200}));
        std::vector<std::string> got = fakes.calls();
        if (player) got[0] = heads({got[0]})[0];
        EXPECT_EQ(got, want) << player;
        EXPECT_EQ(read_u32(o + GameObj::controller), 0u);
    }
}

TEST_F(AnimatedContactTest, ADrivenCraftIsNotBoarded) {
    write_u32(c + GameObj::controller, 0x1);
    write_u32(player_obj, o);
    write_f32(o + GameObj::vx, 2.0f);
    write_f32(0x80118F84, -1.5f);
    const uint32_t b = 0x80446100;
    write_f32(b + 0x6C, 1.0f), write_f32(b + 0x70, 0.0f), write_f32(b + 0x74, 0.0f);
    run(ovl1_func_80172954, {o, cnode, 0x80446000, b});
    EXPECT_EQ(fakes.calls({"switch", "slot5", "mark"}).size(), 0u);
    EXPECT_EQ(fakes.calls({"event"}).size(), 1u);
    EXPECT_F32_BITS(read_f32(o + GameObj::vx), 2.0f + 1.0f * (-1.5f * ((2.0f * 1.0f + 0.0f * 0.0f) + 0.0f * 0.0f)));
    EXPECT_EQ(fakes.calls({"rumble"}), std::vector<std::string>{call_text("rumble", {0, f32_to_bits(-0.1f)})});
    EXPECT_EQ(read_u16(c + GameObj::crew), 0u);
}

TEST_F(AnimatedTest, KindFourGlue) {
    const uint32_t cv = vtable_at(5);
    g_made = o;
    fakes.record(ovl1_func_8017BA04, "lookup", 1, static_cast<int32_t>(cls));
    write_u32(cls + ObjClassInfo::vtable, cv);
    set_slot(cv, 2, host_at(3, create_slot));
    set_slot(vt, 38, host_at(4, slot38));
    fakes.replace(func_80032720, fake_sincos);
    for (uint32_t team : {0u, 5u, 7u}) {
        fakes.clear_calls();
        write_u32(node + SceneNode::flags, (team << 16) | 0x10);
        EXPECT_EQ(run(ovl1_func_80173288, {node}), o);
        EXPECT_EQ(fakes.calls({"create", "v2"}), (std::vector<std::string>{call_text("create", {cls, node}), call_text("v2", {o, team})}));
    }
    fakes.set_result("lookup", 0);
    EXPECT_EQ(run(ovl1_func_80173288, {node}), 0u);
    // forwarders
    fakes.clear_calls();
    write_u32(node + SceneNode::object, o);
    run(ovl1_func_80173360, {node, 0});
    run(ovl1_func_801733F0, {node, f32_to_bits(2.5f)});
    run(ovl1_func_801732F8, {node});
    run(ovl1_func_8017332C, {node});
    const std::vector<std::string> got = fakes.calls();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], call_text("v38", {o, f32_to_bits(0.0f), f32_to_bits(1.0f)}));
    EXPECT_EQ(got[1], call_text("v37", {o, f32_to_bits(2.5f)}));
    EXPECT_EQ(heads({got[2]})[0], "v40 " + call_text("", {o}).substr(1));
    EXPECT_EQ(heads({got[3]})[0], "v39 " + call_text("", {o}).substr(1));
    // nobody behind the node: nothing
    fakes.clear_calls();
    write_u32(node + SceneNode::object, 0);
    run(ovl1_func_801732F8, {node});
    run(ovl1_func_80173360, {node, 0});
    EXPECT_TRUE(fakes.calls().empty());
}

} // namespace
} // namespace objtest
