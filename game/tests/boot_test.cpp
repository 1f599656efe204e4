#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <blockingconcurrentqueue.h>

#include "../main/os_calls.h"
#include "engine_fakes.h"
#include "hooks.h"
#include "retrace_stream.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/timers.h"
#include "translated_functions.h"
#include "vesk/cartridge.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EndOfScript;
using engine_test::EngineFakes;
using engine_test::RetraceStream;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t ds = 0x800A4748;
constexpr uint32_t fs = 0x8007A590;
constexpr uint32_t sched = 0x8007A648;
constexpr uint32_t module_table = 0x80057A30;
constexpr uint32_t vi_table = 0x80057A70;
constexpr uint32_t module_area = 0x8010FFE0;
constexpr uint32_t arena = 0x8007A55C;
constexpr uint32_t lo_mode = 0x80060000, hi_mode = 0x80060100;

void write_module(uint8_t* rdram, uint32_t index, uint32_t bss_end, uint32_t rom, uint32_t rom_end, uint32_t alt_end) {
    uint32_t e = module_table + 20 * index;
    const uint32_t words[] = {module_area, bss_end, rom, rom_end, alt_end};
    for (uint32_t i = 0; i < 5; ++i) vesk::st_u32(rdram, e + 4 * i, words[i]);
}

// --- System start-up -------------------------------------------------------

class BootStartUpTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record_os_routines();
        fakes.record(&func_8002AC50, "display", 0);
        fakes.record(&func_800373B4, "sound", 0);
        fakes.record(&func_8002A630, "scheduler", 3);
        plant_modes();
    }
    void plant_modes() {
        // VI-mode entries for TV types 0, 1 and 2.
        for (uint32_t tv = 0; tv < 3; ++tv) {
            write_u32(vi_table + 8 * tv, lo_mode + 0x200 * tv);
            write_u32(vi_table + 8 * tv + 4, hi_mode + 0x200 * tv);
            for (uint32_t m : {lo_mode + 0x200 * tv, hi_mode + 0x200 * tv}) {
                write_u32(m + 0x30, 0x002501FF);
                write_u32(m + 0x44, 0x002501FF);
            }
        }
    }
    void start_up(uint32_t tv, uint32_t memory) {
        write_u32(0x80000300, tv);
        write_u32(0x80000318, memory);
        call(&func_80029734);
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(BootStartUpTest, TvTypeAndMemorySizeSetTheDisplayState) {
    struct Case {
        uint32_t tv, memory;
        uint8_t pal, rate, expansion;
    } cases[] = {{0, 0x800000, 1, 50, 1}, {1, 0x7FFFFF, 0, 60, 0}, {2, 0x800000, 0, 60, 1}, {1, 0x400000, 0, 60, 0}};
    for (const Case& c : cases) {
        plant_modes();
        start_up(c.tv, c.memory);
        SCOPED_TRACE(c.tv);
        EXPECT_EQ(read_u8(ds + 0x00), c.pal);
        EXPECT_EQ(read_u8(ds + 0x01), c.rate);
        EXPECT_EQ(read_u8(ds + 0x02), c.expansion);
        uint32_t lo = lo_mode + 0x200 * c.tv, hi = hi_mode + 0x200 * c.tv;
        EXPECT_EQ(read_u32(ds + 0x08), lo);
        EXPECT_EQ(read_u32(ds + 0x0C), hi);
        // PAL starts 16 lines earlier and ends 16 later.
        uint32_t vstart = c.tv == 0 ? 0x0015020Fu : 0x002501FFu;
        for (uint32_t m : {lo, hi})
            for (uint32_t off : {0x30u, 0x44u}) EXPECT_EQ(read_u32(m + off), vstart);
        EXPECT_EQ(read_u32(hi + 8), 640u);
        EXPECT_EQ(read_u8(fs + 0x15), 0) << "the halt is lifted at the end";
    }
}

TEST_F(BootStartUpTest, CreatesTheThreadQueueAndTimerTable) {
    start_up(1, 0x800000);
    Calls got = fakes.calls({"noop", "queue", "scheduler", "thread", "start", "event", "continit", "timer", "display", "sound"});
    ASSERT_GT(got.size(), 12u);
    // The bit-pattern byte lives in the start-up's stack frame.
    std::string& cont = got[12];
    ASSERT_EQ(cont.rfind("continit 8007af38 ", 0), 0u) << cont;
    cont.replace(18, cont.find(' ', 18) - 18, "<stack>");
    Calls expected = {
        call_text("noop", {150, 0x8007AF20, 0x8007A600, 8}),
        call_text("queue", {0x8007A560, 0x8007A628, 1}),
        call_text("scheduler", {sched, lo_mode + 0x200, 1}),
        call_text("queue", {0x8007A5E8, 0x8007AEA8, 16}),
        call_text("thread", {0x80079D10, 20, 0x80029A50, fs, 0x80079FC0, 90}),
        call_text("start", {0x80079D10}),
        call_text("queue", {0x8007A578, 0x8007A62C, 1}),
        call_text("queue", {0x8007A630, 0x8007A558, 1}),
        call_text("thread", {0x80079FC0, 21, 0x8002A43C, fs, 0x8007A270, 88}),
        call_text("start", {0x80079FC0}),
        call_text("queue", {0x8007AF38, 0x8007A620, 1}),
        call_text("event", {5, 0x8007AF38, 0}),
        "continit 8007af38 <stack> 8007a5c8",
        call_text("queue", {0x8007AEE8, 0x8007A5D8, 1}),
        call_text("queue", {0x8007A5B0, 0x8007ACC8, 16}),
        call_text("thread", {0x8007A270, 25, 0x80029C48, fs, 0x8007A520, 85}),
        call_text("start", {0x8007A270}),
        call_text("timer", {0x8007A530, 0, 0, 0, 0, 468750, 0x8007A5E8, 0x80057A6C}),
        "display",
        "sound",
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read_u32(0x8007AF18), sched + 0x3C);
    EXPECT_EQ(read_u32(sched + 0x668), 0x8007A520u) << "the event queue is a scheduler client";
    EXPECT_EQ(read_u32(0x8007A520 + 4), 0x8007A5E8u);
}

namespace {

// --- Module loop, on the test thread -----------------------------------------

std::function<void(uint8_t*, CpuContext*)> g_module;
void module_entry(uint8_t* rdram, CpuContext* ctx) { g_module(rdram, ctx); }

int g_yields = 0;
void counting_yield(uint8_t* rdram) {
    // The pipeline drains one flag per yield.
    ++g_yields;
    for (uint32_t off : {0x14u, 0x0Bu, 0x09u})
        if (vesk::ld_u8(rdram, fs + off) != 0) {
            vesk::st_u8(rdram, fs + off, 0);
            break;
        }
}

class BootModuleLoopTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&func_80029734, "startup", 0);
        fakes.record(&func_8002A120, "dma", 4);
        fakes.record(&func_8002A1B0, "wait", 0);
        fakes.record(&func_80057400, "fill", 3);
        fakes.record(&func_8002A304, "stopall", 0);
        // The yield takes only rdram; the extra argument is harmless.
        fakes.replace(reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&vd::yield_busy_loop)),
                      reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&counting_yield)));
        vesk::add_function_address(module_area, &module_entry);
        write_module(rdram, 0, 0x80120000, 0x45540, 0x50000, 0x48000);
        write_module(rdram, 1, 0x80200000, 0xDFDB0, 0x100000, 0xF0000);
        write_module(rdram, 2, 0x80115000, 0x1CCF20, 0x1D0440, 0x1CE000);
        write_f32(0x80028470, 0.75f);
        g_yields = 0;
    }
    void TearDown() override { g_module = nullptr; }
    EngineFakes fakes;
};

} // namespace

