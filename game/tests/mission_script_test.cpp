#include <string>
#include <vector>

#include "records/ingame.h"
#include "records/mission.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap_base = 0x80500000;
constexpr uint32_t script = 0x80480000;
constexpr uint32_t game_time = 0x802D50D4;
constexpr uint32_t keep_running = 0x802D5AD8;
// Fake virtual methods live at addresses of their own.
constexpr uint32_t handler_at = 0x807F0000, destructor_at = 0x807F0010, update_at = 0x807F0020,
                   create_at = 0x807F0030;
constexpr uint32_t script_vtable = 0x80470000, event_vtable = 0x80470100, key_vtable = 0x80470200;

uint32_t g_next;
std::vector<uint32_t> g_freed;
std::vector<std::string> g_log;
uint8_t* g_rdram;

void fake_new(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t size = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_next);
    for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, g_next + i, 0xDDDDDDDDu);
    g_next += (size + 15) & ~15u;
}
void fake_delete(uint8_t*, CpuContext* ctx) { g_freed.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0)); }
void fake_keep_running(uint8_t* rdram, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, keep_running));
}
void noop(uint8_t*, CpuContext*) {}

// Event objects: the handler logs and finishes objects whose +0x20 word asks it.
void event_handler(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    g_log.push_back("run " + std::to_string(o & 0xFF));
    if (vesk::ld_u32(rdram, o + 0x20) != 0) vesk::st_u32(rdram, o + 0x10, 1);
}
void event_destructor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    g_log.push_back("delete " + std::to_string(o & 0xFF) + " " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a1)));
    vesk::gc::call(rdram, ctx, ovl1_func_8013254C, {script, o});
}
void script_update(uint8_t*, CpuContext* ctx) {
    g_log.push_back("update " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}
void key_create(uint8_t*, CpuContext* ctx) {
    const uint32_t r = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    g_log.push_back("create " + std::to_string(r & 0xFF));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x80490000 + (r & 0xFF));
}

void slot(uint8_t* rdram, uint32_t vtable, uint32_t k, uint32_t fn) {
    vesk::st_u16(rdram, vtable + 8 * k, 0);
    vesk::st_u32(rdram, vtable + 8 * k + 4, fn);
}

class MissionScriptTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_next = heap_base;
        g_freed.clear();
        g_log.clear();
        g_rdram = rdram;
        vesk::add_function_address(handler_at, event_handler);
        vesk::add_function_address(destructor_at, event_destructor);
        vesk::add_function_address(update_at, script_update);
        vesk::add_function_address(create_at, key_create);
        slot(rdram, event_vtable, 6, handler_at);
        slot(rdram, event_vtable, 1, destructor_at);
        slot(rdram, script_vtable, 9, update_at);
        slot(rdram, key_vtable, 1, 0x80132E40);
        slot(rdram, key_vtable, 2, create_at);
        vesk::add_function_address(0x80132E40, ovl1_func_80132E40);
        construct();
    }
    void construct() {
        ScopedFunctionReplacement root(ovl1_func_801B4638, noop);
        set_args({script});
        call(ovl1_func_80132DC0);
        EXPECT_EQ(result_u32(), script);
    }
    void declare(TranslatedFunction f, uint32_t message, float end) {
        set_args({0, message});
        set_float_arg(12, end);
        call(f);
    }
    void update() {
        set_args({script});
        call(ovl1_func_8013262C);
    }
    std::vector<uint32_t> events() {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(script + 0x0C);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
    ScopedFunctionReplacement alloc{func_8003C2A0, fake_new}, release{func_8003C380, fake_delete},
        running{ovl1_func_80169570, fake_keep_running};
};

TEST_F(MissionScriptTest, ConstructionLeavesAnEmptyEventList) {
    EXPECT_EQ(read_u32(script + 4), MissionScript::base_vtable);
    const uint32_t s = read_u32(script + 0x0C);
    EXPECT_EQ(s, heap_base);
    EXPECT_EQ(read_u32(s), s);
    EXPECT_EQ(read_u32(s + 4), s);
    EXPECT_EQ(read_u32(script + 0x10), 0u);
    for (uint32_t off : {0x14u, 0x18u, 0x1Cu}) EXPECT_EQ(read_u32(script + off), 0u);
}

