#include "object_fixture.h"
#include "records/depots.h"

#include <bit>

namespace objtest {
namespace {

uint32_t g_created = 0;     // object the create fake builds (0 = creation fails)
uint32_t g_transform[12];   // the transform the create fake was given
uint32_t g_allied = 1;
uint32_t g_vt = 0; // the logging vtable built depots get in place of the game data

int32_t entry_uses(uint8_t* rdram, uint32_t i) { return ld_s32(rdram, DepotRegistry::of(i) + DepotRegistry::uses); }
uint32_t entry_obj(uint8_t* rdram, uint32_t i) { return ld_u32(rdram, DepotRegistry::of(i) + DepotRegistry::object); }

// The simple-object constructor leaves the slot as it is.
void simple_ctor(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }

// Object creation: records its arguments and runs the depot constructor on the prepared slot.
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t k = 0; k < 12; ++k) g_transform[k] = ld_u32(rdram, arg(ctx, 1) + 4 * k);
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2), arg(ctx, 3), arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5)}));
    uint32_t o = 0;
    if (g_created != 0) {
        o = call_u32(rdram, ctx, ovl1_func_80174E14, {g_created, 0u, arg(ctx, 0)});
        st_u32(rdram, o + GameObj::vtable, g_vt);
    }
    set_reg(ctx, v0, o);
}

void fake_allied(uint8_t*, CpuContext* ctx) {
    log(call_text("allied", {arg(ctx, 0), arg(ctx, 1)}));
    set_reg(ctx, v0, g_allied);
}

class DepotTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_created = 0;
        g_allied = 1;
        fakes.replace(ovl1_func_80195A98, simple_ctor);
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.replace(ovl1_func_80170240, fake_allied);
        fakes.record(ovl1_func_80195A44, "simple_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        fakes.record(ovl1_func_801B4904, "add_scrap", 2);
        fakes.record(ovl1_func_8017BA04, "lookup", 1, 0x80441000);
        vt = logging_vtable(1);
        g_vt = vt;
        run(ovl1_func_8017520C, {});
    }
    uint32_t depot(uint32_t slot) {
        const uint32_t o = place(slot, 50 + slot, 0, class_at(1), vt);
        const uint32_t d = run(ovl1_func_80174E14, {o, 0, class_at(1)});
        EXPECT_EQ(read_u32(d + GameObj::vtable), depot_data::object_vtable);
        write_u32(d + GameObj::vtable, vt);
        return d;
    }
    uint32_t vt = 0;
};

TEST_F(DepotTest, TwentyDepotsRegisterAndTheTwentyFirstDoesNot) {
    for (uint32_t i = 0; i < 20; ++i) depot(i);
    const uint32_t extra = depot(20);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(entry_obj(rdram, i), GameObj::of(i));
    // the word after the table is not an entry
    EXPECT_EQ(read_u32(0x801F6F74), 0u);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80175190, {extra})), -1);
}

TEST_F(DepotTest, ACreatedDepotThatCannotRegisterIsDestroyedAgain) {
    for (uint32_t i = 0; i < 20; ++i) depot(i);
    g_created = place(30, 80, 0, class_at(1), vt);
    write_u16(0x80119190, 77);
    write_f32(0x801F0000, 1.0f);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80174ED4, {0x801F0000, 2})), -1);
    EXPECT_EQ(fakes.calls({"lookup"}), std::vector<std::string>{call_text("lookup", {77})});
    EXPECT_EQ(fakes.calls({"create"}),
              std::vector<std::string>{call_text("create", {0x80441000, 2, 0, 0xFFFFFFFF, 0})});
    EXPECT_EQ(fakes.calls({"v1"}), std::vector<std::string>{call_text("v1", {g_created, 3})});
}

TEST_F(DepotTest, CreationThatGivesNothingReturnsMinusOne) {
    write_f32(0x801F0000, 1.0f);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80174ED4, {0x801F0000, 1})), -1);
    EXPECT_TRUE(fakes.calls({"v1"}).empty());
}

