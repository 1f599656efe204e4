#include <cmath>
#include <cstdlib>

#include "object_fixture.h"
#include "records/ingame.h"

namespace objtest {
namespace {

using vesk::test::ScopedFunctionReplacement;

uint32_t g_created_object;
uint32_t g_sequence_node;

void fake_opened(uint8_t*, CpuContext* ctx) { log(call_text("opened", {arg(ctx, 1)})); }
void fake_create_class(uint8_t*, CpuContext* ctx) {
    log(call_text("create_class", {arg(ctx, 0), arg(ctx, 1)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(0x80431000);
}
void fake_team_rec(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(TeamRec::of(arg(ctx, 0))); }
// Teams 0 and 1 are allies.
void fake_allied(uint8_t*, CpuContext* ctx) {
    const uint32_t rec_team = (arg(ctx, 0) - TeamRec::table) / TeamRec::size;
    ctx->r[vesk::reg::v0] = (rec_team <= 1) == (arg(ctx, 1) <= 1) ? 1 : 0;
}
void fake_new_node(uint8_t*, CpuContext* ctx) {
    log(call_text("new_node", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_sequence_node);
}
void fake_add_sim(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("add_sim", {arg(ctx, 0), arg(ctx, 1)}));
    vesk::st_u32(rdram, arg(ctx, 0) + SceneNode::kind, arg(ctx, 1));
}
void fake_bind(uint8_t* rdram, CpuContext* ctx, const char* name) {
    // the work record's first word is the node
    log(call_text(name, {vesk::ld_u32(rdram, arg(ctx, 0)), arg(ctx, 1)}));
    vesk::st_u8(rdram, vesk::ld_u32(rdram, arg(ctx, 0)) + SceneNode::graphics_id, 3);
}
void fake_bind_a(uint8_t* rdram, CpuContext* ctx) { fake_bind(rdram, ctx, "bind"); }
void fake_bind_b(uint8_t* rdram, CpuContext* ctx) { fake_bind(rdram, ctx, "bind_copy"); }
void fake_settle(uint8_t* rdram, CpuContext*) {
    log("settle");
    if (g_created_object != 0) vesk::st_u32(rdram, g_sequence_node + SceneNode::object, g_created_object);
}

class ClassTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_created_object = 0;
        g_sequence_node = make_node(10);
        write_f32(ClassLists::param4_default, 4.0f);
        write_f32(ClassLists::radius_default, 5.0f);
        write_f32(ClassLists::param12_default, 6.0f);
        write_f32(ClassLists::centre_factor, 0.5f);
        write_f32(ClassLists::hp_factor_other, 1.25f);
        write_f32(ClassLists::hp_factor_hard, 0.75f);
        run(ovl1_func_8017BDEC, {});
    }
    // Slot k of a vtable in the game data calls the game function f at its address.
    void game_slot(uint32_t vtable, uint32_t k, uint32_t at, TranslatedFunction f) {
        vesk::add_function_address(at, f);
        set_slot(vtable, k, at);
    }
    std::vector<uint32_t> list(uint32_t l) {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(l + PtrVector::begin); p < read_u32(l + PtrVector::end); p += 4) v.push_back(read_u32(p));
        return v;
    }
    std::vector<uint32_t> class_list() { return list(ClassLists::classes); }
    std::vector<uint32_t> prototype_list() { return read_u32(ClassLists::prototypes) ? list(read_u32(ClassLists::prototypes)) : std::vector<uint32_t>{}; }
    uint32_t prototype(uint32_t at) {
        for (uint32_t off = 0; off < 0x200; off += 4) write_u32(at + off, 0xABABABAB);
        return run(ovl1_func_8017B210, {at});
    }
};

TEST_F(ClassTest, BasePrototypeSetsTheDefaultsAndRegisters) {
    const uint32_t p = prototype(0x80441000);
    EXPECT_EQ(p, 0x80441000u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::vtable), ObjClassInfo::base_vtable);
    for (uint32_t off : {PtrVector::begin, PtrVector::end, PtrVector::cap_end}) EXPECT_EQ(read_u32(p + off), 0u);
    EXPECT_EQ(read_u8(p + ObjClassInfo::category), 0x15u);
    EXPECT_EQ(read_u16(p + ObjClassInfo::key), 0u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 0u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::prototype), p);
    EXPECT_EQ(read_u8(p + ObjClassInfo::scrap), 255u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::mount_switches), 11111u);
    EXPECT_F32_BITS(read_f32(p + ObjClassInfo::param4), 4.0f);
    EXPECT_F32_BITS(read_f32(p + ObjClassInfo::radius), 5.0f);
    EXPECT_F32_BITS(read_f32(p + ObjClassInfo::param12 + 8), 6.0f);
    for (uint32_t off = ObjClassInfo::mount_names; off < ObjClassInfo::model_radius; off += 4) EXPECT_EQ(read_u32(p + off), 0u) << off;
    EXPECT_F32_BITS(read_f32(p + ObjClassInfo::model_radius), 5.0f);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_first), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_last), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(p + ObjClassInfo::owned_block), 0u);
    EXPECT_EQ(read_u32(p + 0xA4), 0xABABABABu); // not set here
    const uint32_t q = prototype(0x80441200);
    EXPECT_EQ(prototype_list(), (std::vector<uint32_t>{p, q}));
    EXPECT_EQ(heap().allocated.front().second, 16u);
}