TEST_F(MissionScriptTest, WonEndsTheLevelOnlyAfterTheEndTime) {
    write_u32(mission::current, script);
    write_f32(game_time, 10.0f);
    declare(ovl1_func_80131EC8, 0x12345, 13.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 0x2345);
    EXPECT_EQ(read_u32(script + 0x14), 1u);
    EXPECT_F32_BITS(read_f32(script + 0x18), 13.0f);
    EXPECT_EQ(read_u32(script + 0x1C), 0u);
    struct Case {
        float t;
        uint32_t keep;
        bool ends;
    };
    for (const Case& c : {Case{12.0f, 0, false}, Case{13.0f, 0, false}, Case{13.5f, 1, false}, Case{13.5f, 2, true}}) {
        write_u32(ingame::running, 1);
        write_u32(ingame::level_result, 7);
        write_f32(game_time, c.t);
        write_u32(keep_running, c.keep);
        update();
        EXPECT_EQ(read_u32(ingame::running), c.ends ? 0u : 1u) << c.t << " " << c.keep;
        EXPECT_EQ(read_u32(ingame::level_result), c.ends ? 1u : 7u) << c.t;
    }
}

TEST_F(MissionScriptTest, LostInTheDemoKeepsTheResultByte) {
    write_u32(mission::current, script);
    for (uint8_t demo : {0, 1}) {
        write_u8(Session::mission_result, 0);
        write_u8(Session::demo, demo);
        declare(ovl1_func_80131EF8, 77, 5.0f);
        EXPECT_EQ(read_u8(Session::mission_result), demo ? 0 : 2);
        EXPECT_EQ(read_u16(mission::result_message), 77);
        EXPECT_EQ(read_u32(script + 0x1C), 1u);
        write_u32(ingame::running, 1);
        write_u32(ingame::level_result, 7);
        write_f32(game_time, 6.0f);
        update();
        EXPECT_EQ(read_u32(ingame::running), 0u);
        EXPECT_EQ(read_u32(ingame::level_result), 0u);
    }
}

TEST_F(MissionScriptTest, PlayerGoneDeclaresLostOnce) {
    ScopedFunctionReplacement grid(ovl1_func_801AFB2C, noop);
    write_u32(script + 4, script_vtable);
    write_u32(mission::level_script, script);
    write_u32(mission::current, 0);
    write_u32(ObjPool::player, 0);
    write_f32(0x80110760, 4.5f);
    write_f32(game_time, 20.25f);
    call(ovl1_func_80132010);
    EXPECT_EQ(read_u32(mission::current), script);
    EXPECT_EQ(g_log, (std::vector<std::string>{"update " + std::to_string(script)}));
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 392);
    EXPECT_F32_BITS(read_f32(script + 0x18), 20.25f + 4.5f);
    write_u16(mission::result_message, 1);
    write_f32(game_time, 30.0f);
    call(ovl1_func_80132010);
    EXPECT_F32_BITS(read_f32(script + 0x18), 20.25f + 4.5f);
    EXPECT_EQ(read_u16(mission::result_message), 1);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(MissionScriptTest, DoneObjectsAreDeletedInTheSameUpdate) {
    // 0x...A1 already done, 0x...B2 finishes in its handler, 0x...C3 keeps running.
    const uint32_t a = 0x804A00A1 & ~3u, b = 0x804A01B2 & ~3u, c = 0x804A02C3 & ~3u;
    for (uint32_t o : {a, b, c}) {
        write_u32(o + 4, event_vtable);
        write_u32(o + 0x10, 0);
        write_u32(o + 0x20, 0);
        set_args({script, o});
        call(ovl1_func_801324B8);
    }
    write_u32(a + 0x10, 1);
    write_u32(b + 0x20, 1);
    EXPECT_EQ(read_u32(script + 0x10), 3u);
    update();
    auto id = [](uint32_t o) { return std::to_string(o & 0xFF); };
    EXPECT_EQ(g_log, (std::vector<std::string>{"run " + id(b), "run " + id(c), "delete " + id(a) + " 3",
                                               "delete " + id(b) + " 3"}));
    EXPECT_EQ(events(), (std::vector<uint32_t>{c}));
    EXPECT_EQ(read_u32(script + 0x10), 1u);
    // two event nodes, two finished-list nodes and the finished list's sentinel
    EXPECT_EQ(g_freed.size(), 5u);
    g_log.clear();
    update(); // nothing more finishes
    EXPECT_EQ(g_log, (std::vector<std::string>{"run " + id(c)}));
    // removing an object that is not on the list changes nothing
    set_args({script, 0x12345678});
    call(ovl1_func_8013254C);
    EXPECT_EQ(events(), (std::vector<uint32_t>{c}));
}

