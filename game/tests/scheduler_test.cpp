#include <functional>

#include <blockingconcurrentqueue.h>

#include "engine_fakes.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EndOfScript;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t sched = 0x8007A648;
constexpr uint32_t fs = 0x8007A590;
constexpr uint32_t event_queue = 0x8007A5E8;
constexpr uint32_t cont_queue = 0x8007AEE8;
constexpr uint32_t frame_queue = 0x8007A578;
constexpr uint32_t frame_done_queue = 0x8007A630;
constexpr uint32_t gfx_queue = sched + 0x3C;
constexpr uint32_t audio_queue = sched + 0x04;
constexpr uint32_t interrupt_queue = sched + 0x74;
constexpr uint32_t rsp_done = sched + 0xAC;
constexpr uint32_t rdp_done = sched + 0xE4;
constexpr uint32_t codes = 0x80200000; // u16 event code n at codes + 2n
constexpr uint32_t follow_1 = 0x80057F30, follow_2 = 0x80057F88;

class SchedulerTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record_os_routines();
        for (uint16_t c = 0; c < 16; ++c) write_u16(codes + 2 * c, c);
        write_u32(0x8007AF18, gfx_queue);
    }
    // Runs a thread body until it waits on an empty queue.
    void run(TranslatedFunction body, uint32_t arg) {
        set_args({arg});
        EXPECT_THROW(call(body), EndOfScript);
    }
    void events(std::initializer_list<uint16_t> list) {
        for (uint16_t c : list) fakes.push(event_queue, codes + 2 * c);
        run(&func_80029A50, fs);
    }
    int8_t fs_s8(uint32_t off) { return static_cast<int8_t>(read_u8(fs + off)); }
    EngineFakes fakes;
};

} // namespace

TEST_F(SchedulerTest, CreationSetsTheRecordQueuesEventsAndThreeThreads) {
    write_u32(sched + 0x668, 0x1234);
    set_args({sched, 0x80200400, 2});
    call(&func_8002A630);
    EXPECT_EQ(read_u32(0x8007AF50), sched);
    EXPECT_EQ(read_u32(sched + 0x678), 1u);
    EXPECT_EQ(read_u16(sched + 0), 1);
    EXPECT_EQ(read_u16(sched + 2), 3);
    for (uint32_t off : {0x668u, 0x66Cu, 0x670u, 0x674u}) EXPECT_EQ(read_u32(sched + off), 0u);
    Calls expected;
    for (uint32_t q : {0x74u, 0xACu, 0xE4u, 0x3Cu, 0x04u, 0x11Cu})
        expected.push_back(call_text("queue", {sched + q, sched + q + 0x18, 8}));
    expected.push_back(call_text("vimgr", {254}));
    expected.push_back(call_text("vimode", {0x80200400}));
    expected.push_back(call_text("black", {1}));
    expected.push_back(call_text("vievent", {interrupt_queue, 666, 2}));
    expected.push_back(call_text("event", {4, rsp_done, 667}));
    expected.push_back(call_text("event", {9, rdp_done, 668}));
    expected.push_back(call_text("event", {14, interrupt_queue, 669}));
    struct T {
        uint32_t off, id, entry, stack, pri;
    } threads[] = {{0x158, 19, 0x8002AB3C, 0x8007B258, 120},
                   {0x308, 18, 0x8002A818, 0x8007B158, 110},
                   {0x4B8, 17, 0x8002A934, 0x8007B058, 100}};
    for (const T& t : threads) {
        expected.push_back(call_text("thread", {sched + t.off, t.id, t.entry, sched, t.stack, t.pri}));
        expected.push_back(call_text("start", {sched + t.off}));
    }
    EXPECT_EQ(fakes.calls(), expected);

    set_args({sched});
    call(&func_8002AC10);
    EXPECT_EQ(result_u32(), gfx_queue);
    call(&func_8002AC18);
    EXPECT_EQ(result_u32(), audio_queue);
}