TEST_F(ClassTest, ClassRecordReadsItsParametersWithThePrototypeAsDefault) {
    fakes.record(ovl1_func_801AC098, "weapon_class", 1, 0x80431234);
    const uint32_t p = prototype(0x80441000);
    write_u8(p + ObjClassInfo::category, 0x33);
    write_u16(p + ObjClassInfo::key, 9);
    write_u32(p + ObjClassInfo::group, 6);
    write_u16(p + ObjClassInfo::behaviour, 0x71);
    write_u16(p + ObjClassInfo::objective_value, 0x72); // not a default
    for (uint32_t off = ObjClassInfo::box_min; off <= ObjClassInfo::model_radius; off += 4) write_u32(p + off, 0x100 + off);
    write_u32(p + ObjClassInfo::slot_first, 3);
    write_u32(p + ObjClassInfo::slot_last, 8);
    ParamTable t;
    t.u16(3, 0, 0x44).s32(3, 1, 0x1FF).s32(3, 2, 7).s32(3, 5, 0x10096).f32(3, 10, 2.5f).u16(3, 8, 0x81).s32(3, 9, 101);
    t.text(3, 0x11C, std::string("GUN\0", 4)).text(3, 0x11D, "LONGNAME").u16(3, 0x121, 0x55).u16(3, 0x122, 0);
    t.write(rdram);
    write_u32(WordTable::table_size, 2);
    const uint32_t r = 0x80442000;
    for (uint32_t off = 0; off < 0x100; off += 4) write_u32(r + off, 0xCDCDCDCD);
    EXPECT_EQ(run(ovl1_func_8017B534, {r, p, 3}), r);
    EXPECT_EQ(class_list(), std::vector<uint32_t>{r});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), ObjClassInfo::base_vtable);
    EXPECT_EQ(read_u32(r + WordTable::count), 2u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::prototype), p);
    EXPECT_EQ(read_u8(r + ObjClassInfo::category), 0x33u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::key), 9u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::group), 6u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::class_id), 3u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::entry_type), 0x44u);
    EXPECT_EQ(read_u8(r + ObjClassInfo::scrap), 0xFFu);
    EXPECT_EQ(read_u8(r + ObjClassInfo::debris), 7u);
    EXPECT_EQ(read_u8(r + ObjClassInfo::pilots), 0u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::hit_points), 0x96u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::objective_value), 0u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::behaviour), 0x71u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::behaviour_2), 0x81u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::mount_switches), 101u);
    EXPECT_F32_BITS(read_f32(r + ObjClassInfo::radius), 2.5f);
    EXPECT_F32_BITS(read_f32(r + ObjClassInfo::param4), 4.0f);
    // a short name as it stands, a long one cut to its four bytes
    EXPECT_EQ(read_u32(r + ObjClassInfo::mount_names), 0x47554E00u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::mount_names + 4), 0x4C4F4E47u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::mount_names + 8), 0u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::mount_weapons), 0x80431234u);
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(read_u32(r + ObjClassInfo::mount_weapons + 4 * i), 0u) << i;
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("weapon_class", {0x55})});
    for (uint32_t off = ObjClassInfo::box_min; off <= ObjClassInfo::model_radius; off += 4) EXPECT_EQ(read_u32(r + off), 0x100 + off);
    EXPECT_EQ(read_u32(r + ObjClassInfo::slot_first), 3u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::slot_last), 8u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::owned_block), 0u);
}

