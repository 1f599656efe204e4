// The section-45 mission: the multi-player battle.
#include "mission_world.h"

#include <deque>

namespace {

using mission_test::MissionWorld;
using mission_test::resolved;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;
namespace gc = vesk::gc;
using namespace vesk::reg;

constexpr uint32_t kind_addr = 0x800B93B0, players_addr = 0x800B93B2, count_addr = 0x800B93B3;
constexpr uint32_t limit_addr = 0x800B93B4, craft_class_addr = 0x800B93B6, escorts1_addr = 0x800B93BE;
constexpr uint32_t escorts2_addr = 0x800B93C4, scores_addr = 0x800B93CA;
constexpr uint32_t spread_addr = 0x801FD158, period_addr = 0x801FD15C, spawn_table = 0x801FEC24;
constexpr uint32_t template_addr = 0x80058738, entries_addr = 0x801BD82C;
constexpr uint32_t vtable = 0x801FD160;
constexpr uint32_t first_spawn = 64; // pool slot of the first object the mission makes
constexpr uint16_t table[18] = {72, 121, 80, 95, 75, 125, 381, 405, 388, 395, 385, 411, 168, 175, 164, 169, 163, 179};

uint32_t bits(float v) { return vesk::f32_to_bits(v); }
MissionWorld& W() { return mission_test::current(); }
uint32_t arg(CpuContext* ctx, int i) { return gc::reg_u32(ctx, a0 + i); }

std::deque<uint32_t> g_draws;
bool g_no_object = false;
std::set<uint32_t> g_unknown; // classes without a class record

using mission_test::fake_won;
void fake_random(uint8_t*, CpuContext* ctx) {
    uint32_t r = 0;
    if (!g_draws.empty()) {
        r = g_draws.front();
        g_draws.pop_front();
    }
    W().record(text("random", {r}));
    gc::set_reg(ctx, v0, r);
}
void fake_class_info(uint8_t*, CpuContext* ctx) {
    const uint32_t cls = arg(ctx, 0);
    gc::set_reg(ctx, v0, g_unknown.count(cls) ? 0 : W().class_record(static_cast<uint16_t>(cls)));
}
// The creation: "make class team a3 stack0 stack1 x y z" and the transform's
// rotation checked against the template; then a fixture object with a WorldEntry.
void fake_make(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t info = arg(ctx, 0), xf = arg(ctx, 1), s = gc::reg_u32(ctx, sp);
    bool copied = true;
    for (uint32_t i = 0; i < 0x24; i += 4) copied &= vesk::ld_u32(rdram, xf + i) == vesk::ld_u32(rdram, template_addr + i);
    W().record(text("make", {vesk::ld_u16(rdram, info + ObjClassInfo::class_id), arg(ctx, 2), arg(ctx, 3),
                             vesk::ld_u32(rdram, s + 0x10), vesk::ld_u32(rdram, s + 0x14), vesk::ld_u32(rdram, xf + 0x24),
                             vesk::ld_u32(rdram, xf + 0x28), vesk::ld_u32(rdram, xf + 0x2C), copied ? 1u : 0u}));
    if (g_no_object) return gc::set_reg(ctx, v0, 0);
    const uint32_t g = W().spawn_object(vesk::ld_u16(rdram, info + ObjClassInfo::class_id), arg(ctx, 2),
                                        vesk::ld_f32(rdram, xf + 0x24), vesk::ld_f32(rdram, xf + 0x2C));
    vesk::st_u32(rdram, g + GameObj::entry, 0xE0000000u | (g & 0xFFFF));
    gc::set_reg(ctx, v0, g);
}
void fake_player_control(uint8_t*, CpuContext* ctx) {
    W().record(text("player_control", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
}
void fake_make_player(uint8_t*, CpuContext* ctx) { W().record(text("make_player", {arg(ctx, 0)})); }

class Section45 : public MissionWorld {
protected:
    ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    ScopedFunctionReplacement random_{func_800572CC, fake_random};
    ScopedFunctionReplacement info_{ovl1_func_8017BA04, fake_class_info};
    ScopedFunctionReplacement make_{ovl1_func_8017BAD4, fake_make};
    ScopedFunctionReplacement control_{ovl1_func_8014B6A8, fake_player_control};
    uint32_t m = 0, start_object = 0;

    void SetUp() override {
        g_draws.clear();
        g_no_object = false;
        g_unknown.clear();
        reset_world();
        next_slot = first_spawn; // room for the twenty neutral objects, the craft and the units
        load_section(45);
        // The blob's vtable names the player-craft (+0x30) and destroyed-craft (+0x40) handlers.
        write_u32(vtable + 8 * 6 + 4, 0x801FE814);
        write_u32(vtable + 8 * 8 + 4, 0x801FE254);
        vesk::add_function_address(object_slot_fn + 8 * 5, fake_make_player);
        write_f32(spread_addr, 25.0f);
        write_f32(period_addr, 10.0f);
        for (uint32_t i = 0; i < 0x30; i += 4) write_u32(template_addr + i, 0x3E000000u + i);
        for (uint16_t k = 1; k <= 8; ++k) make_path(k, {{0.0f, 0.0f}});
        write_u8(kind_addr, 0);
        write_u8(players_addr, 1);
        write_u8(count_addr, 0);
        write_u8(limit_addr, 5);
        for (uint32_t p = 0; p < 4; ++p) write_u16(craft_class_addr + 2 * p, static_cast<uint16_t>(0x201 + p));
        for (uint32_t i = 0; i < 3; ++i) {
            write_u16(escorts1_addr + 2 * i, static_cast<uint16_t>(0x301 + i));
            write_u16(escorts2_addr + 2 * i, static_cast<uint16_t>(0x311 + i));
        }
        start_object = place(1, 0, 1, 0.0f, 0.0f, 9);
        set_player(start_object);
    }
    void start(float t = 1.0f) {
        m = create_mission();
        frame(t);
    }
    uint32_t craft(uint32_t p) { return field(0x34 + 4 * (p - 1)); }
    uint32_t craft_obj(uint32_t p) { return mission_test::resolved(craft(p)); }
    uint16_t score(uint32_t i) { return read_u16(scores_addr + 2 * i); }
    std::vector<std::string> ends() { return events({"won", "lost"}); }
    // The destroyed-craft entry (+0x40) on craft c, as the craft destruction calls it.
    void destroyed(uint32_t c) {
        gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 8 + 4), {m, c});
    }
    uint32_t used_mask() {
        uint32_t v = 0;
        for (uint32_t k = 0; k < 8; ++k) v |= (read_u8(m + 0x7C + k) != 0 ? 1u : 0u) << k;
        return v;
    }
    void set_used(uint32_t mask) {
        for (uint32_t k = 0; k < 8; ++k) write_u8(m + 0x7C + k, (mask >> k) & 1);
    }
};

TEST_F(Section45, StreamReadAndTwinReset) {
    dirty_heap = true;
    for (uint32_t p = 0; p < 4; ++p) write_u16(scores_addr + 2 * p, 9);
    m = create_mission();
    for (uint32_t off = 0x34; off <= 0x50; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(score(p), 0u);
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(read_u16(m + 0x868 + 2 * i), table[i]) << i;
    EXPECT_EQ(field(0x6C), 0u);
    EXPECT_EQ(field(0x70), 0u);
    // The allocator cleared the block: the neutral objects' delays read 0.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(field(0x94 + 0x14 * i + 8), 0u) << i;
    EXPECT_EQ(events({"stream_check"}).size(), 1u);
    for (uint32_t off = 0x34; off <= 0x74; off += 4) write_u32(m + off, 7);
    for (uint32_t i = 0; i < 18; ++i) write_u16(m + 0x868 + 2 * i, 1);
    for (uint32_t p = 0; p < 4; ++p) write_u16(scores_addr + 2 * p, 9);
    clear_log();
    gc::call(rdram, &ctx, ovl44_func_801FEA54, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off = 0x34; off <= 0x50; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x54), 7u);
    EXPECT_EQ(field(0x6C), 0u);
    EXPECT_EQ(field(0x70), 0u);
    EXPECT_EQ(field(0x74), 7u);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(score(p), 0u);
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(read_u16(m + 0x868 + 2 * i), table[i]) << i;
}

// The reset frees the eight points on paths 1 to 8; the choice frees all when
// all are used, returns the only free one whatever the draw, and wraps 8 to 1.
TEST_F(Section45, SpawnPointChoice) {
    m = create_mission();
    set_used(0xFF);
    for (uint32_t k = 0; k < 8; ++k) write_u16(m + 0x84 + 2 * k, 0x99);
    gc::call(rdram, &ctx, ovl44_func_801FE7B8, {m});
    EXPECT_EQ(used_mask(), 0u);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(read_u16(m + 0x84 + 2 * k), k + 1);
    struct Case {
        uint32_t used, draw, point, after;
    } cases[] = {
        {0x00, 0, 0, 0x01},     {0x00, 13, 5, 0x20},   {0xFF, 3, 3, 0x08},   {0xFF, 32767, 7, 0x80},
        {0xDF, 0, 5, 0xFF},     {0xDF, 5, 5, 0xFF},    {0xDF, 6, 5, 0xFF},   {0xDF, 32767, 5, 0xFF},
        {0x80, 7, 0, 0x81},     {0xC0, 6, 0, 0xC1},    {0x7F, 2, 7, 0xFF},   {0x01, 8, 1, 0x03},
    };
    for (const Case& c : cases) {
        set_used(c.used);
        g_draws = {c.draw};
        gc::call(rdram, &ctx, ovl44_func_801FE17C, {m});
        EXPECT_EQ(gc::reg_u32(&ctx, v0), c.point) << std::hex << c.used << " " << c.draw;
        EXPECT_EQ(used_mask(), c.after) << std::hex << c.used << " " << c.draw;
    }
}

// The player-craft spawner: arena point (draw mod 1100) + 90, (draw mod 1100) +
// 5190 on the ground; the new craft goes to the script's +0x30 entry, gets its
// player number and its WorldEntry in the player's table word.
TEST_F(Section45, PlayerCraftSpawnerArenaPoints) {
    m = create_mission();
    struct Case {
        uint32_t rx, rz;
        float x, z;
    } cases[] = {{0, 0, 90.0f, 5190.0f},       {1099, 1099, 1189.0f, 6289.0f}, {1100, 2200, 90.0f, 5190.0f},
                 {32767, 32767, 957.0f, 6057.0f}, {550, 3, 640.0f, 5193.0f}};
    uint32_t p = 1;
    for (uint8_t kind : {0, 3}) {
        write_u8(kind_addr, kind);
        for (const Case& c : cases) {
            for (uint32_t i = 0; i < 24; i += 4) write_u32(spawn_table + i, 0xABABABABu);
            g_draws = {c.rx, c.rz};
            clear_log();
            gc::call(rdram, &ctx, ovl44_func_801FD1D8, {0x203u, 4u, 0x77u, p});
            const uint32_t g = gc::reg_u32(&ctx, v0);
            ASSERT_NE(g, 0u);
            const float y = mission_test::terrain_height(c.x, c.z);
            EXPECT_TRUE(same_events(events({"random", "make", "player_control"}),
                                    {text("random", {c.rx}), text("random", {c.rz}),
                                     text("make", {0x203, 4, 0, 0xFFFFFFFFu, 0, bits(c.x), bits(y), bits(c.z), 1}),
                                     text("player_control", {next_block - 0x70, m, g})}));
            EXPECT_EQ(read_u8(g + GameObj::player_number), p);
            EXPECT_EQ(read_u32(entries_addr + 4 * (p - 1)), read_u32(g + GameObj::entry));
            // Kind 3 keeps the point in the player's spawn-table entry.
            const uint32_t e = spawn_table + 12 * (p - 1);
            EXPECT_EQ(read_u32(e), kind == 3 ? bits(c.x) : 0xABABABABu);
            EXPECT_EQ(read_u32(e + 8), kind == 3 ? bits(c.z) : 0xABABABABu);
            p = p % 2 + 1;
        }
    }
    // No class record or no craft: 0, and the script hears of nothing.
    g_unknown.insert(0x203);
    clear_log();
    gc::call(rdram, &ctx, ovl44_func_801FD1D8, {0x203u, 4u, 0u, 1u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    EXPECT_TRUE(events({"make", "player_control"}).empty());
    g_unknown.clear();
    g_no_object = true;
    write_u32(entries_addr, 0x1234);
    clear_log();
    gc::call(rdram, &ctx, ovl44_func_801FD1D8, {0x203u, 4u, 0u, 1u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    EXPECT_EQ(events({"make"}).size(), 1u);
    EXPECT_TRUE(events({"player_control"}).empty());
    EXPECT_EQ(read_u32(entries_addr), 0x1234u);
}

// The unit spawner: the arena point, or in kind 3 for a side's unit the
// point plus (draw mod 50) less the spread; only then the script's +0x28.
TEST_F(Section45, UnitSpawnerPlacesAroundTheLeader) {
    m = create_mission();
    const uint32_t point = 0x80480000;
    write_f32(point, 300.5f);
    write_f32(point + 4, 99.0f);
    write_f32(point + 8, 5500.25f);
    struct Case {
        uint8_t kind;
        uint32_t team;
        bool around;
    } cases[] = {{0, 0, false}, {0, 2, false}, {3, 0, false}, {3, 1, true}, {3, 2, true}};
    for (const Case& c : cases) {
        g_draws = {7, 8, 49, 1234};
        write_u8(kind_addr, c.kind);
        clear_log();
        gc::call(rdram, &ctx, ovl44_func_801FD3F4, {0x311u, c.team, point});
        const uint32_t g = gc::reg_u32(&ctx, v0);
        ASSERT_NE(g, 0u);
        float x = 97.0f, z = 5198.0f;
        if (c.around) {
            x = static_cast<float>(static_cast<float>(300.5f + 49.0f) - 25.0f);
            z = static_cast<float>(static_cast<float>(5500.25f + 34.0f) - 25.0f);
        }
        const float y = mission_test::terrain_height(x, z);
        std::vector<std::string> want = {text("make", {0x311, c.team, 0, 0xFFFFFFFFu, 0, bits(x), bits(y), bits(z), 1})};
        if (c.around) want.push_back(text("controller", {m, g}));
        EXPECT_TRUE(same_events(events({"make", "controller"}), want)) << int(c.kind) << " " << c.team;
        EXPECT_EQ(events({"random"}).size(), c.around ? 4u : 2u);
    }
    g_unknown.insert(0x311);
    g_draws = {1, 2, 3, 4};
    clear_log();
    gc::call(rdram, &ctx, ovl44_func_801FD3F4, {0x311u, 1u, point});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    EXPECT_TRUE(events({"make", "controller"}).empty());
    EXPECT_EQ(events({"random"}).size(), 4u); // the draws come before the class is tested
}

// The player-craft handler: the display code of a craft still at 0, then a
// 112-byte player-control controller for it.
TEST_F(Section45, PlayerCraftHandlerDisplayCodeAndController) {
    m = create_mission();
    struct Case {
        uint16_t code;
        uint8_t shown;
        int16_t kind;
        uint16_t after;
    } cases[] = {{0, 1, 2, 370}, {0, 1, 1, 1}, {0, 1, 3, 0}, {0, 0, 2, 0}, {5, 1, 2, 5}};
    uint32_t k = 40;
    for (const Case& c : cases) {
        const uint32_t g = place(k, 0, 1, 0.0f, 0.0f, static_cast<uint16_t>(0x400 + k));
        ++k;
        const uint32_t info = read_u32(g + GameObj::class_info);
        write_u16(g + GameObj::crew, c.code);
        write_u8(info + ObjClassInfo::pilots, c.shown);
        write_u16(info + ObjClassInfo::param11, static_cast<uint16_t>(c.kind));
        const uint32_t block = next_block;
        clear_log();
        gc::call(rdram, &ctx, ovl44_func_801FE814, {m, g});
        EXPECT_EQ(read_u16(g + GameObj::crew), c.after);
        EXPECT_EQ(log, std::vector<std::string>{text("player_control", {block, m, g})});
        EXPECT_EQ(next_block, block + 0x70);
    }
}

// Free-for-all set-up: the start object removed, player 1's craft made the
// player's object on team 1, players 2 and 4 on teams 3 and 5, player 3 absent;
// the computer units at free spawn points; twenty neutral objects on team 0.
TEST_F(Section45, FreeForAllSetUp) {
    write_u8(players_addr, 0x0B);
    write_u8(count_addr, 3);
    g_draws.assign(40, 0);
    for (uint32_t d : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 5u, 0u, 20u, 0u, 1u, 0u}) g_draws.push_back(d);
    m = create_mission();
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(field_f32(0x74), 2.0f);
    EXPECT_EQ(field_f32(0x78), 2.0f);
    // Neutral objects first, 0x17 then 0x2E, at arena points.
    const auto makes = events({"make"});
    ASSERT_EQ(makes.size(), 23u);
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(makes[i], text("make", {i < 10 ? 0x17u : 0x2Eu, 0, 0, 0xFFFFFFFFu, 0, bits(90.0f),
                                          bits(mission_test::terrain_height(90.0f, 5190.0f)), bits(5190.0f), 1}))
            << i;
        const uint32_t e = m + 0x94 + 0x14 * i;
        EXPECT_EQ(read_u16(e + 0xE), i < 10 ? 0x17 : 0x2E);
        EXPECT_EQ(read_u32(e), handle(mission_obj::slot_address(first_spawn + i)));
        EXPECT_EQ(read_u32(e + 0x10), 0u);
    }
    const uint32_t c1 = mission_obj::slot_address(first_spawn + 20), c2 = mission_obj::slot_address(first_spawn + 21),
                   c4 = mission_obj::slot_address(first_spawn + 22);
    EXPECT_EQ(craft(1), handle(c1));
    EXPECT_EQ(craft(2), handle(c2));
    EXPECT_EQ(craft(3), 0u);
    EXPECT_EQ(craft(4), handle(c4));
    EXPECT_TRUE(same_events(events({"remove", "make_player", "set_team", "spawn"}),
                            {text("remove", {handle(start_object)}), text("make_player", {c1}), text("set_team", {c1, 1}),
                             text("set_team", {c2, 3}), text("set_team", {c4, 5}), text("spawn", {table[5], 2, 4}),
                             text("spawn", {table[2], 2, 5}), text("spawn", {table[1], 2, 6})}));
    EXPECT_EQ(read_u8(c1 + GameObj::player_number), 1u);
    EXPECT_EQ(read_u8(c4 + GameObj::player_number), 4u);
    EXPECT_EQ(used_mask(), 0x3Fu);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(field(0x44 + 4 * i), 0u) << i;
    for (uint32_t i = 3; i < 10; ++i) EXPECT_EQ(field(0x44 + 4 * i), 0u) << i;
}

// Kind 3 set-up: players 2 and 3 of class 0x800B93B8 on team 2, three escorts
// per side around its leader's first spawn point.
TEST_F(Section45, TwoSidesSetUp) {
    write_u8(kind_addr, 3);
    write_u8(players_addr, 0x07);
    write_u8(count_addr, 4);
    g_draws.assign(40, 0);
    // Player 1: choice, point; player 2; player 3; then six escorts of four draws each.
    for (uint32_t d : {0u, 100u, 200u, 0u, 300u, 400u, 0u, 500u, 600u}) g_draws.push_back(d);
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t d : {0u, 0u, 10u + i, 20u + i}) g_draws.push_back(d);
    m = create_mission();
    clear_log();
    frame(2.0f);
    const uint32_t c1 = resolved(craft(1)), c2 = resolved(craft(2)), c3 = resolved(craft(3));
    ASSERT_NE(c1 && c2 && c3, false);
    EXPECT_EQ(craft(4), 0u);
    EXPECT_EQ(read_f32(spawn_table), 190.0f);
    EXPECT_EQ(read_f32(spawn_table + 8), 5390.0f);
    EXPECT_EQ(read_f32(spawn_table + 12), 390.0f);
    EXPECT_EQ(read_f32(spawn_table + 20), 5590.0f);
    std::vector<std::string> want = {text("remove", {handle(start_object)}), text("make_player", {c1}),
                                     text("set_team", {c1, 1}), text("set_team", {c2, 2}), text("set_team", {c3, 2})};
    EXPECT_TRUE(same_events(events({"remove", "make_player", "set_team", "spawn"}), want));
    const auto makes = events({"make"});
    ASSERT_EQ(makes.size(), 29u);
    EXPECT_EQ(makes[20], text("make", {0x201, 1, 0, 0xFFFFFFFFu, 0, bits(190.0f),
                                       bits(mission_test::terrain_height(190.0f, 5390.0f)), bits(5390.0f), 1}));
    EXPECT_EQ(makes[21].rfind(text("make", {0x202, 1}), 0), 0u);
    EXPECT_EQ(makes[22].rfind(text("make", {0x202, 1}), 0), 0u);
    for (uint32_t i = 0; i < 6; ++i) {
        const float px = i < 3 ? 190.0f : 390.0f, pz = i < 3 ? 5390.0f : 5590.0f;
        const float x = static_cast<float>(static_cast<float>(px + static_cast<float>(10 + i)) - 25.0f);
        const float z = static_cast<float>(static_cast<float>(pz + static_cast<float>(20 + i)) - 25.0f);
        const uint32_t cls = i < 3 ? 0x301 + i : 0x311 + (i - 3);
        EXPECT_EQ(makes[23 + i], text("make", {cls, i < 3 ? 1u : 2u, 0, 0xFFFFFFFFu, 0, bits(x),
                                               bits(mission_test::terrain_height(x, z)), bits(z), 1}))
            << i;
        EXPECT_EQ(field(0x54 + 4 * i), handle(mission_obj::slot_address(first_spawn + 23 + i))) << i;
    }
    // No computer units in kind 3.
    EXPECT_EQ(field(0x44), 0u);
    EXPECT_TRUE(events({"spawn"}).empty());
}

// Kind 3, later frames: once the period has passed each live escort gets
// order 5 at its live leader, and the next pass is a period later.
TEST_F(Section45, TwoSidesEscortOrders) {
    write_u8(kind_addr, 3);
    write_u8(players_addr, 0x03);
    start(2.0f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    kill(resolved(field(0x58)));
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {field(0x54), craft(1), 1}), text("order5", {field(0x5C), craft(1), 1}),
                                                 text("order5", {field(0x60), craft(2), 1}), text("order5", {field(0x64), craft(2), 1}),
                                                 text("order5", {field(0x68), craft(2), 1})}));
    EXPECT_EQ(field_f32(0x78), 13.0f);
    clear_log();
    frame(13.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    kill(resolved(craft(2)));
    frame(13.5f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {field(0x54), craft(1), 1}), text("order5", {field(0x5C), craft(1), 1})}));
}

