#include <deque>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/hud.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = ScrapCollector;

namespace {

constexpr uint32_t pickup_vt = 0x801175A4, delivery_vt = 0x80117614, repair_vt = 0x80117534;

class ScrapCollectorTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x801176E0, {5.0f, 4.0f, 3.0f, 0.5f}); // snapshot interval, stuck distance², wait, healthy
        write_f32(0x801FB5CC, 1.0f);
        write_u32(u + GameObj::team, 2);
        write_u16(u + S::capacity, 10);
        write_u16(u + S::cargo, 0);
        write_f32(u + GameObj::hp_ratio, 1.0f);
        scrap = object(3, 7, {5.0f, 0.0f, 5.0f});
        depot = object(4, 8, {-5.0f, 0.0f, 0.0f});
        facility = object(5, 9, {0.0f, 0.0f, -9.0f});
        // The tasks' classes: recording entries.
        for (auto [vt, name] : {std::pair{pickup_vt, "pickup"}, {delivery_vt, "delivery"}, {repair_vt, "repair"}}) {
            set_slot(vt, 1, fake_at(std::string(name) + ".destroy", 2));
            set_slot(vt, 6, fake_at(std::string(name) + ".done", 1));
            set_slot(vt, 7, fake_at(std::string(name) + ".update", 1));
        }
        fake(ovl1_func_80151B28, "follow.ctor", 4);
        // The search and deliver decisions: scripted requests.
        fake(ovl1_func_801533F0, "search", 1, [this](uint8_t* m, CpuContext* c) {
            const uint32_t self = vesk::gc::reg_u32(c, vesk::reg::a0);
            const int32_t r = decisions.empty() ? 6 : decisions.front();
            if (!decisions.empty()) decisions.pop_front();
            if (r == S::collect) {
                st_u32(m, self + S::scrap, handle(3));
                st_u32(m, scrap + GameObj::team_bits, ld_u32(m, scrap + GameObj::team_bits) | 4);
            }
            st_s32(m, self + S::request, r);
        });
        fake(ovl1_func_801536D4, "deliver.enter", 1, [this](uint8_t* m, CpuContext* c) {
            const uint32_t self = vesk::gc::reg_u32(c, vesk::reg::a0);
            if (!depot_found) return st_s32(m, self + S::request, S::idle);
            st_u32(m, self + S::dropoff, handle(4));
            const uint32_t t = vesk::gc::call_u32(m, c, func_8003C2A0, {0x128u});
            st_u32(m, self + S::task, vesk::gc::call_u32(m, c, ovl1_func_8015414C, {t, u, depot}));
        });
        fake(ovl1_func_80133E68, "facility", 4);
        fake(ovl1_func_801701E0, "hostile", 2);
        fake(ovl1_func_80138D88, "dropoff", 1);
        fake(ovl1_func_80154738, "search.update", 1);
        c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154B68, {u});
        take_trace();
    }
    // One step; the names of the calls it made, fakes of the navigation left out.
    Lines step() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80154940, {c});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "blocked" && n != "terrain" && n != "follow.ctor") out.push_back(n);
        }
        return out;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t state() { return static_cast<int32_t>(read_u32(c + S::state)); }
    int32_t request() { return static_cast<int32_t>(read_u32(c + S::request)); }
    std::deque<int32_t> decisions;
    bool depot_found = true;
    uint32_t c = 0, scrap = 0, depot = 0, facility = 0;
};

TEST_F(ScrapCollectorTest, Construction) {
    EXPECT_EQ(read_u32(c + S::vtable), S::class_vtable);
    EXPECT_EQ(read_u32(c + S::unit), u);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(read_u32(c + S::task), 0u);
}

