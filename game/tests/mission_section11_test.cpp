// The mission of section 11 in a small world.
#include <optional>

#include "mission_world.h"
#include "records/camera.h"
#include "records/engine.h"
#include "records/mission_interface.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
template <int N>
void logged(CpuContext* ctx, const char* name) {
    if constexpr (N == 0) W().log.push_back(call_text(name, {}));
    if constexpr (N == 2) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1)}));
    if constexpr (N == 3) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    if constexpr (N == 4) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
}
uint32_t g_cinematic_over = 0;
void fake_cine_start(uint8_t*, CpuContext* ctx) { logged<0>(ctx, "cine_start"); }
void fake_cine_end(uint8_t*, CpuContext* ctx) { logged<0>(ctx, "cine_end"); }
void fake_shot(uint8_t*, CpuContext* ctx) { logged<4>(ctx, "shot"); }
void fake_over(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_cinematic_over); }
void fake_order2(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "order2"); }
void fake_order7(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "order7"); }
void fake_order8(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "order8"); }
void fake_aimed(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "aimed"); }
void fake_height(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 7.0f); }
void fake_place(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "place"); }
void fake_empty(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("empty", {arg(ctx, 0)})); }

// Data words: 0.5 everywhere (periods and delays below one frame, distances of half a unit),
// the initial deadline and the opening texts far off.
class Section11 : public MissionWorld {
protected:
    // With real cinematics the start, skip test and end routines are the game's own.
    explicit Section11(bool real_cinematics = false) {
        if (real_cinematics) return;
        r1.emplace(ovl1_func_801B2CA0, fake_cine_start);
        r2.emplace(ovl1_func_801B2A80, fake_cine_end);
        r4.emplace(ovl1_func_801B2974, fake_over);
    }
    std::optional<Rep> r1, r2, r4;
    Rep r3{ovl1_func_801B2C18, fake_shot}, r5{ovl1_func_801B3248, fake_order2}, r6{ovl1_func_801B2F2C, fake_order7};
    Rep r7{ovl1_func_801B2E00, fake_order8}, r8{ovl1_func_8016FCC0, fake_aimed}, r9{ovl1_func_8012E09C, fake_height};
    Rep r10{ovl1_func_80183F8C, fake_place}, r11{ovl1_func_801B35BC, fake_empty};
    uint32_t player = 0, l44 = 0, l25 = 0, l34 = 0, l35 = 0, l18 = 0, l19 = 0, l20 = 0, l21 = 0, l42 = 0, l43 = 0;
    std::vector<uint32_t> six;
    float now = 10.0f;

    void SetUp() override { build(false, false); }
    void build(bool variant, bool dirty) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        g_cinematic_over = 0;
        dirty_heap = dirty;
        write_u8(mission_area::variant, variant ? 1 : 0);
        load_section(11);
        for (uint32_t a = 0x801FD15C; a <= 0x801FD26C; a += 4) write_f32(a, 0.5f);
        write_f32(0x801FD15C, 1000.0f);
        write_f32(0x801FD224, 100.0f); // the group comes when the player is farther than 100 from label 34
        for (uint32_t a : {0x801FD170u, 0x801FD178u, 0x801FD17Cu, 0x801FD188u, 0x801FD18Cu})
            write_f32(a, 1000.0f); // the first message and texts 531 and 532 later
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, 0);
        l44 = place(2, 44, 1, 5000, 0);
        l25 = place(3, 25, 1, -5000, 0);
        l34 = place(4, 34, 3, 0, 50);
        l35 = place(5, 35, 1, 6000, 0);
        l18 = place(6, 18, 1, 7000, 0);
        l19 = place(7, 19, 1, 7100, 0);
        l20 = place(8, 20, 1, 7200, 0);
        l21 = place(9, 21, 1, 7300, 0);
        l42 = place(10, 42, 2, 100, 9000);
        l43 = place(11, 43, 2, 200, 9000);
        six.clear();
        uint32_t k = 12;
        for (uint16_t l : {40, 39, 38, 41, 37, 36}) six.push_back(place(k, l, 2, -9000, 100.0f * k)), ++k;
        set_player(player);
        now = 10.0f;
    }
    void step() { frame(now += 1.0f); }
    std::vector<std::string> messages() { return events({"message"}); }
    static std::vector<std::string> texts(std::initializer_list<uint32_t> ids) {
        std::vector<std::string> v;
        for (uint32_t id : ids) v.push_back(call_text("message", {id}));
        return v;
    }
    void move_player(float x, float z) {
        write_f32(player + GameObj::position, x);
        write_f32(player + GameObj::position + 8, z);
    }
    uint32_t obj(uint32_t field_off) { return mission_obj::slot_address(field(field_off) & 0x1FF); }
};

