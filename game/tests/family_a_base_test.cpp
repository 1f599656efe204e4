#include "object_fixture.h"
#include "records/family_a.h"

namespace objtest {
namespace {

using vesk::f32_to_bits;

std::string hx(uint32_t v) { return call_text("", {v}).substr(1); }
// Virtual slots without arguments log a leftover a1: keep their name and this only.
std::vector<std::string> tidy(std::vector<std::string> lines) {
    for (std::string& l : lines)
        if (l.size() > 1 && l[0] == 'v' && std::isdigit(static_cast<unsigned char>(l[1]))) l = heads({l})[0];
    return lines;
}

uint32_t g_entry = 0;    // the entry the base constructor hands out
float g_ratio = 0.0f;    // the hit-point ratio slot 8 leaves
uint32_t g_created = 0;  // what the class's create-object returns
int32_t g_sound = 5;     // the slot the sound start gives

void fake_base_ctor(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("base", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    st_u32(rdram, arg(ctx, 0) + GameObj::node, arg(ctx, 1));
    st_u32(rdram, arg(ctx, 0) + GameObj::class_info, arg(ctx, 2));
    st_u32(rdram, arg(ctx, 0) + GameObj::entry, g_entry);
}
void fake_height(uint8_t*, CpuContext* ctx) {
    log(call_text("height", {f32_to_bits(get_f32(ctx, 12)), f32_to_bits(get_f32(ctx, 14))}));
    set_f32(ctx, 0, 7.5f);
}
void slot8(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("hp", {arg(ctx, 0), arg(ctx, 1)}));
    st_f32(rdram, arg(ctx, 0) + GameObj::hp_ratio, g_ratio);
}
void slot22(uint8_t*, CpuContext* ctx) {
    log(call_text("damage", {arg(ctx, 0), arg(ctx, 1)}));
    set_reg(ctx, v0, 1);
}
void slot21(uint8_t*, CpuContext* ctx) { log(call_text("contact", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); }
void create_slot(uint8_t*, CpuContext* ctx) {
    log(call_text("create", {arg(ctx, 0), arg(ctx, 1)}));
    set_reg(ctx, v0, g_created);
}
void fake_start(uint8_t*, CpuContext* ctx) {
    log(call_text("start", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    set_reg(ctx, v0, static_cast<uint32_t>(g_sound));
}

class FamilyATest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_entry = 0;
        g_ratio = 0.5f;
        g_created = 0;
        g_sound = 5;
        fakes.replace(ovl1_func_8016D7EC, fake_base_ctor);
        fakes.replace(ovl1_func_8012E09C, fake_height);
        fakes.replace(func_800354CC, fake_start);
        fakes.record(func_8003190C, "xform", 3);
        fakes.record(ovl1_func_8012948C, "world", 3);
        fakes.record(ovl1_func_8016E350, "record_hit", 2);
        fakes.record(ovl1_func_8016F8A0, "scale", 2);
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.record(ovl1_func_8016995C, "loss", 2);
        fakes.record(ovl1_func_801654B0, "effect", 5);
        fakes.record(ovl1_func_80167B8C, "pieces", 4);
        fakes.record(ovl1_func_80177980, "drop", 4);
        fakes.record(ovl1_func_80165090, "lift", 2);
        fakes.record(ovl1_func_80166B48, "timed", 5);
        fakes.record(func_80036A90, "stop", 1);
        fakes.record(func_800371D0, "detach", 1);
        fakes.record(ovl1_func_801AF5D8, "follow", 4);
        fakes.record(ovl1_func_8016DF18, "base_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        vt = logging_vtable(1);
        set_slot(vt, 8, host_at(1, slot8));
        set_slot(vt, 21, host_at(2, slot21));
        set_slot(vt, 22, host_at(3, slot22));
        cls = make_class(1);
    }
    // A root object: its node is its own root.
    uint32_t root_obj(uint32_t slot, uint32_t flags = 0) {
        const uint32_t n = make_node(slot, 0, flags);
        const uint32_t o = place(slot, 10 + slot, n, cls, vt);
        write_u32(o + FamilyAObj::root, n);
        write_u32(o + FamilyAObj::sound, 0xFFFFFFFF);
        return o;
    }
    uint32_t vt = 0, cls = 0;
};

TEST_F(FamilyATest, ConstructorPlacesTopLevelNodesAndMarksClass15) {
    struct Case {
        bool parented;
        uint16_t id;
        bool entry;
    } cases[] = {{false, 15, true}, {true, 15, false}, {false, 16, false}, {true, 3, true}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t n = make_node(2);
        write_f32(n + SceneNode::position, 1.0f);
        write_f32(n + SceneNode::position + 4, 2.0f);
        write_f32(n + SceneNode::position + 8, 3.0f);
        if (c.parented) write_u32(n + SceneNode::back, node_at(9));
        write_u16(cls + ObjClassInfo::class_id, c.id);
        g_entry = c.entry ? entry_at(1) : 0;
        const uint32_t o = GameObj::of(2);
        write_u32(o + GameObj::family_self, 0);
        EXPECT_EQ(run(ovl1_func_8017627C, {o, n, cls}), o);
        EXPECT_EQ(read_u32(o + GameObj::vtable), FamilyAObj::vtable_value);
        EXPECT_EQ(read_u32(o + GameObj::family_self), c.id == 15 ? o : 0u);
        EXPECT_F32_BITS(read_f32(n + SceneNode::position + 4), c.parented ? 2.0f : 7.5f);
        EXPECT_EQ(read_u32(o + FamilyAObj::sound), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(o + FamilyAObj::word_1ac), 1u);
        std::vector<std::string> want{call_text("base", {o, n, cls})};
        if (!c.parented) want.push_back(call_text("height", {f32_to_bits(1.0f), f32_to_bits(3.0f)}));
        if (c.entry) {
            want.push_back(call_text("xform", {o + 0x80, entry_at(1) + 8, n + 0x18}));
        } else {
            const std::vector<std::string> got = fakes.calls({"world", "xform"});
            ASSERT_EQ(got.size(), 2u);
            const uint32_t m = static_cast<uint32_t>(std::stoul(got[0].substr(6, 8), nullptr, 16));
            want.push_back(call_text("world", {m, n, 0}));
            want.push_back(call_text("xform", {o + 0x80, n + 0x64, m}));
        }
        EXPECT_EQ(fakes.calls({"base", "height", "xform", "world"}), want) << c.id;
    }
}

TEST_F(FamilyATest, APartPassesDamageAndContactToTheRoot) {
    const uint32_t root = root_obj(3);
    const uint32_t part = place(4, 14, make_node(4), cls, vt);
    write_u32(part + FamilyAObj::root, node_at(3));
    const uint32_t rec = 0x80430000;
    EXPECT_EQ(run(ovl1_func_80175E7C, {part, rec}), 1u);
    run(ovl1_func_80175F80, {part, node_at(7), 0x80431000});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("damage", {root, rec}),
                                                       call_text("contact", {root, node_at(7), 0x80431000})}));
    // no root, a root nobody owns, a root owned by the part itself: nothing
    for (uint32_t r : {0u, node_at(8), node_at(5)}) {
        fakes.clear_calls();
        make_node(8);
        make_node(5);
        write_u32(node_at(5) + SceneNode::object, part);
        write_u32(part + FamilyAObj::root, r);
        EXPECT_EQ(run(ovl1_func_80175E7C, {part, rec}), 0u);
        run(ovl1_func_80175F80, {part, node_at(7), 0x80431000});
        EXPECT_TRUE(fakes.calls().empty()) << r;
    }
}

TEST_F(FamilyATest, DamageSumsTheMaskedAmounts) {
    struct Case {
        uint16_t mask;
        float ratio;
        uint32_t loss;
        uint32_t result;
    } cases[] = {{0x0, 0.5f, 0, 0}, {0x1, 0.5f, 0xFFFFFFFF, 0}, {0x6, 0.0f, 0xFFFFFFFA, 0},
                 {0xF, -0.25f, 0xFFFFFFF1, 1}, {0x18, -1.0f, 0xFFFFFFF8, 1}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t o = root_obj(3);
        const uint32_t rec = 0x80430000;
        write_u16(rec + DamageRec::mask, c.mask);
        for (uint32_t i = 0; i < 4; ++i) write_u32(rec + DamageRec::amounts + 4 * i, 1u << i);
        g_ratio = c.ratio;
        EXPECT_EQ(run(ovl1_func_80175E7C, {o, rec}), c.result) << c.mask;
        std::vector<std::string> want{call_text("record_hit", {o, rec}), call_text("scale", {o, rec}),
                                      call_text("hp", {o, c.loss})};
        if (c.result) want.push_back(call_text("mark", {node_at(3), 0x200}));
        EXPECT_EQ(fakes.calls(), want) << c.mask;
    }
    // no record, or a destroyed node: ignored
    fakes.clear_calls();
    const uint32_t o = root_obj(3, SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_80175E7C, {o, 0x80430000}), 0u);
    EXPECT_EQ(run(ovl1_func_80175E7C, {root_obj(3), 0}), 0u);
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(FamilyATest, RootContactDeliversTheEvent) {
    fakes.record(ovl1_func_80126C94, "props", 2);
    fakes.record(ovl1_func_80131BC4, "event", 5);
    const uint32_t o = root_obj(3);
    run(ovl1_func_80175F80, {o, node_at(7), 0x80431000});
    const std::vector<std::string> got = fakes.calls();
    ASSERT_EQ(got.size(), 2u);
    const uint32_t props = static_cast<uint32_t>(std::stoul(got[0].substr(6, 8), nullptr, 16));
    EXPECT_EQ(got[0], call_text("props", {props, node_at(7)}));
    EXPECT_EQ(got[1], call_text("event", {node_at(3), node_at(7), props + 0x18, 0x80431000 + 0x6C, 0x80431000 + 0x54}));
}

TEST_F(FamilyATest, UpdateRunsTheSoundWithinHearingDistance) {
    write_f32(FamilyAObj::hearing_d2, 25.0f);
    write_u16(cls + FamilyAObj::class_sound, 1003);
    write_u8(FamilyAObj::sound_bytes + 3, 0x44);
    const uint32_t o = root_obj(3);
    const uint32_t eye = FamilyAObj::main_view_eye;
    write_f32(eye, 1.0f);
    write_f32(eye + 4, 0.0f);
    write_f32(eye + 8, 1.0f);
    // d2 = 9 + 0 + 16 - 1: inside
    write_f32(o + GameObj::x, 4.0f);
    write_f32(o + GameObj::y, 0.0f);
    write_f32(o + GameObj::z, 4.9f);
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("start", {0x44, 0, 200, o + FamilyAObj::sound}),
                                                       call_text("follow", {o, 5, f32_to_bits(0.5f), 60})}));
    EXPECT_EQ(read_u32(o + FamilyAObj::sound), 5u);
    // playing already: only the follow
    fakes.clear_calls();
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_EQ(heads(fakes.calls()), std::vector<std::string>{"follow " + hx(o)});
    // exactly at the hearing distance: out of range, stopped
    fakes.clear_calls();
    write_f32(o + GameObj::z, 5.0f);
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("stop", {5})});
    EXPECT_EQ(read_u32(o + FamilyAObj::sound), 0xFFFFFFFFu);
    // a failed start tries nothing further
    fakes.clear_calls();
    g_sound = -1;
    write_f32(o + GameObj::z, 1.0f);
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_EQ(heads(fakes.calls()), std::vector<std::string>{"start 44"});
    // no class sound: nothing; a destroyed node: the handler
    fakes.clear_calls();
    write_u16(cls + FamilyAObj::class_sound, 0);
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_TRUE(fakes.calls().empty());
    write_u32(node_at(3) + SceneNode::flags, SceneNode::flag_destroyed);
    run(ovl1_func_80175CE0, {o, 0});
    EXPECT_EQ(tidy(fakes.calls()), std::vector<std::string>{"v26 " + hx(o)});
}