TEST_F(ScrapCollectorTest, TheFirstStepSnapshotsAndLetsTheSearchDecide) {
    place(u, {1.0f, 2.0f, 3.0f});
    decisions = {S::collect};
    EXPECT_EQ(step(), (Lines{"search"}));
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(request(), 2);
    EXPECT_F32_BITS(read_f32(c + S::deadline), 105.0f);
    EXPECT_F32_BITS(read_f32(c + S::snapshot + 8), 3.0f);
    EXPECT_EQ(calls_of("search.update"), 0);
    // A search that requests nothing: the update runs in the same step.
    write_s32(c + S::request, 1);
    decisions = {S::no_request};
    EXPECT_EQ(step(), (Lines{"search", "search.update"}));
    // No request: the update only.
    EXPECT_EQ(step(), (Lines{"search.update"}));
}

TEST_F(ScrapCollectorTest, TheCycle) {
    // Search finds scrap: collect with a pickup task.
    decisions = {S::collect};
    step();
    EXPECT_EQ(step(), (Lines{"pickup.done", "pickup.update"}));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(read_u32(read_u32(c + S::task) + 4), pickup_vt);
    // The pickup done below capacity: search again, the claim released.
    set_result("pickup.done", 1);
    EXPECT_EQ(step(), (Lines{"pickup.done"}));
    EXPECT_EQ(request(), 1);
    decisions = {S::collect};
    EXPECT_EQ(step(), (Lines{"pickup.destroy", "search"}));
    EXPECT_EQ(read_u32(scrap + GameObj::team_bits), 4u); // claimed again by this search
    // Done at capacity: deliver.
    set_result("pickup.done", 0);
    EXPECT_EQ(step(), (Lines{"pickup.done", "pickup.update"}));
    write_u16(u + S::cargo, 10);
    set_result("pickup.done", 1);
    EXPECT_EQ(step(), (Lines{"pickup.done"}));
    EXPECT_EQ(request(), 3);
    EXPECT_EQ(step(), (Lines{"pickup.destroy", "deliver.enter", "delivery.done", "delivery.update"}));
    EXPECT_EQ(read_u32(scrap + GameObj::team_bits), 0u);
    EXPECT_EQ(read_u32(read_u32(c + S::task) + 4), delivery_vt);
    // Delivered: repair; a healthy unit searches in the next step.
    set_result("delivery.done", 1);
    step();
    EXPECT_EQ(request(), 4);
    EXPECT_EQ(step(), (Lines{"delivery.destroy"}));
    EXPECT_EQ(state(), 4);
    EXPECT_EQ(request(), 1);
    decisions = {S::deliver};
    depot_found = false;
    EXPECT_EQ(step(), (Lines{"search"}));
    EXPECT_EQ(request(), 3);
    // No drop-off: idle, and the owner hears it is finished.
    EXPECT_EQ(step(), (Lines{"deliver.enter"}));
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154930, {c}), 0u);
    EXPECT_EQ(step(), Lines{});
    EXPECT_EQ(state(), 6);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154930, {c}), 1u);
}

TEST_F(ScrapCollectorTest, RepairVisitWhenDamaged) {
    write_f32(u + GameObj::hp_ratio, 0.25f);
    write_s32(c + S::state, 3);
    write_s32(c + S::request, 4);
    set_result("facility", facility);
    EXPECT_EQ(step(), (Lines{"facility", "hostile", "repair.done", "repair.update"}));
    EXPECT_EQ(trace_of({"facility"}), (Lines{"facility " + hex(u) + " 23 ffffffff 46afc800"}));
    EXPECT_F32_BITS(read_f32(c + S::repair_pos + 8), -9.0f);
    set_result("repair.done", 1);
    step();
    EXPECT_EQ(request(), 1);
    // A hostile facility, or none: search.
    for (uint32_t hostile : {1u, 0u}) {
        set_result("hostile", hostile);
        set_result("facility", hostile ? facility : 0);
        write_s32(c + S::state, 3);
        write_u32(c + S::task, 0);
        write_s32(c + S::request, 4);
        step();
        EXPECT_EQ(request(), 1);
        EXPECT_EQ(read_u32(c + S::task), 0u);
    }
}

