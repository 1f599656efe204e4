// Unit voice reports: the ring, the gates of the per-frame method, the sound
// it starts, and the codes of the pushers.
#include <string>
#include <vector>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::EngineFakes;
using R = VoiceRing;

constexpr uint32_t ring = R::at;
constexpr uint32_t start = ring + R::ring;
constexpr uint32_t game_time = 0x802D50D4;
constexpr uint32_t player_team = 0x801CABF0, player_object = 0x801CABF4;
constexpr uint32_t obj = 0x801CB000, cls = 0x80420000;

class VoiceReportsTest : public Harness {
protected:
    VoiceReportsTest() {
        fakes.rdram = rdram;
        fakes.record(ovl1_func_80169570, "queue busy", 0, 0);
        fakes.record(ovl1_func_80126340, "camera shot", 0, 0);
        fakes.record(func_800354CC, "sound", 5, 0);
        write_f32(0x801189E0, 2.0f);
        write_f32(0x801189E4, 1.5f);
        write_f32(0x801189E8, 3.5f);
        const uint8_t bases[4] = {100, 120, 140, 160};
        for (uint32_t i = 0; i < 4; ++i) write_u8(ring + R::voice_base + i, bases[i]);
        call(ovl1_func_80169660);
        call(ovl1_func_80169A28);
        write_u32(player_team, 3);
        write_u32(obj + 0x70, cls);
        write_u32(obj + 0xE8, 3);
    }
    void push(uint32_t code) {
        set_args({ring, code});
        call(ovl1_func_80169798);
    }
    void frame() {
        set_args({ring});
        call(ovl1_func_801696B4);
    }
    // The sound numbers started so far.
    std::vector<std::string> spoken() { return fakes.calls({"sound"}); }
    std::string sound(uint32_t number) {
        return vesk::test::call_text("sound", {number, 4, 0x37, ring + R::voice, 0});
    }
    // Codes pushed by a pusher for the object, read back from the ring.
    std::vector<uint32_t> pushed_by(TranslatedFunction f) {
        call(ovl1_func_80169A28);
        set_args({ring, obj});
        call(f);
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(ring + R::read); p != read_u32(ring + R::write); ++p) v.push_back(read_u8(p));
        return v;
    }
    void set_obj(uint32_t team, uint8_t category, int32_t kind, int32_t group) {
        write_u32(obj + 0xE8, team);
        write_u8(cls + 0x18, category);
        write_u32(cls + 0x1C, static_cast<uint32_t>(kind));
        write_u32(obj + 0xEC, static_cast<uint32_t>(group));
    }
    EngineFakes fakes;
};

TEST_F(VoiceReportsTest, TheLevelResetAndTheResetMethod) {
    EXPECT_EQ(read_u32(ring + UpdateItem::vtable), R::vtable_address);
    EXPECT_EQ(read_u32(ring + R::read), 0x801CA718u);
    EXPECT_EQ(read_u32(ring + R::write), 0x801CA718u);
    EXPECT_EQ(read_u32(0x801CA784), 0xFFFFFFFFu);
    EXPECT_EQ(read_f32(ring + R::next_attack), 1.5f);
    const uint32_t other = 0x80450000;
    set_args({other});
    call(ovl1_func_80169AB0);
    EXPECT_EQ(result_u32(), other);
    write_u32(0x801CA784, 0);
    set_args({other});
    call(ovl1_func_80169A58);
    EXPECT_EQ(read_u32(other + R::read), other + 0x28);
    EXPECT_EQ(read_u32(other + R::write), other + 0x28);
    EXPECT_EQ(read_f32(other + R::next_attack), 3.5f);
    EXPECT_EQ(read_u32(0x801CA784), 0xFFFFFFFFu); // the singleton's word, whatever a0 is
    set_args({other, 1});
    call(ovl1_func_80169A80);
    EXPECT_EQ(frees.back(), other);
    write_u32(ring + UpdateItem::vtable, 0);
    call(ovl1_func_80169698);
    EXPECT_EQ(read_u32(ring + UpdateItem::vtable), R::vtable_address);
}

