#pragma once
// The kit's engine fakes (vesk/testkit.h) with the game's console OS routines:
// the message-queue routines on host queues, and every OS routine the engine
// calls logged under a short name.

#include "vesk/testkit.h"

namespace engine_test {

using vesk::test::call_text;
using vesk::test::EndOfScript;
using vesk::test::FakeQueue;

class EngineFakes : public vesk::test::EngineFakes {
public:
    // osCreateMesgQueue, osSendMesg and osRecvMesg of the main segment.
    void use_fake_queues();
    // Every OS routine the engine calls is logged and does nothing else.
    // Threads are left to the real routines when real_threads is set.
    void record_os_routines(bool real_threads = false);
};

} // namespace engine_test
