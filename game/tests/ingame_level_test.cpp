#include <string>
#include <vector>

#include "records/ingame.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::test::EngineFakes;

namespace {

constexpr uint32_t ticks = 0x8007A590;
constexpr uint32_t camera_fn_at = 0x80500010;
constexpr uint32_t blob_start_at = 0x80500020;

void camera_fn(uint8_t*, CpuContext*) { EngineFakes::current().log("camera"); }
void blob_start(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("blob");
    vesk::st_u32(rdram, ingame::damage_scale, 77); // replaced by the saved copy
}
int g_frames_left = 0;
void frame(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("frame");
    if (--g_frames_left == 0) vesk::st_u32(rdram, ingame::running, 0);
}

class LevelTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        vesk::add_function_address(camera_fn_at, camera_fn);
        vesk::add_function_address(blob_start_at, blob_start);
        write_f32(0x801101E0, 1.5f);
        write_f32(0x801101E4, 1.0f);
        write_f32(0x801101E8, 2.0f);
        write_f32(0x801101EC, 0.25f);
        write_f32(LevelTimer::ticks_per_unit, 100.0f);
    }
    void record_driver_callees() {
        fakes.record(&ovl1_func_80123D68, "load", 0);
        fakes.record(&func_80036820, "track", 1);
        fakes.record(&func_800368D8, "music", 1);
        fakes.record(&func_80032CB4, "bank", 2, static_cast<int32_t>(0x80250000));
        fakes.record(&func_8002C198, "clear", 1);
        fakes.record(&ovl1_func_80124230, "views", 1);
        fakes.record(&func_8002AE7C, "dmode", 1);
        fakes.record(&func_8002C254, "layout", 0);
        fakes.record(&func_8002C1F0, "cls", 0);
        fakes.record(&func_800369C4, "mstop", 0);
        fakes.record(&func_800362C4, "sfxpause", 0);
        fakes.record(&func_80035E04, "sfxstop", 0);
        fakes.record(&func_800363F8, "sfxresume", 0);
        fakes.replace(&ovl1_func_80123770, frame);
    }
    EngineFakes fakes;
};

struct TrackCase {
    uint8_t mode, campaign, mission;
    uint32_t track;
};

TEST_F(LevelTest, MusicTrackChoice) {
    record_driver_callees();
    write_u8(0x801BC764 + 4, 33);
    write_u8(0x801BC778 + 4, 44);
    write_u8(0x801BC764 + 89, 55);
    const TrackCase cases[] = {{1, 0, 7, 11}, {1, 1, 5, 15}, {1, 3, 3, 16}, {1, 2, 5, 1}, {0, 0, 89, 21},
                               {0, 3, 89, 55}, {0, 0, 4, 33}, {0, 3, 4, 33}, {0, 1, 4, 44}, {0, 2, 89, 1},
                               {4, 1, 4, 44}};
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.campaign) + " " + std::to_string(c.mission));
        fakes.clear_calls();
        write_u8(0x800B93A8, c.mode);
        write_u8(0x8006A1D4, c.campaign);
        write_u8(0x8006A1D3, c.mission);
        g_frames_left = 1;
        call(ovl1_func_80123970);
        auto calls = fakes.calls({"track", "music"});
        ASSERT_FALSE(calls.empty());
        char want[32];
        std::snprintf(want, sizeof want, "track %x", c.track);
        EXPECT_EQ(calls[0], want);
        // split screen loads the track but does not start it
        EXPECT_EQ(calls.size(), c.mode == 4 ? 1u : 2u);
    }
}

TEST_F(LevelTest, FreshStart) {
    record_driver_callees();
    write_u8(0x8006A1C5, 1);
    write_u8(0x8006A1C6, 1); // both speed flags: the fast factor wins
    write_u8(0x800B90FD, 1);
    write_u32(0x8007A55C, 0x80240000);
    write_u32(ticks, 5000);
    write_u32(0x801BD138, camera_fn_at); // the fresh path never calls it here
    g_frames_left = 3;
    call(ovl1_func_80123970);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"load", "track 0", "music 1", "bank 80240000 1", "dmode 1",
                                                       "layout", "cls", "frame", "frame", "frame", "mstop",
                                                       "sfxpause", "sfxstop"}));
    EXPECT_EQ(read_u32(0x8007A55C), 0x80250000u);
    EXPECT_EQ(read_u32(ticks), 0u);
    EXPECT_EQ(read_u32(0x801BD2C0), 0x800A3F88u);
    EXPECT_F32_BITS(read_f32(ingame::speed), 1.5f);
    EXPECT_F32_BITS(read_f32(0x800A4760), 0.25f);
    EXPECT_F32_BITS(read_f32(ingame::start_time), 0.0f);
}

