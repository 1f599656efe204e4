#include "object_fixture.h"
#include "records/depots.h"

namespace objtest {
namespace {

using namespace depot_obj;

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }

// Family-A join: the TeamRec of the team at +0xF0.
void fake_join(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("join", {arg(ctx, 0), arg(ctx, 1)}));
    st_u32(rdram, arg(ctx, 0) + GameObj::team_rec, TeamRec::of(arg(ctx, 1)));
}
void fake_leave(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("leave", {arg(ctx, 0)}));
    st_u32(rdram, arg(ctx, 0) + GameObj::team_rec, 0);
}
// The scrap-limit routine, as the team code does it.
void fake_limit(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("limit", {arg(ctx, 0), arg(ctx, 1)}));
    const uint32_t t = arg(ctx, 0);
    const int32_t lim = ld_s32(rdram, t + TeamRec::scrap_limit) + static_cast<int32_t>(arg(ctx, 1));
    st_s32(rdram, t + TeamRec::scrap_limit, lim);
    if (ld_s32(rdram, t + TeamRec::scrap) > lim) st_s32(rdram, t + TeamRec::scrap, lim);
}

class ServiceTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_80176200, fake_join);
        fakes.replace(ovl1_func_801761E4, fake_leave);
        fakes.replace(ovl1_func_801B485C, fake_limit);
        fakes.record(ovl1_func_8017621C, "fa_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        vt = logging_vtable(1);
        store_class = make_class(2);
        write_u32(store_class + store_amount, 20);
    }
    uint32_t store(uint32_t slot) {
        const uint32_t o = place(slot, 10 + slot, 0, store_class);
        run(ovl1_func_80177EE8, {o, 0, store_class});
        return o;
    }
    uint32_t vt = 0, store_class = 0;
};

std::vector<uint32_t> list_of(uint8_t* rdram, uint32_t l) {
    std::vector<uint32_t> out;
    for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e < ld_u32(rdram, l + PtrVector::end); e += 4)
        out.push_back(ld_u32(rdram, e));
    return out;
}

TEST_F(ServiceTest, ProvidersListInOrderAndLeaveIt) {
    run(ovl1_func_80177084, {});
    uint32_t p[3];
    for (uint32_t i = 0; i < 3; ++i) {
        p[i] = place(i, 1 + i, 0, class_at(1));
        run(ovl1_func_80176D90, {p[i], 0, class_at(1)});
        EXPECT_EQ(read_u32(p[i] + GameObj::vtable), provider_vtable);
    }
    EXPECT_EQ(list_of(rdram, provider_list), (std::vector<uint32_t>{p[0], p[1], p[2]}));
    run(ovl1_func_80176F9C, {p[1], 1});
    EXPECT_EQ(list_of(rdram, provider_list), (std::vector<uint32_t>{p[0], p[2]}));
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("fa_dtor", {p[1], 0}), call_text("release", {p[1]})}));
    run(ovl1_func_80176F9C, {p[1], 0}); // not listed any more
    EXPECT_EQ(list_of(rdram, provider_list), (std::vector<uint32_t>{p[0], p[2]}));
    const uint32_t storage = read_u32(provider_list + PtrVector::begin);
    run(ovl1_func_801770AC, {});
    EXPECT_EQ(heap().freed.back(), storage);
    EXPECT_EQ(read_u32(provider_list + PtrVector::end), 0u);
}

TEST_F(ServiceTest, AStoreMovesItsAmountBetweenTeams) {
    const uint32_t s = store(5);
    EXPECT_EQ(static_cast<int32_t>(read_u32(s + store_depot_index)), -1);
    write_u32(TeamRec::of(2) + TeamRec::scrap_limit, 50);
    write_u32(TeamRec::of(3) + TeamRec::scrap_limit, 7);
    run(ovl1_func_80177E5C, {s, 2});
    EXPECT_EQ(read_u32(TeamRec::of(2) + TeamRec::scrap_limit), 70u);
    write_u32(TeamRec::of(2) + TeamRec::scrap, 65);
    fakes.clear_calls();
    run(ovl1_func_80177E04, {s});
    // the limit drops before the family-A leave
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("limit", {TeamRec::of(2), 0xFFFFFFEC}),
                                                       call_text("leave", {s})}));
    EXPECT_EQ(read_u32(TeamRec::of(2) + TeamRec::scrap_limit), 50u);
    EXPECT_EQ(read_u32(TeamRec::of(2) + TeamRec::scrap), 50u);
    run(ovl1_func_80177E5C, {s, 3});
    EXPECT_EQ(read_u32(TeamRec::of(3) + TeamRec::scrap_limit), 27u);
}

