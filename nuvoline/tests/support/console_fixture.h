#pragma once
// Console threads in real console memory for tests. Every console thread runs
// one host function (a script) picked by its argument; the test thread boots
// the first one as the "Game Start Thread" does.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <blockingconcurrentqueue.h> // brings the lightweight semaphore with its macros

#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace nuvo_test {

constexpr uint32_t script_entry_vram = 0x80100000u;
constexpr uint32_t generous_timeout_us = 20'000'000;

inline uint32_t thread_addr(int i) { return 0x80200000u + 0x100u * static_cast<uint32_t>(i); }
inline uint32_t queue_addr(int i) { return 0x80300000u + 0x100u * static_cast<uint32_t>(i); }
inline uint32_t ring_addr(int i) { return 0x80310000u + 0x100u * static_cast<uint32_t>(i); }

class ConsoleThreadTest : public vesk::test::GameTest {
protected:
    using Script = std::function<void(uint8_t*)>;

    void SetUp() override;
    void TearDown() override;

    // The script run by console threads created with this argument.
    void script(uint32_t arg, Script s) { scripts()[arg] = std::move(s); }

    // Runs fn on a fresh host thread marked as a game thread, as the boot does.
    void boot(const std::function<void()>& fn);
    // Boots a root console thread (id 1, priority 10) that runs script 0.
    void boot_root();

    void create(uint8_t* mem, int index, uint32_t script_arg, int32_t priority, uint32_t id = 0);
    void make_queue(int index, int32_t count);

    void note(const std::string& what);
    std::vector<std::string> notes();
    void done() { done_.signal(); }
    bool wait_done() { return done_.wait(generous_timeout_us); }

    static std::map<uint32_t, Script>& scripts();
    static void script_entry(uint8_t* rdram, CpuContext* ctx);

    std::mutex notes_mutex_;
    std::vector<std::string> notes_;
    moodycamel::LightweightSemaphore done_;
};

// Names of this process's host threads.
std::vector<std::string> host_thread_names();
// True once no host thread's name starts with prefix. A joined thread may
// still be listed for a moment while the kernel reaps it: this waits for
// that, at most a few seconds.
bool no_host_thread_named(const std::string& prefix);

} // namespace nuvo_test