TEST_F(DepotTest, CreateStandsOnTheTerrainAndTakesAUse) {
    // an identity transform with marks so the copy shows
    for (uint32_t k = 0; k < 12; ++k) write_u32(ModelDraw::identity_xf + 4 * k, 0x3F800000u + k);
    write_f32(0x801F0000, 12.5f);
    write_f32(0x801F0004, 999.0f); // ignored
    write_f32(0x801F0008, -4.25f);
    fakes.replace(ovl1_func_8012E09C, [](uint8_t*, CpuContext* ctx) {
        log(call_text("height", {std::bit_cast<uint32_t>(get_f32(ctx, 12)), std::bit_cast<uint32_t>(get_f32(ctx, 14))}));
        set_f32(ctx, 0, -0.0f);
    });
    g_created = place(5, 60, 0, class_at(1), vt);
    EXPECT_EQ(run(ovl1_func_80174ED4, {0x801F0000, 3}), 0u);
    EXPECT_EQ(fakes.calls({"height"}), std::vector<std::string>{call_text("height", {std::bit_cast<uint32_t>(12.5f), std::bit_cast<uint32_t>(-4.25f)})});
    EXPECT_EQ(entry_obj(rdram, 0), g_created);
    EXPECT_EQ(entry_uses(rdram, 0), 1);
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(g_transform[k], 0x3F800000u + k);
    EXPECT_F32_BITS(std::bit_cast<float>(g_transform[9]), 12.5f);
    // the terrain's -0.0 plus 0.0 is +0.0; the given y is not used
    EXPECT_EQ(g_transform[10], 0u);
    EXPECT_F32_BITS(std::bit_cast<float>(g_transform[11]), -4.25f);
}

TEST_F(DepotTest, ADestroyedDepotKeepsItsCountAndItsEntry) {
    const uint32_t a = depot(0);
    EXPECT_EQ(run(ovl1_func_80175190, {a}), 0u);
    run(ovl1_func_80174D90, {a, 1});
    EXPECT_EQ(entry_obj(rdram, 0), 0u);
    EXPECT_EQ(entry_uses(rdram, 0), 1);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("simple_dtor", {a, 0}), call_text("release", {a})}));
    // a new depot goes to the next entry; the counted one is not reused
    const uint32_t b = depot(1);
    EXPECT_EQ(entry_obj(rdram, 0), 0u);
    EXPECT_EQ(entry_obj(rdram, 1), b);
    // releasing the destroyed depot's use calls no slot
    run(ovl1_func_80174E88, {0});
    EXPECT_EQ(entry_uses(rdram, 0), 0);
    EXPECT_TRUE(fakes.calls({"v4"}).empty());
    // a destructor without bit 0 does not release the storage
    run(ovl1_func_80174D90, {b, 2});
    EXPECT_TRUE(fakes.calls({"release"}).size() == 1);
}

TEST_F(DepotTest, ReleaseRemovesTheDepotThroughSlot4) {
    const uint32_t a = depot(0);
    EXPECT_EQ(run(ovl1_func_80175190, {a}), 0u);
    EXPECT_EQ(run(ovl1_func_80175190, {a}), 0u);
    run(ovl1_func_80174E88, {0});
    EXPECT_EQ(entry_uses(rdram, 0), 1);
    EXPECT_EQ(fakes.calls({"v4"}), std::vector<std::string>{call_text("v4", {a, 0})});
    // indices outside the table change nothing
    const uint32_t before = read_u32(DepotRegistry::table - 4), after = read_u32(0x801F6F78);
    run(ovl1_func_80174E88, {0xFFFFFFFFu});
    run(ovl1_func_80174E88, {20});
    EXPECT_EQ(read_u32(DepotRegistry::table - 4), before);
    EXPECT_EQ(read_u32(0x801F6F78), after);
    EXPECT_EQ(fakes.calls({"v4"}).size(), 1u);
}

TEST_F(DepotTest, FindAndIndexEdges) {
    depot(0);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80175190, {0})), -1);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80175190, {GameObj::of(9)})), -1);
    struct Case { int32_t index; uint32_t depot; };
    for (const Case& c : {Case{-1, 0}, Case{0, GameObj::of(0)}, Case{1, 0}, Case{19, 0}, Case{20, 0}, Case{100, 0}})
        EXPECT_EQ(run(ovl1_func_801751E4, {static_cast<uint32_t>(c.index)}), c.depot) << c.index;
}

