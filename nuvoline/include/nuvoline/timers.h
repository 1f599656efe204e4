#pragma once
// Console timers: one-shot and periodic OSTimers that post their messages from
// the "Timer Thread".

#include <cstdint>

namespace nuvoline {

// countdown and interval in console counts. Always 0.
int32_t arm_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg);
int32_t disarm_timer(uint8_t* rdram, uint32_t timer);

void start_timer_thread(uint8_t* rdram);
// Ends the "Timer Thread" and waits for it; the stop sequence calls it before
// console memory is released.
void stop_timer_thread();

} // namespace nuvoline
