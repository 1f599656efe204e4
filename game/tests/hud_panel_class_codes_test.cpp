// Class codes of the pointer's target (the code table, the selection's first
// unit deciding, a stale first handle) and the self-referencing object class.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/hud.h"
#include "records/missions.h"
#include "records/objects.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t T = 0x80510000, P = 0x80511000, U = 0x80512000, cls = 0x80513000, vt = 0x80514000;
constexpr uint32_t fn = 0x807D0000; // entry functions at fn + offset

std::vector<std::string> g_log;
uint32_t g_allied = 0, g_commandable = 0, g_resolved = U;
uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
void fake_allied(uint8_t*, CpuContext* c) {
    g_log.push_back("allied " + hex(a(c, 0)) + " " + hex(a(c, 1)));
    vesk::gc::set_reg(c, vesk::reg::v0, g_allied);
}
void fake_handle(uint8_t*, CpuContext* c) {
    g_log.push_back("handle " + hex(a(c, 0)));
    vesk::gc::set_reg(c, vesk::reg::v0, g_resolved);
}
void entry78(uint8_t*, CpuContext* c) {
    g_log.push_back("78 " + hex(a(c, 0)) + " " + hex(a(c, 1)));
    vesk::gc::set_reg(c, vesk::reg::v0, 7);
}
void entry80(uint8_t*, CpuContext* c) {
    g_log.push_back("80 " + hex(a(c, 0)) + " " + hex(a(c, 1)));
    vesk::gc::set_reg(c, vesk::reg::v0, 8);
}
void entry88(uint8_t*, CpuContext* c) {
    g_log.push_back("88 " + hex(a(c, 0)));
    vesk::gc::set_reg(c, vesk::reg::v0, g_commandable);
}

class ClassCodes : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement allied_{ovl1_func_80170240, fake_allied}, handle_{ovl1_func_80170358, fake_handle};

    void SetUp() override {
        g_log.clear(), g_allied = 0, g_commandable = 0, g_resolved = U;
        vesk::add_function_address(fn + 0x78, entry78);
        vesk::add_function_address(fn + 0x80, entry80);
        vesk::add_function_address(fn + 0x88, entry88);
        for (uint32_t e : {0x78u, 0x80u, 0x88u}) {
            vesk::st_u16(rdram, vt + e, 0);
            write_u32(vt + e + 4, fn + e);
        }
        for (uint32_t o : {T, U}) write_u32(o + GameObj::vtable, vt);
        write_u32(T + GameObj::class_info, cls);
        write_u32(cls + ObjClassInfo::group, 0);
        write_u32(CommandHud::at + CommandHud::count, 0);
        write_u32(CommandHud::at + CommandHud::selection, 0x1234);
        write_u8(HudInputFlags::at + HudInputFlags::add_modifier, 0);
        write_u32(ObjPool::player, P);
    }
    void command(uint32_t c) { write_u32(CommandHud::at + CommandHud::command, c); }
    uint32_t object_code(uint32_t t) {
        vesk::gc::call(rdram, &ctx, ovl1_func_80164510, {0xDEADu, t});
        return result_u32();
    }
    uint32_t ground_code(uint32_t g) {
        vesk::gc::call(rdram, &ctx, ovl1_func_8016465C, {0xDEADu, g});
        return result_u32();
    }
};

TEST_F(ClassCodes, TheCodeTable) {
    struct Case {
        uint32_t command, player, group, allied;
        int32_t slot;
        uint32_t commandable, dying, code;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 4},  {1, 0, 3, 0, 0, 0, 0, 3},     {1, P, 0, 1, 0, 0, 0, 5},  {1, P, 0, 0, 0, 0, 0, 4},
        {1, P, 3, 1, 0, 0, 0, 3},  {0, P, 0, 1, 34, 0, 0, 0},    {0, P, 0, 1, 35, 0, 0, 1}, {0, P, 0, 1, 44, 0, 0, 1},
        {0, P, 0, 1, 45, 0, 0, 0}, {0, P, 0, 1, 45, 1, 0, 1},    {0, P, 0, 1, 0, 1, 1, 0},  {0, P, 0, 1, 40, 1, 1, 1},
        {0, P, 0, 1, -1, 1, 0, 0}, {0, P, 0, 0, 40, 1, 0, 0},    {0, 0, 0, 1, 40, 1, 0, 0}, {2, P, 3, 1, 40, 1, 0, 0},
        {7, P, 0, 1, 40, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        command(c.command);
        write_u32(ObjPool::player, c.player);
        write_u32(cls + ObjClassInfo::group, c.group);
        g_allied = c.allied, g_commandable = c.commandable;
        write_u32(T + GameObj::team_slot, static_cast<uint32_t>(c.slot));
        write_u32(T + GameObj::dying, c.dying);
        EXPECT_EQ(object_code(T), c.code) << c.command << " " << c.player << " " << c.group << " " << c.allied << " "
                                          << c.slot << " " << c.commandable << " " << c.dying;
    }
}