TEST_F(SchedulerTest, ClientsAreLinkedAtTheHeadAndBroadcastInListOrder) {
    const uint32_t c1 = 0x80210000, c2 = 0x80210010, c3 = 0x80210020;
    fakes.set_result("intmask", 0x77);
    for (auto [c, q] : {std::pair{c1, 0x80220000u}, {c2, 0x80220100u}, {c3, 0x80220200u}}) {
        set_args({sched, c, q});
        call(&func_8002AA54);
    }
    EXPECT_EQ(fakes.calls({"intmask"}).front(), call_text("intmask", {1}));
    EXPECT_EQ(fakes.calls({"intmask"})[1], call_text("intmask", {0x77})) << "the mask is put back";
    EXPECT_EQ(read_u32(sched + 0x668), c3);

    set_args({sched, c2});
    call(&func_8002AAAC);
    fakes.clear_calls();
    set_args({sched, 0xABC});
    call(&func_8002ABC4);
    EXPECT_EQ(fakes.calls({"send"}),
              (Calls{call_text("send", {0x80220200, 0xABC}), call_text("send", {0x80220000, 0xABC})}));
    set_args({sched, c3});
    call(&func_8002AAAC);
    EXPECT_EQ(read_u32(sched + 0x668), c1);
}

TEST_F(SchedulerTest, RetraceThreadBroadcastsRetracesAndPreResetsAndCountsEveryMessage) {
    const uint32_t client = 0x80210000, q = 0x80220000;
    write_u32(sched + 0x668, client);
    write_u32(client, 0);
    write_u32(client + 4, q);
    for (uint32_t m : {666u, 5u, 669u, 666u}) fakes.push(interrupt_queue, m);
    run(&func_8002AB3C, sched);
    EXPECT_EQ(read_u32(0x80057A90), 4u);
    EXPECT_EQ(fakes.drain(q), (std::vector<uint32_t>{sched, sched + 2, sched}));
}

TEST_F(SchedulerTest, TheHaltFlagBlocksControllerMessagesButNotRetraceWork) {
    write_u8(fs + 0x15, 1);
    write_u8(fs + 0x0A, 1);
    write_u8(fs + 0x09, 0xFF);
    write_u8(fs + 0x08, 1);
    write_u8(fs + 0x17, 0xFF);
    events({1});
    EXPECT_EQ(read_u32(fs + 4), 1u);
    EXPECT_EQ(read_u8(fs + 8), 0);
    EXPECT_EQ(fs_s8(0x0A), -1);
    EXPECT_EQ(fs_s8(0x09), 0);
    EXPECT_EQ(fakes.drain(gfx_queue), std::vector<uint32_t>{follow_2});
    EXPECT_TRUE(fakes.drain(cont_queue).empty());

    write_u8(fs + 0x15, 0);
    write_u8(fs + 0x18, 1); // the controller thread is busy
    events({1});
    EXPECT_TRUE(fakes.drain(cont_queue).empty());
    EXPECT_TRUE(fakes.drain(gfx_queue).empty()) << "the second follow-up goes once";
}

TEST_F(SchedulerTest, RetracesSendRumbleTicksAndReadOrders) {
    struct Case {
        uint8_t request, request_after;
        std::vector<uint32_t> sent;
    } cases[] = {{0, 0, {0xFFFFFFFF}}, {1, 0, {0xFFFFFFFF, 0}}, {0xFF, 0xFF, {0xFFFFFFFF, 0}}};
    for (const Case& c : cases) {
        write_u8(fs + 0x17, c.request);
        events({1});
        EXPECT_EQ(fakes.drain(cont_queue), c.sent) << int(c.request);
        EXPECT_EQ(read_u8(fs + 0x17), c.request_after);
    }
    EXPECT_EQ(read_u32(fs + 4), 3u);
}

TEST_F(SchedulerTest, FrameCompletionStartsTheFollowUpsAndTheSecondOneReleasesTheRelay) {
    write_u32(follow_2 + 0x38, 0x00057E08); // its output buffer, physical here
    write_u32(fs + 0x0C, 0x803B1400);
    write_u8(fs + 0x09, 1);
    write_u8(fs + 0x0B, 1);
    events({0, 0, 2, 5, 12});
    EXPECT_EQ(read_u32(fs + 0), 2u);
    EXPECT_EQ(fakes.drain(gfx_queue), std::vector<uint32_t>{follow_1});
    EXPECT_EQ(read_u32(0x80057E0C), 0x003B1400u) << "the follow-up shows the frame's framebuffer";
    EXPECT_EQ(fs_s8(0x0A), 1);
    EXPECT_EQ(fs_s8(0x09), -1);
    EXPECT_EQ(read_u8(fs + 0x0B), 0);

    events({2}); // not in flight: nothing
    EXPECT_TRUE(fakes.drain(gfx_queue).empty());

    events({1, 9});
    EXPECT_EQ(fakes.drain(gfx_queue), std::vector<uint32_t>{follow_2});
    EXPECT_EQ(fs_s8(0x0A), 0);
    EXPECT_EQ(fs_s8(0x09), 0);
    EXPECT_EQ(fakes.drain(frame_done_queue), std::vector<uint32_t>{0});
}

