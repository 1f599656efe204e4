// The console SDK replacements driving real console threads and queues, as the
// game's own code does: create and start a thread, hand messages both ways.
#include <string>
#include <vector>

#include "console_fixture.h"
#include "vesk/ultra_replacements.h"

using nuvo_test::ConsoleThreadTest;
using nuvo_test::queue_addr;
using nuvo_test::ring_addr;
using nuvo_test::script_entry_vram;
using nuvo_test::thread_addr;

namespace {

// A register record for one console thread's calls, with its stack in console memory.
struct Caller {
    CpuContext ctx;
    uint8_t* rdram;
    explicit Caller(uint8_t* mem, uint32_t stack) : rdram(mem) {
        vesk::init_context(&ctx);
        ctx.r[vesk::reg::sp] = vesk::sext32(stack);
    }
    uint64_t call(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        int i = 0;
        uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
        for (uint32_t a : args) {
            if (i < 4)
                ctx.r[vesk::reg::a0 + i] = vesk::sext32(a);
            else
                vesk::st_u32(rdram, sp + 0x10 + 4 * static_cast<uint32_t>(i - 4), a);
            ++i;
        }
        f(rdram, &ctx);
        return ctx.r[vesk::reg::v0];
    }
};

constexpr uint32_t out_word = 0x80400000;

} // namespace

class SdkIntegrationTest : public ConsoleThreadTest {};

TEST_F(SdkIntegrationTest, ThreadsAndQueuesThroughTheReplacements) {
    const uint32_t to_worker = queue_addr(0), to_root = queue_addr(1);
    script(0, [&](uint8_t* mem) {
        Caller c(mem, 0x80600000 - 0x40);
        c.call(osCreateMesgQueue_vesk, {to_worker, ring_addr(0), 4});
        c.call(osCreateMesgQueue_vesk, {to_root, ring_addr(1), 4});
        // The console always has an idle thread to fall back on.
        c.call(osCreateThread_vesk, {thread_addr(2), 1, script_entry_vram, 2, 0x805E0000, 0});
        c.call(osStartThread_vesk, {thread_addr(2)});
        // A higher-priority worker runs as soon as it starts and waits for work.
        c.call(osCreateThread_vesk, {thread_addr(1), 7, script_entry_vram, 1, 0x805F0000, 20});
        c.call(osStartThread_vesk, {thread_addr(1)});
        note("root after start");
        EXPECT_EQ(c.call(osGetThreadPri_vesk, {thread_addr(1)}), 20u);
        EXPECT_EQ(c.call(osSendMesg_vesk, {to_worker, 42, 1}), 0u);
        note("root after send");
        EXPECT_EQ(c.call(osRecvMesg_vesk, {to_root, out_word, 1}), 0u);
        note("root got " + std::to_string(vesk::ld_u32(mem, out_word)));
        EXPECT_EQ(c.call(osRecvMesg_vesk, {to_root, out_word, 0}), 0xFFFFFFFFFFFFFFFFull);
        done();
        c.call(osRecvMesg_vesk, {to_root, out_word, 1}); // waits until the test stops the threads
    });
    script(1, [&](uint8_t* mem) {
        Caller c(mem, 0x805F0000 - 0x40);
        note("worker waits");
        c.call(osRecvMesg_vesk, {to_worker, out_word + 4, 1});
        uint32_t work = vesk::ld_u32(mem, out_word + 4);
        note("worker got " + std::to_string(work));
        c.call(osSendMesg_vesk, {to_root, work + 1, 1});
        c.call(osStopThread_vesk, {0}); // stops itself; nobody starts it again
    });
    script(2, [](uint8_t* mem) { nuvoline::idle_forever(mem); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (std::vector<std::string>{"worker waits", "root after start", "worker got 42",
                                                 "root after send", "root got 43"}));
}
