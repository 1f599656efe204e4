#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t rec0 = 0x800C0AD0;
constexpr uint32_t owner = 0x80468000;
constexpr uint32_t enabled = 0x801FB634, camera = 0x801BD140, alt = 0x801BD134, gate = 0x801BD128;
constexpr uint32_t ticks = 0x8007A590, last_switch = 0x801BE52C, mode_byte = 0x800B93A8, player_obj = 0x801CABF4;
constexpr uint32_t info29 = 0x8047A000, info338 = 0x8047B000;

class AiPlayerTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        fake(func_80034360, "refresh", 1);
        fake(func_80036CB4, "sound", 2);
        fake(ovl1_func_8017BA04, "class_of", 1, [](uint8_t*, CpuContext* c) {
            const uint32_t id = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::gc::set_reg(c, vesk::reg::v0, id == 29 ? info29 : id == 338 ? info338 : 0);
        });
        // Divisors: a 64/32, b 80/40, c 50 (alt 25), d 100 (alt 20); switch gate (0.25, 0.75);
        // border margin 10, pull-in 15 on x and 12 on z.
        floats(0x801158EC, {64.0f, 32.0f, 80.0f, 40.0f, 0.25f, 0.75f, 50.0f, 25.0f, 100.0f, 20.0f, 10.0f, 15.0f, 12.0f});
        floats(BlockedCells::area_min_x, {0.0f, 1000.0f, 0.0f, 1000.0f});
        place(u, {500.0f, 0.0f, 500.0f});
        write_u32(enabled, 1);
        write_u32(camera, 0);
        write_u32(alt, 0);
        write_f32(gate, 0.0f);
        write_u32(ticks, 1000);
        write_u32(last_switch, 0);
        write_u8(mode_byte, 0);
        write_u32(player_obj, 0);
        write_u8(u + GameObj::player_number, 1);
        for (uint32_t k = 0; k < 92 * 4; ++k) write_u8(rec0 + k, 0);
        write_u32(weapons_at + WeaponSlotSet::fitted, 0);
        write_u32(weapons_at + 0x30, 0);
        write_u32(weapons_at + 0x34, 0);
        c = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x70u});
        for (uint32_t k = 0; k < 0x70; k += 4) write_u32(c + k, 0);
        write_u32(c + 4, 0x80115920);
        write_u32(c + UnitController::unit, u);
        take_trace();
    }
    // Slots 0 and 1 hold one weapon, slot 2 another; slots 0 and 2 are of one kind.
    void three_weapons() {
        write_u32(weapons_at + WeaponSlotSet::fitted, 0x7);
        write_u32(weapon[1], read_u32(weapon[0]));
        for (uint32_t i = 0; i < 5; ++i) {
            write_u32(weapon[i] + 0xC, weapon_class_area + 0x100 + 0x60 * i);
            write_u32(weapon_class_area + 0x100 + 0x60 * i + 0x54, i == 1 ? 9 : 4);
        }
    }
    void step() { vesk::gc::call(rdram, &ctx, ovl1_func_8014A9F0, {c}); }
    void group() { vesk::gc::call(rdram, &ctx, ovl1_func_8014B0F8, {c}); }
    uint32_t arr(uint32_t m, uint32_t s) { return read_u32(c + 0x20 + 20 * m + 4 * s); }
    float ctl(uint32_t off) { return read_f32(controls_at + 0xC4 + off); }
    uint32_t c = 0;
};