// Kind 3 losses: player 1's scores for side 2, every other (players 2 to 4,
// escorts, no player number) for side 1; the kill limit (1 included) or a side
// gone ends with text 0 at the current game time; replaced craft of players
// 2 to 4 join team p + 1, player 1's is the player's object on team 1.
TEST_F(Section45, TwoSidesLossesScoreAndReplace) {
    struct Case {
        uint32_t p;
        uint32_t limit;
        uint32_t side; // score index credited
        bool ends;
    } cases[] = {{1, 5, 1, false}, {2, 5, 0, false}, {3, 5, 0, false}, {4, 5, 0, false},
                 {0, 5, 0, false}, {1, 1, 1, true},  {3, 1, 0, true},  {0, 1, 0, true}};
    for (const Case& c : cases) {
        SetUp();
        write_u8(kind_addr, 3);
        write_u8(players_addr, 0x0F);
        write_u8(limit_addr, static_cast<uint8_t>(c.limit));
        start(2.0f);
        const uint32_t lost = place(60, 0, 1, 0.0f, 0.0f, 0x50);
        write_u8(lost + GameObj::player_number, static_cast<uint8_t>(c.p));
        const uint32_t before = c.p ? craft(c.p) : 0;
        write_f32(LevelTimer::game_time, 8.25f);
        clear_log();
        destroyed(lost);
        EXPECT_EQ(score(c.side), 1u) << c.p;
        EXPECT_EQ(score(1 - c.side), 0u) << c.p;
        EXPECT_EQ(ends(), c.ends ? std::vector<std::string>{text("won", {0, bits(8.25f)})} : std::vector<std::string>{})
            << c.p;
        if (c.p == 0) {
            EXPECT_TRUE(events({"make", "set_team", "make_player"}).empty());
            continue;
        }
        const uint32_t g = resolved(craft(c.p));
        ASSERT_NE(g, 0u);
        EXPECT_NE(craft(c.p), before);
        const auto makes = events({"make"});
        ASSERT_EQ(makes.size(), 1u);
        EXPECT_EQ(makes[0].rfind(text("make", {c.p == 1 ? 0x201u : 0x202u, 1}), 0), 0u) << c.p;
        if (c.p == 1)
            EXPECT_TRUE(same_events(events({"make_player", "set_team"}), {text("make_player", {g}), text("set_team", {g, 1})}));
        else
            EXPECT_TRUE(same_events(events({"make_player", "set_team"}), {text("set_team", {g, c.p + 1})}));
    }
}

