#include <algorithm>
#include <deque>
#include <sstream>

#include "audio_fakes.h"
#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using audio_test::AudioFakes;
using engine_test::call_text;
using engine_test::EndOfScript;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t sched = 0x8007A648;
constexpr uint32_t audio_task_queue = sched + 0x04;
constexpr uint32_t retrace = sched + 0, prenmi = sched + 2; // the scheduler's u16 codes 1 and 3
constexpr uint32_t other_code = 0x80200000;                 // u16 5
constexpr uint32_t seqp = 0x80105AEC;
constexpr uint32_t out_buffers[3] = {0x80310000, 0x80312000, 0x80314000};
constexpr uint32_t lists[2] = {0x80320000, 0x80328000};
constexpr uint32_t frame_counter = 0x8006B1B8, requests = 0x8006B1B0;
constexpr uint32_t used_head = 0x800C3BB4, free_head = 0x800C3BB8;

uint32_t hex_word(const std::string& text, int n) {
    std::istringstream in(text);
    std::string w;
    for (int i = 0; i <= n; ++i) in >> w;
    return static_cast<uint32_t>(std::stoul(w, nullptr, 16));
}

class AudioThreadTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record_os_routines();
        write_u16(sched + 0, 1);
        write_u16(sched + 2, 3);
        write_u16(other_code, 5);
        write_u32(0x800C3908, 44100);
        write_f32(0x800C2E20, 60.0f);
        for (uint32_t i = 0; i < 3; ++i) write_u32(0x800C3880 + 4 * i, out_buffers[i]);
        for (uint32_t i = 0; i < 2; ++i) write_u32(0x800C3920 + 4 * i, lists[i]);
        fakes.record(&func_80044F2C, "synth", 4, static_cast<int32_t>(lists[0] + 0x10F));
        fakes.record(&func_8003FA90, "ailen", 0, 0);
        fakes.record(&func_8003FBC0, "aibuf", 2);
        fakes.record(&func_80040B50, "getvol", 1);
        fakes.record(&func_80040FE0, "setvol", 2);
        // The client queue gets the script; the task-done queue answers every wait.
        fakes.before_recv = [this](uint32_t q) {
            Calls queues = fakes.calls({"queue"});
            if (queues.size() < 2) return;
            if (q == hex_word(queues[0], 1) && !script.empty()) {
                fakes.push(q, script.front());
                script.pop_front();
            } else if (q == hex_word(queues[1], 1)) {
                fakes.push(q, 0);
            }
        };
    }
    void run_thread(std::initializer_list<uint32_t> messages) {
        script.assign(messages);
        set_args({sched});
        EXPECT_THROW(call(&func_80034974), EndOfScript);
    }
    void run_thread(const std::deque<uint32_t>& messages) {
        script = messages;
        set_args({sched});
        EXPECT_THROW(call(&func_80034974), EndOfScript);
    }
    size_t frames() { return fakes.calls({"synth"}).size(); }

    EngineFakes fakes;
    std::deque<uint32_t> script;
};

class AudioStartUpTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        audio.use_heap(0x800C3BD0);
        fakes.record(&func_80040000, "heapinit", 3);
        fakes.record(&func_8003FAA0, "aifreq", 1, 44095);
        fakes.record(&func_8003FF50, "alinit", 2);
    }
    EngineFakes fakes;
    AudioFakes audio{fakes};
};

} // namespace