TEST_F(DepotTest, AWalkReturnsDepotsInTableOrder) {
    write_u32(DepotRegistry::of(3), GameObj::of(3));
    write_u32(DepotRegistry::of(7), GameObj::of(7));
    write_u32(DepotRegistry::of(5) + DepotRegistry::uses, 4); // a counted entry without a depot
    const uint32_t cursor = 0x801F0100;
    write_u32(cursor, static_cast<uint32_t>(-5)); // a negative cursor starts at -1
    EXPECT_EQ(run(ovl1_func_8017513C, {cursor}), GameObj::of(3));
    EXPECT_EQ(static_cast<int32_t>(read_u32(cursor)), 3);
    EXPECT_EQ(run(ovl1_func_8017513C, {cursor}), GameObj::of(7));
    EXPECT_EQ(run(ovl1_func_8017513C, {cursor}), 0u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(cursor)), 20);
    EXPECT_EQ(run(ovl1_func_8017513C, {cursor}), 0u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(cursor)), 21);
}

TEST_F(DepotTest, ScrapTakeOverTable) {
    const uint32_t d = depot(0);
    write_u32(d + GameObj::team_rec, 0x801FB9E0);
    struct Case { uint8_t category; uint32_t allied; uint16_t scrap; bool taken; };
    for (const Case& c : {Case{0x25, 1, 7, true}, Case{0x25, 1, 0, true}, Case{0x24, 1, 7, false},
                          Case{0x25, 0, 7, false}}) {
        fakes.clear_calls();
        const uint32_t cls = make_class(3, c.category);
        const uint32_t o = place(40, 90, 0, cls, vt);
        write_u16(o + depot_obj::scrap_carried, c.scrap);
        g_allied = c.allied;
        run(ovl1_func_80174CEC, {d, o});
        EXPECT_EQ(read_u16(o + depot_obj::scrap_carried), c.taken ? 0 : c.scrap);
        EXPECT_EQ(fakes.calls({"add_scrap"}),
                  c.taken ? std::vector<std::string>{call_text("add_scrap", {0x801FB9E0, c.scrap})}
                          : std::vector<std::string>{});
        if (c.category == 0x25) {
            EXPECT_EQ(fakes.calls({"allied"}), std::vector<std::string>{call_text("allied", {d, o})});
        }
    }
    fakes.clear_calls();
    run(ovl1_func_80174CEC, {d, 0});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(DepotTest, LoadStateDropsTheController) {
    fakes.record(ovl1_func_801959F0, "simple_load", 2, 1);
    const uint32_t d = depot(0);
    write_u32(d + GameObj::controller, 0x80123456);
    EXPECT_EQ(run(ovl1_func_80174D68, {d, 0x801F0200}), 1u);
    EXPECT_EQ(read_u32(d + GameObj::controller), 0u);
    EXPECT_EQ(fakes.calls({"simple_load"}), std::vector<std::string>{call_text("simple_load", {d, 0x801F0200})});
}

TEST_F(DepotTest, ClassUnitValues) {
    fakes.record(ovl1_func_8017E22C, "simple_proto", 1);
    fakes.record(ovl1_func_8016C4C0, "item", 1);
    run(ovl1_func_80174C50, {});
    EXPECT_EQ(read_u32(depot_data::prototype + ObjClassInfo::vtable), depot_data::class_vtable);
    EXPECT_EQ(read_u8(depot_data::prototype + ObjClassInfo::category), 50);
    EXPECT_EQ(read_u16(depot_data::prototype + ObjClassInfo::key), 83);
    EXPECT_EQ(read_u32(DepotRegistry::at + 0x24), DepotRegistry::item_vtable);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("simple_proto", {depot_data::prototype}),
                                                       call_text("item", {DepotRegistry::at})}));
    // create-object: a pool slot of 0x1A4 bytes
    fakes.record(ovl1_func_8016D700, "slot", 1, 0);
    EXPECT_EQ(run(ovl1_func_80175058, {class_at(1), node_at(1)}), 0u);
    EXPECT_EQ(fakes.calls({"slot"}), std::vector<std::string>{call_text("slot", {0x1A4})});
}

} // namespace
} // namespace objtest