TEST_F(FamilyATest, DestructionChoosesTheEffectBySize) {
    write_f32(FamilyAObj::seq_a.large, 10.0f);
    write_f32(FamilyAObj::seq_a.very_large, 20.0f);
    write_f32(FamilyAObj::seq_a.medium, 5.0f);
    write_f32(FamilyAObj::seq_a.duration, 3.0f);
    write_u8(cls + ObjClassInfo::debris, 12);
    struct Case {
        float r;
        uint32_t effect;
        bool timed;
    } cases[] = {{10.0f, 423, false}, {10.5f, 418, false}, {20.0f, 418, false}, {20.5f, 418, true},
                 {5.0f, 2, false}, {5.5f, 423, false}, {0.0f, 2, false}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t o = root_obj(3);
        write_u32(o + GameObj::entry, entry_at(1));
        write_f32(entry_at(1) + WorldEntry::radius, c.r);
        write_f32(o + GameObj::x, 1.0f);
        write_f32(o + GameObj::y, 2.0f);
        write_f32(o + GameObj::z, 3.0f);
        write_u32(o + FamilyAObj::sound, 7);
        run(ovl1_func_80175A20, {o});
        std::vector<std::string> want{call_text("mark", {node_at(3), 0x200}), call_text("loss", {0x801CA6F0, o})};
        if (c.timed) {
            want.push_back(call_text("lift", {o + 0x80, node_at(3)}));
            want.push_back(call_text("timed", {0x801C5460, o + 0x80, f32_to_bits(-10.0f), f32_to_bits(-100.0f),
                                               f32_to_bits(3.0f)}));
        }
        want.push_back(call_text("effect", {c.effect, 0, f32_to_bits(1.0f), f32_to_bits(2.0f), f32_to_bits(3.0f)}));
        want.push_back(call_text("pieces", {0x801C90F0, o + 0x80, o + 0xA4, f32_to_bits(c.r)}));
        want.push_back(call_text("drop", {f32_to_bits(1.0f), f32_to_bits(2.0f), f32_to_bits(3.0f), 12}));
        want.push_back(call_text("stop", {7}));
        want.push_back("v4 " + hx(o));
        EXPECT_EQ(tidy(fakes.calls()), want) << c.r;
        EXPECT_EQ(read_u32(o + FamilyAObj::sound), 0xFFFFFFFFu);
    }
}