TEST_F(ClassTest, RecordWithoutParametersEqualsItsPrototype) {
    ParamTable().u16(1, 5, 5).write(rdram);
    const uint32_t p = prototype(0x80441000);
    write_u8(p + ObjClassInfo::debris, 9);
    write_u8(p + ObjClassInfo::pilots, 2);
    write_u16(p + ObjClassInfo::hit_points, 300);
    write_u16(p + ObjClassInfo::ammo, 40);
    write_u16(p + ObjClassInfo::behaviour_2, 12);
    write_f32(p + ObjClassInfo::param12 + 4, 7.5f);
    const uint32_t r = 0x80442000;
    run(ovl1_func_8017B534, {r, p, 0x21});
    struct Field {
        uint32_t off, width;
    } fields[] = {{ObjClassInfo::category, 1}, {ObjClassInfo::key, 2},         {ObjClassInfo::group, 4},
                  {ObjClassInfo::scrap, 1},    {ObjClassInfo::debris, 1},      {ObjClassInfo::pilots, 1},
                  {ObjClassInfo::param4, 4},   {ObjClassInfo::hit_points, 2},  {ObjClassInfo::ammo, 2},
                  {ObjClassInfo::behaviour, 2}, {ObjClassInfo::behaviour_2, 2}, {ObjClassInfo::mount_switches, 4},
                  {ObjClassInfo::radius, 4},   {ObjClassInfo::param12, 4},     {ObjClassInfo::param12 + 4, 4},
                  {ObjClassInfo::param12 + 8, 4}, {ObjClassInfo::slot_first, 4}, {ObjClassInfo::slot_last, 4},
                  {ObjClassInfo::owned_block, 4}, {ObjClassInfo::objective_value, 2}, {ObjClassInfo::param11, 2}};
    for (const Field& f : fields) {
        const auto at = [&](uint32_t base) {
            return f.width == 1 ? read_u8(base + f.off) : f.width == 2 ? read_u16(base + f.off) : read_u32(base + f.off);
        };
        EXPECT_EQ(at(r), at(p)) << std::hex << f.off;
    }
    for (uint32_t off = ObjClassInfo::mount_weapons; off <= ObjClassInfo::model_radius; off += 4)
        EXPECT_EQ(read_u32(r + off), read_u32(p + off)) << std::hex << off;
    EXPECT_EQ(read_u16(r + ObjClassInfo::entry_type), 0x21u);
    EXPECT_EQ(read_u16(r + ObjClassInfo::class_id), 0x21u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(r + ObjClassInfo::mount_names + 4 * i), 0u);
}

class LookupTest : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        game_slot(0x8011A5A0, 3, 0x8017A4A4, ovl1_func_8017A4A4);
    }
    uint32_t lookup(uint32_t id) { return run(ovl1_func_8017BA04, {id}); }
};