TEST_F(LevelTest, ResumeSkipsTheLoad) {
    record_driver_callees();
    write_u8(0x8006A202, 1);
    write_u8(0x8006A1C6, 1);
    write_u16(0x80202D98, 0x1234);
    write_u32(0x801BD138, camera_fn_at);
    write_u32(ticks, 0xFFFFFFF0u); // the 20-tick waits wrap and end at once
    write_u32(LevelTimer::last_tick, 0xFFFFFF00u);
    write_f64(LevelTimer::unsigned_fix, 4294967296.0);
    write_f64(LevelTimer::unsigned_fix_step, 4294967296.0);
    g_frames_left = 1;
    call(ovl1_func_80123970);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"clear 1234", "views 1", "camera", "dmode 0", "layout", "cls",
                                                       "sfxresume", "music 0", "frame", "mstop", "sfxpause",
                                                       "sfxstop"}));
    EXPECT_EQ(read_u8(0x8006A202), 0);
    EXPECT_EQ(read_u32(ticks), 0xFFFFFFF0u);
    EXPECT_EQ(read_u32(LevelTimer::delta), 0xF0u); // a real gap below 200 ticks
    EXPECT_F32_BITS(read_f32(ingame::speed), 2.0f);
    EXPECT_F32_BITS(read_f32(ingame::start_time), 2.0f * (4294967280.0f / 100.0f));
}

TEST_F(LevelTest, PauseKeepsSoundSlotsAndEntryReturnsMinusTwo) {
    record_driver_callees();
    fakes.replace(&ovl1_func_80123770, [](uint8_t* rdram, CpuContext*) {
        EngineFakes::current().log("frame");
        vesk::st_u8(rdram, 0x8006A202, 1);
    });
    write_u8(0x800B93A8, 4);
    write_u8(0x800B93B1, 2);
    write_u8(0x800B90FD, 1);
    write_u8(0x800A474A, 1);
    call(ovl1_func_80123970);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"load", "track 0", "bank 0 1", "dmode 0", "layout", "cls",
                                                       "frame", "mstop", "sfxpause"}));
    EXPECT_EQ(read_u8(0x800A474E), 2);
    EXPECT_EQ(read_u8(0x800A474D), 1);

    // the entry: no high resolution in split screen, -2 for the pause
    fakes.record(&ovl1_func_80123970, "driver", 0);
    write_u32(ticks, 0xFFFFFFF0u);
    call(ovl1_func_8010FFE0);
    EXPECT_EQ(result_s32(), -2);
    EXPECT_EQ(read_u8(0x800A474B), 0);
    write_u8(0x800B93A8, 0);
    write_u8(0x8006A202, 0);
    call(ovl1_func_8010FFE0);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(read_u8(0x800A474B), 1);
}

TEST_F(LevelTest, SplitScreenLayouts) {
    record_driver_callees();
    write_u8(0x800B93A8, 4);
    for (auto [players, layout] : {std::pair{1, 0}, {2, 1}, {3, 3}, {4, 3}}) {
        write_u8(0x800B93B1, static_cast<uint8_t>(players));
        g_frames_left = 1;
        call(ovl1_func_80123970);
        EXPECT_EQ(read_u8(0x800A474D), layout) << players;
        EXPECT_EQ(read_u8(0x800A474E), players);
    }
}

struct ArenaCase {
    uint32_t ptr, size;
    uint8_t expansion;
    uint32_t result, after;
};

TEST_F(LevelTest, ArenaEdges) {
    fakes.record(&func_8002C5CC, "heap", 1, static_cast<int32_t>(0x80210000));
    const ArenaCase cases[] = {
        {0x803AFFF8, 8, 0, 0x803AFFF8, 0x803B0000}, {0x803B0000, 8, 1, 0x80420000, 0x80420008},
        {0x803B0000, 8, 0, 0x80210000, 0x803B0000}, {0x80300000, 0, 0, 0x80300000, 0x80300000},
        {0x80300000, 1, 0, 0x80300000, 0x80300008}, {0x803AFFF0, 0x11, 0, 0x80210000, 0x803AFFF0},
        {0x803AFFF0, 0x11, 1, 0x80420000, 0x80420018}, {0x80500000, 0x100000, 0, 0x80500000, 0x80600000},
        {0x80420000, 9, 0, 0x80420000, 0x80420010},
    };
    for (const ArenaCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.ptr) + " " + std::to_string(c.size));
        write_u32(0x8007A55C, c.ptr);
        write_u8(0x800A474A, c.expansion);
        set_args({c.size});
        call(ovl1_func_8011F9B0);
        EXPECT_EQ(result_u32(), c.result);
        EXPECT_EQ(read_u32(0x8007A55C), c.after);
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::a0]), (c.size + 7) & ~7u);
    }
    EXPECT_EQ(fakes.calls({"heap"}), (std::vector<std::string>{"heap 8", "heap 18"}));
}

