#include "nuvoline/threads.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <blockingconcurrentqueue.h>

#include "nuvoline/messages.h"
#include "threads_internal.h"
#include "vesk/cpu_context.h"
#include "vesk/game.h"
#include "vesk/memory.h"

namespace nuvoline {

constexpr int semaphore_spins = 10000;

struct UltraThreadContext {
    std::thread host;
    moodycamel::LightweightSemaphore run_signal{0, semaphore_spins};
    moodycamel::LightweightSemaphore ready_signal{0, semaphore_spins};
    uint64_t handle = 0;  // what the record's context field holds
    uint32_t thread = 0;  // the record this context belongs to
    // Set by whoever destroys or stops the thread, before its run_signal is
    // released: a forged context field can never bring it back.
    std::atomic<bool> terminated{false};
    // The body has made its last access to console memory.
    bool exited = false; // under g_table_mutex
};

namespace {

ThreadCallbacks g_callbacks;

thread_local bool tl_game_thread = false;
thread_local uint32_t tl_current_thread = 0;
thread_local UltraThreadContext* tl_context = nullptr;

uint32_t g_run_queue_head = 0;
std::atomic<bool> g_stopping{false};

// The record's context field is a handle into this table, never a pointer:
// game code can write anything there, and only a handle that names a live
// context of that very record resolves.
//
// Hand-overs resolve handles on every switch, so reading a slot takes no lock:
// slots live in chunks that are never moved nor freed, and each slot's state
// word (generation and live bit) is checked before and after reading its
// other fields, which writers change only under g_table_mutex and only after
// changing the state word.
struct Slot {
    std::atomic<uint64_t> state{uint64_t(1) << 1}; // generation << 1 | live
    std::atomic<UltraThreadContext*> ctx{nullptr};
    std::atomic<uint32_t> thread{0};

