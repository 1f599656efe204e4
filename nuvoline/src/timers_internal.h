#pragma once
// The Timer Thread's active set, apart from its thread so that tests can
// drive it with counts of their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace nuvoline::detail {

// What the thread orders and fires by, copied when the timer is armed: game
// code may rewrite the record of an armed timer at any time.
struct ArmedTimer {
    uint64_t value = 0;
    uint64_t interval = 0;
    uint32_t mq = 0;
    uint32_t msg = 0;
};

// count + counts, or the last count when that lies past it.
uint64_t count_after(uint64_t count, uint64_t counts);

// Actions queued and not yet taken by the Timer Thread: at most one a timer.
size_t pending_timer_actions();

class TimerSet {
public:
    // Arming an armed timer replaces its earlier arming.
    void add(uint32_t timer, const ArmedTimer& t);
    void remove(uint32_t timer);
    bool empty() const { return order_.empty(); }
    // Earliest value first; equal values by the lower record address.
    std::pair<uint32_t, ArmedTimer> first() const;
    // The arming of this timer, if it is in the set.
    std::optional<ArmedTimer> find(uint32_t timer) const;
    // Takes the first timer out; a periodic one goes back in one interval
    // after its previous value, so that its period holds on average, or one
    // interval after now_count once it fell more than an interval behind (a
    // stall: the ticks missed are not made up). Returns what fired.
    std::pair<uint32_t, ArmedTimer> fire_first(uint64_t now_count);

private:
    std::set<std::pair<uint64_t, uint32_t>> order_;
    std::unordered_map<uint32_t, ArmedTimer> armed_;
};

} // namespace nuvoline::detail
