#include "nuvoline/timers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include <blockingconcurrentqueue.h>

#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/time.h"
#include "nuvoline/ultra.h"
#include "timers_internal.h"
#include "vesk/memory.h"

namespace nuvoline {

namespace detail {

void TimerSet::add(uint32_t timer, const ArmedTimer& t) {
    auto [it, fresh] = armed_.try_emplace(timer, t);
    if (fresh) {
        order_.emplace(t.value, timer);
        return;
    }
    // Re-armed: it moves to its new place without a new node, since game
    // threads may re-arm a timer as fast as they can.
    auto node = order_.extract({it->second.value, timer});
    node.value().first = t.value;
    order_.insert(std::move(node));
    it->second = t;
}

void TimerSet::remove(uint32_t timer) {
    auto it = armed_.find(timer);
    if (it == armed_.end()) return;
    order_.erase({it->second.value, timer});
    armed_.erase(it);
}

std::pair<uint32_t, ArmedTimer> TimerSet::first() const {
    uint32_t timer = order_.begin()->second;
    return {timer, armed_.at(timer)};
}

std::optional<ArmedTimer> TimerSet::find(uint32_t timer) const {
    auto it = armed_.find(timer);
    if (it == armed_.end()) return std::nullopt;
    return it->second;
}

std::pair<uint32_t, ArmedTimer> TimerSet::fire_first(uint64_t now_count) {
    auto fired = first();
    remove(fired.first);
    if (fired.second.interval != 0) {
        ArmedTimer next = fired.second;
        const bool stalled = now_count > next.value && now_count - next.value > next.interval;
        next.value = (stalled ? now_count : next.value) + next.interval;
        add(fired.first, next);
    }
    return fired;
}

} // namespace detail

namespace {

struct AddTimerAction {
    uint32_t timer;
    detail::ArmedTimer armed;
};
struct RemoveTimerAction {
    uint32_t timer;
};
struct StopTimerThreadAction {};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction, StopTimerThreadAction>;

moodycamel::BlockingConcurrentQueue<TimerAction> g_actions(192);
// The queue keeps the order of one producer only, and each console thread
// runs on a host thread of its own: a timer armed on one and stopped on the
// next must end up stopped. Every action goes through one producer.
std::mutex g_actions_mutex;
moodycamel::ProducerToken g_actions_producer(g_actions);
// Actions queued so far, each counted once it is in the queue: the Timer
// Thread tells by it what was queued before a reading of the clock.
std::atomic<uint64_t> g_actions_queued{0};
std::thread g_timer_thread;

void queue_action(const TimerAction& action) {
    std::lock_guard lock(g_actions_mutex);
    g_actions.enqueue(g_actions_producer, action);
    g_actions_queued.fetch_add(1, std::memory_order_release);
}

void store_u64(uint8_t* rdram, uint32_t addr, uint64_t v) { std::memcpy(vesk::mem::host(rdram, addr), &v, 8); }

// The record's value has two writers: the game thread that arms the timer and
// the Timer Thread after a periodic firing, which may meet when the game
// re-arms a running timer.
void store_value(uint8_t* rdram, uint32_t timer, uint64_t v) {
    uint8_t* p = vesk::mem::host(rdram, timer + timer_off::value);
    if (reinterpret_cast<uintptr_t>(p) % std::atomic_ref<uint64_t>::required_alignment != 0) {
        std::memcpy(p, &v, 8); // a record the console could not have laid out
        return;
    }
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(p)).store(v, std::memory_order_relaxed);
}

// False for the stop.
bool apply_action(detail::TimerSet& set, const TimerAction& action) {
    if (auto* add = std::get_if<AddTimerAction>(&action)) {
        set.add(add->timer, add->armed);
    } else if (auto* rm = std::get_if<RemoveTimerAction>(&action)) {
        set.remove(rm->timer);
    } else {
        return false;
    }
    return true;
}
// The timer an action is about; 0 for the stop.
uint32_t timer_of(const TimerAction& action) {
    if (auto* add = std::get_if<AddTimerAction>(&action)) return add->timer;
    if (auto* rm = std::get_if<RemoveTimerAction>(&action)) return rm->timer;
    return 0;
}

// In order; an action that the next one on the same timer overrides (an
// arming or a stop leaves the timer as it says, whatever came before) is
// passed over. False once the stop was among them.
bool apply_actions(detail::TimerSet& set, const TimerAction* actions, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t timer = timer_of(actions[i]);
        if (timer != 0 && i + 1 < n && timer_of(actions[i + 1]) == timer) continue;
        if (!apply_action(set, actions[i])) return false;
    }
    return true;
}