TEST_F(Section11, InitialiserAndFirstPass) {
    create_mission();
    EXPECT_EQ(field(0x130), 1u);
    EXPECT_EQ(field(0x4F0), 950u);
    EXPECT_EQ(field(0x4F4), 3000u);
    EXPECT_EQ(field(0x510), 2u);
    EXPECT_EQ(field(0x39C), handle(l44));
    EXPECT_F32_BITS(field_f32(0x29C), 1000.0f);
    step();
    EXPECT_F32_BITS(field_f32(0x29C), now);
    EXPECT_TRUE(same_events(events({"cine_start", "orderF", "set_scrap", "set_pilots", "order5", "shot"}),
                            {"cine_start", call_text("orderF", {handle(l44), 1}), call_text("set_scrap", {2, 40}),
                             call_text("set_pilots", {2, 40}), call_text("order5", {handle(l18), handle(l44), 1}),
                             call_text("order5", {handle(l19), handle(l44), 1}),
                             call_text("order5", {handle(l20), handle(l44), 1}),
                             call_text("order5", {handle(l21), handle(l44), 1}),
                             call_text("order5", {handle(l35), handle(l18), 0}), call_text("orderF", {handle(six[0]), 1}),
                             call_text("orderF", {handle(six[1]), 1}), call_text("orderF", {handle(six[2]), 1}),
                             call_text("orderF", {handle(six[3]), 1}), call_text("orderF", {handle(six[4]), 1}),
                             call_text("orderF", {handle(six[5]), 1}), call_text("shot", {12, 375, 750, 0})}));
    EXPECT_EQ(field(0x100), 1u);
}

// A label-6 object whose node is destroyed has a handle that does not resolve: no marker write.
TEST_F(Section11, MarkerOfADestroyedLabel6IsSkipped) {
    const uint32_t l6 = place(30, 6, 1, 300, 300);
    destroy(l6);
    create_mission();
    step();
    EXPECT_NE(field(0x31C), 0u);
    EXPECT_EQ(read_u16(l6 + GameObj::objective_value), 0);
    build(false, false);
    const uint32_t live6 = place(30, 6, 1, 300, 300);
    create_mission();
    step();
    EXPECT_EQ(read_u16(live6 + GameObj::objective_value), 302);
}