    uint32_t generation() const { return static_cast<uint32_t>(state.load(std::memory_order_relaxed) >> 1); }
    bool live() const { return state.load(std::memory_order_relaxed) & 1; }
    void set_state(uint32_t generation, bool live) {
        state.store((static_cast<uint64_t>(generation) << 1) | (live ? 1 : 0), std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
};
constexpr uint32_t slots_per_chunk = 256;
constexpr uint32_t slot_chunks = 256;
std::mutex g_table_mutex;
// A create and the stop's round-up exclude each other: the stop never sees a
// context whose host thread is not assigned yet, and nothing is created once
// the stop has begun. Taken before g_table_mutex.
std::mutex g_create_mutex;
void (*g_create_hook)() = nullptr;
std::atomic<bool> g_stop_waits_for_create{false};
std::condition_variable g_exit_cv;
std::atomic<Slot*> g_chunks[slot_chunks];
uint32_t g_slot_count = 0; // under g_table_mutex
std::vector<uint32_t> g_free_slots;

moodycamel::BlockingConcurrentQueue<uint64_t> g_cleaner_queue(192);
std::thread g_cleaner;

uint64_t make_handle(uint32_t index, uint32_t generation) {
    return (static_cast<uint64_t>(generation) << 32) | (index + 1);
}

Slot* slot_at(uint32_t index) {
    if (index / slots_per_chunk >= slot_chunks) return nullptr;
    Slot* chunk = g_chunks[index / slots_per_chunk].load(std::memory_order_acquire);
    return chunk ? chunk + index % slots_per_chunk : nullptr;
}

// Under g_table_mutex.
Slot* slot_of(uint64_t handle) {
    uint32_t index = static_cast<uint32_t>(handle) - 1;
    if (static_cast<uint32_t>(handle) == 0 || index >= g_slot_count) return nullptr;
    Slot* s = slot_at(index);
    if (s->generation() != static_cast<uint32_t>(handle >> 32) || s->ctx.load(std::memory_order_relaxed) == nullptr)
        return nullptr;
    return s;
}

uint64_t register_context(UltraThreadContext* ctx) {
    std::lock_guard lock(g_table_mutex);
    uint32_t index;
    if (!g_free_slots.empty()) {
        index = g_free_slots.back();
        g_free_slots.pop_back();
    } else {
        index = g_slot_count;
        if (index / slots_per_chunk >= slot_chunks) throw std::runtime_error("Too many console threads");
        std::atomic<Slot*>& chunk = g_chunks[index / slots_per_chunk];
        if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Slot[slots_per_chunk], std::memory_order_release);
        ++g_slot_count;
    }
    Slot& s = *slot_at(index);
    s.ctx.store(ctx, std::memory_order_relaxed);
    s.thread.store(ctx->thread, std::memory_order_relaxed);
    // Published: readers that see the live state see the fields above.
    std::atomic_thread_fence(std::memory_order_release);
    s.state.store((static_cast<uint64_t>(s.generation()) << 1) | 1, std::memory_order_relaxed);
    ctx->handle = make_handle(index, s.generation());
    return ctx->handle;
}

void free_slot_locked(uint64_t handle) {
    uint32_t index = static_cast<uint32_t>(handle) - 1;
    Slot& s = *slot_at(index);
    uint32_t generation = s.generation() + 1;
    if (generation == 0) generation = 1;
    s.set_state(generation, false);
    s.ctx.store(nullptr, std::memory_order_relaxed);
    s.thread.store(0, std::memory_order_relaxed);
    g_free_slots.push_back(index);
}

uint64_t context_field(uint8_t* rdram, uint32_t thread) {
    uint64_t v;
    std::memcpy(&v, vesk::mem::host(rdram, thread + thread_off::context), sizeof(v));
    return v;
}

void set_context_field(uint8_t* rdram, uint32_t thread, uint64_t v) {
    std::memcpy(vesk::mem::host(rdram, thread + thread_off::context), &v, sizeof(v));
}

// Takes no lock (see Slot).
UltraThreadContext* resolve(uint8_t* rdram, uint32_t thread) {
    uint64_t handle = context_field(rdram, thread);
    if (static_cast<uint32_t>(handle) == 0) return nullptr;
    Slot* s = slot_at(static_cast<uint32_t>(handle) - 1);
    if (!s) return nullptr;
    const uint64_t expected = ((handle >> 32) << 1) | 1;
    if (s->state.load(std::memory_order_acquire) != expected) return nullptr;
    UltraThreadContext* ctx = s->ctx.load(std::memory_order_relaxed);
    const uint32_t owner = s->thread.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s->state.load(std::memory_order_relaxed) != expected) return nullptr;
    if (!ctx || owner != thread) return nullptr;
    return ctx;
}

void retire(UltraThreadContext* ctx) {
    std::lock_guard lock(g_table_mutex);
    if (Slot* s = slot_of(ctx->handle)) s->set_state(s->generation(), false);
}

// This context still owns its record: not destroyed, not stopped.
bool owns_record(uint8_t* rdram, UltraThreadContext* ctx) {
    return !ctx->terminated.load(std::memory_order_acquire) && context_field(rdram, ctx->thread) == ctx->handle;
}

int32_t priority_of(uint8_t* rdram, uint32_t thread) { return vesk::ld_s32(rdram, thread + thread_off::priority); }

void set_state_runnable(uint8_t* rdram, uint32_t thread) { vesk::st_u16(rdram, thread + thread_off::state, 1); }

void report_dropped(uint32_t thread) {
    if (!detail::stopping())
        std::fprintf(stderr, "Console thread 0x%08X has no valid context; it is dropped from the run queue\n", thread);
}

// Nobody left to hand the processor to. A stop that began after the caller's
// last check has taken every context: the caller unwinds as a stopped thread
// instead of ending the process.
[[noreturn]] void no_threads_left() {
    detail::check_stop();
    throw std::runtime_error("No threads left to run!\n");
}

// Pops run-queue heads until one with a host side is found and releases it.
// A record whose context field no longer resolves cannot run: it is dropped.
bool release_next(uint8_t* rdram) {
    while (!tq_is_empty(rdram, run_queue_id)) {
        uint32_t next = tq_pop(rdram, run_queue_id);
        if (UltraThreadContext* ctx = resolve(rdram, next)) {
            ctx->run_signal.signal();
            return true;
        }
        report_dropped(next);
    }
    return false;
}

void game_thread_body(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg, UltraThreadContext* ctx) {
    tl_current_thread = thread;
    tl_game_thread = true;
    tl_context = ctx;

    std::string name;
    if (g_callbacks.thread_display_name)
        name = g_callbacks.thread_display_name(vesk::mem::host(rdram, thread));
    else
        name = "Game Thread " + std::to_string(vesk::ld_s32(rdram, thread + thread_off::id));
    set_host_thread_name(name);
    ctx->ready_signal.signal();

    try {
        block_until_resumed(rdram, ctx);
        if (owns_record(rdram, ctx))
            vesk::enter_game_thread(rdram, entry, vesk::ld_u32(rdram, thread + thread_off::initial_stack), arg);
    } catch (const thread_terminated&) {
    }

    bool out_of_threads = false;
    if (owns_record(rdram, ctx)) {
        // The entry returned or the thread destroyed itself: it gives up the
        // processor for good.
        set_context_field(rdram, thread, 0);
        retire(ctx);
        if (!detail::stopping() && !release_next(rdram)) out_of_threads = true;
    }
    {
        std::lock_guard lock(g_table_mutex);
        ctx->exited = true;
    }
    g_exit_cv.notify_all();
    g_cleaner_queue.enqueue(ctx->handle);
    if (out_of_threads) throw std::runtime_error("No threads left to run!\n");
}

void thread_cleaner_body() {
    while (!vesk::exit_requested.load()) {
        uint64_t handle;
        if (!g_cleaner_queue.wait_dequeue_timed(handle, 10000)) continue;
        UltraThreadContext* ctx = nullptr;
        {
            std::lock_guard create_lock(g_create_mutex);
            std::lock_guard lock(g_table_mutex);
            Slot* s = slot_of(handle);
            if (s && s->ctx.load(std::memory_order_relaxed)->exited) {
                ctx = s->ctx.load(std::memory_order_relaxed);
                free_slot_locked(handle);
            }
        }
        if (!ctx) continue; // already taken by the stop
        ctx->host.join();
        delete ctx;
    }
}

} // namespace

namespace detail {
bool stopping() { return g_stopping.load(std::memory_order_acquire); }

void check_stop() {
    if (tl_context && stopping()) throw thread_terminated();
}

void set_create_hook(void (*hook)()) { g_create_hook = hook; }
bool stop_waits_for_create() { return g_stop_waits_for_create.load(); }
} // namespace detail

void install_thread_callbacks(const ThreadCallbacks& callbacks) { g_callbacks = callbacks; }

void mark_game_thread() { tl_game_thread = true; }
bool is_game_thread() { return tl_game_thread; }
uint32_t current_thread_vram() { return tl_current_thread; }

// Thread queues

namespace {
uint32_t head_word(uint8_t* rdram, uint32_t queue) {
    return queue == run_queue_id ? g_run_queue_head : vesk::ld_u32(rdram, queue);
}
void set_head_word(uint8_t* rdram, uint32_t queue, uint32_t v) {
    if (queue == run_queue_id)
        g_run_queue_head = v;
    else
        vesk::st_u32(rdram, queue, v);
}
} // namespace

void tq_insert(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    int32_t priority = priority_of(rdram, thread);
    uint32_t prev = 0;
    uint32_t cur = head_word(rdram, queue);
    while (cur != 0 && priority_of(rdram, cur) > priority) {
        prev = cur;
        cur = vesk::ld_u32(rdram, cur + thread_off::next);
    }
    vesk::st_u32(rdram, thread + thread_off::next, cur);
    if (prev == 0)
        set_head_word(rdram, queue, thread);
    else
        vesk::st_u32(rdram, prev + thread_off::next, thread);
    vesk::st_u32(rdram, thread + thread_off::queue, queue);
}

uint32_t tq_pop(uint8_t* rdram, uint32_t queue) {
    uint32_t head = head_word(rdram, queue);
    set_head_word(rdram, queue, vesk::ld_u32(rdram, head + thread_off::next));
    vesk::st_u32(rdram, head + thread_off::queue, 0);
    return head;
}

void tq_remove(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    if (queue == 0) return;
    uint32_t prev = 0;
    uint32_t cur = head_word(rdram, queue);
    while (cur != 0) {
        uint32_t next = vesk::ld_u32(rdram, cur + thread_off::next);
        if (cur == thread) {
            if (prev == 0)
                set_head_word(rdram, queue, next);
            else
                vesk::st_u32(rdram, prev + thread_off::next, next);
            return;
        }
        prev = cur;
        cur = next;
    }
}

bool tq_is_empty(uint8_t* rdram, uint32_t queue) { return head_word(rdram, queue) == 0; }
uint32_t tq_head(uint8_t* rdram, uint32_t queue) { return head_word(rdram, queue); }

void mark_runnable(uint8_t* rdram, uint32_t thread) {
    tq_insert(rdram, run_queue_id, thread);
    set_state_runnable(rdram, thread);
}

// Hand-over

void block_until_resumed(uint8_t* rdram, UltraThreadContext* context) {
    context->run_signal.wait();
    if (!owns_record(rdram, context)) throw thread_terminated();
}

void switch_to_thread(uint8_t* rdram, uint32_t thread) {
    if (!tl_context) throw std::logic_error("A hand-over outside a console thread");
    if (UltraThreadContext* target = resolve(rdram, thread)) {
        target->run_signal.signal();
    } else {
        report_dropped(thread);
        if (!release_next(rdram)) no_threads_left();
    }
    block_until_resumed(rdram, tl_context);
}

void yield_to_next(uint8_t* rdram) {
    detail::check_stop();
    if (!tl_context) throw std::logic_error("A console thread must wait, but this host thread runs none");
    if (!release_next(rdram)) no_threads_left();
    block_until_resumed(rdram, tl_context);
}

void preempt_if_needed(uint8_t* rdram) {
    detail::check_stop();
    uint32_t self = tl_current_thread;
    if (self == 0 || tq_is_empty(rdram, run_queue_id)) return;
    uint32_t head = tq_head(rdram, run_queue_id);
    if (priority_of(rdram, head) <= priority_of(rdram, self)) return;
    tq_pop(rdram, run_queue_id);
    tq_insert(rdram, run_queue_id, self);
    set_state_runnable(rdram, self);
    switch_to_thread(rdram, head);
}

// Thread operations

void create_game_thread(uint8_t* rdram, uint32_t thread, uint32_t id, uint32_t entry, uint32_t arg, uint32_t stack,
                        int32_t priority) {
    detail::check_stop();
    std::lock_guard create_lock(g_create_mutex);
    // A stop that began before this create: nothing new may start.
    if (detail::stopping()) throw thread_terminated();
    vesk::st_u32(rdram, thread + thread_off::next, 0);
    vesk::st_u32(rdram, thread + thread_off::queue, 0);
    vesk::st_u32(rdram, thread + thread_off::priority, static_cast<uint32_t>(priority));
    vesk::st_u32(rdram, thread + thread_off::id, id);
    vesk::st_u16(rdram, thread + thread_off::state, 0);
    vesk::st_u32(rdram, thread + thread_off::initial_stack, stack - 16);

    auto* ctx = new UltraThreadContext;
    ctx->thread = thread;
    uint64_t handle = register_context(ctx);
    set_context_field(rdram, thread, handle);
    if (g_create_hook) g_create_hook();
    try {
        ctx->host = std::thread(game_thread_body, rdram, thread, entry, arg, ctx);
    } catch (...) {
        set_context_field(rdram, thread, 0);
        {
            std::lock_guard lock(g_table_mutex);
            free_slot_locked(handle);
        }
        delete ctx;
        throw;
    }
    ctx->ready_signal.wait();
}

void start_game_thread(uint8_t* rdram, uint32_t thread) {
    if (tl_current_thread != 0) {
        mark_runnable(rdram, thread);
        preempt_if_needed(rdram);
        return;
    }
    // The "Game Start Thread" boots the game: the thread runs at once.
    set_state_runnable(rdram, thread);
    if (UltraThreadContext* ctx = resolve(rdram, thread)) ctx->run_signal.signal();
}

void destroy_game_thread(uint8_t* rdram, uint32_t thread) {
    if (thread == 0) thread = tl_current_thread;
    if (thread == 0) return;
    if (thread == tl_current_thread) throw thread_terminated();
    if (vesk::ld_u16(rdram, thread + thread_off::state) != 0)
        tq_remove(rdram, vesk::ld_u32(rdram, thread + thread_off::queue), thread);
    UltraThreadContext* ctx = resolve(rdram, thread);
    if (!ctx) return;
    set_context_field(rdram, thread, 0);
    ctx->terminated.store(true, std::memory_order_release);
    retire(ctx);
    ctx->run_signal.signal();
}

void set_game_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority) {
    if (thread == 0) thread = tl_current_thread;
    if (thread == 0) return;
    if (priority_of(rdram, thread) == priority) return;
    vesk::st_u32(rdram, thread + thread_off::priority, static_cast<uint32_t>(priority));
    if (thread != tl_current_thread && vesk::ld_u16(rdram, thread + thread_off::state) != 0) {
        uint32_t queue = vesk::ld_u32(rdram, thread + thread_off::queue);
        if (queue != 0) {
            tq_remove(rdram, queue, thread);
            tq_insert(rdram, queue, thread);
        }
    }
    preempt_if_needed(rdram);
}