TEST_F(SchedulerTest, PreResetHaltsAndStartsTheResetThread) {
    events({3});
    EXPECT_EQ(read_u8(fs + 0x15), 1);
    EXPECT_EQ(fakes.calls({"thread", "start"}),
              (Calls{call_text("thread", {0x80071C10, 30, 0x80029F68, fs, 0x80071C10, 92}),
                     call_text("start", {0x80071C10})}));
}

TEST_F(SchedulerTest, TheRelayHandsOneFrameToTheGraphicsQueueAndWaitsForItsFollowUps) {
    const uint32_t frame = 0x80057C78;
    write_u32(fs + 0x10, 0x803D9400);
    write_u8(fs + 0x14, 1);
    fakes.push(frame_queue, frame);
    fakes.push(frame_queue, 0x80057D10);
    run(&func_8002A43C, fs);
    EXPECT_EQ(read_u8(fs + 0x14), 0);
    EXPECT_EQ(read_u8(fs + 0x0B), 1);
    EXPECT_EQ(read_u8(fs + 0x09), 1);
    EXPECT_EQ(read_u32(fs + 0x0C), 0x803D9400u);
    EXPECT_EQ(fakes.drain(gfx_queue), std::vector<uint32_t>{frame}) << "the second frame waits";
}

// The two task threads on real console threads: audio before graphics.
class SchedulerThreadsTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t root_thread = 0x80230000, root_entry = 0x80100000, done_q = 0x80240000;
    static std::function<void(uint8_t*, CpuContext*)>& script() {
        static std::function<void(uint8_t*, CpuContext*)> s;
        return s;
    }
    static void root_body(uint8_t* rdram, CpuContext* ctx) {
        script()(rdram, ctx);
        nuvoline::idle_forever(rdram);
    }
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record_os_routines(true);
        const bool flags[7] = {true, true, true, false, false, false, true};
        nuvoline::set_message_queue_flags(flags);
        nuvoline::install_thread_callbacks({});
        vesk::add_function_address(root_entry, &root_body);
        for (auto [vram, f] : {std::pair{0x8002AB3Cu, &func_8002AB3C}, {0x8002A818u, &func_8002A818},
                               {0x8002A934u, &func_8002A934}})
            vesk::add_function_address(vram, f);
    }
    void TearDown() override {
        EXPECT_TRUE(nuvoline::stop_game_threads(rdram));
        script() = nullptr;
    }
    void boot() {
        std::thread t([&] {
            nuvoline::mark_game_thread();
            nuvoline::create_game_thread(rdram, root_thread, 1, root_entry, 0, 0x80600000, 5);
            nuvoline::start_game_thread(rdram, root_thread);
        });
        t.join();
    }
    // A task record: boot microcode (0 = RDP only), flags, framebuffer, done message.
    uint32_t task(uint32_t at, uint32_t boot, uint32_t flags, uint32_t fb, uint32_t done_msg) {
        write_u32(at + 0x08, flags);
        write_u32(at + 0x0C, fb);
        write_u32(at + 0x10 + 0x08, boot);
        write_u32(at + 0x50, done_q);
        write_u32(at + 0x54, done_msg);
        return at;
    }
    EngineFakes fakes;
    moodycamel::LightweightSemaphore finished;
};