TEST_F(FamilyATest, DestructionWithoutDebrisAndOnAPart) {
    write_f32(FamilyAObj::seq_a.large, 10.0f);
    write_f32(FamilyAObj::seq_a.very_large, 20.0f);
    write_f32(FamilyAObj::seq_a.medium, 5.0f);
    // session byte 3, or a node that drops no debris: effect and pieces only
    for (int k = 0; k < 2; ++k) {
        fakes.clear_calls();
        write_u8(Session::campaign, k == 0 ? 3 : 2);
        const uint32_t o = root_obj(3, k == 0 ? 0 : SceneNode::flag_no_debris);
        write_u32(o + GameObj::entry, entry_at(1));
        run(ovl1_func_80175A20, {o});
        EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{"mark " + hx(node_at(3)),
                                                                  "loss 801ca6f0", "effect 2", "pieces 801c90f0",
                                                                  "v4 " + hx(o)}))
            << k;
    }
    // a part: flags and the loss only
    fakes.clear_calls();
    const uint32_t part = place(4, 14, make_node(4), cls, vt);
    write_u32(part + FamilyAObj::root, node_at(3));
    run(ovl1_func_80175A20, {part});
    run(ovl1_func_80175BB0, {part});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("mark", {node_at(4), 0x200}), call_text("loss", {0x801CA6F0, part}),
                                                       call_text("mark", {node_at(4), 0x200}), call_text("loss", {0x801CA6F0, part})}));
}