// Loose, held by team 1, loose again, held by another team (the class-383 unit), loose again.
TEST_F(Section11, HolderStates) {
    create_mission();
    step();
    move_player(0, 5000); // far from label 34: the group comes
    step();
    ASSERT_EQ(field(0x58), 1u);
    const uint32_t carried = obj(0x318), u383 = obj(0x32C);
    EXPECT_EQ(read_u16(read_u32(u383 + GameObj::class_info) + ObjClassInfo::class_id), 383);
    const uint32_t carrier1 = place(40, 0, 1, 0, 0), carrier2 = place(41, 0, 2, 0, 0);
    struct Row {
        const char* what;
        uint32_t link;    // the carried object's +0x28
        uint32_t kill;    // an object to kill before the pass
        uint32_t loose, held1, other;
        uint32_t holder;
    };
    const std::vector<Row> rows = {
        {"loose", 0, 0, 1, 0, 0, 0},
        {"held by team 1", carrier1, 0, 0, 1, 0, handle(carrier1)},
        {"its holder gone", carrier1, carrier1, 1, 0, 0, 0},
        {"held by team 2", carrier2, 0, 0, 0, 1, handle(u383)},
        {"the class-383 unit gone", carrier2, u383, 1, 0, 0, handle(carrier2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_u32(carried + 0x28, r.link);
        if (r.kill != 0) kill(r.kill);
        step();
        EXPECT_EQ(field(0x9C), r.loose);
        EXPECT_EQ(field(0x94), r.held1);
        EXPECT_EQ(field(0x98), r.other);
        if (r.kill == 0) { EXPECT_EQ(field(0x3BC), r.holder); }
    }
}

TEST_F(Section11, GroupComesInTheFirstCheckWithThePlayerFarEnough) {
    create_mission();
    move_player(0, 149); // 99 from label 34: not far enough
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(field(0x58), 0u);
    EXPECT_TRUE(events({"spawn_at"}).empty());
    move_player(0, 151);
    clear_log();
    step();
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_EQ(field(0x9C), 1u);
    std::vector<std::string> want{call_text("spawn_at", {275, 3, handle(l34)}), call_text("spawn", {383, 2, 8})};
    for (auto [cls, path] : std::vector<std::pair<uint32_t, uint32_t>>{
             {381, 9}, {381, 9}, {381, 9}, {381, 10}, {405, 10}, {405, 10}, {405, 11}, {405, 11}, {373, 11}, {373, 11}})
        want.push_back(call_text("spawn", {cls, 2, path}));
    EXPECT_TRUE(same_events(events({"spawn_at", "spawn"}), want));
    EXPECT_TRUE(same_events(events({"objective"}), {call_text("objective", {399, 0xFF0000}),
                                                    call_text("objective", {400, 0xFFFFFF}),
                                                    call_text("objective", {401, 0xFFFFFF})}));
    EXPECT_TRUE(same_events(events({"empty"}), {call_text("empty", {13})}));
}

// +0x510 counts passes: labels 42/43 from the third pass, the label-44 failure from the
// second; label 25's failure has no such wait.
TEST_F(Section11, StartCountdown) {
    kill(l42);
    kill(l43);
    kill(l44);
    create_mission();
    step();
    EXPECT_TRUE(messages().empty());
    step();
    EXPECT_TRUE(same_events(messages(), texts({541})));
    clear_log();
    step();
    EXPECT_TRUE(same_events(messages(), texts({538})));

    build(false, false);
    kill(l25);
    kill(l44);
    create_mission();
    step();
    EXPECT_TRUE(same_events(messages(), texts({547})));
    EXPECT_EQ(field(0x528), 4u);
}

// The first ending closes the others: immediate and delayed alike.
TEST_F(Section11, FirstEndingClosesTheOthers) {
    // immediate first: labels 19 to 21 gone, then label 25 gone as well
    for (uint32_t g : {l19, l20, l21, l25}) kill(g);
    create_mission();
    step();
    EXPECT_EQ(read_u16(mission::result_message), 297);
    EXPECT_TRUE(messages().empty());
    step();
    EXPECT_EQ(read_u16(mission::result_message), 297);
    EXPECT_TRUE(messages().empty());
    // delayed first: label 25 gone with a busy box, then labels 19 to 21
    build(false, false);
    kill(l25);
    box_idle = false;
    create_mission();
    step();
    for (uint32_t g : {l19, l20, l21}) kill(g);
    step();
    EXPECT_TRUE(same_events(messages(), texts({547})));
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u16(mission::result_message), 298);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(now + 0.5f));
    step();
    EXPECT_EQ(read_u16(mission::result_message), 298);
}