// A side whose leader and escorts are all gone ends the game under the limit.
TEST_F(Section45, TwoSidesSideGoneEnds) {
    for (uint32_t side = 1; side <= 2; ++side) {
        SetUp();
        write_u8(kind_addr, 3);
        write_u8(players_addr, 0x03);
        start(2.0f);
        const uint32_t first = side == 1 ? 0x34 : 0x38, escorts = side == 1 ? 0x54 : 0x60;
        kill(resolved(field(first)));
        for (uint32_t i = 0; i < 2; ++i) kill(resolved(field(escorts + 4 * i)));
        const uint32_t lost = place(60, 0, 1, 0.0f, 0.0f, 0x50);
        write_u8(lost + GameObj::player_number, side == 1 ? 1 : 0);
        // One escort left: no end yet.
        write_f32(LevelTimer::game_time, 4.0f);
        clear_log();
        destroyed(lost);
        EXPECT_TRUE(ends().empty()) << side;
        // The last one gone.
        if (side == 1) kill(resolved(field(0x34))); // the replacement
        kill(resolved(field(escorts + 8)));
        write_f32(LevelTimer::game_time, 5.0f);
        clear_log();
        destroyed(lost);
        EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0, bits(5.0f)})}) << side;
    }
}

// Free-for-all credit: through +0x16C to the first matching player; no match,
// nothing; a kill limit reached ends the game. The lost craft is replaced
// first; one without a player number never.
TEST_F(Section45, FreeForAllCreditAndReplacement) {
    write_u8(players_addr, 0x0F);
    write_u8(limit_addr, 2);
    start(2.0f);
    const uint32_t c2 = resolved(craft(2));
    const uint32_t lost = place(60, 0, 2, 0.0f, 0.0f, 0x50);
    // A unit without a player number hit last by player 3.
    write_u32(lost + GameObj::attacker, craft(3));
    write_f32(LevelTimer::game_time, 3.0f);
    clear_log();
    destroyed(lost);
    EXPECT_EQ(score(2), 1u);
    EXPECT_TRUE(events({"make", "set_team", "won"}).empty());
    // Player 2's craft hit by player 3: replaced on team 3, then the credit ends the game.
    write_u32(c2 + GameObj::attacker, craft(3));
    write_f32(LevelTimer::game_time, 3.5f);
    clear_log();
    destroyed(c2);
    const uint32_t n2 = resolved(craft(2));
    ASSERT_NE(n2, 0u);
    EXPECT_NE(n2, c2);
    EXPECT_TRUE(same_events(events({"make_player", "set_team", "won"}), {text("set_team", {n2, 3}), text("won", {0, bits(3.5f)})}));
    EXPECT_EQ(events({"make"})[0].rfind(text("make", {0x202, 1}), 0), 0u);
    EXPECT_EQ(score(2), 2u);
    // An attacker that is no player's craft credits nobody.
    write_u32(lost + GameObj::attacker, 0x12345);
    clear_log();
    destroyed(lost);
    EXPECT_EQ(score(0) + score(1) + score(2) + score(3), 2u);
    EXPECT_TRUE(ends().empty());
}