TEST_F(ClassCodes, AlliedIsAskedOfTheTargetAgainstThePlayer) {
    command(1);
    g_allied = 1;
    EXPECT_EQ(object_code(T), 5u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"allied " + hex(T) + " " + hex(P)}));
}

TEST_F(ClassCodes, NoTargetGivesZeroWithoutReadingMore) {
    command(1);
    EXPECT_EQ(object_code(0), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ClassCodes, TheAddModifierMeansCommandZero) {
    command(1);
    write_u8(HudInputFlags::at + HudInputFlags::add_modifier, 1);
    g_allied = 1, g_commandable = 1;
    write_u32(T + GameObj::team_slot, 0);
    EXPECT_EQ(object_code(T), 1u);
}

TEST_F(ClassCodes, TheFirstSelectedUnitDecides) {
    write_u32(CommandHud::at + CommandHud::count, 2);
    EXPECT_EQ(object_code(T), 7u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"handle 1234", "78 " + hex(U) + " " + hex(T)}));
    g_log.clear();
    EXPECT_EQ(ground_code(0x5555), 8u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"handle 1234", "80 " + hex(U) + " 5555"}));
}

TEST_F(ClassCodes, AStaleFirstHandleGivesZero) {
    write_u32(CommandHud::at + CommandHud::count, 1);
    g_resolved = 0;
    EXPECT_EQ(object_code(T), 0u);
    EXPECT_EQ(ground_code(0x5555), 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"handle 1234", "handle 1234"}));
}

TEST_F(ClassCodes, GroundCodeFollowsTheCommand) {
    for (uint32_t c : {0u, 1u, 2u}) {
        command(c);
        EXPECT_EQ(ground_code(0x5555), c == 1 ? 3u : 0u) << c;
    }
}

// The self-referencing class.

std::vector<std::string> g_calls;
void base_ctor(uint8_t* rdram, CpuContext* c) {
    g_calls.push_back("base " + hex(a(c, 0)) + " " + hex(a(c, 1)) + " " + hex(a(c, 2)));
    vesk::st_u32(rdram, a(c, 0) + GameObj::vtable, GameObj::base_vtable);
    vesk::st_u32(rdram, a(c, 0) + GameObj::family_self, 0);
}
void base_dtor(uint8_t*, CpuContext* c) { g_calls.push_back("base dtor " + hex(a(c, 0)) + " " + hex(a(c, 1))); }
void release(uint8_t*, CpuContext* c) { g_calls.push_back("release " + hex(a(c, 0))); }

class SelfObject : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement c_{ovl1_func_8017627C, base_ctor}, d_{ovl1_func_8017621C, base_dtor},
        r_{ovl1_func_801703C4, release};
    void SetUp() override { g_calls.clear(); }
};

TEST_F(SelfObject, HoldsItselfWhateverTheClassId) {
    for (uint16_t id : {15, 3, 200}) {
        write_u16(cls + ObjClassInfo::class_id, id);
        vesk::gc::call(rdram, &ctx, ovl1_func_8016D6C4, {T, 0x80520000u, cls});
        EXPECT_EQ(result_u32(), T);
        EXPECT_EQ(read_u32(T + GameObj::family_self), T) << id;
        EXPECT_EQ(read_u32(T + GameObj::vtable), 0x80118C00u);
    }
    EXPECT_EQ(g_calls.front(), "base " + hex(T) + " 80520000 " + hex(cls));
}

TEST_F(SelfObject, TheDestructorReleasesOnlyWithBit0) {
    vesk::gc::call(rdram, &ctx, ovl1_func_8016D670, {T, 2u});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base dtor " + hex(T) + " 0"}));
    EXPECT_EQ(read_u32(T + GameObj::vtable), 0x80118C00u);
    g_calls.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_8016D670, {T, 1u});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base dtor " + hex(T) + " 0", "release " + hex(T)}));
}

} // namespace