// Steps 19 and 30 both move +0x288 to their own next time.
TEST_F(Section11, Steps19And30ShareTheirDeadline) {
    write_f32(0x801FD1E0, 3.0f); // step 19's period
    write_f32(0x801FD240, 5.0f); // step 30's period
    create_mission();
    step();
    move_player(0, 5000);
    step(); // the group: step 30 active from now on
    for (int i = 0; i < 3; ++i) {
        const float before = field_f32(0x288);
        step();
        if (now > before) { EXPECT_F32_BITS(field_f32(0x288), static_cast<float>(now + 5.0f)) << i; }
    }
    // label 44 answering ends step 19's polling; step 30 goes on
    slot28[l44] = 1;
    for (int i = 0; i < 8; ++i) step();
    EXPECT_EQ(field(0xD8), 1u);
}

TEST_F(Section11, Class121GoesWhereTheBuildCountSays) {
    build(true, false);
    create_mission();
    step();
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(n);
        for (uint32_t off : {0x3F0u, 0x3F4u, 0x3F8u}) write_u32(mission() + off, 0);
        write_u32(mission() + 0x508, n);
        clear_log();
        const uint32_t h = created(121, 50 + n);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(field(0x3F0 + 4 * i), n == i + 1 ? h : 0u) << i;
        EXPECT_EQ(events({"order5"}).size(), n >= 1 && n <= 3 ? 1u : 0u);
    }
}

TEST_F(Section11, SupplyObjectsLowerTheirCountNeverBelowZero) {
    build(true, false);
    create_mission();
    step();
    for (auto [cls, first, count] : {std::tuple<uint16_t, uint32_t, uint32_t>{23, 0x400, 0x51C}, {46, 0x408, 0x520}}) {
        SCOPED_TRACE(cls);
        write_u32(mission() + count, 1);
        const uint32_t a = created(cls, 60), b = created(cls, 61);
        EXPECT_EQ(field(first), a);
        EXPECT_EQ(field(first + 4), b);
        EXPECT_EQ(field(count), 0u);
        write_u32(mission() + count, 1);
        created(cls, 62); // both fields live: not stored, the count lowered all the same
        EXPECT_EQ(field(first), a);
        EXPECT_EQ(field(first + 4), b);
        EXPECT_EQ(field(count), 0u);
    }
}

TEST_F(Section11, VariantSupply) {
    build(true, false);
    write_f32(0x801FD1B4, 4.5f); // command 11's cool-down
    write_f32(0x801FD1B8, 2.5f); // command 10's
    create_mission();
    step();
    const uint32_t ppos = player + GameObj::position;
    auto supply = [&] {
        std::vector<std::string> v;
        for (const auto& e : events({"point_order"}))
            if (e.rfind(call_text("point_order", {l35}), 0) == 0) v.push_back(e);
        return v;
    };
    auto order = [&](uint32_t cmd) {
        return call_text("point_order", {l35, cmd, read_u32(ppos), read_u32(ppos + 4), read_u32(ppos + 8), 0});
    };
    (void)order;
    write_u32(mission() + 0x500, 1);
    write_u32(mission() + 0x504, 1);
    write_u32(l35 + GameObj::pending_command, 16);
    // not ready: nothing spent
    team(1, 5, 100, 0, 10);
    clear_log();
    step();
    EXPECT_TRUE(supply().empty());
    EXPECT_EQ(field(0x500), 1u);
    // no scrap: nothing spent
    slot28[l35] = 2;
    team(1, 0, 100, 0, 10);
    step();
    EXPECT_TRUE(supply().empty());
    EXPECT_EQ(field(0x500), 1u);
    // command 11 first
    team(1, 5, 100, 0, 10);
    clear_log();
    step();
    EXPECT_TRUE(same_events(supply(), {order(11)}));
    EXPECT_EQ(field(0x500), 0u);
    EXPECT_F32_BITS(field_f32(0x29C), static_cast<float>(now + 4.5f));
    // the player gone: command 10 is spent all the same, with its cool-down
    for (int i = 0; i < 4; ++i) step();
    kill(player);
    clear_log();
    step();
    EXPECT_TRUE(supply().empty());
    EXPECT_EQ(field(0x504), 0u);
    EXPECT_F32_BITS(field_f32(0x29C), static_cast<float>(now + 2.5f));
}