TEST_F(LookupTest, KeyZeroIsFamilyAAndTheSecondLookupReadsNothing) {
    ParamTable().u16(2, 0x10, 0x3B).write(rdram, 40);
    run(ovl1_func_8017A290, {});
    const uint32_t r = lookup(9); // no parameter record: key 0
    ASSERT_NE(r, 0u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A5A0u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::prototype), 0x801F77A0u);
    EXPECT_EQ(read_u8(r + ObjClassInfo::category), 0x0Eu);
    EXPECT_EQ(class_list(), std::vector<uint32_t>{r});
    ScopedFunctionReplacement no_reads(ovl1_func_801744D0, fake_opened);
    EXPECT_EQ(lookup(9), r);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(class_list(), std::vector<uint32_t>{r});
}

TEST_F(LookupTest, EqualKeysTakeThePrototypeRegisteredFirst) {
    const uint32_t v = vtable_at(5);
    set_slot(v, 3, host_at(1, fake_create_class));
    const uint32_t first = prototype(0x80441000), second = prototype(0x80441200);
    for (uint32_t p : {first, second}) {
        write_u16(p + ObjClassInfo::key, 7);
        write_u32(p + ObjClassInfo::vtable, v);
    }
    ParamTable().u16(4, 0x10, 7).write(rdram);
    EXPECT_EQ(lookup(4), 0x80431000u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("create_class", {first, 4})});
}

TEST_F(LookupTest, NoPrototypeForTheKeyGivesZero) {
    ParamTable().u16(4, 0x10, 7).write(rdram);
    EXPECT_EQ(lookup(4), 0u); // no prototype list yet
    prototype(0x80441000);
    EXPECT_EQ(lookup(4), 0u); // only key 0 registered
    EXPECT_TRUE(class_list().empty());
}

// The craft's class accessor answers the role of the class its id names; an id
// the lookup makes no record for has none, and reading it must not fault.
TEST_F(LookupTest, ClassRoleOfAnIdWithoutARecordIsZero) {
    const uint32_t id_at = 0x80300000;
    ParamTable().u16(4, 0x10, 7).u16(2, 0x10, 0x3B).write(rdram, 40);
    run(ovl1_func_8017A290, {}); // family A's prototype, key 0
    write_u16(id_at, 4);
    EXPECT_EXIT(std::_Exit(run(ovl1_func_801875B8, {id_at}) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    const uint32_t r = lookup(9); // no parameter record: family A's key 0
    ASSERT_NE(r, 0u);
    write_u32(r + ObjClassInfo::group, 3);
    write_u16(id_at, 9);
    EXPECT_EQ(run(ovl1_func_801875B8, {id_at}), 3u);
}

class CreationTest : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        fakes.record(ovl1_func_80127A70, "next_sequence", 1, 0x10005);
        fakes.replace(ovl1_func_80128864, fake_new_node);
        fakes.replace(ovl1_func_80126A00, fake_add_sim);
        fakes.record(ovl1_func_801B2A14, "graphics_id", 1, 0x2C);
        fakes.replace(func_8002F874, fake_bind_a);
        fakes.replace(func_8002F8CC, fake_bind_b);
        fakes.record(ovl1_func_80127080, "new_entry", 3, 0x80448000);
        fakes.replace(ovl1_func_801267AC, fake_settle);
        fakes.record(ovl1_func_80127910, "entry_gone", 1);
        fakes.record(ovl1_func_80128A10, "node_gone", 1);
        for (uint32_t i = 0; i < 12; ++i) write_f32(transform + 4 * i, 0.5f + static_cast<float>(i));
        const uint32_t e = GraphicsBounds::of(3);
        const float lo[3] = {-1.0f, 0.25f, -3.5f}, hi[3] = {2.0f, 4.75f, 1.0f};
        for (uint32_t i = 0; i < 3; ++i) {
            write_f32(e + GraphicsBounds::corner_1 + 4 * i, lo[i]);
            write_f32(e + GraphicsBounds::corner_2 + 4 * i, hi[i]);
        }
        write_f32(e + GraphicsBounds::radius, 9.5f);
        cls = make_class(1, 0x15, 2);
        write_u16(cls + ObjClassInfo::class_id, 0x123);
        write_u16(cls + ObjClassInfo::entry_type, 0x77);
    }
    uint32_t create(uint32_t c, uint32_t team, uint32_t player, int32_t sequence, uint32_t label) {
        set_args({c, transform, team, player, static_cast<uint32_t>(sequence), label});
        call(ovl1_func_8017BAD4);
        return result_u32();
    }
    static constexpr uint32_t transform = 0x80430400;
    uint32_t cls = 0;
};