void fire(uint8_t* rdram, detail::TimerSet& set) {
    auto [timer, t] = set.fire_first(static_cast<uint64_t>(count_register()));
    // The record of the timer that fired gets its own next value, whatever
    // timer is now first in the set; before the message, so that a game
    // thread that takes it and re-arms the timer writes after this.
    if (t.interval != 0) {
        if (std::optional<detail::ArmedTimer> next = set.find(timer)) store_value(rdram, timer, next->value);
    }
    post_external_message(t.mq, t.msg, false, EventKind::Timer);
}

int64_t fire_time_ns(const detail::TimerSet& set) {
    return static_cast<int64_t>(micros_reaching_count(set.first().second.value)) * 1000;
}

void timer_thread_body(uint8_t* rdram) {
    set_host_thread_name("Timer Thread");
    set_host_thread_priority(ThreadPriority::VeryHigh);
    detail::TimerSet set;
    moodycamel::ConsumerToken consumer(g_actions);
    // Taken many at a time: game threads that queue in a tight loop must not
    // outrun this thread.
    std::array<TimerAction, 256> batch;
    uint64_t taken = 0; // actions taken off the queue
    for (;;) {
        if (set.empty()) {
            const size_t got = g_actions.wait_dequeue_bulk(consumer, batch.data(), batch.size());
            taken += got;
            if (!apply_actions(set, batch.data(), got)) return;
            continue;
        }
        // Each timer fires by its latest arming: whatever was queued before
        // the clock was read (a stop, a re-arming behind the action that woke
        // this thread) is applied before anything fires. What comes after
        // waits for the next round, so game threads that keep queuing cannot
        // hold back a timer that is due.
        const int64_t now_ns = nanos_since_start();
        for (const uint64_t queued = g_actions_queued.load(std::memory_order_acquire); taken < queued;) {
            // Counted once queued: they are there.
            const size_t got = g_actions.wait_dequeue_bulk(consumer, batch.data(),
                                                           static_cast<size_t>(std::min<uint64_t>(batch.size(), queued - taken)));
            taken += got;
            if (!apply_actions(set, batch.data(), got)) return;
        }
        while (!set.empty() && fire_time_ns(set) <= now_ns) fire(rdram, set);
        if (set.empty()) continue;
        // The wait's unit is a microsecond: rounded up, it ends at the time
        // or after it. It ends by the wall clock, though, which can step ahead
        // of the steady clock, so the time is looked at again before firing.
        const size_t got = g_actions.wait_dequeue_bulk_timed(consumer, batch.data(), batch.size(),
                                                             (fire_time_ns(set) - now_ns + 999) / 1000);
        taken += got;
        if (!apply_actions(set, batch.data(), got)) return;
    }
}

} // namespace

int32_t arm_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    uint64_t now = static_cast<uint64_t>(count_register());
    uint64_t value = now + (countdown != 0 ? countdown : interval);
    store_value(rdram, timer, value);
    store_u64(rdram, timer + timer_off::interval, interval);
    vesk::st_u32(rdram, timer + timer_off::mq, mq);
    vesk::st_u32(rdram, timer + timer_off::msg, msg);
    queue_action(AddTimerAction{timer, {value, interval, mq, msg}});
    return 0;
}

int32_t disarm_timer(uint8_t*, uint32_t timer) {
    queue_action(RemoveTimerAction{timer});
    return 0;
}

void start_timer_thread(uint8_t* rdram) { g_timer_thread = std::thread(timer_thread_body, rdram); }

void stop_timer_thread() {
    if (!g_timer_thread.joinable()) return;
    queue_action(StopTimerThreadAction{});
    g_timer_thread.join();
    // Actions queued after the stop belong to no thread; the next thread
    // counts from an empty queue.
    std::lock_guard lock(g_actions_mutex);
    TimerAction action;
    while (g_actions.try_dequeue(action)) {
    }
    g_actions_queued.store(0, std::memory_order_relaxed);
}

} // namespace nuvoline
