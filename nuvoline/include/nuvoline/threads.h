#pragma once
// Console threads: each runs on a host thread of its own, and exactly one of
// them runs at a time, chosen by strict priority. Thread records and their
// queues live in console memory; only the run queue's head is host state.

#include <cstdint>
#include <exception>
#include <string>

#include "nuvoline/ultra.h"

namespace nuvoline {

struct UltraThreadContext;

struct ThreadCallbacks {
    // The host thread's display name for an OSThread in rdram; may be null.
    std::string (*thread_display_name)(const uint8_t* thread) = nullptr;
};

// Thrown on a console thread's host thread to unwind it when it is destroyed
// or when the runtime stops.
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return "console thread terminated"; }
};

enum class ThreadPriority : int {
    Low = 0,
    Normal = 1,
    High = 2,
    VeryHigh = 3,
    Critical = 4,
};

void install_thread_callbacks(const ThreadCallbacks& callbacks);

void mark_game_thread();
bool is_game_thread();
uint32_t current_thread_vram();

void create_game_thread(uint8_t* rdram, uint32_t thread, uint32_t id, uint32_t entry, uint32_t arg, uint32_t stack,
                        int32_t priority);
void start_game_thread(uint8_t* rdram, uint32_t thread);
void yield_to_next(uint8_t* rdram);
void switch_to_thread(uint8_t* rdram, uint32_t thread);
void block_until_resumed(uint8_t* rdram, UltraThreadContext* context);
void destroy_game_thread(uint8_t* rdram, uint32_t thread);
void set_game_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority);
int32_t get_game_thread_priority(uint8_t* rdram, uint32_t thread);

// Thread queues: queue is the console address of a head word, or run_queue_id.
void tq_insert(uint8_t* rdram, uint32_t queue, uint32_t thread);
uint32_t tq_pop(uint8_t* rdram, uint32_t queue);
void tq_remove(uint8_t* rdram, uint32_t queue, uint32_t thread);
bool tq_is_empty(uint8_t* rdram, uint32_t queue);
uint32_t tq_head(uint8_t* rdram, uint32_t queue);

void mark_runnable(uint8_t* rdram, uint32_t thread);
void preempt_if_needed(uint8_t* rdram);
[[noreturn]] void idle_forever(uint8_t* rdram);

void set_host_thread_name(const std::string& name);
void set_host_thread_priority(int level);
inline void set_host_thread_priority(ThreadPriority level) { set_host_thread_priority(static_cast<int>(level)); }

void start_thread_cleaner();
void join_thread_cleaner();

// The stop sequence's end of every console thread: wakes each one so that it
// unwinds as a destroyed thread does, makes the running one stop at its next
// call into this layer, and joins their host threads. True when every console
// thread has ended within the timeout; console memory may then be released.
// False leaves the stragglers alone (their memory must stay mapped). Host
// messages still queued are discarded.
bool stop_game_threads(uint8_t* rdram, uint32_t timeout_ms = 10000);

// Console threads whose host side still exists (running, waiting or not yet
// joined).
size_t game_thread_count();

} // namespace nuvoline
