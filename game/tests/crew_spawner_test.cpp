#include "object_fixture.h"
#include "main/math_common.h"

#include <bit>
#include <cmath>

namespace objtest {
namespace {

uint32_t g_made = 0;
void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
void fake_create(uint8_t*, CpuContext* ctx) {
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2)}));
    set_reg(ctx, v0, g_made);
}
void fake_join(uint8_t* rdram, CpuContext* ctx) { st_u32(rdram, arg(ctx, 0) + GameObj::team_rec, arg(ctx, 1) < 4 ? TeamRec::of(arg(ctx, 1)) : 0); }

class CrewTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_made = 0;
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.replace(ovl1_func_80176200, fake_join);
        fakes.record(ovl1_func_801761E4, "leave", 1);
        fakes.record(ovl1_func_8017BA04, "lookup", 1, 0x80441400);
        fakes.record(ovl1_func_80132E30, "script", 0, 0x80449000);
        fakes.record(ovl1_func_8013A290, "controller", 2);
        fakes.record(ovl1_func_801B4794, "pilot_limit", 2);
        fakes.record(ovl1_func_801B47F4, "pilots", 2);
        cls = make_class(1);
        write_u32(cls + 0xBC, 5);
        sp = place(3, 33, make_node(3), cls);
        run(ovl1_func_801759E0, {sp, node_at(3), cls});
        write_u32(sp + GameObj::team, 2);
    }
    uint32_t cls = 0, sp = 0;
};

TEST_F(CrewTest, PilotCapacityOnJoinAndLeave) {
    EXPECT_EQ(read_u32(sp + GameObj::vtable), 0x80119458u);
    EXPECT_EQ(read_u32(sp + 0x1B0), 0u);
    run(ovl1_func_80175940, {sp, 2});
    run(ovl1_func_80175904, {sp});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pilot_limit", {TeamRec::of(2), 5}),
                                                       call_text("pilots", {TeamRec::of(2), 5}),
                                                       call_text("pilot_limit", {TeamRec::of(2), 0xFFFFFFFB}),
                                                       call_text("leave", {sp})}));
    // without a TeamRec nothing reaches the team routines
    fakes.clear_calls();
    run(ovl1_func_80175940, {sp, 6});
    run(ovl1_func_80175904, {sp});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("leave", {sp})});
}

TEST_F(CrewTest, LaunchChoosesTheCrewClassAndThrowsAlongTheUpAxis) {
    write_f32(0x80119440, 3.0f);
    write_f32(0x80119444, 0.5f);
    write_f32(0x80119448, 2.0f);
    write_f32(0x8011944C, 7.0f);
    write_f32(node_at(3) + 0x24, 0.1f);
    write_f32(node_at(3) + 0x28, 0.9f);
    write_f32(node_at(3) + 0x2C, -0.2f);
    const uint32_t crew = place(9, 90, make_node(9), class_at(2));
    const uint32_t rec = 0x801F4000;
    write_u32(crew + 0x1A8, rec);
    write_u32(rec + 0x104, 0x21);
    g_made = crew;
    for (auto [choice, id] : {std::pair<uint16_t, uint32_t>{1, 59}, {0, 368}, {2, 368}}) {
        fakes.clear_calls();
        write_u16(cls + 0x44, choice);
        EXPECT_EQ(run(ovl1_func_801754C0, {sp}), crew);
        EXPECT_EQ(fakes.calls({"lookup"}), std::vector<std::string>{call_text("lookup", {id})});
    }
    EXPECT_EQ(fakes.calls({"create"}), std::vector<std::string>{call_text("create", {0x80441400, 2})});
    EXPECT_EQ(fakes.calls({"controller"}), std::vector<std::string>{call_text("controller", {0x80449000, crew})});
    EXPECT_EQ(read_u32(rec + 0x104), 0x29u);
    const float vx = 0.1f * 3.0f, vy = 0.9f * 3.0f, vz = -0.2f * 3.0f;
    const float xy = vx * vx + vy * vy;
    const float speed = std::sqrt(xy + vz * vz);
    EXPECT_F32_BITS(read_f32(crew + 0xA4), vx);
    EXPECT_F32_BITS(read_f32(crew + 0xAC), vz);
    EXPECT_F32_BITS(read_f32(crew + 0x94), speed);
    EXPECT_F32_BITS(read_f32(crew + 0x98), 2.0f / speed);
    // below the threshold: the fallback
    write_f32(0x80119440, 0.1f);
    run(ovl1_func_801754C0, {sp});
    EXPECT_F32_BITS(read_f32(crew + 0x98), 7.0f);
}