TEST_F(CreationTest, SequenceFiveIsTakenAsItStands) {
    g_created_object = GameObj::of(50);
    EXPECT_EQ(create(cls, 2, 0, 5, 0x4321), GameObj::of(50));
    EXPECT_EQ(read_u16(GameObj::of(50) + GameObj::label), 0x4321u);
    const uint32_t n = g_sequence_node;
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("new_node", {0}), call_text("add_sim", {n, 2}),
                                                       call_text("graphics_id", {0x123}), call_text("bind_copy", {n, 0x2C}),
                                                       call_text("new_entry", {n, 5, 1}), "settle"}));
    EXPECT_EQ(read_u16(n + SceneNode::class_id), 0x123u);
    EXPECT_EQ(read_u32(n + SceneNode::flags), 2u << 16);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(n + SceneNode::local + 4 * i), 0.5f + static_cast<float>(i));
    const float lo[3] = {-1.0f, 0.25f, -3.5f}, hi[3] = {2.0f, 4.75f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(cls + ObjClassInfo::box_min + 4 * i), lo[i]);
        EXPECT_F32_BITS(read_f32(cls + ObjClassInfo::box_max + 4 * i), hi[i]);
        EXPECT_F32_BITS(read_f32(cls + ObjClassInfo::box_centre + 4 * i), (hi[i] + lo[i]) * 0.5f);
    }
    EXPECT_F32_BITS(read_f32(cls + ObjClassInfo::model_radius), 9.5f);
}

TEST_F(CreationTest, SequenceZeroOrLessTakesTheNextFreeNumber) {
    for (int32_t s : {0, -1}) {
        fakes.clear_calls();
        create(cls, 0, 0, s, 0);
        EXPECT_EQ(fakes.calls({"next_sequence", "new_entry"}),
                  (std::vector<std::string>{call_text("next_sequence", {0x77}),
                                            call_text("new_entry", {g_sequence_node, 5, 1})}))
            << s; // 0x10005 as a 16-bit number
    }
}

TEST_F(CreationTest, FlagsKindsAndTheActiveFlag) {
    struct Case {
        int32_t group;
        uint32_t player;
        uint32_t flags;
        const char* bind;
        uint32_t active;
    } cases[] = {{4, 0, (1u << 16) | 1u, "bind", 1},          {1, 1, (1u << 16) | 0x10u, "bind", 1},
                 {7, 0, 1u << 16, "bind_copy", 0},            {9, 0, 1u << 16, nullptr, 1},
                 {83, 0, 1u << 16, "bind_copy", 1},           {84, 0, 1u << 16, nullptr, 1},
                 {0, 0, 1u << 16, nullptr, 1}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        st_s32(rdram, cls + ObjClassInfo::group, c.group);
        write_f32(cls + ObjClassInfo::model_radius, -1.0f);
        create(cls, 1, c.player, 3, 0);
        EXPECT_EQ(read_u32(g_sequence_node + SceneNode::flags), c.flags) << c.group;
        EXPECT_EQ(fakes.calls({"bind", "bind_copy"}).size(), c.bind ? 1u : 0u) << c.group;
        if (c.bind) {
            EXPECT_EQ(fakes.calls({"bind", "bind_copy"}), std::vector<std::string>{call_text(c.bind, {g_sequence_node, 0x2C})}) << c.group;
        }
        EXPECT_F32_BITS(read_f32(cls + ObjClassInfo::model_radius), c.bind ? 9.5f : -1.0f);
        EXPECT_EQ(fakes.calls({"new_entry"}), std::vector<std::string>{call_text("new_entry", {g_sequence_node, 3, c.active})}) << c.group;
    }
}