TEST_F(LevelTest, LevelLoadOrder) {
    const char* names[] = {"oom",   "heap",   "ctors",  "blobrom", "dma",  "dmawait", "classes", "upd1",
                           "tree",  "empty",  "lists",  "sim",     "hud",  "upd2",    "named",   "objects",
                           "hud0",  "settle", "grid3",  "grid1",   "grid2", "events", "hudstep", "rec",
                           "random", "views"};
    TranslatedFunction fns[] = {func_8003C354,      func_8002C594,      func_8003C240,      ovl1_func_80198D30,
                                func_8002A120,      func_8002A1B0,      ovl1_func_80174524, ovl1_func_8016AD60,
                                ovl1_func_8012789C, ovl1_func_801318F0, ovl1_func_80121968, ovl1_func_801266E0,
                                ovl1_func_80164414, ovl1_func_8016B0C8, ovl1_func_801AF7F0, ovl1_func_801983B0,
                                ovl1_func_8016440C, ovl1_func_801267AC, ovl1_func_801AFAB0, ovl1_func_8016F344,
                                ovl1_func_801778DC, ovl1_func_80169A28, ovl1_func_801643D0, ovl1_func_801387DC,
                                func_800328C0,      ovl1_func_80124230};
    const int nargs[] = {1, 2, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 26; ++i) fakes.record(fns[i], names[i], nargs[i]);
    fakes.replace(&ovl1_func_801983B0, [](uint8_t* rdram, CpuContext*) {
        EngineFakes::current().log("objects");
        vesk::st_u32(rdram, ingame::damage_scale, vesk::ld_u32(rdram, ingame::damage_scale) + 1);
    });
    fakes.set_result("blobrom", static_cast<int32_t>(0xB0400000));
    write_u32(ingame::mission_blob, blob_start_at);
    write_u32(0x801BD138, camera_fn_at);
    write_u32(ingame::damage_scale_saved, 40);
    write_u8(0x8006A1D5, 2);
    write_u32(ticks, 1234);
    call(ovl1_func_80123D68);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(fakes.calls(),
              (std::vector<std::string>{"oom 80124220", "heap 80202ee0 7a120", "ctors 8011f580 8011f7dc", "blobrom",
                                        "dma 801fd150 b0400000 5400 ffffffff", "dmawait", "blob", "classes", "upd1",
                                        "tree", "empty", "lists", "sim", "hud", "upd2", "named", "objects", "hud0",
                                        "settle", "grid3", "grid1", "grid2", "events", "hudstep", "rec", "random",
                                        "views 1", "camera"}));
    EXPECT_EQ(read_u32(ingame::damage_scale), 41u);
    EXPECT_EQ(read_u32(ingame::damage_scale_saved), 41u);
    EXPECT_EQ(read_u8(0x8006A1D5), 0);
    EXPECT_F32_BITS(read_f32(LevelTimer::game_time), 12.0f);

    // no blob: no DMA, no start call, no camera call without a mode
    fakes.clear_calls();
    fakes.set_result("blobrom", 0);
    write_u32(0x801BD138, 0);
    call(ovl1_func_80123D68);
    auto calls = fakes.calls();
    EXPECT_EQ(calls[4], "classes");
    EXPECT_EQ(calls.back(), "views 1");
}

TEST_F(LevelTest, AnExhaustedLevelHeapEndsWithAMessage) {
    // The load's handler in place, a default heap of 0x100 bytes, a request it cannot serve.
    vesk::add_function_address(0x80124220, ovl1_func_80124220);
    set_args({0x80124220});
    call(&func_8003C354);
    set_args({ingame::level_heap, 0x100});
    call(&func_8002C594);
    set_args({0x200});
    EXPECT_EXIT(call(&func_8003C2A0), ::testing::ExitedWithCode(1), "level ran out of game memory");
}

TEST_F(LevelTest, Stubs) {
    for (TranslatedFunction f : {ovl1_func_8011FA40, ovl1_func_8011FA48, ovl1_func_8011FA50, ovl1_func_8011FA58,
                                 ovl1_func_8011FA60}) {
        ctx.r[vesk::reg::v0] = 5;
        call(f);
        EXPECT_EQ(result_u32(), 0u);
    }
}

} // namespace