TEST_F(VoiceReportsTest, ThePointersWrapAndAFullRingOverwrites) {
    write_u32(ring + R::write, start + 0x3F);
    push(7);
    EXPECT_EQ(read_u8(start + 0x3F), 7);
    EXPECT_EQ(read_u32(ring + R::write), start);
    // 64 unread codes look empty.
    call(ovl1_func_80169A28);
    for (uint32_t i = 0; i < 64; ++i) push(i);
    frame();
    EXPECT_TRUE(spoken().empty());
    // A 65th overwrites the oldest: it is the one spoken first.
    push(9);
    frame();
    EXPECT_EQ(spoken(), std::vector<std::string>{sound(100 + 9)});
    EXPECT_EQ(read_u32(ring + R::read), start + 1);
    // The read pointer wraps as well.
    call(ovl1_func_80169A28);
    write_u32(ring + R::read, start + 0x3F);
    write_u32(ring + R::write, start);
    write_u8(start + 0x3F, 2);
    fakes.clear_calls();
    frame();
    EXPECT_EQ(spoken(), std::vector<std::string>{sound(102)});
    EXPECT_EQ(read_u32(ring + R::read), start);
}

TEST_F(VoiceReportsTest, CodesWaitWhileAGateIsClosedAndAreSpokenInOrder) {
    push(1);
    push(4);
    struct Gate {
        const char* name;
        std::function<void(bool)> close;
    };
    const Gate gates[] = {
        {"queue busy", [&](bool c) { fakes.set_result("queue busy", c ? 1 : 0); }},
        {"camera shot", [&](bool c) { fakes.set_result("camera shot", c ? 1 : 0); }},
        {"game mode 4", [&](bool c) { write_u8(0x800B93A8, c ? 4 : 1); }},
    };
    for (const Gate& g : gates) {
        g.close(true);
        frame();
        frame();
        EXPECT_TRUE(spoken().empty()) << g.name;
        g.close(false);
    }
    write_u8(0x8006A1D4, 2); // the campaign picks the voice base
    frame();
    write_u32(0x801CA784, 0xFFFFFFFF); // the line ended
    frame();
    EXPECT_EQ(spoken(), (std::vector<std::string>{sound(140 + 1), sound(140 + 4)}));
}

// The voice word holds the slot of the line; only its end (-1) opens the gate.
TEST_F(VoiceReportsTest, ALineInAnotherSlotKeepsTheGateClosedUntilItEnds) {
    fakes.set_result("sound", 2);
    push(3);
    push(5);
    frame();
    EXPECT_EQ(read_u32(0x801CA784), 2u);
    frame();
    frame();
    EXPECT_EQ(spoken().size(), 1u);
    write_u32(0x801CA784, 0xFFFFFFFF); // what the sound service writes when slot 2 ends
    fakes.set_result("sound", 0);
    frame();
    EXPECT_EQ(spoken(), (std::vector<std::string>{sound(103), sound(105)}));
    EXPECT_EQ(read_u32(0x801CA784), 0u);
    frame(); // slot 0's line still plays
    EXPECT_EQ(spoken().size(), 2u);
}