// A kind whose creation would have linked its object gives back the entry and
// the node it took; a kind without objects keeps its node.
TEST_F(CreationTest, NoObjectOrNoClassGivesZero) {
    const uint32_t n = g_sequence_node;
    struct Case {
        int32_t group;
        uint32_t kind_data;
        bool released;
    } cases[] = {{2, 0, true}, {7, 0, true}, {1, 0, true}, {4, 0x80432000, true}, {4, 0, false}, {9, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        st_s32(rdram, cls + ObjClassInfo::group, c.group);
        write_u32(n + SceneNode::kind_data, c.kind_data);
        EXPECT_EQ(create(cls, 0, 0, 1, 0x55), 0u) << c.group;
        EXPECT_EQ(fakes.calls({"entry_gone", "node_gone"}),
                  c.released ? (std::vector<std::string>{call_text("entry_gone", {0x80448000}), call_text("node_gone", {n})})
                             : std::vector<std::string>{})
            << c.group;
    }
    fakes.clear_calls();
    EXPECT_EQ(create(0, 0, 0, 1, 0x55), 0u);
    EXPECT_TRUE(fakes.calls().empty());
}

// Creation through the game's own node, entry and settle routines.
class CreationChainTest : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        cls = make_class(1, 0x26, 7);
        const uint32_t cv = vtable_at(1);
        write_u32(cls + ObjClassInfo::vtable, cv);
        set_slot(cv, ObjClassInfo::slot_create_object, host_at(5, create_slot));
        use_real_creation(7, cls);
    }
    static void create_slot(uint8_t*, CpuContext* ctx) {
        log(call_text("create", {arg(ctx, 0), arg(ctx, 1)}));
        ctx->r[vesk::reg::v0] = 0;
    }
    uint32_t cls = 0;
};

TEST_F(CreationChainTest, NoSceneNodeLeftGivesZeroAndTakesNothing) {
    ScopedFunctionReplacement spent(ovl1_func_8011F9B0, [](uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; });
    EXPECT_EQ(create_at_origin(cls), 0u);
    EXPECT_EQ(read_u16(EntryPool::used), 0u);
    EXPECT_EQ(read_u32(WorldEntry::of(0) + WorldEntry::node), 0u);
    EXPECT_EQ(read_u32(SimLists::sim_anchor), 0u);
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_TRUE(fakes.calls().empty());
}

// With every WorldEntry slot in use the new node is given back before it
// settles, so no object is made for it, and the entries stay as they were.
TEST_F(CreationChainTest, AFullEntryPoolGivesZeroAndTheNodeBack) {
    for (uint32_t i = 0; i < WorldEntry::count; ++i)
        ASSERT_EQ(run(ovl1_func_80127080, {make_node(i, 0, 0, 0), 1, 0}), WorldEntry::of(i)) << i;
    fakes.clear_calls();
    EXPECT_EQ(create_at_origin(cls), 0u);
    const uint32_t node = read_u32(SceneTree::current_top);
    EXPECT_EQ(read_u32(SceneTree::free_head), node) << "the node is free again";
    EXPECT_EQ(read_u32(WorldEntry::of(167) + WorldEntry::node), node_at(167));
    EXPECT_EQ(read_u16(EntryPool::used), 167u);
    EXPECT_EQ(read_u32(SimLists::sim_anchor), 0u);
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_TRUE(fakes.calls({"lookup", "create"}).empty());
}

class CostTest : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        fakes.replace(ovl1_func_801B4A40, fake_team_rec);
        fakes.replace(ovl1_func_801B473C, fake_allied);
        write_u32(ObjPool::player_team, 0);
        cls = make_class(1, 0x15, 1);
    }
    uint32_t cls = 0;
};