TEST_F(BootModuleLoopTest, RunsModulesInTurnKeepingDataForNegativeIndices) {
    struct Step {
        int32_t next;
        uint32_t keep; // the flag the module must see
    };
    const Step steps[] = {{1, 0}, {-2, 0}, {-1, 1}, {0, 1}, {1, 0}};
    size_t step = 0;
    std::vector<std::string> seen;
    g_module = [&](uint8_t* m, CpuContext* ctx) {
        if (step == std::size(steps)) throw EndOfScript{};
        EXPECT_EQ(reg_u32(ctx, a0), steps[step].keep) << step;
        // The state every module starts with.
        EXPECT_EQ(vesk::ld_u8(m, fs + 0x17), 0xFF);
        EXPECT_EQ(vesk::ld_u8(m, fs + 0x16), 1);
        EXPECT_EQ(vesk::ld_u8(m, ds + 0x03), 0);
        EXPECT_EQ(vesk::ld_u8(m, ds + 0x05), 0);
        EXPECT_EQ(vesk::ld_u8(m, ds + 0x06), 1);
        EXPECT_EQ(vesk::ld_f32(m, ds + 0x18), 0.75f);
        EXPECT_EQ(vesk::ld_u32(m, 0x80057F04), 0x00010001u) << "clear colour 0";
        vesk::st_u8(m, ds + 0x03, 1);
        vesk::st_u8(m, ds + 0x06, 4);
        if (step == 0) { // leaves a frame in the pipeline
            vesk::st_u8(m, fs + 0x14, 1);
            vesk::st_u8(m, fs + 0x0B, 1);
            vesk::st_u8(m, fs + 0x09, 1);
        }
        ret_s32(ctx, steps[step++].next);
    };
    write_u32(arena, 0x12345678);
    EXPECT_THROW(call(&func_800295D0), EndOfScript);
    EXPECT_NE(ctx.status & vesk::status_fr_bit, 0u) << "the main thread runs with FR set";
    EXPECT_EQ(g_yields, 3) << "one yield per flag still set";

    const uint32_t a = module_area;
    auto load = [&](uint32_t rom, uint32_t end) {
        return Calls{call_text("dma", {a, rom, end - rom, 0xFFFFFFFF}), "wait"};
    };
    auto fill = [&](uint32_t rom, uint32_t end, uint32_t bss_end) {
        uint32_t bss = a + end - rom;
        return call_text("fill", {bss, 0, bss_end - bss});
    };
    Calls expected = {"startup"};
    auto add = [&](Calls c) { expected.insert(expected.end(), c.begin(), c.end()); };
    add(load(0x45540, 0x50000));
    add({fill(0x45540, 0x50000, 0x80120000), "stopall"});
    add(load(0xDFDB0, 0x100000));
    add({fill(0xDFDB0, 0x100000, 0x80200000), "stopall"});
    add(load(0x1CCF20, 0x1CE000)); // -2: the pause screen's short read, no bss
    add({"stopall"});
    add(load(0xDFDB0, 0xF0000)); // -1: the in-game module's short read, no bss
    add({"stopall"});
    add(load(0x45540, 0x50000));
    add({fill(0x45540, 0x50000, 0x80120000), "stopall"});
    add(load(0xDFDB0, 0x100000));
    add({fill(0xDFDB0, 0x100000, 0x80200000)});
    EXPECT_EQ(fakes.calls(), expected);
    EXPECT_EQ(read_u32(arena), 0x80200000u);
}

TEST_F(BootModuleLoopTest, AKeptModuleLeavesTheArenaPointer) {
    write_module(rdram, 0, 0x80120000, 0x45540, 0x50000, 0x48000);
    int calls = 0;
    g_module = [&](uint8_t* m, CpuContext* ctx) {
        if (calls++ == 0) {
            vesk::st_u32(m, arena, 0x8011AAAA); // the module's own allocations
            ret_s32(ctx, -1);
            return;
        }
        EXPECT_EQ(vesk::ld_u32(m, arena), 0x8011AAAAu);
        throw EndOfScript{};
    };
    EXPECT_THROW(call(&func_800295D0), EndOfScript);
}