TEST_F(MissionScriptTest, DestructorFreesTheNodesNotTheObjects) {
    for (uint32_t o : {0x804A0000u, 0x804A0100u}) {
        set_args({script, o});
        call(ovl1_func_801324B8);
    }
    const uint32_t sentinel = read_u32(script + 0x0C);
    write_u32(script + 4, script_vtable);
    std::vector<uint32_t> root;
    static std::vector<uint32_t>* seen;
    seen = &root;
    ScopedFunctionReplacement base(ovl1_func_801B4608, [](uint8_t*, CpuContext* ctx) {
        seen->push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
        seen->push_back(vesk::gc::reg_u32(ctx, vesk::reg::a1));
    });
    set_args({script, 1});
    call(ovl1_func_80132384);
    EXPECT_EQ(read_u32(script + 4), MissionScript::base_vtable);
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{sentinel + 16, sentinel + 32, sentinel}));
    EXPECT_EQ(read_u32(script + 0x0C), 0u);
    EXPECT_EQ(read_u32(script + 0x10), 0u);
    EXPECT_EQ(root, (std::vector<uint32_t>{script, 1}));
}

TEST_F(MissionScriptTest, CreationByKey) {
    write_u32(mission::key_registry, 0);
    const uint32_t r1 = 0x804B0010, r2 = 0x804B0020;
    write_string(0x804B1000, "K1");
    write_string(0x804B1010, "AB");
    for (auto [r, key] : {std::pair{r1, 0x804B1000u}, std::pair{r2, 0x804B1010u}}) {
        set_args({r, key});
        call(ovl1_func_80132E6C);
        EXPECT_EQ(result_u32(), r);
        EXPECT_EQ(read_u32(r + 4), ScriptKeyRecord::base_vtable);
        write_u32(r + 4, key_vtable);
    }
    EXPECT_EQ(read_u32(read_u32(mission::key_registry) + 8), 2u);
    set_args({0x4142}); // "AB"
    call(ovl1_func_801321A0);
    EXPECT_EQ(result_u32(), 0x80490020u);
    EXPECT_EQ(read_u32(mission::level_script), 0x80490020u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"create 32"}));
    write_u16(mission::mission_key, 0x4B31); // "K1"
    call(ovl1_func_801320A0);
    EXPECT_EQ(read_u32(mission::current), 0x80490010u);
    write_string(0x804B1020, "K");
    set_args({0x804B1020});
    call(ovl1_func_80132294);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(mission::level_script), 0u);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(MissionScriptTest, AttachmentAssignsTheDefaultHalfword) {
    ScopedFunctionReplacement ai(ovl1_func_8013A290, noop);
    const uint32_t o = 0x804C0000, cls = 0x804C1000, player = 0x804C2000;
    struct Case {
        uint16_t before;
        uint8_t flag;
        int16_t kind;
        bool is_player;
        uint16_t after;
    };
    for (const Case& c : {Case{0, 1, 2, true, 370}, Case{0, 1, 2, false, 368}, Case{0, 1, 1, true, 1},
                          Case{0, 1, 1, false, 59}, Case{0, 1, 3, false, 0}, Case{0, 0, 2, false, 0},
                          Case{5, 1, 2, false, 5}}) {
        const uint32_t obj = c.is_player ? player : o;
        write_u32(ObjPool::player, player);
        write_u16(obj + 0x64, c.before);
        write_u32(obj + 0x70, cls);
        write_u8(cls + 0x2A, c.flag);
        write_u16(cls + 0x44, static_cast<uint16_t>(c.kind));
        set_args({script, obj});
        call(ovl1_func_80132CC0);
        EXPECT_EQ(read_u16(obj + 0x64), c.after) << c.kind << c.is_player;
    }
}