TEST_F(AudioStartUpTest, StartUpBuildsHeapBuffersQueuesAndTheSynthesizer) {
    struct Case {
        uint8_t pal;
        float expected;
    } cases[] = {{0, 60.0f}, {1, 50.0f}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        audio.heap_next = 0x800C3BD0;
        write_f32(0x80028800, 60.0f);
        write_f32(0x80028804, 50.0f);
        write_u8(0x800A4748, c.pal);
        write_u8(0x800C3BB0, 1);
        call(&func_80034600);
        EXPECT_F32_BITS(read_f32(0x800C2E20), c.expected);
        EXPECT_EQ(fakes.calls(),
                  (Calls{call_text("heapinit", {0x800C2E10, 0x800C3BC8, 270000}), call_text("alloc", {1, 32768}),
                         call_text("alloc", {1, 32768}), call_text("alloc", {1, 64}), call_text("alloc", {1, 64}),
                         call_text("alloc", {1, 8192}), call_text("alloc", {1, 8192}), call_text("alloc", {1, 8192}),
                         call_text("queue", {0x800C2E28, 0x800C391C, 1}),
                         call_text("queue", {0x800C2E48, 0x800C3BA8, 1}), call_text("aifreq", {44100}),
                         call_text("alinit", {0x800C38A0, 0x800C38F0})}));
        const uint32_t blocks[] = {0x800C3BD0, 0x800C3BD0 + 0x8000, 0x800C3BD0 + 0x10000, 0x800C3BD0 + 0x10040};
        EXPECT_EQ(read_u32(0x800C3920), blocks[0]);
        EXPECT_EQ(read_u32(0x800C3924), blocks[1]);
        EXPECT_EQ(read_u32(0x800C2E40), blocks[2]);
        EXPECT_EQ(read_u32(0x800C2E44), blocks[3]);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u32(0x800C3880 + 4 * i), blocks[3] + 0x40 + 0x2000 * i);
        EXPECT_EQ(read_u8(0x800C3BB0), 0) << "the DMA lists are built again";
        const uint32_t cfg = 0x800C38F0;
        EXPECT_EQ(read_u32(cfg + 0x00), 24u);
        EXPECT_EQ(read_u32(cfg + 0x04), 24u);
        EXPECT_EQ(read_u32(cfg + 0x08), 64u);
        EXPECT_EQ(read_u32(cfg + 0x10), 0x80037228u);
        EXPECT_EQ(read_u32(cfg + 0x14), 0x800C2E10u);
        EXPECT_EQ(read_u32(cfg + 0x18), 44095u) << "the rate in force";
        EXPECT_EQ(read_u8(cfg + 0x1C), 1);
        EXPECT_EQ(read_u32(cfg + 0x20), 0u);
    }
}

TEST_F(AudioThreadTest, FrameSizesFollowTheRateConstant) {
    // samples left 0: frame + 96; many left: the minimum, frame - 16.
    struct Case {
        float constant;
        uint32_t left;
        int16_t first, second;
    } cases[] = {{60.0f, 0, 832, 832},     {60.0f, 16, 832, 816},  {60.0f, 112, 832, 720},
                 {60.0f, 400, 832, 720},   {50.0f, 0, 992, 992},   {50.0f, 112, 992, 880},
                 {59.94f, 0, 832, 832}}; // 735.7 rounds up to 736
    for (const Case& c : cases) {
        write_f32(0x800C2E20, c.constant);
        write_u32(0x8006B1C0, 0);
        fakes.set_result("ailen", static_cast<int32_t>(c.left * 4));
        fakes.clear_calls();
        run_thread({retrace, retrace});
        Calls synth = fakes.calls({"synth"});
        ASSERT_EQ(synth.size(), 2u);
        EXPECT_EQ(hex_word(synth[0], 4), static_cast<uint32_t>(c.first)) << c.constant << " " << c.left;
        EXPECT_EQ(hex_word(synth[1], 4), static_cast<uint32_t>(c.second)) << c.constant << " " << c.left;
        EXPECT_EQ(static_cast<int16_t>(read_u16(0x8006B1C4)), c.first);
        EXPECT_EQ(static_cast<int16_t>(read_u16(0x8006B1C6)), c.second);
    }
}