namespace {

// --- On real console threads -------------------------------------------------

std::function<void(uint8_t*, CpuContext*)> g_root;
void root_entry(uint8_t* rdram, CpuContext* ctx) {
    g_root(rdram, ctx);
    nuvoline::idle_forever(rdram);
}

// Reads of console memory while game threads run go through a console thread
// above all others: it runs only when the running console thread calls into the
// runtime, so what it reads is ordered with every game thread's writes, where a
// host thread reading console memory directly would race them.
constexpr uint32_t probe_thread = 0x807F0000, probe_queue = 0x807F0400, probe_ring = 0x807F0420;
constexpr uint32_t probe_entry_vram = 0x80100100;
std::atomic<uint32_t> g_probe_address{0};
uint32_t g_probe_value = 0;
moodycamel::LightweightSemaphore g_probe_answered;

void probe_entry(uint8_t* rdram, CpuContext*) {
    for (;;) {
        nuvoline::recv_mesg(rdram, probe_queue, 0, 1);
        g_probe_value = vesk::ld_u32(rdram, g_probe_address.load());
        g_probe_answered.signal();
    }
}

// On a console thread: the probe starts and waits for its first question.
void start_probe(uint8_t* m, CpuContext* ctx) {
    vesk::add_function_address(probe_entry_vram, &probe_entry);
    game_os::create_mesg_queue(m, ctx, probe_queue, probe_ring, 1);
    game_os::create_thread(m, ctx, probe_thread, 99, probe_entry_vram, 0, 0x807F8000, 250);
    game_os::start_thread(m, ctx, probe_thread);
}

// On the test's thread: the word as the console threads see it; nothing when
// no console thread came into the runtime in time.
std::optional<uint32_t> probe_u32(uint32_t addr) {
    g_probe_address = addr;
    nuvoline::post_external_message(probe_queue, 1, false, nuvoline::EventKind::Timer);
    if (!g_probe_answered.wait(5'000'000)) return std::nullopt;
    return g_probe_value;
}

// Asks until the word holds want; false when it never does.
bool probe_until(uint32_t addr, uint32_t want) {
    for (int i = 0; i < 20000; ++i) {
        std::optional<uint32_t> v = probe_u32(addr);
        if (!v) return false;
        if (*v == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The runtime's task start: the RSP and then the RDP report the task done.
void finishing_task_start(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(call_text("go", {reg_u32(ctx, a0)}));
    nuvoline::post_external_message(sched + 0xAC, 667, false, nuvoline::EventKind::Sp);
    nuvoline::post_external_message(sched + 0xE4, 668, false, nuvoline::EventKind::Dp);
}

class BootThreadsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        const bool flags[7] = {true, true, true, false, false, false, true};
        nuvoline::set_message_queue_flags(flags);
        nuvoline::install_thread_callbacks({});
        for (auto [vram, f] : {std::pair{0x8002A514u, &func_8002A514}, {0x800295D0u, &func_800295D0},
                               {0x8002AB3Cu, &func_8002AB3C}, {0x8002A818u, &func_8002A818},
                               {0x8002A934u, &func_8002A934}, {0x80029A50u, &func_80029A50},
                               {0x8002A43Cu, &func_8002A43C}, {0x80029C48u, &func_80029C48},
                               {0x80029F68u, &func_80029F68}})
            vesk::add_function_address(vram, f);
    }
    void TearDown() override {
        EXPECT_TRUE(nuvoline::stop_game_threads(rdram));
        EXPECT_EQ(nuvoline::game_thread_count(), 0u);
        g_root = nullptr;
        g_module = nullptr;
    }
    EngineFakes fakes;
    moodycamel::LightweightSemaphore finished;
};

} // namespace

TEST_F(BootThreadsTest, TheResetThreadStopsMotorsOverThreeRetracesAndClearsTheFramebuffers) {
    fakes.record(&func_80051EA0, "stoptimer", 1);
    fakes.record(&func_80053820, "motor", 2);
    const uint32_t eq = 0x8007A5E8, codes = 0x80200000;
    for (uint16_t c = 0; c < 4; ++c) write_u16(codes + 2 * c, c);
    write_u8(0x8007A550 + 0, 5);
    write_u8(0x8007A550 + 2, 0xF0); // a pulse
    write_u8(0x8007A554 + 3, 1);    // a stop already under way
    write_u8(ds + 0x02, 1);
    for (uint32_t a : {0x803B0000u, 0x803FFFFCu, 0x806C0000u, 0x8075FFFCu}) write_u32(a, 0xFFFFFFFF);
    write_u32(0x80400000, 0xFFFFFFFF);
    g_root = [&](uint8_t* m, CpuContext* ctx) {
        start_probe(m, ctx);
        game_os::create_mesg_queue(m, ctx, eq, 0x8007AEA8, 16);
        for (uint16_t c : {0, 1, 2, 1}) nuvoline::send_mesg(m, eq, codes + 2 * c, 0);
        finished.signal();
        // From here on the reset thread polls and then idles above everyone else.
        game_os::create_thread(m, ctx, 0x80071C10, 30, 0x80029F68, fs, 0x80071C10, 92);
        game_os::start_thread(m, ctx, 0x80071C10);
    };
    vesk::add_function_address(0x80100000, &root_entry);
    std::thread([&] {
        nuvoline::mark_game_thread();
        nuvoline::create_game_thread(rdram, 0x80230000, 1, 0x80100000, 0, 0x80600000, 5);
        nuvoline::start_game_thread(rdram, 0x80230000);
    }).join();
    ASSERT_TRUE(finished.wait(20'000'000));
    auto wait_for = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    const std::string off0 = call_text("motor", {0x8007AD08, 0}), off2 = call_text("motor", {0x8007AD08 + 2 * 104, 0}),
                      off3 = call_text("motor", {0x8007AD08 + 3 * 104, 0});
    ASSERT_TRUE(wait_for([&] { return fakes.calls({"motor"}).size() == 5; }));
    EXPECT_EQ(fakes.calls({"motor"}), (Calls{off0, off2, off3, off0, off2})) << "two retraces so far";
    EXPECT_EQ(probe_u32(0x8075FFFC), 0xFFFFFFFFu) << "nothing cleared before the third retrace";
    nuvoline::post_external_message(eq, codes + 2, false, nuvoline::EventKind::Vi);
    ASSERT_TRUE(probe_until(0x8075FFFC, 0));
    // The threads' host sides joined: what they wrote is there to read.
    ASSERT_TRUE(nuvoline::stop_game_threads(rdram));

    EXPECT_EQ(fakes.calls({"stoptimer"}), Calls{call_text("stoptimer", {0x8007A530})});
    EXPECT_EQ(fakes.calls({"motor"}), (Calls{off0, off2, off3, off0, off2, off0, off2}));
    EXPECT_EQ(read_u8(0x8007A550 + 0), 0);
    EXPECT_EQ(read_u8(0x8007A550 + 2), 0);
    for (uint32_t a : {0x803B0000u, 0x803FFFFCu, 0x806C0000u, 0x8075FFFCu}) EXPECT_EQ(read_u32(a), 0u) << std::hex << a;
    EXPECT_EQ(read_u32(0x80400000), 0xFFFFFFFFu);
}

namespace {

constexpr uint32_t event_codes = 0x80061000; // u16 code n at + 2n
constexpr uint32_t marker = module_area + 0x200;

// A ROM image with the main segment's data the boot reads and three small test modules.
std::vector<uint8_t> make_rom() {
    using vesk::test::SyntheticRom;
    SyntheticRom rom(0x300300);
    struct Module {
        uint32_t bss_end, rom, rom_end, alt_end;
    } modules[] = {{module_area + 0x400, 0x300000, 0x300100, 0x300100},
                   {module_area + 0x2000, 0x300100, 0x300200, 0x300180},
                   {module_area + 0x100, 0x300200, 0x300280, 0x300240}};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t e = SyntheticRom::at(module_table + 20 * i);
        const uint32_t words[] = {module_area, modules[i].bss_end, modules[i].rom, modules[i].rom_end,
                                  modules[i].alt_end};
        for (uint32_t w = 0; w < 5; ++w) rom.u32(e + 4 * w, words[w]);
        rom.u8(modules[i].rom, static_cast<uint8_t>(i)); // the module's id as its first byte
    }
    rom.u32(SyntheticRom::at(vi_table + 8), lo_mode); // TV type 1
    rom.u32(SyntheticRom::at(vi_table + 12), hi_mode);
    rom.f32(SyntheticRom::at(0x80028470), 0.5f);
    for (uint16_t c = 0; c < 10; ++c) rom.u16(SyntheticRom::at(event_codes + 2 * c), c);
    // Frame records and the two follow-ups: graphics tasks reporting to the event queue.
    struct Task {
        uint32_t at, flags, done_code;
    } tasks[] = {{0x80057C78, 0x40, 2}, {0x80057D10, 0x40, 2}, {0x80057F30, 0, 5}, {0x80057F88, 0, 9}};
    for (const Task& t : tasks) {
        rom.u32(SyntheticRom::at(t.at + 0x08), t.flags);
        rom.u32(SyntheticRom::at(t.at + 0x10), 1);
        rom.u32(SyntheticRom::at(t.at + 0x18), 0x80062000);
        rom.u32(SyntheticRom::at(t.at + 0x50), 0x8007A5E8);
        rom.u32(SyntheticRom::at(t.at + 0x54), event_codes + 2 * t.done_code);
    }
    return rom.take();
}

} // namespace

