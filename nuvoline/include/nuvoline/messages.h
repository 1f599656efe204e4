#pragma once
// Console message queues in rdram, and the one path by which host threads post
// to them: a process-wide queue that game threads deliver from at fixed points
// (every send, jam and receive, the idle loop and the busy-loop hook).

#include <cstdint>

namespace nuvoline {

// Selects a host message's retry flag, nothing else.
enum class EventKind : uint32_t {
    Timer = 0,
    Sp = 1,
    Si = 2,
    Ai = 3,
    Vi = 4,
    Pi = 5,
    Dp = 6,
};

struct QueuedMessage {
    uint32_t mq;
    uint32_t mesg;
    bool jam;
    bool retry_when_full;
};

// flags[k] is the retry flag of EventKind k.
void set_message_queue_flags(const bool (&flags)[7]);
uint32_t message_queue_flags();

// From any thread; never blocks. A message for queue 0 is dropped at once.
void post_external_message(uint32_t mq, uint32_t mesg, bool jam, EventKind kind);

// flag 1 blocks. 0 on success, -1 when the call would have had to block.
int32_t send_mesg(uint8_t* rdram, uint32_t mq, uint32_t mesg, int32_t flag);
int32_t jam_mesg(uint8_t* rdram, uint32_t mq, uint32_t mesg, int32_t flag);
int32_t recv_mesg(uint8_t* rdram, uint32_t mq, uint32_t out, int32_t flag);

bool deliver_send(uint8_t* rdram, uint32_t mq, uint32_t mesg, bool jam, bool block);
bool deliver_recv(uint8_t* rdram, uint32_t mq, uint32_t out, bool block);

// Game threads only.
void drain_external_messages(uint8_t* rdram);
void block_on_external_message(uint8_t* rdram);
void block_on_external_message_for(uint8_t* rdram, uint32_t ms);

} // namespace nuvoline