TEST_F(FamilyATest, SequenceBHasItsOwnLimitsAndKeepsTheSound) {
    write_f32(FamilyAObj::seq_b.large, 1.0f);
    write_f32(FamilyAObj::seq_b.very_large, 2.0f);
    write_f32(FamilyAObj::seq_b.medium, 0.5f);
    write_f32(FamilyAObj::seq_a.large, 100.0f);
    write_u8(Session::campaign, 0);
    const uint32_t o = root_obj(3);
    write_u32(o + GameObj::entry, entry_at(1));
    write_f32(entry_at(1) + WorldEntry::radius, 1.5f);
    write_u32(o + FamilyAObj::sound, 7);
    run(ovl1_func_80175BB0, {o});
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{"mark " + hx(node_at(3)),
                                                              "loss 801ca6f0", "effect 1a2", "pieces 801c90f0",
                                                              "v4 " + hx(o)}));
    EXPECT_EQ(read_u32(o + FamilyAObj::sound), 7u);
}

TEST_F(FamilyATest, CreationForANodeTiesObjectNodeRootAndTeam) {
    fakes.record(ovl1_func_80129360, "root", 1, static_cast<int32_t>(node_at(20)));
    const uint32_t cv = vtable_at(2);
    set_slot(cv, 2, host_at(4, create_slot));
    write_u32(cls + ObjClassInfo::vtable, cv);
    write_u32(FamilyAObj::fallback_class + ObjClassInfo::vtable, cv);
    const uint32_t rec = 0x80432000;
    fakes.record(ovl1_func_8017BA04, "lookup", 1);
    for (bool found : {true, false}) {
        fakes.clear_calls();
        fakes.set_result("lookup", found ? static_cast<int32_t>(cls) : 0);
        const uint32_t n = make_node(6, 5, 0x1);
        write_u16(n + SceneNode::class_id, 0x33);
        write_u32(n + SceneNode::kind_data, rec);
        const uint32_t o = place(6, 16, n, cls, vt);
        g_created = o;
        EXPECT_EQ(run(ovl1_func_801760D0, {n}), o);
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("lookup", {0x33}),
                                                           call_text("create", {found ? cls : FamilyAObj::fallback_class, n}),
                                                           call_text("root", {n}), call_text("v2", {o, 5})}));
        EXPECT_EQ(read_u32(rec), o);
        EXPECT_EQ(read_u32(rec + 4), n);
        EXPECT_EQ(read_u32(o + FamilyAObj::root), node_at(20));
    }
    // an object handed back that stands on its own node stays as it was, and
    // the node is left without an owner for its creator to give back (below)
    fakes.clear_calls();
    fakes.set_result("lookup", static_cast<int32_t>(cls));
    const uint32_t old = root_obj(8);
    g_created = old;
    const uint32_t n = make_node(9);
    write_u32(n + SceneNode::kind_data, rec);
    write_u32(rec, 0);
    EXPECT_EQ(run(ovl1_func_801760D0, {n}), old);
    EXPECT_EQ(read_u32(old + FamilyAObj::root), node_at(8));
    EXPECT_EQ(read_u32(n + SceneNode::object), 0u);
    EXPECT_EQ(read_u32(rec), 0u);
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{"lookup 0", "create " + hx(cls)}));
    // the pool full: 0 and nothing written
    g_created = 0;
    EXPECT_EQ(run(ovl1_func_801760D0, {n}), 0u);
}