TEST_F(AiPlayerTest, EachAxisScalesItsBytes) {
    struct Case {
        uint32_t pos_at, neg_at, out;
        int8_t pos, neg;
        uint32_t alt;
        float want;
    };
    const Case cases[] = {
        {0x05, 0x01, 0x08, 32, 0, 0, 32.0f / 64.0f},     {0x05, 0x01, 0x08, 0, -24, 0, 24.0f / 32.0f},
        {0x05, 0x01, 0x08, 0, 0, 0, 0.0f},                {0x05, 0x01, 0x08, 16, -24, 1, 16.0f / 64.0f},
        {0x09, 0x0D, 0x0C, 40, 0, 0, (40.0f / 80.0f) * 2}, {0x09, 0x0D, 0x0C, 0, -10, 0, (10.0f / 40.0f) * 2},
        {0x09, 0x0D, 0x0C, 0, 0, 0, 0.0f},                {0x09, 0x0D, 0x0C, 40, -10, 1, 0.0f},
        {0x19, 0x1D, 0x04, 25, 0, 0, 25.0f / 50.0f},       {0x19, 0x1D, 0x04, 25, 0, 1, 25.0f / 25.0f},
        {0x19, 0x1D, 0x04, 0, -10, 0, 10.0f / -50.0f},     {0x19, 0x1D, 0x04, 0, -10, 1, 10.0f / -25.0f},
        {0x19, 0x1D, 0x04, 0, 0, 1, 0.0f},                 {0x25, 0x21, 0x00, 40, -5, 0, 40.0f / -100.0f},
        {0x25, 0x21, 0x00, 40, 0, 1, 40.0f / -20.0f},      {0x25, 0x21, 0x00, 0, -30, 0, 30.0f / 100.0f},
        {0x25, 0x21, 0x00, 0, -30, 1, 30.0f / 20.0f},      {0x25, 0x21, 0x00, 0, 0, 0, 0.0f},
    };
    for (const Case& k : cases) {
        for (uint32_t i = 0; i < 92; ++i) write_u8(rec0 + i, 0);
        write_u8(rec0 + k.pos_at, static_cast<uint8_t>(k.pos));
        write_u8(rec0 + k.neg_at, static_cast<uint8_t>(k.neg));
        write_u32(alt, k.alt);
        write_f32(controls_at + 0xC4 + k.out, 99.0f);
        step();
        EXPECT_F32_BITS(ctl(k.out), k.want) << hex(k.pos_at) << " " << int(k.pos) << " " << int(k.neg) << " alt " << k.alt;
    }
}

TEST_F(AiPlayerTest, ButtonsAndTheGameModeByte) {
    write_u8(rec0 + 0x29, 0xFD);
    write_u8(rec0 + 0x2C, 7);
    step();
    EXPECT_EQ(read_u32(controls_at + 0xC4 + 0x14), 0xFFFFFFFDu);
    EXPECT_EQ(read_u32(controls_at + 0xC4 + 0x20), 7u);
    write_u8(mode_byte, 4);
    step();
    EXPECT_EQ(read_u32(controls_at + 0xE4), 0u);
}

TEST_F(AiPlayerTest, WhichPlayersRecordsAUnitReads) {
    struct Case {
        uint8_t byte;
        bool is_player;
        bool runs;
        uint32_t player;
    };
    for (const Case& k : {Case{1, false, true, 0}, Case{4, false, true, 3}, Case{3, true, true, 2},
                          Case{0, false, false, 0}, Case{5, false, false, 0}, Case{0, true, true, 0},
                          Case{5, true, true, 0}, Case{200, true, true, 0}}) {
        write_u8(u + GameObj::player_number, k.byte);
        write_u32(player_obj, k.is_player ? u : 0);
        for (uint32_t i = 0; i < 92 * 4; ++i) write_u8(rec0 + i, 0);
        write_u8(rec0 + 92 * k.player + 0x05, 32);
        for (uint32_t off = 0; off < 36; off += 4) write_u32(controls_at + 0xC4 + off, 0x5A5A5A5A);
        take_trace();
        step();
        const std::string what = "byte " + std::to_string(k.byte) + (k.is_player ? " player" : "");
        for (uint32_t off = 0; off < 36; off += 4)
            if (off != 8) { EXPECT_EQ(read_u32(controls_at + 0xC4 + off), 0u) << what << " +" << hex(off); }
        if (k.runs) {
            EXPECT_EQ(trace_of({"refresh"}), Lines{"refresh " + hex(k.player)}) << what;
            EXPECT_F32_BITS(ctl(8), 0.5f) << what;
        } else {
            EXPECT_TRUE(trace().empty()) << what;
            EXPECT_EQ(read_u32(controls_at + 0xC4 + 8), 0u) << what;
        }
    }
}

TEST_F(AiPlayerTest, HeldWhileControlIsOffOrTheCameraIsInMode3) {
    write_u8(rec0 + 0x05, 32);
    write_u8(rec0 + 0x11, 1);
    write_u32(weapons_at + 0x30, 1);
    write_u32(weapons_at + 0x34, 1);
    write_u32(weapons_at + WeaponSlotSet::fitted, 1);
    for (auto [on, cam] : {std::pair<uint32_t, uint32_t>{0, 0}, {1, 3}}) {
        write_u32(enabled, on);
        write_u32(camera, cam);
        write_u32(controls_at + 0xC4 + 8, 0x5A5A5A5A);
        take_trace();
        step();
        EXPECT_EQ(trace(), Lines{"refresh 0"});
        EXPECT_EQ(read_u32(controls_at + 0xC4 + 8), 0u);
    }
}

TEST_F(AiPlayerTest, OnlyActiveAndReadySlotsFire) {
    write_u32(weapons_at + WeaponSlotSet::fitted, 0x1F);
    write_u32(weapons_at + 0x30, 0x16);
    write_u32(weapons_at + 0x34, 0x0B);
    step();
    EXPECT_TRUE(trace_of({"w"}).empty());
    write_u8(rec0 + 0x11, 1);
    step();
    EXPECT_EQ(trace_of({"w"}), (Lines{"w1.2 " + hex(weapon[1])}));
    write_u8(rec0 + 0x11, 0x80); // negative: no fire
    take_trace();
    step();
    EXPECT_TRUE(trace_of({"w"}).empty());
}

TEST_F(AiPlayerTest, MasksByWeaponAndByKindDiffer) {
    three_weapons();
    write_u16(class_record(1) + 0x44, 1);
    group();
    const uint32_t weapon_masks[5] = {0x3, 0x3, 0x4, 0, 0}, kind_masks[5] = {0x5, 0x2, 0x5, 0, 0};
    const uint32_t next_weapon[5] = {2, 2, 0, 0, 0}, next_kind[5] = {1, 2, 1, 0, 0};
    for (uint32_t s = 0; s < 5; ++s) {
        EXPECT_EQ(arr(0, s), weapon_masks[s]) << s;
        EXPECT_EQ(arr(1, s), kind_masks[s]) << s;
        EXPECT_EQ(arr(2, s), next_weapon[s]) << s;
        EXPECT_EQ(arr(3, s), next_kind[s]) << s;
    }
    // Slot 0's group of one weapon switched on.
    EXPECT_EQ(trace_of({"w", "class_of"}),
              (Lines{"w0.7 " + hex(weapon[0]), "w1.7 " + hex(weapon[1]), "class_of 1d"}));
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x3u);
    EXPECT_EQ(read_u32(c + 0x14), info29);

    // By kind, from slot 0: slots 0 and 2, slot 1 switched off.
    write_u32(c + 0x1C, 1);
    take_trace();
    group();
    EXPECT_EQ(trace_of({"w"}), (Lines{"w1.8 " + hex(weapon[1]), "w2.7 " + hex(weapon[2])}));
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x5u);
}

TEST_F(AiPlayerTest, AnEmptySelectedSlotMovesToTheNextGroup) {
    three_weapons();
    write_u32(weapons_at + WeaponSlotSet::fitted, 0x6); // slot 0 empty
    write_u32(c + 0x18, 0);
    group();
    EXPECT_EQ(read_u32(c + 0x18), 1u);
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x2u);
}

TEST_F(AiPlayerTest, WithoutAMountTableEveryMaskIsZero) {
    write_u32(u + GameObj::weapons, 0);
    write_u16(class_record(1) + 0x44, 2);
    for (uint32_t k = 0; k < 20; ++k) write_u32(c + 0x20 + 4 * k, 0x77);
    group();
    for (uint32_t s = 0; s < 5; ++s) {
        EXPECT_EQ(arr(0, s), 0u);
        EXPECT_EQ(arr(1, s), 0u);
        EXPECT_EQ(arr(2, s), s);
        EXPECT_EQ(arr(3, s), s);
    }
    EXPECT_EQ(read_u32(c + 0x14), info338);
    write_u16(class_record(1) + 0x44, 3);
    group();
    EXPECT_EQ(read_u32(c + 0x14), 0u);
    // The step neither fires nor switches.
    write_u8(rec0 + 0x11, 1);
    write_u8(rec0 + 0x14, 1);
    take_trace();
    step();
    EXPECT_EQ(trace(), Lines{"refresh 0"});
    EXPECT_EQ(read_u32(last_switch), 0u);
}

TEST_F(AiPlayerTest, OneGroupSwitchPer21Ticks) {
    three_weapons();
    group();
    write_u8(rec0 + 0x14, 1);
    struct Case {
        uint32_t last, now;
        float gate;
        bool stored, switched;
    };
    for (const Case& k : {Case{100, 120, 0.0f, false, false}, Case{100, 121, 0.0f, true, true},
                          Case{0xFFFFFFF0u, 3, 0.0f, false, false}, Case{0xFFFFFFF0u, 5, 0.0f, true, true},
                          Case{0xFFFFFFF0u, 0xFFFFFFFFu, 0.0f, true, true}, Case{100, 200, 0.5f, true, false},
                          Case{100, 200, 0.25f, true, false}, Case{100, 200, 0.75f, true, false},
                          Case{100, 200, 0.8f, true, true}}) {
        write_u32(c + 0x18, 0);
        write_u32(weapons_at + 0x30, 0x3);
        write_u32(last_switch, k.last);
        write_u32(ticks, k.now);
        write_f32(gate, k.gate);
        take_trace();
        step();
        const std::string what = hex(k.last) + " " + hex(k.now) + " " + std::to_string(k.gate);
        EXPECT_EQ(read_u32(last_switch), k.stored ? k.now : k.last) << what;
        if (k.switched) {
            EXPECT_EQ(read_u32(c + 0x18), 2u) << what;
            EXPECT_EQ(trace_of({"sound", "w"}), (Lines{"sound 78 0", "w0.8 " + hex(weapon[0]), "w1.8 " + hex(weapon[1]),
                                                       "w2.7 " + hex(weapon[2])}))
                << what;
            EXPECT_EQ(read_u32(weapons_at + 0x30), 0x4u) << what;
        } else {
            EXPECT_EQ(read_u32(c + 0x18), 0u) << what;
            EXPECT_TRUE(trace_of({"sound", "w"}).empty()) << what;
        }
    }
}

TEST_F(AiPlayerTest, OneWeaponInEverySlotSwitchesToItselfWithoutSound) {
    write_u32(weapons_at + WeaponSlotSet::fitted, 0x1F);
    for (uint32_t i = 1; i < 5; ++i) write_u32(weapon[i], read_u32(weapon[0]));
    for (uint32_t i = 0; i < 5; ++i) write_u32(weapon[i] + 0xC, weapon_class_area + 0x100 + 0x60 * i);
    write_u32(c + 0x18, 3);
    group();
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(arr(2, s), s);
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x1Fu);
    write_u8(rec0 + 0x14, 1);
    take_trace();
    step();
    EXPECT_EQ(read_u32(c + 0x18), 3u);
    EXPECT_EQ(read_u32(last_switch), 1000u);
    EXPECT_TRUE(trace_of({"sound", "w"}).empty());
}

TEST_F(AiPlayerTest, TheBorderPullsInOnlyStrictlyInsideTheMargin) {
    struct Case {
        float x, z;
        bool moved;
        float dx, dz;
    };
    for (const Case& k : {Case{10.0f, 500.0f, false, 0, 0}, Case{500.0f, 990.0f, false, 0, 0},
                          Case{9.5f, 500.0f, true, 15.0f - 9.5f, 0.0f}, Case{500.0f, 995.0f, true, 0.0f, 988.0f - 995.0f},
                          Case{993.0f, 4.0f, true, 985.0f - 993.0f, 12.0f - 4.0f}}) {
        place(u, {k.x, 0.0f, k.z});
        write_f32(u + GameObj::vx, 1.0f);
        write_f32(u + GameObj::vz, 2.0f);
        take_trace();
        step();
        const std::string what = std::to_string(k.x) + " " + std::to_string(k.z);
        if (!k.moved) {
            EXPECT_TRUE(trace_of({"unit1"}).empty()) << what;
            EXPECT_F32_BITS(read_f32(u + GameObj::vx), 1.0f);
            continue;
        }
        EXPECT_F32_BITS(read_f32(u + GameObj::vx), 1.0f + k.dx) << what;
        EXPECT_F32_BITS(read_f32(u + GameObj::vz), 2.0f + k.dz) << what;
        EXPECT_EQ(trace_of({"unit1"}), (Lines{"unit1.38 " + hex(u) + " " + hex(vesk::f32_to_bits(k.dx)) + " " +
                                                  hex(vesk::f32_to_bits(k.dz)),
                                              "unit1.37 " + hex(u) + " 41200000"}))
            << what;
    }
}

class AiPlayerClassTest : public AiPlayerTest {
protected:
    void SetUp() override {
        AiPlayerTest::SetUp();
        fake(ovl1_func_801324B8, "list.add", 2);
        fake(ovl1_func_8016FFA4, "set_controller", 2);
        fake(ovl1_func_80132E30, "script", 0, {}, owner);
        fake(ovl1_func_801B4600, "root.fixup", 1, {}, 1);
        fake(ovl1_func_8013A0E0, "uc.read", 2, {}, 1);
        fake(ovl1_func_80198198, "int", 3, [this](uint8_t* r, CpuContext* x) {
            const bool ok = int_fails == 0;
            if (int_fails > 0) --int_fails;
            if (ok) vesk::st_u32(r, vesk::gc::reg_u32(x, vesk::reg::a1), 3);
            vesk::gc::set_reg(x, vesk::reg::v0, ok ? 1 : 0);
        });
        fake(ovl1_func_80198010, "ref", 5, {}, 1);
        fake(ovl1_func_80198260, "raw", 3, [](uint8_t* r, CpuContext* x) {
            const uint32_t at = vesk::gc::reg_u32(x, vesk::reg::a1);
            for (uint32_t k = 0; k < 40; k += 4) vesk::st_u32(r, at + k, 0x66);
            vesk::gc::set_reg(x, vesk::reg::v0, 1);
        });
        take_trace();
    }
    int int_fails = 0;
};

TEST_F(AiPlayerClassTest, TheReaderTakesALeadingObjectReference) {
    const uint32_t s = 0x80470000;
    int_fails = 1;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B598, {c, s}), 1u);
    EXPECT_EQ(trace(), (Lines{"int " + hex(s) + " " + hex(c + 0x18) + " 4",
                              "ref " + hex(s) + " 802d5660 4 801158e0 " + hex(c),
                              "int " + hex(s) + " " + hex(c + 0x18) + " 4", "raw " + hex(s) + " " + hex(c + 0x20) + " 28",
                              "raw " + hex(s) + " " + hex(c + 0x48) + " 28", "uc.read " + hex(c) + " " + hex(s)}));
    EXPECT_EQ(read_u32(c + 0x18), 3u);
    // Without the reference; and a failed second integer.
    int_fails = 0;
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B598, {c, s}), 1u);
    EXPECT_TRUE(trace_of({"ref"}).empty());
    int_fails = 2;
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B598, {c, s}), 0u);
    EXPECT_TRUE(trace_of({"raw", "uc.read"}).empty());
    set_result("uc.read", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B598, {c, s}), 0u);
}

TEST_F(AiPlayerClassTest, ALoadedControllerHasModeZeroAndRebuiltGroups) {
    three_weapons();
    const uint32_t p = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B734, {});
    EXPECT_EQ(read_u32(p + 4), 0x80115920u);
    EXPECT_EQ(read_u32(p + 0x18), 0u);
    EXPECT_EQ(read_u32(p + 0x1C), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B598, {p, 0x80470000u}), 1u);
    EXPECT_EQ(read_u32(p + 0x20), 0x66u);
    write_u32(p + UnitController::unit, u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B56C, {p}), 1u);
    EXPECT_EQ(read_u32(p + 0x1C), 0u);
    EXPECT_EQ(read_u32(p + 0x20), 0x3u);
    EXPECT_EQ(read_u32(p + 0x48 + 4 * 3), 0u); // the stored 0x66 words are gone
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x3u); // selected slot 3 had no group: the next one's
    EXPECT_EQ(read_u32(p + 0x18), 0u);
}

TEST_F(AiPlayerClassTest, CreationDrivesTheRecordsObject) {
    three_weapons();
    constexpr uint32_t rec = 0x80469000;
    write_u32(rec + 0x60, u);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8014B4F0, {rec});
    ASSERT_EQ(calls_of("set_controller"), 1);
    const std::string line = trace_of({"set_controller"}).front();
    const uint32_t p = static_cast<uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16));
    EXPECT_EQ(trace_of({"list.add"}), Lines{"list.add " + hex(owner) + " " + hex(p)});
    EXPECT_EQ(read_u32(p + 4), 0x80115920u);
    EXPECT_EQ(read_u32(p + UnitController::unit), u);
    EXPECT_EQ(read_u32(weapons_at + 0x30), 0x3u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B6A8, {c, owner, u}), c);
    EXPECT_EQ(read_u32(c + 0x18), 0u);
}

TEST_F(AiPlayerClassTest, CreationWithoutARecordDrivesNothing) {
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8014B4F0, {0u});
    EXPECT_EQ(calls_of("set_controller"), 0);
    ASSERT_EQ(calls_of("list.add"), 1);
    const std::string line = trace_of({"list.add"}).front();
    const uint32_t p = static_cast<uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16));
    EXPECT_EQ(read_u32(p + UnitController::unit), 0u);
    EXPECT_EQ(read_u32(p + 0x14), 0u);
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(read_u32(p + 0x20 + 4 * k), k < 10 ? 0u : (k % 5)) << k;
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8014A9F0, {p});
    EXPECT_TRUE(trace().empty());
}

} // namespace