TEST_F(AudioThreadTest, AFrameIsATaskForTheSchedulerThenABufferForTheInterface) {
    write_u32(frame_counter, 7);
    write_u32(requests, 5);
    run_thread({retrace, other_code, retrace, retrace, retrace});

    Calls queues = fakes.calls({"queue"});
    ASSERT_EQ(queues.size(), 2u);
    const uint32_t client_q = hex_word(queues[0], 1), done_q = hex_word(queues[1], 1);
    EXPECT_EQ(hex_word(queues[0], 3), 8u);
    EXPECT_EQ(hex_word(queues[1], 3), 8u);
    EXPECT_EQ(read_u32(sched + 0x668 + 0) != 0, true) << "registered as a client";
    const uint32_t client = read_u32(sched + 0x668);
    EXPECT_EQ(read_u32(client + 4), client_q);

    std::vector<uint32_t> tasks = fakes.drain(audio_task_queue);
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[2], tasks[0]);
    EXPECT_EQ(tasks[3], tasks[1]);
    EXPECT_EQ(tasks[1], tasks[0] + 0x58);

    const uint32_t os = tasks[0] + 0x10;
    EXPECT_EQ(read_u32(tasks[0]), 0u);
    EXPECT_EQ(read_u32(os + 0x00), 2u);
    EXPECT_EQ(read_u32(os + 0x08), 0x80037570u);
    EXPECT_EQ(read_u32(os + 0x0C), 0xD0u);
    EXPECT_EQ(read_u32(os + 0x10), 0x8003B420u);
    EXPECT_EQ(read_u32(os + 0x18), 0x8006BD80u);
    EXPECT_EQ(read_u32(os + 0x1C), 0x800u);
    EXPECT_EQ(read_u32(os + 0x30), lists[0]);
    EXPECT_EQ(read_u32(os + 0x34), 0x108u) << "the list's length rounded down to 8";
    EXPECT_EQ(read_u32(tasks[0] + 0x50), done_q);
    EXPECT_EQ(read_u32(tasks[0] + 0x54), 0u);
    EXPECT_EQ(read_u32(tasks[1] + 0x10 + 0x30), lists[1]);

    Calls synth = fakes.calls({"synth"});
    ASSERT_EQ(synth.size(), 4u);
    const uint32_t used_buffer[4] = {0, 1, 2, 0};
    Calls ai = fakes.calls({"aibuf"});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hex_word(synth[i], 1), lists[i % 2]);
        EXPECT_EQ(hex_word(synth[i], 2), 0x800C0C40u);
        EXPECT_EQ(hex_word(synth[i], 3), out_buffers[used_buffer[i]] & 0x1FFFFFFF) << "physical";
        EXPECT_EQ(ai[i], call_text("aibuf", {out_buffers[used_buffer[i]], 832 * 4}));
    }
    EXPECT_EQ(read_u32(frame_counter), 11u);
    EXPECT_EQ(read_u32(requests), 0u);
    EXPECT_EQ(read_u32(0x8006B1BC), 0u);
    EXPECT_EQ(read_u32(0x8006B1C0), 4u);

    // One frame: task sent, interface length read, completion awaited, buffer given.
    fakes.clear_calls();
    run_thread({retrace});
    Calls order = fakes.calls({"synth", "send", "ailen", "recv", "aibuf"});
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], call_text("recv", {client_q}));
    EXPECT_EQ(order[1].substr(0, 5), "synth");
    EXPECT_EQ(order[2], call_text("send", {audio_task_queue, tasks[0]}));
    EXPECT_EQ(order[3], "ailen");
    EXPECT_EQ(order[4].substr(0, 4), "recv");
    EXPECT_EQ(order[5].substr(0, 5), "aibuf");
}

TEST_F(AudioThreadTest, APreResetFadesTheMusicAndStopsTheFrames) {
    // start volume: frames built after the pre-reset (out of 40 retraces).
    struct Case {
        int32_t start;
        size_t frames;
    } cases[] = {{32767, 29}, {0, 1}, {1, 40}, {27, 40}, {28, 28}, {56, 28}, {-5, 1}};
    for (const Case& c : cases) {
        fakes.set_result("getvol", c.start);
        fakes.clear_calls();
        std::deque<uint32_t> s{prenmi};
        for (int i = 0; i < 40; ++i) s.push_back(retrace);
        run_thread(s);
        EXPECT_EQ(frames(), c.frames) << c.start;
        Calls vols = fakes.calls({"setvol"});
        ASSERT_EQ(vols.size(), c.frames) << c.start;
        const int32_t step = c.start / 28;
        int32_t v = c.start;
        for (size_t i = 0; i < vols.size(); ++i) {
            v = std::max(v - step, 0);
            EXPECT_EQ(vols[i], call_text("setvol", {seqp, static_cast<uint32_t>(v)})) << c.start << " " << i;
        }
    }
}

TEST_F(AudioThreadTest, AFurtherPreResetBuildsFramesAgain) {
    fakes.set_result("getvol", 0);
    run_thread({retrace, prenmi, retrace, retrace, prenmi, retrace, retrace});
    EXPECT_EQ(frames(), 4u) << "one before, the fade's last, none while silent, two after";
    EXPECT_EQ(fakes.calls({"getvol"}).size(), 2u);
}