// Debris past its cap: the class hands back a live piece, so the creation ends
// without an object and gives back the node and the world entry it took; no
// ownerless debris node is left in the scene.
TEST_F(FamilyATest, DebrisPastItsCapLeavesNoNodeOrEntryBehind) {
    const uint32_t debris = make_class(2, DebrisPiece::category, 7);
    const uint32_t cv = vtable_at(2);
    write_u32(debris + ObjClassInfo::vtable, cv);
    vesk::add_function_address(0x8017EF30, ovl1_func_8017EF30);
    set_slot(cv, ObjClassInfo::slot_create_object, 0x8017EF30);
    use_real_creation(7, debris);
    const uint32_t piece = place(6, 16, make_node(6, 0, 0, 7), debris, vt);
    set_active({root_obj(3), piece});
    const uint32_t store = run(func_8003C2A0, {4 * DebrisPiece::cap});
    for (uint32_t i = 0; i < DebrisPiece::cap; ++i) write_u32(store + 4 * i, piece);
    write_u32(DebrisPiece::list + PtrVector::begin, store);
    write_u32(DebrisPiece::list + PtrVector::end, store + 4 * DebrisPiece::cap);
    fakes.clear_calls();

    EXPECT_EQ(create_at_origin(debris), 0u);
    EXPECT_EQ(read_u32(DebrisPiece::count), DebrisPiece::cap);
    const uint32_t node = read_u32(SceneTree::current_top);
    EXPECT_NE(node, node_at(6));
    EXPECT_EQ(read_u32(node + SceneNode::object), 0u);
    EXPECT_EQ(read_u32(SceneTree::free_head), node) << "the new node is free again";
    EXPECT_EQ(read_u32(WorldEntry::of(0) + WorldEntry::node), 0u) << "its entry is free again";
    EXPECT_EQ(read_u16(EntryPool::used), 0u);
    EXPECT_EQ(read_u32(SimLists::sim_anchor), 0u);
    // the piece handed back is untouched
    EXPECT_EQ(read_u32(node_at(6) + SceneNode::object), piece);
    EXPECT_EQ(read_u32(piece + FamilyAObj::root), 0u);
    EXPECT_TRUE(fakes.calls({"v2"}).empty()) << "no team joined";
}