TEST_F(CrewTest, ACrewmanNotCreatedChangesNothing) {
    EXPECT_EQ(run(ovl1_func_801754C0, {sp}), 0u);
    EXPECT_TRUE(fakes.calls({"controller"}).empty());
    // a created crewman without a control record still gets its controller
    const uint32_t crew = place(9, 90, make_node(9), class_at(2));
    write_u32(crew + 0x1A8, 0);
    g_made = crew;
    EXPECT_EQ(run(ovl1_func_801754C0, {sp}), crew);
    EXPECT_EQ(fakes.calls({"controller"}).size(), 1u);
}

TEST_F(CrewTest, PlainClassMarksItsNode) {
    fakes.record(ovl1_func_8017A5F4, "fa_proto", 1);
    run(ovl1_func_80175240, {});
    EXPECT_EQ(read_u32(0x801F6F80 + ObjClassInfo::vtable), 0x80119418u);
    EXPECT_EQ(read_u8(0x801F6F80 + ObjClassInfo::category), 5);
    EXPECT_EQ(read_u16(0x801F6F80 + ObjClassInfo::key), 76);
    const uint32_t o = place(5, 55, make_node(5), cls);
    run(ovl1_func_80175480, {o, node_at(5), cls});
    EXPECT_EQ(read_u32(o + GameObj::vtable), 0x80119330u);
    EXPECT_EQ(read_u8(node_at(5) + 0x04), 2);
}

