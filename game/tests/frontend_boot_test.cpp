#include <atomic>
#include <chrono>
#include <thread>

#include <blockingconcurrentqueue.h>

#include "engine_fakes.h"
#include "retrace_stream.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/timers.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/cartridge.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using engine_test::EngineFakes;
using engine_test::RetraceStream;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t sched = 0x8007A648;
constexpr uint32_t module_table = 0x80057A30;
constexpr uint32_t vi_table = 0x80057A70;
constexpr uint32_t module_area = 0x8010FFE0;
constexpr uint32_t lo_mode = 0x80060000, hi_mode = 0x80060100;

moodycamel::LightweightSemaphore* g_reached;
std::atomic<int> g_page{-100};

// The menu frame: notes the page it draws, then the thread stays there.
void first_frame(uint8_t* rdram, CpuContext*) {
    g_page = vesk::ld_s16(rdram, MenuState::page);
    g_reached->signal();
    nuvoline::idle_forever(rdram);
}

// The main segment's data the boot reads, and the front end as module 0.
std::vector<uint8_t> make_rom() {
    using vesk::test::SyntheticRom;
    SyntheticRom rom(0x100000);
    const uint32_t e = SyntheticRom::at(module_table);
    const uint32_t words[] = {module_area, module_area + 0x1000, 0x80000, 0x80100, 0x80100};
    for (uint32_t w = 0; w < 5; ++w) rom.u32(e + 4 * w, words[w]);
    rom.u32(SyntheticRom::at(vi_table + 8), lo_mode);
    rom.u32(SyntheticRom::at(vi_table + 12), hi_mode);
    rom.f32(SyntheticRom::at(0x80028470), 0.5f);
    return rom.take();
}

} // namespace

TEST(FrontEndBoot, TheBootedGameReachesTheFirstMenuPage) {
    vesk::test::ConsoleMemory memory;
    uint8_t* rdram = memory.get();
    EngineFakes fakes;
    fakes.rdram = rdram;
    moodycamel::LightweightSemaphore reached;
    g_reached = &reached;
    const bool flags[7] = {true, true, true, false, false, false, true};
    nuvoline::set_message_queue_flags(flags);
    nuvoline::install_thread_callbacks({});
    for (auto [vram, f] : {std::pair{0x8002A514u, &func_8002A514}, {0x800295D0u, &func_800295D0},
                           {0x8002AB3Cu, &func_8002AB3C}, {0x8002A818u, &func_8002A818},
                           {0x8002A934u, &func_8002A934}, {0x80029A50u, &func_80029A50},
                           {0x8002A43Cu, &func_8002A43C}, {0x80029C48u, &func_80029C48},
                           {0x80029F68u, &func_80029F68}})
        vesk::add_function_address(vram, f);
    vesk::add_function_address(module_area, &ovl0_func_8010FFE0);
    // Sound, resource loads, the screen layouts (this ROM has none) and the
    // front end's other screens stand aside.
    for (auto [f, name] : std::initializer_list<std::pair<TranslatedFunction, const char*>>{
             {&func_800373B4, "sound"}, {&func_800369C4, "stop_music"}, {&func_80035E04, "stop_slots"},
             {&ovl0_func_8012A1C0, "text_bank"}, {&func_80032CB4, "banks"}, {&ovl0_func_80124820, "menu_gfx"},
             {&ovl0_func_80112014, "common"}, {&func_8002A28C, "block"}, {&ovl0_func_8012B4FC, "clip"},
             {&ovl0_func_80125C1C, "scene"}, {&ovl0_func_80126474, "camera"}, {&func_8002C254, "views"}})
        fakes.record(f, name, 0);
    fakes.replace(&ovl0_func_80112588, &first_frame);
    vesk::set_rom(make_rom());
    vesk::copy_rom_to_rdram(rdram, 0x80028400, 0x10001000, 0x44540);
    vesk::st_u32(rdram, 0x80000300, 1);
    vesk::st_u32(rdram, 0x80000318, 0x800000);

    nuvoline::start_timer_thread(rdram);
    RetraceStream retraces(sched + 0x74, 666);
    std::thread([&] {
        nuvoline::mark_game_thread();
        CpuContext boot;
        vesk::init_context(&boot);
        func_80028400(rdram, &boot);
    }).join();
    bool done = reached.wait(30'000'000);
    retraces.stop();
    nuvoline::stop_timer_thread();
    // Every console thread ends before anything is checked: a failed check
    // must not leave them running on the console memory this test releases.
    EXPECT_TRUE(nuvoline::stop_game_threads(rdram));
    EXPECT_EQ(nuvoline::game_thread_count(), 0u);
    ASSERT_TRUE(done) << "the front end's menus were not reached";
    EXPECT_EQ(g_page.load(), 0);
    EXPECT_EQ(vesk::ld_u8(rdram, Session::choice), 1);
    EXPECT_EQ(vesk::ld_u8(rdram, MenuState::cursor), 0);
}