// The sample DMA cache: 32 nodes, all free, node 31 without a buffer.
class SampleDmaTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t nodes = 0x800C3928;
    static uint32_t node(uint32_t i) { return nodes + 20 * i; }
    static uint32_t buffer(uint32_t i) { return i == 31 ? 0 : 0x80300000 + 0x800 * i; }
    void SetUp() override {
        fakes.rdram = rdram;
        audio.use_list_links();
        fakes.record(&func_8003F9C0, "dma", 7);
        for (uint32_t i = 0; i < 32; ++i) {
            write_u32(node(i), i < 31 ? node(i + 1) : 0);
            write_u32(node(i) + 4, i > 0 ? node(i - 1) : 0);
            write_u32(node(i) + 16, buffer(i));
        }
        write_u32(used_head, 0);
        write_u32(free_head, node(0));
        write_u32(frame_counter, 40);
    }
    uint32_t fetch(uint32_t addr, uint32_t len) {
        set_args({addr, len});
        call(&func_800347E8);
        return result_u32();
    }
    std::vector<uint32_t> used() {
        std::vector<uint32_t> v;
        for (uint32_t n = read_u32(used_head); n != 0; n = read_u32(n)) v.push_back((n - nodes) / 20);
        return v;
    }
    std::vector<uint32_t> free_nodes() {
        std::vector<uint32_t> v;
        for (uint32_t n = read_u32(free_head); n != 0; n = read_u32(n)) v.push_back((n - nodes) / 20);
        return v;
    }
    std::string dma(uint32_t n, uint32_t rom, uint32_t ram) {
        return call_text("dma", {0x800C2E60 + 24 * n, 0, 0, rom, ram, 2048, 0x800C2E28});
    }
    EngineFakes fakes;
    AudioFakes audio{fakes};
};