TEST_F(ScrapCollectorTest, StuckGoesThroughUnstickBackToTheSearch) {
    decisions = {S::unstick, S::collect};
    step();
    EXPECT_EQ(request(), 7);
    write_s32(c + S::substate, 4);
    fake(ovl1_func_801537A4, "unstick", 1, [](uint8_t* m, CpuContext* x) {
        st_s32(m, vesk::gc::reg_u32(x, vesk::reg::a0) + S::request, 0);
    });
    EXPECT_EQ(step(), (Lines{"unstick"}));
    EXPECT_EQ(read_u32(c + S::substate), 0u);
    EXPECT_EQ(request(), 0);
    set_time(200.0f);
    EXPECT_EQ(step(), (Lines{"search"})); // the exit snapshot, the start turned into the search
    EXPECT_EQ(state(), 1);
    EXPECT_F32_BITS(read_f32(c + S::deadline), 205.0f);
}

TEST_F(ScrapCollectorTest, DeletingWhileCollectingReleasesTheClaim) {
    decisions = {S::collect};
    step();
    step();
    EXPECT_EQ(read_u32(scrap + GameObj::team_bits), 4u);
    const uint32_t task = read_u32(c + S::task);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_801549A8, {c, 3u});
    EXPECT_EQ(read_u32(scrap + GameObj::team_bits), 0u);
    EXPECT_EQ(trace_of({"pickup.destroy"}), (Lines{"pickup.destroy " + hex(task) + " 3"}));
    EXPECT_TRUE(freed(c));
}

TEST_F(ScrapCollectorTest, ProgressTest) {
    floats(c + S::snapshot, {0.0f, 50.0f, 0.0f});
    write_f32(c + S::deadline, 150.0f);
    set_result("blocked", 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154220, {c}), 1u);
    EXPECT_F32_BITS(read_f32(c + S::deadline), 150.0f);
    set_result("blocked", 0);
    write_f32(c + S::deadline, 99.5f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154220, {c}), 0u);
    EXPECT_F32_BITS(read_f32(c + S::deadline), 99.5f);
    struct Case {
        vesk::Vec3 at;
        uint32_t stuck;
    } cases[] = {{{1.0f, 0.0f, 1.0f}, 1}, {{2.0f, 9.0f, 0.0f}, 0}, {{0.0f, 0.0f, 1.9f}, 1}};
    for (const Case& k : cases) {
        floats(c + S::snapshot, {0.0f, 50.0f, 0.0f});
        write_f32(c + S::deadline, 99.0f);
        place(u, k.at);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154220, {c}), k.stuck);
        EXPECT_F32_BITS(read_f32(c + S::deadline), 105.0f);
        EXPECT_F32_BITS(read_f32(c + S::snapshot + 4), k.at.y);
    }
}

TEST_F(ScrapCollectorTest, WaitState) {
    floats(controls_at + 0xC4, {1.0f, 2.0f, 3.0f, 4.0f});
    write_u32(controls_at + 0xD4, 1);
    write_s32(c + S::state, 6);
    write_s32(c + S::request, 5);
    step();
    EXPECT_F32_BITS(read_f32(c + S::wait_until), 103.0f);
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(lateral(), 3.0f);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(request(), 8);
    set_time(103.5f);
    step();
    EXPECT_EQ(request(), 1);
    // A drop-off and a full cargo: deliver, controls left.
    write_s32(c + S::request, 8);
    write_f32(controls_at + 0xC4, 1.0f);
    set_result("dropoff", depot);
    write_u16(u + S::cargo, 10);
    step();
    EXPECT_EQ(request(), 3);
    EXPECT_F32_BITS(turn(), 1.0f);
}