TEST_F(CostTest, HitPointsByTeamAndDifficulty) {
    write_u16(cls + ObjClassInfo::hit_points, 150);
    const int32_t hard = static_cast<int32_t>(150.0f * 0.75f), other = static_cast<int32_t>(150.0f * 1.25f);
    struct Case {
        int32_t group;
        uint32_t team;
        int32_t difficulty;
        int32_t expect;
    } cases[] = {{1, 1, 0, 150},     {1, 1, 2, 150},    {1, 2, 1, 150}, {1, 2, 2, hard}, {1, 2, 0, other},
                 {1, 3, 3, other},   {6, 2, 2, hard},   {2, 2, 2, 150}, {5, 3, 0, 150}};
    for (const Case& c : cases) {
        st_s32(rdram, cls + ObjClassInfo::group, c.group);
        st_s32(rdram, ingame::damage_scale, c.difficulty);
        EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_8017BE68, {c.team, cls})), c.expect)
            << c.group << " " << c.team << " " << c.difficulty;
    }
}

TEST_F(CostTest, ScrapAndPilotCosts) {
    struct Case {
        uint8_t cost;
        uint32_t team;
        int32_t difficulty;
        uint8_t free_build;
        uint32_t scrap;
    } cases[] = {{0, 1, 0, 0, 0}, {5, 1, 0, 0, 4}, {5, 2, 0, 0, 5}, {5, 1, 1, 0, 5},
                 {5, 1, 0, 1, 0}, {5, 2, 0, 1, 5}, {0, 2, 0, 1, 0}};
    write_u8(cls + ObjClassInfo::pilots, 2);
    for (const Case& c : cases) {
        write_u8(cls + ObjClassInfo::scrap, c.cost);
        st_s32(rdram, ingame::damage_scale, c.difficulty);
        write_u8(Cheats::free_build, c.free_build);
        EXPECT_EQ(run(ovl1_func_8017BF80, {c.team, cls}), c.scrap) << int(c.cost) << " " << c.team;
        const uint32_t pilots = (c.free_build && c.team <= 1) ? 0 : 2;
        EXPECT_EQ(run(ovl1_func_8017BF18, {c.team, cls}), pilots) << int(c.cost) << " " << c.team;
    }
}

TEST_F(ClassTest, DestroyingEveryClassRecord) {
    run(ovl1_func_8017BD44, {}); // never allocated
    EXPECT_TRUE(fakes.calls().empty());
    const uint32_t v = logging_vtable(1);
    const uint32_t a = make_class(1), b = make_class(2);
    write_u32(a + ObjClassInfo::vtable, v);
    write_u32(b + ObjClassInfo::vtable, v);
    write_u32(ClassLists::classes + PtrVector::begin, 0x80449000);
    write_u32(ClassLists::classes + PtrVector::end, 0x80449000);
    run(ovl1_func_8017BD44, {}); // empty
    EXPECT_TRUE(fakes.calls().empty());
    write_u32(0x80449000, a);
    write_u32(0x80449004, 0);
    write_u32(0x80449008, b);
    write_u32(ClassLists::classes + PtrVector::end, 0x8044900C);
    run(ovl1_func_8017C000, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("v1", {b, 3}), call_text("v1", {a, 3})}));
    EXPECT_EQ(read_u32(ClassLists::classes + PtrVector::begin), 0x80449000u);
    EXPECT_EQ(read_u32(ClassLists::classes + PtrVector::end), 0x80449000u);
    run(ovl1_func_8017BE14, {});
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{0x80449000});
    EXPECT_EQ(read_u32(ClassLists::classes + PtrVector::begin), 0u);
}

TEST_F(ClassTest, BaseDestructorFreesTheOwnedBlockAndTheWordTable) {
    const uint32_t r = make_class(1);
    write_u32(r + ObjClassInfo::owned_block, 0x80449100);
    write_u32(r + PtrVector::begin, 0x80449200);
    write_u32(r + ObjClassInfo::vtable, 0x8011A5A0);
    run(ovl1_func_8017C01C, {r, 3});
    EXPECT_EQ(heap().freed, (std::vector<uint32_t>{0x80449100, 0x80449200, r}));
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), WordTable::base_vtable);
    run(ovl1_func_8017C070, {});
    run(ovl1_func_8017C078, {});
}

} // namespace
} // namespace objtest