// Free-for-all units, later frames: a dead one is replaced at once; one with
// order 4 current or pending, or with a live target, is left alone; any other
// draws its prey among the four player words (an absent player gives order 4 at handle 0).
TEST_F(Section45, FreeForAllUnitsHunt) {
    write_u8(players_addr, 0x05); // players 1 and 3
    write_u8(count_addr, 5);
    start(2.0f);
    uint32_t u[5];
    for (uint32_t i = 0; i < 5; ++i) {
        u[i] = resolved(field(0x44 + 4 * i));
        ASSERT_NE(u[i], 0u);
    }
    write_u32(u[0] + GameObj::current_command, 4);
    write_u32(u[1] + GameObj::pending_command, 4);
    write_u32(u[1] + GameObj::target, 0); // whatever its target holds
    write_u32(u[2] + GameObj::target, craft(1)); // a live prey
    write_u32(u[3] + GameObj::target, 0x7777);  // gone
    kill(u[4]);
    const uint32_t before4 = field(0x54);
    g_draws = {5, 14, 3};
    clear_log();
    frame(3.0f);
    // Unit 3 draws 5 mod 4 = 1: player 2, absent. Unit 4 is replaced (class draw 14, point draw 3).
    EXPECT_TRUE(same_events(events({"random", "order4", "spawn"}),
                            {text("random", {5}), text("order4", {field(0x50), 0, 1}), text("random", {14}),
                             text("random", {3}), text("spawn", {table[14], 2, 8})}));
    EXPECT_EQ(read_u32(u[3] + GameObj::target), 0u);
    EXPECT_NE(field(0x54), before4);
    // A prey draw of a present player: its handle in +0x194 and the order.
    write_u32(u[3] + GameObj::target, 0);
    write_u32(u[3] + GameObj::pending_command, 0);
    g_draws = {6};
    clear_log();
    frame(4.0f);
    // The replacement of unit 4 draws too: 0, player 1.
    EXPECT_TRUE(same_events(events({"order4"}), {text("order4", {field(0x50), craft(3), 1}), text("order4", {field(0x54), craft(1), 1})}));
    EXPECT_EQ(read_u32(u[3] + GameObj::target), craft(3));
}