TEST_F(ServiceTest, AStoreWithoutATeamChangesNoLimit) {
    const uint32_t s = store(5);
    write_u32(s + GameObj::team_rec, 0);
    run(ovl1_func_80177E04, {s});
    run(ovl1_func_80177E04, {s}); // a second leave
    fakes.replace(ovl1_func_80176200, [](uint8_t* rdram, CpuContext* ctx) {
        st_u32(rdram, arg(ctx, 0) + GameObj::team_rec, 0); // a team above 3 gets no TeamRec
    });
    run(ovl1_func_80177E5C, {s, 6});
    EXPECT_TRUE(fakes.calls({"limit"}).empty());
}

TEST_F(ServiceTest, PostLoadTakesAndGivesBackTheDepot) {
    fakes.record(ovl1_func_8016F78C, "gameobj_fixup", 1, 1);
    run(ovl1_func_8017520C, {});
    const uint32_t d = place(9, 99, 0, class_at(1), vt);
    write_u32(DepotRegistry::of(4), d);
    write_u32(DepotRegistry::of(4) + DepotRegistry::uses, 2);
    const uint32_t s = store(5);
    write_u32(s + store_depot, d);
    EXPECT_EQ(run(ovl1_func_80177D30, {s}), 1u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(s + store_depot_index)), -1);
    EXPECT_EQ(read_u32(DepotRegistry::of(4) + DepotRegistry::uses), 2u);
    EXPECT_EQ(fakes.calls({"v4"}), std::vector<std::string>{call_text("v4", {d, 0})});
    EXPECT_EQ(fakes.calls({"gameobj_fixup"}), std::vector<std::string>{call_text("gameobj_fixup", {s})});
    // an unregistered or absent depot: -1 as well, no slot called
    for (uint32_t ref : {0u, GameObj::of(20)}) {
        fakes.clear_calls();
        write_u32(s + store_depot, ref);
        EXPECT_EQ(run(ovl1_func_80177D30, {s}), 1u);
        EXPECT_EQ(static_cast<int32_t>(read_u32(s + store_depot_index)), -1);
        EXPECT_TRUE(fakes.calls({"v4"}).empty());
    }
}

TEST_F(ServiceTest, LoadReleasesTheHeldIndexFirst) {
    fakes.record(ovl1_func_80174E88, "depot_release", 1);
    fakes.record(ovl1_func_80198010, "ref", 4, 1);
    fakes.record(ovl1_func_8017616C, "fa_load", 2, 1);
    const uint32_t s = store(5);
    write_u32(s + store_depot_index, 3);
    EXPECT_EQ(run(ovl1_func_80177D94, {s, 0x801F0000}), 1u);
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{"depot_release 3", "ref 801f0000", "fa_load " + call_text("", {s}).substr(1)}));
    EXPECT_EQ(fakes.calls({"ref"}), std::vector<std::string>{call_text("ref", {0x801F0000, s + store_depot, 4, store_depot_field})});
    EXPECT_EQ(static_cast<int32_t>(read_u32(s + store_depot_index)), -1);
    // a reference that cannot be read fails the load before the family-A part
    fakes.set_result("ref", 0);
    fakes.clear_calls();
    EXPECT_EQ(run(ovl1_func_80177D94, {s, 0x801F0000}), 0u);
    EXPECT_TRUE(fakes.calls({"fa_load"}).empty());
    EXPECT_TRUE(fakes.calls({"depot_release"}).empty());
}

TEST_F(ServiceTest, PlacementHolderOwnsItsPoint) {
    fakes.record(ovl1_func_801219B4, "unlist", 1);
    fakes.record(ovl1_func_80174090, "point_destroy", 2);
    const uint32_t h = place(6, 16, 0, class_at(1));
    write_u32(h + GameObj::entry, entry_at(1));
    write_u32(h + holder_point, 0xDEAD);
    run(ovl1_func_80177FA8, {h, 0, class_at(1)});
    EXPECT_EQ(read_u32(h + holder_point), 0u);
    EXPECT_EQ(read_u32(h + GameObj::vtable), holder_vtable);
    EXPECT_EQ(fakes.calls({"unlist"}), std::vector<std::string>{call_text("unlist", {entry_at(1)})});
    run(ovl1_func_80177F40, {h, 0});
    EXPECT_TRUE(fakes.calls({"point_destroy"}).empty());
    write_u32(h + holder_point, 0x801F3000);
    fakes.clear_calls();
    run(ovl1_func_80177F40, {h, 1});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("point_destroy", {0x801F3000, 3}),
                                                       call_text("fa_dtor", {h, 0}), call_text("release", {h})}));
    EXPECT_EQ(run(ovl1_func_80177FF8, {h}), 1u);
    EXPECT_EQ(run(ovl1_func_80178000, {h}), 0u);
}

} // namespace
} // namespace objtest