TEST_F(Section11, Objective400OnlyOutsideTheVariant) {
    for (bool variant : {false, true}) {
        SCOPED_TRACE(variant);
        build(variant, false);
        create_mission();
        step();
        for (uint32_t g : six) kill(g);
        clear_log();
        step();
        std::vector<std::string> want{call_text("objective", {399, 0x00FF00})};
        if (!variant) want.push_back(call_text("objective", {400, 0xFFFFFF}));
        want.push_back(call_text("objective", {401, 0xFFFFFF}));
        EXPECT_TRUE(same_events(events({"objective"}), want));
    }
    // the variant's class-74 build: 402 and 401
    build(true, false);
    create_mission();
    step();
    write_u32(mission() + 0x508, 3);
    slot28[l44] = 2;
    team(1, 6, 100, 1, 10);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"build", "objective"}), {call_text("build", {handle(l44), 74, 1}),
                                                             call_text("objective", {402, 0xFFFFFF}),
                                                             call_text("objective", {401, 0xFFFFFF})}));
}

class Section11Cinematics : public Section11 {
protected:
    Section11Cinematics() : Section11(true) {
        for (TranslatedFunction f : {ovl1_func_801B2CA0, ovl1_func_801B2974, ovl1_func_801B2A80}) unfake(f);
    }
    void SetUp() override {
        Section11::SetUp();
        write_u32(CameraRec::stack_index, 8); // no camera saved
        write_f32(cinematic::start_delay, 1.5f);
        write_f32(cinematic::skip_delay, 0.25f);
        write_u32(cinematic::player_control, 1);
        write_u16(engine::pad_data, 0);
        write_u16(engine::pad_previous, 0);
    }
    uint32_t control() { return read_u32(cinematic::player_control); }
    // One step with A pressed anew.
    void press_a() {
        write_u16(engine::pad_data, cinematic::button_a);
        step();
        write_u16(engine::pad_previous, cinematic::button_a);
        write_u16(engine::pad_data, 0);
        step();
        write_u16(engine::pad_previous, 0);
    }
};

// The label-36 cut scene starts once the player has met label 44; label 36 dies
// during it: the scene ends and the player has control again.
TEST_F(Section11Cinematics, TheLabel36CutSceneEndsWhenLabel36IsDestroyed) {
    write_f32(0x801FD170, 0.5f);  // the first message soon
    write_f32(0x801FD1E4, 30.0f); // the cut scene's length
    create_mission();
    step(); // the opening starts
    EXPECT_EQ(control(), 0u);
    step(); // and ends at its time; text 530
    EXPECT_EQ(control(), 1u);
    move_player(5000, 0); // onto label 44
    step();
    ASSERT_EQ(field(0x60), 1u);
    step(); // the cut scene over label 36
    ASSERT_EQ(field(0x3C), 1u);
    EXPECT_EQ(control(), 0u);
    kill(six[5]); // label 36 dies to a shot in flight
    clear_log();
    step();
    EXPECT_EQ(control(), 1u);
    EXPECT_TRUE(same_events(events({"objective", "empty"}), {call_text("objective", {398, 0x00FF00}),
                                                              call_text("objective", {399, 0xFFFFFF}),
                                                              call_text("empty", {11})}));
    EXPECT_EQ(field(0xCC), 1u);
    // 30 s later, after a skip, control is still the player's and text 542 has come.
    press_a();
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(control(), 1u);
    EXPECT_TRUE(has(messages(), call_text("message", {542})));
}

TEST_F(Section11, DirtyHeapGivesTheSameTrace) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(true, dirty != 0);
        create_mission();
        step();
        move_player(0, 5000);
        for (int i = 0; i < 5; ++i) step();
        kill(l25);
        step();
        step();
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace
