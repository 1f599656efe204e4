#include <string>
#include <vector>

#include "records/ingame.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::f32_to_bits;
using vesk::test::EngineFakes;

namespace {

constexpr uint32_t ticks = 0x8007A590;
constexpr uint32_t camera_fn_at = 0x80500000; // a camera-mode function outside every section

void camera_fn(uint8_t*, CpuContext*) { EngineFakes::current().log("camera"); }

class SpineTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        vesk::add_function_address(camera_fn_at, camera_fn);
        write_u32(0x801BD138, camera_fn_at);
        write_f32(ingame::speed, 1.0f);
        write_f32(LevelTimer::ticks_per_unit, 100.0f);
        write_f64(LevelTimer::unsigned_fix, 4294967296.0);
        // The step's correction is never reached (the step is at most 200 ticks):
        // a value of its own shows a game time corrected with the wrong constant.
        write_f64(LevelTimer::unsigned_fix_step, 1.0e12);
        write_f32(LevelTimer::rate_numerator, 1.0f);
        write_f32(LevelTimer::rate_zero_step, 7.0f);
        write_f32(ingame::rumble_decay, 0.5f);
        write_u32(ingame::running, 1);
    }
    void record_frame_callees() {
        fakes.record(&ovl1_func_801205F0, "boxes", 0);
        fakes.record(&ovl1_func_8016CEC0, "update", 0);
        fakes.record(&ovl1_func_80132010, "mission", 0);
        fakes.record(&ovl1_func_801268DC, "simA", 0);
        fakes.record(&ovl1_func_8012691C, "simB", 0);
        fakes.record(&ovl1_func_8016F278, "grid1", 0);
        fakes.record(&ovl1_func_8017780C, "grid2", 0);
        fakes.record(&ovl1_func_8016EDF8, "vis", 0);
        fakes.record(&ovl1_func_8015FFF8, "hudrec", 0);
        fakes.record(&ovl1_func_8016CE40, "timed", 0);
        fakes.record(&ovl1_func_80164388, "hudstep", 0);
        fakes.record(&ovl1_func_80121BBC, "first", 0, static_cast<int32_t>(0x80300000));
        fakes.record(&ovl1_func_80121C10, "next", 0, 0);
        fakes.record(&func_80031D5C, "centre", 4);
        fakes.record(&ovl1_func_801AAE70, "weap1", 0);
        fakes.record(&ovl1_func_8019F240, "ord1", 0);
        fakes.record(&ovl1_func_801AAF3C, "weap2", 0);
        fakes.record(&ovl1_func_8019F414, "ord2", 0);
        fakes.record(&ovl1_func_80174200, "one", 1, 1);
        fakes.record(&ovl1_func_80126340, "stack", 0, 0);
        fakes.record(&func_8002A354, "rumble", 2);
        fakes.record(&func_8002B12C, "begin", 0);
        fakes.record(&ovl1_func_801276E4, "entries", 0);
        fakes.record(&ovl1_func_801232DC, "draw4", 1);
        fakes.record(&ovl1_func_80122FB0, "draw1", 1);
        fakes.record(&func_8002B6C0, "end", 0);
        fakes.record(&ovl1_func_80129900, "empty", 0);
    }
    EngineFakes fakes;
};

std::vector<std::string> frame_calls(bool frozen, bool four) {
    std::vector<std::string> v; // START held: the camera stack is not asked
    if (!frozen) v.push_back("boxes");
    v.push_back("update");
    if (!frozen) v.push_back("mission");
    for (const char* s : {"simA", "simB", "camera", "grid1", "grid2", "vis", "hudrec", "timed", "hudstep"})
        v.push_back(s);
    if (!frozen)
        for (const char* s : {"first", "centre 80300018 80300008 1 80400018", "next", "weap1", "ord1", "weap2", "ord2"})
            v.push_back(s);
    v.push_back("one 1");
    for (int i = 0; i < 4; ++i) {
        v.push_back("stack");
        v.push_back("rumble " + std::to_string(i) + " 0");
    }
    for (const char* s : {"begin", "entries"}) v.push_back(s);
    v.push_back(four ? "draw4 801bd144" : "draw1 801bd144");
    v.push_back("end");
    v.push_back("empty");
    return v;
}

TEST_F(SpineTest, FrameOrderWithAndWithoutFreeze) {
    record_frame_callees();
    write_u32(0x80300000, 0x80400000); // the active entry's scene node
    for (bool frozen : {false, true})
        for (bool four : {false, true}) {
            SCOPED_TRACE(std::to_string(frozen) + std::to_string(four));
            fakes.clear_calls();
            write_u32(ingame::freeze, frozen ? 0x21 : 0x20);
            write_u8(0x800B93A8, four ? 4 : 0);
            write_u16(0x8007AF00, 0x1000); // START held since the last frame: no new press
            write_u16(0x8007A5E0, 0x1000);
            write_u8(0x8007A5A7, 0);
            call(ovl1_func_80123770);
            EXPECT_EQ(fakes.calls(), frame_calls(frozen, four));
            EXPECT_EQ(read_u8(0x8007A5A7), 1);
        }
}

TEST_F(SpineTest, HoldBitsStopAfterTimerAndStart) {
    record_frame_callees();
    for (uint8_t hold : {0x02, 0x04, 0x08, 0x10, 0x20}) {
        fakes.clear_calls();
        write_u8(ingame::frame_hold, static_cast<uint8_t>(hold | 0xC1));
        uint32_t frames = read_u32(LevelTimer::frames);
        call(ovl1_func_80123770);
        EXPECT_TRUE(fakes.calls().empty()) << int(hold);
        EXPECT_EQ(read_u32(LevelTimer::frames), frames + 1);
    }
    // bits 0, 6 and 7 do not hold the frame
    fakes.clear_calls();
    write_u8(ingame::frame_hold, 0xC1);
    call(ovl1_func_80123770);
    EXPECT_FALSE(fakes.calls().empty());
}

TEST_F(SpineTest, DemoEndsOnButtons) {
    record_frame_callees();
    write_u8(0x8006A201, 1);
    write_u16(0x8007AF00 + 18, 0x4000); // B on controller 3
    call(ovl1_func_80123770);
    EXPECT_EQ(read_u32(ingame::running), 0u);
    EXPECT_EQ(read_u8(0x8006A202), 0);
    EXPECT_TRUE(fakes.calls().empty());
}

struct TimerCase {
    uint32_t last, now, delta_clamped;
};

TEST_F(SpineTest, TimerTable) {
    // same tick, small step, gap, backwards, unsigned tick count
    const TimerCase cases[] = {{100, 100, 1}, {100, 103, 3}, {100, 300, 200}, {100, 301, 200},
                               {300, 100, 200}, {0x7FFFFFFF, 0x80000005, 6}, {0xFFFFFFFE, 3, 5}};
    write_f32(ingame::speed, 1.5f);
    write_f32(LevelTimer::rate_numerator, 3.0f);
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.now);
        write_u32(LevelTimer::last_tick, c.last);
        write_u32(LevelTimer::acc_a, 250);
        write_u32(LevelTimer::acc_b, 7);
        write_u32(ticks, c.now);
        call(ovl1_func_801316C0);
        const uint32_t d = c.now - c.last;
        EXPECT_EQ(read_u32(LevelTimer::delta), d);
        EXPECT_EQ(read_u32(LevelTimer::acc_a), 250 + d);
        EXPECT_EQ(read_u32(LevelTimer::acc_b), 7 + d);
        EXPECT_EQ(read_u32(LevelTimer::last_tick), c.now);
        const double t = static_cast<double>(c.now); // exact unsigned value
        EXPECT_F32_BITS(read_f32(LevelTimer::game_time), 1.5f * (static_cast<float>(t) / 100.0f));
        const float step = (static_cast<float>(c.delta_clamped) / 100.0f) * 1.5f;
        EXPECT_F32_BITS(read_f32(LevelTimer::step), step);
        EXPECT_F32_BITS(read_f32(LevelTimer::rate), 3.0f / step);
        EXPECT_F32_BITS(result_f32(), static_cast<float>((250 + d) / 100u));
        EXPECT_F32_BITS(read_f32(LevelTimer::seconds), static_cast<float>((250 + d) / 100u));
    }
}

TEST_F(SpineTest, TimerZeroStepTakesConstant) {
    write_f32(ingame::speed, 0.0f);
    call(ovl1_func_801316C0);
    EXPECT_F32_BITS(read_f32(LevelTimer::rate), 7.0f);
}

struct StartCase {
    uint8_t mode, mask;
    uint32_t tick, stack, cam_mode;
    int pad;
    bool pauses;
};

TEST_F(SpineTest, StartTable) {
    const StartCase cases[] = {
        {0, 0, 250, 0, 0, 0, false}, {0, 0, 251, 0, 0, 0, true},  {0, 0, 900, 1, 0, 0, false},
        {0, 0, 900, 0, 6, 0, false}, {0, 0, 900, 0, 0, 1, false}, {4, 0x04, 900, 0, 0, 2, true},
        {4, 0x03, 900, 0, 0, 2, false}, {4, 0x01, 900, 0, 0, 0, true},
    };
    fakes.record(&ovl1_func_80126340, "stack", 0);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.tick) + " pad " + std::to_string(c.pad));
        for (int i = 0; i < 4; ++i) {
            write_u16(0x8007AF00 + 6 * i, 0);
            write_u16(0x8007A5E0 + 2 * i, 0);
        }
        write_u16(0x8007AF00 + 6 * c.pad, 0x1000);
        write_u8(0x800B93A8, c.mode);
        write_u8(0x800B93B2, c.mask);
        write_u32(ticks, c.tick);
        write_u32(ingame::camera_mode, c.cam_mode);
        fakes.set_result("stack", static_cast<int32_t>(c.stack));
        write_u8(0x8006A202, 0);
        write_u8(0x800B93AA, 9);
        call(ovl1_func_80123ECC);
        EXPECT_EQ(read_u8(0x8006A202), c.pauses ? 1 : 0);
        EXPECT_EQ(read_u8(0x800B93AA), c.pauses ? c.pad : 9);
    }
}

TEST_F(SpineTest, StartStopsAtThePausingController) {
    fakes.record(&ovl1_func_80126340, "stack", 0);
    write_u8(0x800B93A8, 4);
    write_u8(0x800B93B2, 0x0F);
    write_u32(ticks, 1000);
    write_u16(0x8007AF00 + 6, 0x1000);
    write_u16(0x8007AF00 + 12, 0x1000);
    call(ovl1_func_80123ECC);
    EXPECT_EQ(read_u8(0x800B93AA), 1);
    EXPECT_EQ(fakes.calls().size(), 1u); // controller 2 never examined
    // a held START is no new press
    write_u8(0x8006A202, 0);
    write_u16(0x8007A5E0 + 2, 0x1000);
    write_u16(0x8007A5E0 + 4, 0x1000);
    call(ovl1_func_80123ECC);
    EXPECT_EQ(read_u8(0x8006A202), 0);
}

TEST_F(SpineTest, RumbleKeepsTheStrongerAndDecays) {
    fakes.record(&ovl1_func_80126340, "stack", 0);
    fakes.record(&func_8002A354, "rumble", 2);
    write_f32(ingame::rumble_slots + 4, 0.5f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8012401C, {1u, f32_to_bits(-0.8f)});
    EXPECT_F32_BITS(read_f32(ingame::rumble_slots + 4), -0.8f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8012401C, {1u, f32_to_bits(0.3f)});
    EXPECT_F32_BITS(read_f32(ingame::rumble_slots + 4), -0.8f);
    write_f32(ingame::rumble_slots + 8, 0.6f);
    call(ovl1_func_8012408C);
    EXPECT_EQ(fakes.calls({"rumble"}),
              (std::vector<std::string>{"rumble 0 0", "rumble 1 bf4ccccd", "rumble 2 3f19999a", "rumble 3 0"}));
    EXPECT_F32_BITS(read_f32(ingame::rumble_slots + 4), 0.0f);
    EXPECT_F32_BITS(read_f32(ingame::rumble_slots + 8), 0.6f * 0.5f);
    // a scripted shot clears every slot before it is sent
    fakes.clear_calls();
    fakes.set_result("stack", 1);
    call(ovl1_func_8012408C);
    EXPECT_EQ(fakes.calls({"rumble"})[2], "rumble 2 0");
}

TEST_F(SpineTest, TypeClassTable) {
    write_u8(ingame::type_class_table, 0xFD); // -3
    write_u8(ingame::type_class_table + 2, 5);
    const std::pair<int32_t, int32_t> cases[] = {{-5, 0}, {126, 0}, {127, 1}, {179, 1}, {180, 2},
                                                 {432, 2}, {433, -3}, {435, 5}};
    for (auto [type, cls] : cases) {
        set_args({static_cast<uint32_t>(type)});
        call(ovl1_func_80128800);
        EXPECT_EQ(result_s32(), cls) << type;
        EXPECT_EQ(static_cast<int32_t>(ctx.r[vesk::reg::v1]), cls);
        if (type >= 127) { EXPECT_EQ(static_cast<int32_t>(ctx.r[vesk::reg::a0]), type - 433); }
    }
}

TEST_F(SpineTest, GameTimeFromTicks) {
    write_u32(ticks, 0x80000000u);
    call(ovl1_func_80131834);
    EXPECT_F32_BITS(read_f32(LevelTimer::game_time), static_cast<float>(0x80000000u / 100u));
    write_u32(LevelTimer::frames, 41);
    call(ovl1_func_80131824);
    EXPECT_EQ(result_u32(), 41u);
}

TEST_F(SpineTest, TimerRestart) {
    write_f64(LevelTimer::restart_fix, 4294967296.0);
    write_u32(ticks, 0x90000000u);
    set_args({500});
    call(ovl1_func_8013188C);
    EXPECT_F32_BITS(read_f32(LevelTimer::restart_tick), static_cast<float>(0x90000000u));
    EXPECT_EQ(read_u32(LevelTimer::acc_a), 500u);
    EXPECT_EQ(read_u32(LevelTimer::acc_b), 500u);
    EXPECT_EQ(read_u32(LevelTimer::delta), 0u); // the timer ran on the same tick
    EXPECT_F32_BITS(read_f32(LevelTimer::step), 1.0f / 100.0f);
}

TEST_F(SpineTest, LevelResult) {
    set_args({1});
    call(ovl1_func_80124064);
    call(ovl1_func_80124054);
    EXPECT_EQ(result_u32(), 1u);
}

} // namespace