// 0x800B93B3 = 0: no computer units, and slots 4 to 9 are never touched.
TEST_F(Section45, FreeForAllWithoutUnits) {
    write_u8(players_addr, 0x01);
    m = create_mission();
    for (uint32_t i = 4; i < 10; ++i) write_u32(m + 0x44 + 4 * i, 0x9000 + i);
    frame(2.0f);
    frame(3.0f);
    frame(4.0f);
    EXPECT_TRUE(events({"spawn", "order4"}).empty());
    for (uint32_t i = 4; i < 10; ++i) EXPECT_EQ(field(0x44 + 4 * i), 0x9000 + i) << i;
}

// A count of 12 serves ten slots: the started flag and the spawn bytes past them stay.
TEST_F(Section45, UnitCountAboveTenServesTenSlots) {
    write_u8(count_addr, 12);
    start(2.0f);
    EXPECT_EQ(events({"spawn"}).size(), 10u);
    EXPECT_EQ(field(0x6C), 1u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_NE(field(0x44 + 4 * i), 0u) << i;
    // All of them gone: ten replacements, nothing else written.
    for (uint32_t i = 0; i < 10; ++i) kill(resolved(field(0x44 + 4 * i)));
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"spawn"}).size(), 10u);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(field(0x70), 0u);
    EXPECT_EQ(read_u16(m + 0x84), 1u);
}