TEST_F(FamilyATest, HolderRecordsGettersAndOwnerRemoval) {
    const uint32_t h = run(ovl1_func_801760A0, {});
    EXPECT_EQ(read_u32(h), 0u);
    EXPECT_EQ(read_u32(h + 4), 0u);
    EXPECT_EQ(read_u32(FamilyAObj::holder_flag), 1u);
    const uint32_t o = root_obj(3);
    write_u32(h, o);
    write_u32(FamilyAObj::holder_flag, 0);
    EXPECT_EQ(run(ovl1_func_80176018, {h}), 1u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("v1", {o, 3})});
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{h});
    EXPECT_EQ(read_u32(FamilyAObj::holder_flag), 1u);
    fakes.clear_calls();
    run(ovl1_func_8017606C, {node_at(3)});
    run(ovl1_func_8017606C, {0});
    EXPECT_EQ(tidy(fakes.calls()), std::vector<std::string>{"v4 " + hx(o)});
    write_u32(o + FamilyAObj::word_1ac, 1);
    EXPECT_EQ(run(ovl1_func_80176354, {o}), 1u);
    EXPECT_EQ(run(ovl1_func_80176360, {o}), node_at(3));
}

TEST_F(FamilyATest, DestructorDetachesTheSoundAndLoadStateRecomputesTheCentre) {
    const uint32_t o = root_obj(3);
    write_u32(o + FamilyAObj::sound, 6);
    run(ovl1_func_8017621C, {o, 1});
    write_u32(o + FamilyAObj::sound, 0xFFFFFFFF);
    run(ovl1_func_8017621C, {o, 0});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("detach", {6}), call_text("base_dtor", {o, 0}),
                                                       call_text("release", {o}), call_text("base_dtor", {o, 0})}));
    EXPECT_EQ(read_u32(o + GameObj::vtable), FamilyAObj::vtable_value);
    fakes.record(ovl1_func_8016E764, "load", 2);
    for (int32_t ok : {1, 0}) {
        fakes.clear_calls();
        fakes.set_result("load", ok * 5);
        write_u32(o + GameObj::entry, entry_at(2));
        EXPECT_EQ(run(ovl1_func_8017616C, {o, 0x80433000}), static_cast<uint32_t>(ok));
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("load", {o, 0x80433000}),
                                                           call_text("xform", {o + 0x80, entry_at(2) + 8, node_at(3) + 0x18})}));
    }
}

} // namespace
} // namespace objtest