TEST_F(VoiceReportsTest, AttackReportsAreRateLimited) {
    set_obj(3, 0, 2, 0);
    write_f32(game_time, 10.0f);
    EXPECT_EQ(pushed_by(ovl1_func_80169830), std::vector<uint32_t>{5});
    EXPECT_EQ(read_f32(ring + R::next_attack), 12.0f);
    set_args({ring, obj});
    call(ovl1_func_80169830); // the same frame: +0x8C is in the future
    EXPECT_EQ(read_u32(ring + R::write) - read_u32(ring + R::read), 1u);
    // A kind that pushes nothing still moves the time.
    call(ovl1_func_80169A28);
    write_u32(cls + 0x1C, 3);
    set_args({ring, obj});
    call(ovl1_func_80169830);
    EXPECT_EQ(read_u32(ring + R::write), read_u32(ring + R::read));
    EXPECT_EQ(read_f32(ring + R::next_attack), 12.0f);
    // Another team: nothing, the time stays.
    write_f32(ring + R::next_attack, 0.0f);
    write_u32(obj + 0xE8, 4);
    write_u32(cls + 0x1C, 2);
    set_args({ring, obj});
    call(ovl1_func_80169830);
    EXPECT_EQ(read_f32(ring + R::next_attack), 0.0f);
    EXPECT_EQ(read_u32(ring + R::write), read_u32(ring + R::read));
    // By kind and team slot.
    struct Case {
        int32_t kind, group;
        bool pushes;
    };
    for (const Case& c : {Case{2, 77, true}, Case{1, 1, true}, Case{6, 3, true}, Case{1, 0x50, true},
                          Case{6, 0x59, true}, Case{1, 4, false}, Case{6, 0x5A, false}, Case{1, 0, false},
                          Case{5, 2, false}, Case{0, 0x55, false}}) {
        set_obj(3, 0, c.kind, c.group);
        write_f32(ring + R::next_attack, 0.0f);
        EXPECT_EQ(pushed_by(ovl1_func_80169830).size(), c.pushes ? 1u : 0u) << c.kind << " " << c.group;
    }
}

TEST_F(VoiceReportsTest, TheCodesOfTheObjectReports) {
    struct Case {
        uint32_t team;
        uint8_t category;
        int32_t kind, group;
        std::vector<uint32_t> report, destroyed;
    };
    // report = ovl1_func_801699B0, destroyed = ovl1_func_8016995C
    const Case cases[] = {
        {3, 0x25, 1, 0x10, {3}, {}},   {3, 0, 1, 0x0F, {1}, {}},      {3, 0, 1, 0x18, {1}, {}},
        {3, 0, 1, 0x05, {2}, {}},      {3, 0, 1, 0x0E, {2}, {}},      {3, 0, 1, 0x04, {0}, {}},
        {3, 0, 1, 0x19, {0}, {}},      {3, 0, 2, 0x2D, {0}, {11}},    {3, 0, 2, 0x36, {0}, {11}},
        {3, 0, 2, 0x2C, {0}, {13}},    {3, 0, 2, 0x37, {0}, {13}},    {3, 0x25, 2, 0x10, {3}, {13}},
        {4, 0x25, 2, 0x30, {}, {}},
    };
    for (const Case& c : cases) {
        set_obj(c.team, c.category, c.kind, c.group);
        EXPECT_EQ(pushed_by(ovl1_func_801699B0), c.report) << c.group;
        EXPECT_EQ(pushed_by(ovl1_func_8016995C), c.destroyed) << c.group;
    }
    set_obj(3, 0, 0, 0);
    EXPECT_EQ(pushed_by(ovl1_func_80169918), std::vector<uint32_t>{4});
    EXPECT_EQ(pushed_by(ovl1_func_801698E4), std::vector<uint32_t>{7});
    write_u32(player_object, obj);
    EXPECT_EQ(pushed_by(ovl1_func_80169918), std::vector<uint32_t>{6});
    EXPECT_EQ(pushed_by(ovl1_func_801698E4), std::vector<uint32_t>{8});
    write_u32(player_object, 0);
    set_obj(5, 0, 0, 0);
    EXPECT_TRUE(pushed_by(ovl1_func_80169918).empty());
    EXPECT_EQ(pushed_by(ovl1_func_801698E4), std::vector<uint32_t>{7});
    EXPECT_EQ(pushed_by(ovl1_func_80169814), std::vector<uint32_t>{9});
    EXPECT_EQ(pushed_by(ovl1_func_801697CC), std::vector<uint32_t>{10});
    EXPECT_EQ(pushed_by(ovl1_func_801697F0), std::vector<uint32_t>{12});
    for (TranslatedFunction f : {ovl1_func_8016980C, ovl1_func_801697C4, ovl1_func_801697E8}) {
        EXPECT_TRUE(pushed_by(f).empty());
        EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, f, stack_top - 0x100));
    }
}

} // namespace