TEST_F(SampleDmaTest, MissesLoadBuffersInRomOrderAndHitsReuseThem) {
    const uint32_t rom = 0xB0C22145;
    EXPECT_EQ(fetch(rom, 100), (buffer(0) & 0x1FFFFFFF) + 1) << "odd start: one byte into the even copy";
    EXPECT_EQ(fakes.calls({"dma"}), (Calls{dma(1, rom - 1, buffer(0))}));
    EXPECT_EQ(used(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(read_u32(node(0) + 8), rom - 1);
    EXPECT_EQ(read_u32(node(0) + 12), 40u);
    EXPECT_EQ(read_u32(requests), 1u);

    fakes.clear_calls();
    write_u32(frame_counter, 41);
    EXPECT_EQ(fetch(rom + 0x300, 0x100), (buffer(0) & 0x1FFFFFFF) + 0x301) << "inside the cached range";
    EXPECT_EQ(fetch(rom - 1, 2048), buffer(0) & 0x1FFFFFFF) << "the whole range";
    EXPECT_TRUE(fakes.calls({"dma"}).empty());
    EXPECT_EQ(read_u32(node(0) + 12), 41u) << "a hit refreshes the frame";

    // Crossing the end by one byte: a new buffer from the request, after node 0.
    EXPECT_EQ(fetch(rom + 2000, 48), (buffer(1) & 0x1FFFFFFF) + 1);
    EXPECT_EQ(read_u32(node(1) + 8), rom + 1999);
    // Below everything: at the head.
    EXPECT_EQ(fetch(0xB0000010, 16), buffer(2) & 0x1FFFFFFF);
    // Between the two.
    EXPECT_EQ(fetch(rom + 1000, 2000), (buffer(3) & 0x1FFFFFFF) + 1);
    EXPECT_EQ(used(), (std::vector<uint32_t>{2, 0, 3, 1}));
    EXPECT_EQ(fakes.calls({"dma"}), (Calls{dma(2, rom + 1999, buffer(1)), dma(3, 0xB0000010, buffer(2)),
                                           dma(4, rom + 999, buffer(3))}));
    for (uint32_t i : {2u, 0u, 3u, 1u}) {
        uint32_t n = node(i), next = read_u32(n);
        if (next) {
            EXPECT_EQ(read_u32(next + 4), n) << "links agree";
        }
    }
    EXPECT_EQ(read_u32(node(2) + 4), 0u);
}

TEST_F(SampleDmaTest, ABufferGoesBackToTheFreeListWhenFrameFPlusFourIsBuilt) {
    write_u32(frame_counter, 10);
    fetch(0xB0100000, 16); // node 0, used in frame 10
    write_u32(frame_counter, 11);
    fetch(0xB0200000, 16); // node 1, used in frame 11
    // The frame counter each call moves to, and what is still in use after it.
    struct Step {
        uint32_t frame;
        std::vector<uint32_t> used;
    } steps[] = {{12, {0, 1}}, {13, {0, 1}}, {14, {1}}, {15, {}}};
    for (const Step& s : steps) {
        write_u32(requests, 9);
        call(&func_80036704);
        EXPECT_EQ(read_u32(frame_counter), s.frame);
        EXPECT_EQ(used(), s.used) << "frame " << s.frame;
        EXPECT_EQ(read_u32(requests), 0u);
    }
    EXPECT_EQ(free_nodes().size(), 32u);
    EXPECT_EQ(free_nodes()[0], 2u);
    EXPECT_EQ(free_nodes()[1], 1u) << "released nodes go in after the free head";
    EXPECT_EQ(free_nodes()[2], 0u);
}

TEST_F(SampleDmaTest, ANodeReleasedIntoAnEmptyFreeListIsItsOnlyNode) {
    write_u32(free_head, 0);
    write_u32(used_head, node(4));
    write_u32(node(4), 0);
    write_u32(node(4) + 4, 0);
    write_u32(node(4) + 12, 1);
    write_u32(frame_counter, 4);
    call(&func_80036704);
    EXPECT_EQ(free_nodes(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(read_u32(node(4) + 4), 0u);
    EXPECT_TRUE(used().empty());
}

TEST_F(SampleDmaTest, WithNoFreeBufferTheFirstUsedBufferIsReturned) {
    write_u32(free_head, 0);
    write_u32(used_head, node(6));
    write_u32(node(6), 0);
    write_u32(node(6) + 8, 0xB0000000);
    EXPECT_EQ(fetch(0xB0500000, 16), buffer(6) & 0x1FFFFFFF);
    EXPECT_TRUE(fakes.calls({"dma"}).empty());
    EXPECT_EQ(read_u32(requests), 0u);
    EXPECT_EQ(read_u32(node(6) + 8), 0xB0000000u);
}

TEST_F(SampleDmaTest, TheNodeWithoutABufferIsNeverLoaded) {
    // Node 31 heads the free list, node 9 follows it.
    write_u32(free_head, node(31));
    write_u32(node(31), node(9));
    write_u32(node(31) + 4, 0);
    write_u32(node(9), 0);
    write_u32(node(9) + 4, node(31));
    EXPECT_EQ(fetch(0xB0600000, 16), buffer(9) & 0x1FFFFFFF);
    EXPECT_EQ(fakes.calls({"dma"}), (Calls{dma(1, 0xB0600000, buffer(9))}));
    EXPECT_EQ(free_nodes(), (std::vector<uint32_t>{31}));
    EXPECT_EQ(read_u32(node(31)), 0u);

    // Node 31 alone: as if none were free.
    fakes.clear_calls();
    EXPECT_EQ(fetch(0xB0700000, 16), buffer(9) & 0x1FFFFFFF);
    EXPECT_TRUE(fakes.calls({"dma"}).empty());
}

TEST_F(SampleDmaTest, RequestsPastTheLastIoRecordShareItAndLeaveTheSlotsAlone) {
    write_u32(requests, 62);
    for (uint32_t i = 0; i < 3; ++i) fetch(0xB0000000 + 0x1000 * i, 16);
    EXPECT_EQ(fakes.calls({"dma"}), (Calls{dma(63, 0xB0000000, buffer(0)), dma(63, 0xB0001000, buffer(1)),
                                           dma(63, 0xB0002000, buffer(2))}));
    EXPECT_EQ(read_u32(requests), 65u);
}

TEST_F(AudioThreadTest, TheAudioThreadIsCreatedAndStarted) {
    set_args({0x8007A648});
    call(&func_800367C8);
    EXPECT_EQ(fakes.calls({"thread", "start"}),
              (Calls{call_text("thread", {0x800C0C50, 5, 0x80034974, 0x8007A648, 0x800C2E00, 50}),
                     call_text("start", {0x800C0C50})}));
}

TEST_F(AudioThreadTest, ABlockReadWaitsOnTheLoadQueue) {
    fakes.record(&func_8003F9C0, "dma", 7);
    fakes.record(&func_80048CE0, "inval", 2);
    fakes.push(0x800C2E48, 0);
    set_args({0xB0C217B0, 0x80400000, 2448});
    call(&func_80036688);
    Calls c = fakes.calls({"inval", "dma", "recv"});
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], call_text("inval", {0x80400000, 2448}));
    EXPECT_EQ(c[1].substr(0, 4), "dma ");
    EXPECT_EQ(hex_word(c[1], 2), 0u);
    EXPECT_EQ(hex_word(c[1], 3), 0u);
    EXPECT_EQ(hex_word(c[1], 4), 0xB0C217B0u);
    EXPECT_EQ(hex_word(c[1], 5), 0x80400000u);
    EXPECT_EQ(hex_word(c[1], 6), 2448u);
    EXPECT_EQ(hex_word(c[1], 7), 0x800C2E48u);
    EXPECT_EQ(c[2], call_text("recv", {0x800C2E48}));
}
