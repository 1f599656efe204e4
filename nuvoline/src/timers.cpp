#include "nuvoline/timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/time.h"
#include "nuvoline/ultra.h"
#include "timers_internal.h"
#include "vesk/memory.h"

namespace nuvoline {

namespace detail {

// A count past the last one the console can hold is never reached.
uint64_t count_after(uint64_t count, uint64_t counts) {
    return counts > UINT64_MAX - count ? UINT64_MAX : count + counts;
}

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
        next.value = count_after(stalled ? now_count : next.value, next.interval);
        add(fired.first, next);
    }
    return fired;
}

} // namespace detail

namespace {

// What waits for the Timer Thread: one action a timer, the latest call on it
// (an arming, or a stop as nullopt). Arming or stopping a timer leaves it as
// the call says whatever came before, so a later call replaces the earlier
// one, in the order of the calls, and game threads that queue faster than
// the thread gets a core never build up a backlog: it holds no more than one
// entry a timer, as the console's timer list does.
using PendingActions = std::unordered_map<uint32_t, std::optional<detail::ArmedTimer>>;
struct Pending {
    std::mutex mutex;
    std::condition_variable changed;
    PendingActions actions;
    bool stop = false;
};
Pending g_pending;
std::thread g_timer_thread;

void queue_action(uint32_t timer, const std::optional<detail::ArmedTimer>& armed) {
    {
        std::lock_guard lock(g_pending.mutex);
        g_pending.actions.insert_or_assign(timer, armed);
    }
    g_pending.changed.notify_one();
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

void apply_actions(detail::TimerSet& set, const PendingActions& actions) {
    for (const auto& [timer, armed] : actions) {
        if (armed) {
            set.add(timer, *armed);
        } else {
            set.remove(timer);
        }
    }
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

int64_t fire_time_ns(const detail::TimerSet& set) { return nanos_reaching_count(set.first().second.value); }

void timer_thread_body(uint8_t* rdram) {
    set_host_thread_name("Timer Thread");
    set_host_thread_priority(ThreadPriority::VeryHigh);
    detail::TimerSet set;
    PendingActions taken;
    auto woken = [] { return g_pending.stop || !g_pending.actions.empty(); };
    // Takes what is queued; false once the thread is to end.
    auto take = [&](bool wait) {
        {
            std::unique_lock lock(g_pending.mutex);
            if (wait) g_pending.changed.wait(lock, woken);
            if (g_pending.stop) return false;
            taken.swap(g_pending.actions);
        }
        apply_actions(set, taken);
        taken.clear();
        return true;
    };
    for (;;) {
        if (set.empty()) {
            if (!take(true)) return;
            continue;
        }
        // Each timer fires by its latest arming: whatever was queued before
        // the clock was read (a stop, a re-arming behind the action that woke
        // this thread) is applied before anything fires. Taking it all is
        // one swap, so game threads that keep queuing cannot hold back a
        // timer that is due.
        const int64_t now_ns = nanos_since_start();
        if (!take(false)) return;
        while (!set.empty() && fire_time_ns(set) <= now_ns) fire(rdram, set);
        if (set.empty()) continue;
        // Until the time or the next action; a time the host clock never
        // reaches waits for an action alone. The wait is cut to a day so that
        // the steady clock's time point cannot overflow; the time is looked
        // at again before anything fires.
        const int64_t fire_ns = fire_time_ns(set);
        std::unique_lock lock(g_pending.mutex);
        if (fire_ns == INT64_MAX) {
            g_pending.changed.wait(lock, woken);
        } else {
            constexpr int64_t day_ns = 86'400'000'000'000;
            g_pending.changed.wait_for(lock, std::chrono::nanoseconds(std::min(fire_ns - now_ns, day_ns)), woken);
        }
    }
}

} // namespace

int32_t arm_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    uint64_t now = static_cast<uint64_t>(count_register());
    uint64_t value = detail::count_after(now, countdown != 0 ? countdown : interval);
    store_value(rdram, timer, value);
    store_u64(rdram, timer + timer_off::interval, interval);
    vesk::st_u32(rdram, timer + timer_off::mq, mq);
    vesk::st_u32(rdram, timer + timer_off::msg, msg);
    queue_action(timer, detail::ArmedTimer{value, interval, mq, msg});
    return 0;
}

int32_t disarm_timer(uint8_t*, uint32_t timer) {
    queue_action(timer, std::nullopt);
    return 0;
}

void start_timer_thread(uint8_t* rdram) { g_timer_thread = std::thread(timer_thread_body, rdram); }

void stop_timer_thread() {
    if (!g_timer_thread.joinable()) return;
    {
        std::lock_guard lock(g_pending.mutex);
        g_pending.stop = true;
    }
    g_pending.changed.notify_one();
    g_timer_thread.join();
    // Actions queued after the stop belong to no thread; the next thread
    // starts from none.
    std::lock_guard lock(g_pending.mutex);
    g_pending.actions.clear();
    g_pending.stop = false;
}

namespace detail {
size_t pending_timer_actions() {
    std::lock_guard lock(g_pending.mutex);
    return g_pending.actions.size();
}
} // namespace detail

} // namespace nuvoline