// The query fake: one cell whose chain holds the handles in order.
constexpr uint32_t grid = 0x80436000, entries = 0x80436100, cells = 0x80436300;
std::vector<uint32_t> g_handles;
void fake_query(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t q = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    log(call_text("query", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    int32_t head = -1;
    for (uint32_t n = static_cast<uint32_t>(g_handles.size()); n-- > 0;) {
        vesk::st_u32(rdram, entries + 8 * n, g_handles[n]);
        vesk::st_s32(rdram, entries + 8 * n + 4, head);
        head = static_cast<int32_t>(n);
    }
    vesk::st_s32(rdram, cells, head);
    const uint32_t fields[11] = {0, 0, 0, 0, 0, 0, 0, 1, entries, cells, static_cast<uint32_t>(head)};
    for (uint32_t i = 0; i < 11; ++i) vesk::st_u32(rdram, q + 4 * i, fields[i]);
}

struct Thing {
    int32_t kind;
    uint32_t team;
    bool controlled;
    uint16_t crew;
    float dx, dy, dz;
};
struct UpdateCase {
    const char* what;
    std::vector<Thing> things;
    int32_t pilots;
    float limit;
    bool launch;
};

TEST_F(CrewTest, UpdateLaunchesWhenUnmannedOutnumberTheCrewed) {
    const float at_limit = 25.0f, below = std::nextafter(25.0f, 0.0f);
    const std::vector<UpdateCase> cases = {
        {"1 < 2 launches", {{1, 0, false, 0, 1, 0, 1}, {6, 3, false, 0, 2, 0, 0}, {4, 2, true, 0, 0, 0, 1}}, 1, 100, true},
        {"2 = 2 does not",
         {{1, 0, false, 0, 1, 0, 1}, {6, 3, false, 0, 2, 0, 0}, {4, 2, true, 0, 0, 0, 1}, {4, 2, false, 7, 1, 0, 0}},
         1, 100, false},
        {"no pilots", {{1, 0, false, 0, 1, 0, 1}}, 0, 100, false},
        {"exactly at the distance, height ignored", {{1, 0, false, 0, 3, 500, 4}}, 1, at_limit, true},
        {"just beyond", {{1, 0, false, 0, 3, 0, 4}}, 1, below, false},
        {"other kinds skipped", {{2, 0, false, 0, 1, 0, 0}, {5, 0, false, 0, 1, 0, 0}}, 1, 100, false},
        {"kind 4 of another team ignored", {{1, 0, false, 0, 1, 0, 0}, {4, 1, true, 0, 1, 0, 0}}, 1, 100, true},
        {"another team's kind 4 not counted unmanned", {{4, 1, false, 0, 1, 0, 0}}, 1, 100, false},
        {"own unmanned kind 4 counts unmanned", {{4, 2, false, 0, 1, 0, 0}}, 1, 100, true},
        {"a manned craft counts in neither", {{1, 0, false, 0, 1, 0, 0}, {1, 0, false, 3, 1, 0, 0}}, 1, 100, true},
        {"a controlled craft against a crewed kind 4", {{1, 0, true, 0, 1, 0, 0}, {4, 2, false, 2, 1, 0, 0}}, 1, 100,
         false},
    };
    fakes.replace(ovl1_func_801B1ECC, fake_query);
    fakes.record(ovl1_func_801754C0, "launch", 1);
    fakes.record(ovl1_func_80175CE0, "base", 2);
    write_u32(0x801FB5D0, grid);
    write_u32(sp + GameObj::team_rec, TeamRec::of(2));
    vesk::st_vec3(rdram, sp + GameObj::position, {10.0f, 2.0f, -20.0f});
    write_f32(0x80119450, 4.0f);
    write_f32(0x802D50D4, 1.5f);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fakes.clear_calls();
        g_handles.clear();
        write_u32(TeamRec::of(2) + TeamRec::pilots, static_cast<uint32_t>(k.pilots));
        write_f32(0x80119454, k.limit);
        write_f32(sp + 0x1B0, 0.0f);
        for (uint32_t i = 0; i < k.things.size(); ++i) {
            const Thing& t = k.things[i];
            const uint32_t o = place(10 + i, 200 + i, make_node(10 + i, t.team, 0, t.kind), cls);
            write_u32(o + GameObj::team, t.team);
            write_u32(o + GameObj::controller, t.controlled ? 0x80448000 : 0);
            write_u16(o + GameObj::crew, t.crew);
            vesk::st_vec3(rdram, o + GameObj::position, {10.0f + t.dx, 2.0f + t.dy, -20.0f + t.dz});
            g_handles.push_back(handle(o));
        }
        g_handles.push_back(0); // a stale handle is skipped
        run(ovl1_func_8017564C, {sp, 0x3E800000});
        std::vector<std::string> want{call_text("query", {grid, 0x41200000, 0xC1A00000, 0x42C80000})};
        if (k.launch) want.push_back(call_text("launch", {sp}));
        want.push_back(call_text("base", {sp, 0x3E800000}));
        EXPECT_EQ(fakes.calls(), want);
        EXPECT_F32_BITS(read_f32(sp + 0x1B0), 1.5f + 4.0f);
    }
    // between two checks only the base update runs
    fakes.clear_calls();
    write_f32(sp + 0x1B0, 1.5f);
    run(ovl1_func_8017564C, {sp, 0x3E800000});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("base", {sp, 0x3E800000})});
    // no grid or no TeamRec: nothing launched
    write_f32(sp + 0x1B0, 0.0f);
    write_u32(0x801FB5D0, 0);
    fakes.clear_calls();
    run(ovl1_func_8017564C, {sp, 0x3E800000});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("base", {sp, 0x3E800000})});
}

} // namespace
} // namespace objtest