// Every pair of declarations, each routine as the scripts call it: the first
// outcome stays, so a later opposite one changes nothing at all; the same
// outcome again takes the new message and end time.
TEST_F(MissionScriptTest, TheFirstOutcomeDeclaredStays) {
    enum Way { won, lost, gone, won_quiet, lost_quiet };
    struct Declaration {
        Way way;
        bool failed;
        int result; // the result byte it writes, -1 for none
    };
    const Declaration ways[] = {
        {won, false, 1}, {lost, true, 2}, {gone, true, -1}, {won_quiet, false, -1}, {lost_quiet, true, -1}};
    auto run = [&](Way w, uint16_t message, float end) {
        switch (w) {
        case won: declare(ovl1_func_80131EC8, message, end); break;
        case lost: declare(ovl1_func_80131EF8, message, end); break;
        case gone: // the delay as an integer from now
            set_args({static_cast<uint32_t>(static_cast<int32_t>(end - read_f32(game_time)))});
            call(ovl1_func_80131F38);
            break;
        case won_quiet:
            set_args({script, vesk::f32_to_bits(end), message});
            call(ovl1_func_80132ED4);
            break;
        case lost_quiet:
            set_args({script, vesk::f32_to_bits(end), message});
            call(ovl1_func_80132EF0);
            break;
        }
    };
    write_u32(mission::current, script);
    write_u8(Session::demo, 0);
    for (const Declaration& first : ways)
        for (const Declaration& second : ways) {
            construct();
            write_u8(Session::mission_result, 0);
            write_u16(mission::result_message, 0);
            write_f32(game_time, 10.0f);
            run(first.way, 11, 13.0f);
            const uint8_t result = read_u8(Session::mission_result);
            const uint16_t message = read_u16(mission::result_message);
            const float end = read_f32(script + 0x18);
            ASSERT_EQ(read_u32(script + 0x14), 1u);
            ASSERT_EQ(read_u32(script + 0x1C), first.failed ? 1u : 0u);
            run(second.way, 22, 17.0f);
            const bool same = first.failed == second.failed;
            const uint16_t second_message = second.way == gone ? 392 : 22;
            const int expected_result = same && second.result >= 0 ? second.result : result;
            EXPECT_EQ(read_u8(Session::mission_result), expected_result) << first.way << " then " << second.way;
            EXPECT_EQ(read_u16(mission::result_message), same ? second_message : message)
                << first.way << " then " << second.way;
            EXPECT_F32_BITS(read_f32(script + 0x18), same ? 17.0f : end);
            EXPECT_EQ(read_u32(script + 0x14), 1u);
            EXPECT_EQ(read_u32(script + 0x1C), first.failed ? 1u : 0u) << first.way << " then " << second.way;
        }
}

// An outcome met (its message still playing, nothing declared yet) keeps the
// other one out: the won and lost routines and the player-gone step refuse it,
// while the outcome met itself is still declared. A new script meets afresh.
TEST_F(MissionScriptTest, AnOutcomeMetKeepsTheOtherOut) {
    ScopedFunctionReplacement grid(ovl1_func_801AFB2C, noop);
    write_u32(script + 4, script_vtable);
    write_u32(mission::level_script, script);
    write_u32(mission::current, script);
    write_u8(Session::demo, 0);
    write_f32(0x80110760, 4.5f);
    for (MetOutcome met : {MetOutcome::won, MetOutcome::lost}) {
        const bool won_met = met == MetOutcome::won;
        construct();
        write_u32(script + 4, script_vtable);
        EXPECT_EQ(read_u32(script + MissionScript::met), 0u);
        write_u8(Session::mission_result, 0);
        write_u16(mission::result_message, 0);
        write_f32(game_time, 10.0f);
        EXPECT_TRUE(meet_outcome(rdram, script, met));
        EXPECT_FALSE(meet_outcome(rdram, script, won_met ? MetOutcome::lost : MetOutcome::won));
        EXPECT_TRUE(meet_outcome(rdram, script, met)); // the same again stands
        // The other outcome through every way it is declared: nothing changes.
        if (won_met) {
            declare(ovl1_func_80131EF8, 21, 12.0f);
            set_args({3});
            call(ovl1_func_80131F38);
            set_args({script, vesk::f32_to_bits(12.0f), 22});
            call(ovl1_func_80132EF0);
            write_u32(ObjPool::player, 0); // the player's object gone
            call(ovl1_func_80132010);
        } else {
            declare(ovl1_func_80131EC8, 21, 12.0f);
            set_args({script, vesk::f32_to_bits(12.0f), 22});
            call(ovl1_func_80132ED4);
        }
        EXPECT_EQ(read_u32(script + MissionScript::ending), 0u) << won_met;
        EXPECT_EQ(read_u8(Session::mission_result), 0) << won_met;
        EXPECT_EQ(read_u16(mission::result_message), 0) << won_met;
        // Its own declaration, once its message is over.
        declare(won_met ? ovl1_func_80131EC8 : ovl1_func_80131EF8, 23, 14.0f);
        EXPECT_EQ(read_u32(script + MissionScript::ending), 1u);
        EXPECT_EQ(read_u32(script + MissionScript::failed), won_met ? 0u : 1u);
        EXPECT_EQ(read_u8(Session::mission_result), won_met ? 1 : 2);
        EXPECT_EQ(read_u16(mission::result_message), 23);
    }
    // Declaring at once is meeting: the other outcome met later is refused.
    construct();
    declare(ovl1_func_80131EF8, 31, 12.0f);
    EXPECT_EQ(read_u32(script + MissionScript::met), static_cast<uint32_t>(MetOutcome::lost));
    EXPECT_FALSE(meet_outcome(rdram, script, MetOutcome::won));
}

