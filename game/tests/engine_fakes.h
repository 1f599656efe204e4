#pragma once
// Fakes for the engine tests: a call log of console OS routines, and message
// queues kept on the host so that a thread body can be run on the test thread
// until it blocks on an empty queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vesk/testkit.h"

namespace engine_test {

// A blocking receive found its fake queue empty: the body under test is done.
struct EndOfScript {};

// "name arg arg ..." with the arguments in hex.
std::string call_text(const char* name, std::initializer_list<uint32_t> args);

struct FakeQueue {
    uint32_t capacity = 0;
    std::deque<uint32_t> messages;
};

class EngineFakes {
public:
    EngineFakes();
    ~EngineFakes();
    EngineFakes(const EngineFakes&) = delete;
    EngineFakes& operator=(const EngineFakes&) = delete;

    static EngineFakes& current();

    // Logs calls of func as "name arg..." (nargs words from a0 on); v0 = result.
    void record(TranslatedFunction func, const char* name, int nargs, int32_t result = 0);
    // Runs a host function in place of func.
    void replace(TranslatedFunction func, TranslatedFunction with);
    // osCreateMesgQueue, osSendMesg and osRecvMesg on host-side queues; the
    // calls are logged too ("send q m", "recv q").
    void use_fake_queues();
    // Every OS routine the engine calls is logged and does nothing else.
    // Threads are left to the real routines when real_threads is set.
    void record_os_routines(bool real_threads = false);

    FakeQueue& queue(uint32_t q) { return queues_[q]; }
    std::vector<uint32_t> drain(uint32_t q);
    void push(uint32_t q, uint32_t m) { queues_[q].messages.push_back(m); }
    // Runs just before a receive on q takes its message.
    std::function<void(uint32_t q)> before_recv;

    void log(std::string s);
    std::vector<std::string> calls();
    // Calls whose text starts with one of the prefixes.
    std::vector<std::string> calls(std::initializer_list<const char*> prefixes);
    void clear_calls();
    void set_result(const char* name, int32_t v);
    int32_t result(const std::string& name);

    uint8_t* rdram = nullptr;

private:
    static void recorded_call(uint8_t* rdram, CpuContext* ctx);

    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches_;
    std::map<uint32_t, FakeQueue> queues_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, int32_t> results_;
};

} // namespace engine_test