int32_t get_game_thread_priority(uint8_t* rdram, uint32_t thread) {
    if (thread == 0) thread = tl_current_thread;
    if (thread == 0) return 0;
    return priority_of(rdram, thread);
}

void idle_forever(uint8_t* rdram) {
    for (;;) {
        block_on_external_message(rdram);
        preempt_if_needed(rdram);
    }
}

void set_host_thread_name(const std::string& name) {
    // The kernel keeps 15 characters.
    std::string shortened = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortened.c_str());
}

void set_host_thread_priority(int level) {
    if (level < 0 || level > 4) throw std::runtime_error("Invalid thread priority!");
}

void start_thread_cleaner() { g_cleaner = std::thread(thread_cleaner_body); }

void join_thread_cleaner() { g_cleaner.join(); }

bool stop_game_threads(uint8_t* rdram, uint32_t timeout_ms) {
    (void)rdram;
    g_stopping.store(true, std::memory_order_release);

    std::vector<UltraThreadContext*> all;
    {
        std::unique_lock create_lock(g_create_mutex, std::try_to_lock);
        if (!create_lock.owns_lock()) {
            g_stop_waits_for_create.store(true);
            create_lock.lock();
            g_stop_waits_for_create.store(false);
        }
        std::lock_guard lock(g_table_mutex);
        for (uint32_t i = 0; i < g_slot_count; ++i) {
            UltraThreadContext* ctx = slot_at(i)->ctx.load(std::memory_order_relaxed);
            if (!ctx) continue;
            all.push_back(ctx);
            free_slot_locked(ctx->handle);
        }
    }
    for (UltraThreadContext* ctx : all) {
        ctx->terminated.store(true, std::memory_order_release);
        ctx->run_signal.signal();
    }
    detail::wake_external_waiters(all.size());

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool every_one_ended = true;
    {
        std::unique_lock lock(g_table_mutex);
        for (UltraThreadContext* ctx : all) {
            if (!g_exit_cv.wait_until(lock, deadline, [ctx] { return ctx->exited; })) every_one_ended = false;
        }
    }
    for (UltraThreadContext* ctx : all) {
        bool exited;
        {
            std::lock_guard lock(g_table_mutex);
            exited = ctx->exited;
        }
        // A straggler keeps its context: its host thread may still use it.
        if (!exited) continue;
        ctx->host.join();
        delete ctx;
    }
    uint64_t stale;
    while (g_cleaner_queue.try_dequeue(stale)) {
    }
    if (!every_one_ended) {
        std::fprintf(stderr, "Some console threads did not stop\n");
        return false;
    }
    g_run_queue_head = 0;
    detail::discard_external_messages();
    g_stopping.store(false, std::memory_order_release);
    return true;
}

size_t game_thread_count() {
    std::lock_guard lock(g_table_mutex);
    size_t n = 0;
    for (uint32_t i = 0; i < g_slot_count; ++i) n += slot_at(i)->ctx.load(std::memory_order_relaxed) != nullptr;
    return n;
}

} // namespace nuvoline