TEST_F(SchedulerThreadsTest, GraphicsWaitsForAudioAndTheScreenStaysBlankUntilTheFirstGraphicsTask) {
    const uint32_t rdp_only = task(0x80250000, 0, 0x40, 0x803B1400, 0x111);
    write_u32(rdp_only + 0x10 + 0x28, 0x80260000);
    write_u32(rdp_only + 0x10 + 0x2C, 0x80261000);
    write_u32(0x80261000 + 4, 0x1000); // 64-bit size, low word
    const uint32_t audio = task(0x80250100, 0x80270000, 0, 0, 0x333);
    const uint32_t gfx = task(0x80250200, 0x80270000, 0x40, 0x803B1400, 0x222);
    std::vector<uint32_t> done;
    Calls after_rdp, while_waiting, after_audio, after_gfx;
    uint32_t running_during_rdp = 0, waiting = 0;

    script() = [&](uint8_t* m, CpuContext* ctx) {
        auto send = [&](uint32_t q, uint32_t msg) { nuvoline::send_mesg(m, q, msg, 0); };
        auto take_done = [&] {
            for (uint32_t slot = 0x80240100; nuvoline::recv_mesg(m, done_q, slot, 0) == 0;)
                done.push_back(vesk::ld_u32(m, slot));
        };
        for (uint32_t off = 0; off < 0x18; off += 4) vesk::st_u32(m, done_q + off, 0);
        vesk::st_u32(m, done_q + 0x10, 8);
        vesk::st_u32(m, done_q + 0x14, 0x80240020);

        set_arg(ctx, 0, sched);
        set_arg(ctx, 1, 0x80200400);
        set_arg(ctx, 2, 1);
        func_8002A630(m, ctx);

        // RDP only: straight to the RDP, no RSP bookkeeping, no unblanking.
        vesk::st_u32(m, sched + 0x66C, 0xCAFE);
        send(gfx_queue, rdp_only);
        running_during_rdp = vesk::ld_u32(m, sched + 0x66C);
        send(rdp_done, 668);
        take_done();
        vesk::st_u32(m, sched + 0x66C, 0);
        after_rdp = fakes.calls({"black", "swap", "dp", "go"});

        send(audio_queue, audio);
        send(gfx_queue, gfx);
        waiting = vesk::ld_u32(m, sched + 0x674);
        while_waiting = fakes.calls({"go"});
        send(rsp_done, 667); // the audio task ends; graphics may start
        take_done();
        after_audio = fakes.calls({"go"});
        send(rsp_done, 667);
        send(rdp_done, 668);
        take_done();
        after_gfx = fakes.calls({"black", "swap"});
        finished.signal();
    };
    boot();
    ASSERT_TRUE(finished.wait(20'000'000));

    EXPECT_EQ(after_rdp, (Calls{call_text("black", {1}), call_text("dp", {0x80260000, 0, 0, 0x1000})}));
    EXPECT_EQ(running_during_rdp, 0xCAFEu);
    EXPECT_EQ(waiting, gfx);
    EXPECT_EQ(while_waiting, Calls{call_text("go", {audio + 0x10})});
    EXPECT_EQ(after_audio, (Calls{call_text("go", {audio + 0x10}), call_text("go", {gfx + 0x10})}));
    EXPECT_EQ(after_gfx, (Calls{call_text("black", {1}), call_text("black", {0}), call_text("swap", {0x803B1400})}));
    EXPECT_EQ(done, (std::vector<uint32_t>{0x111, 0x333, 0x222}));
    EXPECT_EQ(vesk::ld_u32(rdram, sched + 0x678), 0u);
    EXPECT_EQ(vesk::ld_u32(rdram, sched + 0x674), 0u);
}

TEST_F(SchedulerThreadsTest, AnAudioTaskPushesARunningGraphicsTaskAside) {
    const uint32_t audio = task(0x80250100, 0x80270000, 0, 0, 0x333);
    const uint32_t gfx = task(0x80250200, 0x80270000, 0, 0, 0x222);
    std::vector<uint32_t> done;
    Calls calls;
    script() = [&](uint8_t* m, CpuContext* ctx) {
        auto send = [&](uint32_t q, uint32_t msg) { nuvoline::send_mesg(m, q, msg, 0); };
        for (uint32_t off = 0; off < 0x18; off += 4) vesk::st_u32(m, done_q + off, 0);
        vesk::st_u32(m, done_q + 0x10, 8);
        vesk::st_u32(m, done_q + 0x14, 0x80240020);
        set_arg(ctx, 0, sched);
        set_arg(ctx, 1, 0x80200400);
        set_arg(ctx, 2, 1);
        func_8002A630(m, ctx);
        send(gfx_queue, gfx);   // running, waits for its RSP-done
        send(audio_queue, audio); // asks it to yield and takes the next RSP-done
        send(rsp_done, 667);      // taken by the audio thread for the graphics task
        send(rsp_done, 667);      // the audio task ends; the graphics thread gets the message back
        send(rdp_done, 668);
        for (uint32_t slot = 0x80240100; nuvoline::recv_mesg(m, done_q, slot, 0) == 0;)
            done.push_back(vesk::ld_u32(m, slot));
        calls = fakes.calls({"yield", "yielded", "go"});
        finished.signal();
    };
    boot();
    ASSERT_TRUE(finished.wait(20'000'000));
    EXPECT_EQ(calls, (Calls{call_text("go", {gfx + 0x10}), "yield", call_text("yielded", {gfx + 0x10}),
                            call_text("go", {audio + 0x10})}));
    EXPECT_EQ(done, (std::vector<uint32_t>{0x333, 0x222}));
}