// The next level's script starts undecided, whatever the last one declared.
TEST_F(MissionScriptTest, ANewScriptTakesEitherOutcome) {
    write_u32(mission::current, script);
    write_u8(Session::demo, 0);
    declare(ovl1_func_80131EC8, 5, 3.0f);
    construct();
    declare(ovl1_func_80131EF8, 6, 4.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 6);
    EXPECT_EQ(read_u32(script + 0x1C), 1u);
    construct();
    declare(ovl1_func_80131EC8, 7, 5.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 7);
    EXPECT_EQ(read_u32(script + 0x1C), 0u);
}

TEST_F(MissionScriptTest, SmallDeclarationsAndDefaults) {
    write_u32(mission::current, script);
    write_f32(game_time, 2.5f);
    write_u8(Session::mission_result, 9);
    set_args({static_cast<uint32_t>(-3)});
    call(ovl1_func_80131F38);
    EXPECT_EQ(read_u8(Session::mission_result), 9);
    EXPECT_EQ(read_u16(mission::result_message), 392);
    EXPECT_F32_BITS(read_f32(script + 0x18), 2.5f + -3.0f);
    EXPECT_EQ(read_u32(script + 0x1C), 1u);
    for (auto [f, failed] : {std::pair{&ovl1_func_80132ED4, 0u}, std::pair{&ovl1_func_80132EF0, 1u}}) {
        construct(); // a fresh script: the loss above would keep a win out
        set_args({script, vesk::f32_to_bits(8.0f), 0x10005});
        call(f);
        EXPECT_EQ(read_u16(mission::result_message), 5);
        EXPECT_F32_BITS(read_f32(script + 0x18), 8.0f);
        EXPECT_EQ(read_u32(script + 0x1C), failed);
        set_args({script});
        call(ovl1_func_80132F0C);
        EXPECT_EQ(result_u32(), 1u);
    }
    EXPECT_EQ(read_u8(Session::mission_result), 9);
    set_args({0, 42});
    call(ovl1_func_80132C18);
    EXPECT_EQ(result_u32(), 42u);
    call(ovl1_func_80132988);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_80132EA4);
    EXPECT_EQ(result_u32(), mission::base_descriptor);
}

TEST_F(MissionScriptTest, StaticInitialiserRegistersClass100) {
    static std::vector<uint32_t> seen;
    seen.clear();
    ScopedFunctionReplacement reg(ovl1_func_801B4210, [](uint8_t*, CpuContext* ctx) {
        for (int r : {vesk::reg::a0, vesk::reg::a1, vesk::reg::a2}) seen.push_back(vesk::gc::reg_u32(ctx, r));
    });
    call(ovl1_func_80132B84);
    EXPECT_EQ(seen, (std::vector<uint32_t>{mission::base_descriptor, 100, 0x80132EB0}));
    for (uint32_t l : {mission::path_registry, mission::group_records}) {
        const uint32_t s = read_u32(l + 4);
        EXPECT_EQ(read_u32(s), s);
        EXPECT_EQ(read_u32(l + 8), 0u);
    }
    g_freed.clear();
    const uint32_t paths = read_u32(mission::path_registry + 4), groups = read_u32(mission::group_records + 4);
    call(ovl1_func_80132998);
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{groups, paths}));
    EXPECT_EQ(read_u32(mission::path_registry + 4), 0u);
}

} // namespace