// A placement that made no craft (no spawn path, or no creation): the handle
// stays 0, no make-player and no team switch.
TEST_F(Section45, PlacementWithoutCraftKeepsTheHandleZero) {
    for (int why = 0; why < 2; ++why) {
        SetUp();
        write_u8(players_addr, 0x03);
        if (why == 0) routes.clear();
        m = create_mission();
        g_no_object = why == 1;
        clear_log();
        frame(2.0f);
        EXPECT_EQ(craft(1), 0u) << why;
        EXPECT_EQ(craft(2), 0u) << why;
        EXPECT_TRUE(events({"make_player", "set_team", "player_control"}).empty()) << why;
        // A later replacement of player 2 the same way.
        const uint32_t lost = place(60, 0, 3, 0.0f, 0.0f, 0x50);
        write_u8(lost + GameObj::player_number, 2);
        clear_log();
        destroyed(lost);
        EXPECT_EQ(craft(2), 0u);
        EXPECT_TRUE(events({"make_player", "set_team"}).empty());
    }
}

// Neutral objects: one gone is pending at the game time plus its delay (0 from
// the cleared block), reappears in the next frame at a new arena point; a
// delay of its own holds it back that long.
TEST_F(Section45, NeutralObjectsReappear) {
    start(2.0f);
    const uint32_t e3 = m + 0x94 + 0x14 * 3, e12 = m + 0x94 + 0x14 * 12;
    const uint32_t h3 = read_u32(e3);
    destroy(resolved(h3));
    write_f32(e12 + 8, 5.0f);
    destroy(resolved(read_u32(e12)));
    clear_log();
    frame(3.0f);
    EXPECT_EQ(read_u32(e3 + 0x10), 1u);
    EXPECT_EQ(read_f32(e3 + 4), 3.0f);
    EXPECT_EQ(read_f32(e12 + 4), 8.0f);
    EXPECT_TRUE(events({"make"}).empty());
    g_draws = {500, 600};
    frame(3.5f);
    EXPECT_EQ(read_u32(e3 + 0x10), 0u);
    EXPECT_NE(read_u32(e3), h3);
    EXPECT_NE(resolved(read_u32(e3)), 0u);
    EXPECT_EQ(events({"make"}), std::vector<std::string>{text("make", {0x17, 0, 0, 0xFFFFFFFFu, 0, bits(590.0f),
                                                                         bits(mission_test::terrain_height(590.0f, 5790.0f)),
                                                                         bits(5790.0f), 1})});
    clear_log();
    frame(8.0f);
    EXPECT_TRUE(events({"make"}).empty());
    frame(8.5f);
    EXPECT_EQ(events({"make"}).size(), 1u);
    EXPECT_EQ(read_u32(e12 + 0x10), 0u);
}

} // namespace

