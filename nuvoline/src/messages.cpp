#include "nuvoline/messages.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <blockingconcurrentqueue.h>

#include "nuvoline/threads.h"
#include "nuvoline/ultra.h"
#include "threads_internal.h"
#include "vesk/memory.h"

namespace nuvoline {

namespace {

moodycamel::BlockingConcurrentQueue<QueuedMessage> g_external(192);
std::atomic<uint32_t> g_flags{0};

// Host messages whose queue was full and whose kind is retried. They stay on
// this side list, touched only by the running game thread, and are tried again
// at every later delivery point, after the messages that came meanwhile: a
// retried message goes behind newer ones, and the idle loop never spins on a
// message whose queue stays full (it sleeps until something new arrives).
std::mutex g_aside_mutex;
std::vector<QueuedMessage> g_aside;
std::atomic<bool> g_aside_nonempty{false};

enum class Delivery { Stored, Dropped, Retry };

int32_t field(uint8_t* rdram, uint32_t mq, uint32_t off) { return vesk::ld_s32(rdram, mq + off); }

// Steps shared by every store: the slot, the word, the count and one waiter.
void store_message(uint8_t* rdram, uint32_t mq, uint32_t mesg, bool jam) {
    int32_t count = field(rdram, mq, mq_off::msg_count);
    int32_t first = field(rdram, mq, mq_off::first);
    int32_t valid = field(rdram, mq, mq_off::valid_count);
    int32_t slot;
    if (jam) {
        first = (first + count - 1) % count;
        vesk::st_u32(rdram, mq + mq_off::first, static_cast<uint32_t>(first));
        slot = first;
    } else {
        slot = (first + valid) % count;
    }
    uint32_t ring = vesk::ld_u32(rdram, mq + mq_off::msg);
    vesk::st_u32(rdram, ring + 4 * static_cast<uint32_t>(slot), mesg);
    vesk::st_u32(rdram, mq + mq_off::valid_count, static_cast<uint32_t>(valid + 1));
    if (!tq_is_empty(rdram, mq + mq_off::mtqueue)) mark_runnable(rdram, tq_pop(rdram, mq + mq_off::mtqueue));
}

bool is_full(uint8_t* rdram, uint32_t mq) {
    return field(rdram, mq, mq_off::valid_count) >= field(rdram, mq, mq_off::msg_count);
}

Delivery deliver_one(uint8_t* rdram, const QueuedMessage& m) {
    if (m.mq == 0) return Delivery::Dropped; // a wake-up, not a message
    if (!is_full(rdram, m.mq)) {
        store_message(rdram, m.mq, m.mesg, m.jam);
        return Delivery::Stored;
    }
    return m.retry_when_full ? Delivery::Retry : Delivery::Dropped;
}

// Tries the older retries again, then keeps what is still waiting (older
// first) followed by the retries of this pass.
void settle_retries(uint8_t* rdram, std::vector<QueuedMessage>& fresh);

uint32_t running_thread_or_fail() {
    uint32_t self = current_thread_vram();
    if (self == 0) throw std::logic_error("A message call must wait, but this host thread runs no console thread");
    return self;
}

} // namespace

namespace detail {
void wake_external_waiters(size_t count) {
    for (size_t i = 0; i < count; ++i) g_external.enqueue(QueuedMessage{0, 0, false, false});
}

void discard_external_messages() {
    QueuedMessage m;
    while (g_external.try_dequeue(m)) {
    }
    std::lock_guard lock(g_aside_mutex);
    g_aside.clear();
    g_aside_nonempty.store(false);
}
} // namespace detail

void set_message_queue_flags(const bool (&flags)[7]) {
    // Written out: GCC 12's -fsanitize=undefined folds the loop form into
    // seven reads of flags[0].
    const uint32_t mask = uint32_t{flags[0]} | uint32_t{flags[1]} << 1 | uint32_t{flags[2]} << 2 |
                          uint32_t{flags[3]} << 3 | uint32_t{flags[4]} << 4 | uint32_t{flags[5]} << 5 |
                          uint32_t{flags[6]} << 6;
    g_flags.store(mask);
}

uint32_t message_queue_flags() { return g_flags.load(); }

void post_external_message(uint32_t mq, uint32_t mesg, bool jam, EventKind kind) {
    if (mq == 0) return;
    bool retry = (g_flags.load(std::memory_order_relaxed) >> static_cast<uint32_t>(kind)) & 1;
    g_external.enqueue(QueuedMessage{mq, mesg, jam, retry});
}

bool deliver_send(uint8_t* rdram, uint32_t mq, uint32_t mesg, bool jam, bool block) {
    while (is_full(rdram, mq)) {
        if (!block) return false;
        tq_insert(rdram, mq + mq_off::fullqueue, running_thread_or_fail());
        yield_to_next(rdram);
    }
    store_message(rdram, mq, mesg, jam);
    return true;
}

bool deliver_recv(uint8_t* rdram, uint32_t mq, uint32_t out, bool block) {
    while (field(rdram, mq, mq_off::valid_count) == 0) {
        if (!block) return false;
        tq_insert(rdram, mq + mq_off::mtqueue, running_thread_or_fail());
        yield_to_next(rdram);
    }
    int32_t first = field(rdram, mq, mq_off::first);
    int32_t count = field(rdram, mq, mq_off::msg_count);
    uint32_t ring = vesk::ld_u32(rdram, mq + mq_off::msg);
    if (out != 0) vesk::st_u32(rdram, out, vesk::ld_u32(rdram, ring + 4 * static_cast<uint32_t>(first)));
    vesk::st_u32(rdram, mq + mq_off::first, static_cast<uint32_t>((first + 1) % count));
    vesk::st_u32(rdram, mq + mq_off::valid_count, static_cast<uint32_t>(field(rdram, mq, mq_off::valid_count) - 1));
    if (!tq_is_empty(rdram, mq + mq_off::fullqueue)) mark_runnable(rdram, tq_pop(rdram, mq + mq_off::fullqueue));
    return true;
}

namespace {
int32_t send_or_jam(uint8_t* rdram, uint32_t mq, uint32_t mesg, int32_t flag, bool jam) {
    if (!is_game_thread()) {
        // Host threads never touch console queues and never block.
        if (mq != 0) g_external.enqueue(QueuedMessage{mq, mesg, jam, false});
        return 0;
    }
    drain_external_messages(rdram);
    bool stored = deliver_send(rdram, mq, mesg, jam, flag == 1);
    preempt_if_needed(rdram);
    return stored ? 0 : -1;
}
} // namespace

int32_t send_mesg(uint8_t* rdram, uint32_t mq, uint32_t mesg, int32_t flag) {
    return send_or_jam(rdram, mq, mesg, flag, false);
}

int32_t jam_mesg(uint8_t* rdram, uint32_t mq, uint32_t mesg, int32_t flag) {
    return send_or_jam(rdram, mq, mesg, flag, true);
}

int32_t recv_mesg(uint8_t* rdram, uint32_t mq, uint32_t out, int32_t flag) {
    drain_external_messages(rdram);
    bool taken = deliver_recv(rdram, mq, out, flag == 1);
    preempt_if_needed(rdram);
    return taken ? 0 : -1;
}

namespace {
void settle_retries(uint8_t* rdram, std::vector<QueuedMessage>& fresh) {
    if (!g_aside_nonempty.load(std::memory_order_acquire) && fresh.empty()) return;
    std::lock_guard lock(g_aside_mutex);
    size_t kept = 0;
    for (const QueuedMessage& m : g_aside) {
        if (deliver_one(rdram, m) == Delivery::Retry) g_aside[kept++] = m;
    }
    g_aside.resize(kept);
    g_aside.insert(g_aside.end(), fresh.begin(), fresh.end());
    g_aside_nonempty.store(!g_aside.empty(), std::memory_order_release);
}

void deliver_taken(uint8_t* rdram, const QueuedMessage& m) {
    std::vector<QueuedMessage> fresh;
    if (deliver_one(rdram, m) == Delivery::Retry) fresh.push_back(m);
    settle_retries(rdram, fresh);
}
} // namespace

void drain_external_messages(uint8_t* rdram) {
    detail::check_stop();
    QueuedMessage m;
    std::vector<QueuedMessage> fresh;
    while (g_external.try_dequeue(m)) {
        if (deliver_one(rdram, m) == Delivery::Retry) fresh.push_back(m);
    }
    settle_retries(rdram, fresh);
}

void block_on_external_message(uint8_t* rdram) {
    detail::check_stop();
    QueuedMessage m;
    g_external.wait_dequeue(m);
    detail::check_stop();
    deliver_taken(rdram, m);
}

void block_on_external_message_for(uint8_t* rdram, uint32_t ms) {
    detail::check_stop();
    QueuedMessage m;
    if (!g_external.try_dequeue(m) && !g_external.wait_dequeue_timed(m, static_cast<int64_t>(ms) * 1000)) return;
    detail::check_stop();
    deliver_taken(rdram, m);
}

} // namespace nuvoline