TEST_F(ScrapCollectorTest, PhaseScrapPositionAndLink) {
    const int32_t phase[] = {2, 2, 0, 1, 2, 2, 2, 2};
    for (int32_t s = 0; s < 8; ++s) {
        write_s32(c + S::state, s);
        EXPECT_EQ(static_cast<int32_t>(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154B0C, {c})), phase[s]);
    }
    floats(c + S::scrap_pos, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154B44, {0x804F3000u, c}), 0x804F3000u);
    EXPECT_F32_BITS(read_f32(0x804F3008), 3.0f);
    // The post-load link: both handles, then the class's entry +0x40.
    const uint32_t vt = fake_vtable("coll", 10, 1);
    write_u32(c + S::vtable, vt);
    write_u32(c + S::scrap, 0x111);
    write_u32(c + S::dropoff, 0x222);
    fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* x) {
        x->r[vesk::reg::v0] = vesk::gc::reg_u32(x, vesk::reg::a0) + 1;
    });
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801549F0, {c}), 1u);
    EXPECT_EQ(trace(), (Lines{"remap 111", "remap 222", "coll.8 " + hex(c)}));
    EXPECT_EQ(read_u32(c + S::scrap), 0x112u);
    EXPECT_EQ(read_u32(c + S::dropoff), 0x223u);
}

TEST_F(ScrapCollectorTest, DeliverAndRepairUpdatesWithoutATaskDoNothing) {
    for (int32_t s : {3, 4}) {
        write_s32(c + S::state, s);
        write_s32(c + S::request, 8);
        write_u32(c + S::task, 0);
        write_u32(c + S::dropoff, 0);
        EXPECT_EQ(step(), Lines{});
        EXPECT_EQ(request(), 8);
    }
    // The drop-off gone while delivering: the state is entered again.
    decisions = {};
    write_s32(c + S::state, 3);
    write_u32(c + S::task, 0x804F3100);
    write_u32(c + S::dropoff, 0x12345);
    step();
    EXPECT_EQ(request(), 3);
}

TEST_F(ScrapCollectorTest, RegistrationAndTeamFlags) {
    fake(ovl1_func_801B4210, "register", 3);
    for (int load = 0; load < 2; ++load) {
        write_u32(ScrapCollectorItem::at + UpdateItem::vtable, 0);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80153EA0, {});
        EXPECT_EQ(read_u32(ScrapCollectorItem::at + UpdateItem::vtable), ScrapCollectorItem::vtable);
        EXPECT_EQ(trace_of({"register"}),
                  (Lines{"register 801be7d8 403 80154ba8", "register 801be7e4 404 8015419c",
                         "register 801be7f0 405 80154074", "register 801be7fc 406 80153fd4"}));
    }
    for (uint32_t i = 0; i < 8; ++i) write_u32(S::scrap_found + 4 * i, i == 3 ? 0 : 0x55 + i);
    write_u32(S::dropoff_found + 0x10, 0x77); // the word past the eight stays
    vesk::gc::call(rdram, &ctx, ovl1_func_80154CBC, {ScrapCollectorItem::at});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(S::scrap_found + 4 * i), 1u) << i;
    EXPECT_EQ(read_u32(S::dropoff_found + 0x10), 0x77u);
    write_u32(ScrapCollectorItem::at + UpdateItem::flags, 0xF2345678u);
    vesk::gc::call(rdram, &ctx, ovl1_func_80154CF8, {ScrapCollectorItem::at});
    EXPECT_EQ(read_u32(ScrapCollectorItem::at + UpdateItem::flags), 0x02345678u);
}

TEST_F(ScrapCollectorTest, FactoryDefaultConstructorAndDescriptor) {
    trace_memory = true;
    take_trace();
    const uint32_t x = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154BA8, {});
    EXPECT_EQ(trace_of({"new"}).front(), "new 68 -> " + hex(x));
    EXPECT_EQ(read_u32(x + S::vtable), S::class_vtable);
    EXPECT_EQ(read_u32(x + S::unit), 0u);
    EXPECT_EQ(read_u32(x + S::request), 1u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80154B9C, {}), 0x801BE7D8u);
}

} // namespace