namespace {

// The credit goes to the player whose word holds the attacker handle. An
// absent player's word is 0, and so is +0x16C of a craft nobody hit: a handle
// of 0 credits nobody and, with a kill limit of 1, ends nothing.
TEST_F(Section45, CreditGoesToTheFirstMatchingPlayerWord) {
    struct Case {
        int attacker; // 0: handle 0; p: player p's craft; -1: no player's craft
        uint16_t scores[4];
        bool won;
    } cases[] = {
        {0, {0, 0, 0, 0}, false},
        {-1, {0, 0, 0, 0}, false},
        {2, {0, 1, 0, 0}, true},
        {1, {1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        write_u8(players_addr, 0x03);
        write_u8(limit_addr, 1);
        start(2.0f);
        ASSERT_NE(craft(1), 0u);
        ASSERT_NE(craft(2), 0u);
        ASSERT_EQ(craft(3), 0u);
        ASSERT_EQ(craft(4), 0u);
        const uint32_t lost = place(60, 0, 2, 0.0f, 0.0f, 0x50);
        write_u32(lost + GameObj::attacker, c.attacker > 0 ? craft(static_cast<uint32_t>(c.attacker))
                                                         : c.attacker < 0 ? 0x12345u : 0u);
        write_f32(LevelTimer::game_time, 3.0f);
        clear_log();
        destroyed(lost);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(score(i), c.scores[i]) << c.attacker << " player " << i + 1;
        EXPECT_EQ(ends(), c.won ? std::vector<std::string>{text("won", {0, bits(3.0f)})} : std::vector<std::string>{})
            << c.attacker;
    }
}

// The path spawner, which nothing calls: 0 without the path, else the handle
// of the player-craft spawner's craft (0 when none).
TEST_F(Section45, PathSpawner) {
    m = create_mission();
    clear_log();
    gc::call(rdram, &ctx, ovl44_func_801FEB28, {0x203u, 3u, 9u, 2u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    EXPECT_TRUE(events({"random", "make"}).empty());
    g_draws = {10, 20};
    gc::call(rdram, &ctx, ovl44_func_801FEB28, {0x203u, 3u, 4u, 2u});
    const uint32_t h = gc::reg_u32(&ctx, v0);
    const uint32_t g = resolved(h);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(read_u8(g + GameObj::player_number), 2u);
    EXPECT_EQ(events({"make"}), std::vector<std::string>{text("make", {0x203, 3, 0, 0xFFFFFFFFu, 0, bits(100.0f),
                                                                         bits(mission_test::terrain_height(100.0f, 5210.0f)),
                                                                         bits(5210.0f), 1})});
    g_no_object = true;
    gc::call(rdram, &ctx, ovl44_func_801FEB28, {0x203u, 3u, 4u, 2u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
}

} // namespace