TEST_F(BootThreadsTest, BootsAndRunsTheModuleLoopOnTheRuntimeThreads) {
    fakes.replace(&func_800511FC, &finishing_task_start);
    fakes.record(&func_80052AF0, "swap", 1);
    fakes.record(&func_800373B4, "sound", 0);
    fakes.record(&func_80049EE0, "scale", 4);
    vesk::set_rom(make_rom());
    vesk::copy_rom_to_rdram(rdram, 0x80028400, 0x10001000, 0x44540);
    write_u32(0x80000300, 1);
    write_u32(0x80000318, 0x800000);

    struct Seen {
        uint8_t id;
        uint32_t keep, marker, arena;
    };
    std::vector<Seen> seen;
    const int32_t next[] = {1, -2, -1, 0, 1};
    g_module = [&](uint8_t* m, CpuContext* ctx) {
        seen.push_back({vesk::ld_u8(m, module_area), reg_u32(ctx, a0), vesk::ld_u32(m, marker), vesk::ld_u32(m, arena)});
        size_t step = seen.size() - 1;
        if (step == std::size(next)) {
            finished.signal();
            nuvoline::idle_forever(m);
        }
        if (step == 0) start_probe(m, ctx);
        if (step == 1) {
            // The in-game module leaves its data and ends one frame as the frame end does.
            vesk::st_u32(m, marker, 0x600DF00D);
            uint32_t record = vesk::ld_u32(m, ds + 0x20);
            vesk::st_u32(m, fs + 0x10, vesk::ld_u32(m, record + 0x0C));
            vesk::st_u8(m, fs + 0x14, 1);
            nuvoline::send_mesg(m, 0x8007A578, record, 1);
        }
        ret_s32(ctx, next[step]);
    };
    vesk::add_function_address(module_area, &module_entry);

    nuvoline::start_timer_thread(rdram);
    RetraceStream retraces(sched + 0x74, 666);
    // The "Game Start Thread": the entry returns once the idle thread runs.
    std::thread([&] {
        nuvoline::mark_game_thread();
        CpuContext boot;
        vesk::init_context(&boot);
        func_80028400(rdram, &boot);
        EXPECT_EQ(reg_u32(&boot, sp), 0x803FFFF0u);
    }).join();

    bool done = finished.wait(30'000'000);
    // Let the 10 ms timer tick and a retrace reach the event thread at least once.
    for (int i = 0; done && i < 5000; ++i) {
        std::optional<uint32_t> ticks = probe_u32(fs), seen = probe_u32(fs + 4);
        if (!ticks || !seen || (*ticks != 0 && *seen != 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    retraces.stop();
    nuvoline::stop_timer_thread();
    // The threads' host sides joined: what they wrote is there to read.
    EXPECT_TRUE(nuvoline::stop_game_threads(rdram));
    ASSERT_TRUE(done) << "the module loop did not reach its last module";

    const uint32_t a = module_area, cleared = 0;
    ASSERT_EQ(seen.size(), 6u);
    struct Want {
        uint8_t id;
        uint32_t keep, marker, arena;
    } want[] = {{0, 0, cleared, a + 0x400},     {1, 0, cleared, a + 0x2000},
                {2, 1, 0x600DF00D, a + 0x2000}, {1, 1, 0x600DF00D, a + 0x2000},
                {0, 0, cleared, a + 0x400},     {1, 0, cleared, a + 0x2000}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].id, want[i].id) << i;
        EXPECT_EQ(seen[i].keep, want[i].keep) << i;
        EXPECT_EQ(seen[i].marker, want[i].marker) << i;
        EXPECT_EQ(seen[i].arena, want[i].arena) << i;
    }
    // The frame went through the relay, the scheduler and both follow-ups.
    EXPECT_EQ(fakes.calls({"go"}),
              (Calls{call_text("go", {0x80057C78 + 0x10}), call_text("go", {0x80057F30 + 0x10}),
                     call_text("go", {0x80057F88 + 0x10})}));
    EXPECT_EQ(fakes.calls({"swap"}), Calls{call_text("swap", {0x803B1400})});
    EXPECT_EQ(read_u32(0x80057E08 + 4), 0x003B1400u) << "the second follow-up shows the frame";
    EXPECT_GT(read_u32(fs + 4), 0u) << "retraces reached the event thread";
    EXPECT_GT(read_u32(fs + 0), 0u) << "the 10 ms timer reached the event thread";
    EXPECT_EQ(read_u8(ds + 0x01), 60);
    EXPECT_EQ(read_u8(ds + 0x02), 1);
    EXPECT_EQ(fakes.calls({"sound"}).size(), 1u);
}
