#include "nuvoline/events.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <blockingconcurrentqueue.h>

#include "events_internal.h"
#include "nuvoline/error.h"
#include "nuvoline/input.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/time.h"
#include "vesk/memory.h"

namespace nuvoline {

namespace {

EventsCallbacks g_events_callbacks;
RspCallbacks g_rsp_callbacks;

std::mutex g_events_mutex; // registrations and both video states
EventRegistration g_reg;
ViState g_current;
ViState g_pending;

moodycamel::BlockingConcurrentQueue<GfxAction> g_gfx_actions(192);

// The screen update the VI Thread queued that the Gfx Thread has not taken
// yet, under the events mutex. A field that finds it still there queues
// nothing (no blank frame either) and only leaves its register set for it:
// a renderer slower than the fields drops fields, as the console's video
// interface would, instead of piling them up ahead of the game's tasks and
// the settings changes.
struct ScreenSlot {
    bool queued = false;
    bool refreshed = false;
    ViRegisters regs{};
};
ScreenSlot g_screen;
moodycamel::BlockingConcurrentQueue<const OSTask*> g_sp_tasks(192);

std::atomic<int32_t> g_setup_result{0};
std::atomic<renderer::GraphicsApi> g_api_in_use{renderer::GraphicsApi::Auto};
std::atomic<int32_t> g_refresh_rate{0};
std::atomic<float> g_render_scale{1.0f};
ViRegisters g_presented; // the Gfx Thread's copy

std::thread g_gfx_thread;
std::thread g_vi_thread;
std::thread g_sp_thread;

// The mode used before a game runs, in the word layout of a record in rdram.
const uint32_t g_builtin_mode[20] = {
    0x02000000, // type 2 in the first byte
    0x311E, 0x140, 0x03E52239, 0x20D, 0xC15, 0x0C150C15, 0x006C02EC, 0x200, 0,
    0x280, 0x400, 0x002501FF, 0x000E0204, 2, // first field
    0x280, 0x400, 0x002501FF, 0x000E0204, 2, // second field
};

uint32_t mode_word(const uint8_t* mode, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, mode + off, 4);
    return v;
}

void post(uint32_t mq, uint32_t msg, EventKind kind) {
    if (mq != 0) post_external_message(mq, msg, false, kind);
}

void post_locked(uint32_t EventRegistration::*mq, uint32_t EventRegistration::*msg, EventKind kind) {
    std::lock_guard lock(g_events_mutex);
    post(g_reg.*mq, g_reg.*msg, kind);
}

void vi_thread_body() {
    set_host_thread_name("VI Thread");
    set_host_thread_priority(ThreadPriority::Critical);
    detail::ViFieldState st;
    uint64_t field = 0;
    while (!vesk::exit_requested.load()) {
        auto deadline = clock_origin() + detail::field_deadline(field);
        auto now = Clock::now();
        if (deadline > now && deadline - now < std::chrono::seconds(2)) sleep_until(deadline);
        field = static_cast<uint64_t>(nanos_since_start()) * 60 / 1'000'000'000 + 1;
        detail::vi_field(st);
    }
}

void gfx_thread_body(uint8_t* rdram, moodycamel::LightweightSemaphore* started, vesk::WindowHandle window) {
    set_host_thread_name("Gfx Thread");
    set_host_thread_priority(ThreadPriority::Normal);
    renderer::GraphicsConfig last_applied = renderer::current_graphics_config();
    std::unique_ptr<renderer::RendererContext> ctx =
        renderer::create_render_context(rdram, window, last_applied.developer_mode);
    if (!ctx) {
        // A factory that gives nothing is a failed set-up, not a fault.
        g_setup_result.store(detail::no_context_result);
        started->signal();
        return;
    }
    g_api_in_use.store(ctx->api_in_use());
    if (!ctx->is_usable()) {
        g_setup_result.store(static_cast<int32_t>(ctx->setup_status()));
        started->signal();
        ctx.reset();
        return;
    }
    g_setup_result.store(0);
    if (g_events_callbacks.on_gfx_ready) g_events_callbacks.on_gfx_ready();
    rsp_init();
    started->signal();

    GfxAction action;
    while (!vesk::exit_requested.load()) {
        if (g_gfx_actions.wait_dequeue_timed(action, 1000)) {
            detail::taken_gfx_action(action);
            detail::handle_gfx_action(*ctx, action, last_applied);
        }
    }
    vesk::gfx_shutdown_signal.wait();
    ctx->tear_down();
    ctx.reset();
}

void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* started) {
    set_host_thread_name("SP Task Thread");
    set_host_thread_priority(ThreadPriority::Normal);
    started->signal();
    for (;;) {
        const OSTask* task = nullptr;
        g_sp_tasks.wait_dequeue(task);
        if (!task) return;
        if (!run_rsp_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            fatal_exit(__FILE__, __LINE__, "task_thread_func", 1);
        }
        post_locked(&EventRegistration::sp_mq, &EventRegistration::sp_msg, EventKind::Sp);
    }
}

std::string setup_failure_detail(int32_t result, renderer::GraphicsApi api, bool& known) {
    const std::string hint = "\nPlease make sure your GPU drivers and your OS are up to date.";
    known = true;
    switch (result) {
    case 1: return "Failed to load dynamic libraries. Make sure the DLLs are next to the vesk executable.";
    case 2: return renderer::api_label(api) + " is not supported on this platform. Please select a different graphics API.";
    case 3: return "Unable to initialize " + renderer::api_label(api) + "." + hint;
    case 4: return "Unable to find compatible graphics device." + hint;
    case detail::no_context_result: return "The renderer could not be created." + hint;
    }
    known = false;
    return {};
}

} // namespace

void show_startup_error(const std::string& detail) {
    show_error_message(("An error has been encountered on startup: " + detail).c_str());
}

void install_events_callbacks(const EventsCallbacks& callbacks) { g_events_callbacks = callbacks; }
void install_rsp_callbacks(const RspCallbacks& callbacks) { g_rsp_callbacks = callbacks; }

void rsp_init() {
    if (g_rsp_callbacks.init) g_rsp_callbacks.init();
}

bool run_rsp_task(uint8_t* rdram, const OSTask* task) {
    return g_rsp_callbacks.run_task && g_rsp_callbacks.run_task(rdram, task);
}

void set_event_message(uint8_t*, uint32_t event, uint32_t mq, uint32_t msg) {
    std::lock_guard lock(g_events_mutex);
    switch (event) {
    case event_sp: g_reg.sp_mq = mq, g_reg.sp_msg = msg; break;
    case event_si: g_reg.si_mq = mq, g_reg.si_msg = msg; break;
    case event_ai: g_reg.ai_mq = mq, g_reg.ai_msg = msg; break;
    case event_dp: g_reg.dp_mq = mq, g_reg.dp_msg = msg; break;
    default: break;
    }
}

void set_vi_event(uint8_t*, uint32_t mq, uint32_t msg, uint32_t count) {
    std::lock_guard lock(g_events_mutex);
    g_pending.vi_mq = mq;
    g_pending.vi_msg = msg;
    g_pending.retrace_count = count;
}

void vi_set_mode(uint8_t* rdram, uint32_t mode) {
    std::lock_guard lock(g_events_mutex);
    g_pending.mode = vesk::mem::host(rdram, mode);
    g_pending.control = vesk::ld_u32(rdram, mode + vimode_off::ctrl);
}

void vi_swap_buffer(uint8_t*, uint32_t framebuffer) {
    std::lock_guard lock(g_events_mutex);
    g_pending.framebuffer = framebuffer;
}

void vi_set_special_features(uint32_t features) {
    std::lock_guard lock(g_events_mutex);
    uint32_t& c = g_pending.control;
    if (features & 0x01) c |= 0x08; // gamma
    if (features & 0x02) c &= ~0x08u;
    if (features & 0x04) c |= 0x04; // gamma dither
    if (features & 0x08) c &= ~0x04u;
    if (features & 0x10) c |= 0x10; // divot
    if (features & 0x20) c &= ~0x10u;
    if (features & 0x40) c = (c & ~0x10300u) | 0x10000u; // dither filter on, anti-aliasing off
    if (features & 0x80) {
        c &= ~0x10000u;
        if (g_pending.mode) c |= mode_word(g_pending.mode, vimode_off::ctrl) & 0x300u;
    }
}

void vi_set_blank(uint32_t flag) {
    std::lock_guard lock(g_events_mutex);
    if ((flag & 0xFF) != 0)
        g_pending.flags |= vi_flag_blank;
    else
        g_pending.flags &= ~vi_flag_blank;
}

void dispatch_sp_task(uint8_t* rdram, uint32_t task) {
    const OSTask* record = reinterpret_cast<const OSTask*>(vesk::mem::host(rdram, task));
    if (record->type == task_type_graphics) {
        SpTaskAction action;
        std::memcpy(&action.task, record, sizeof(OSTask));
        g_gfx_actions.enqueue(action);
    } else {
        g_sp_tasks.enqueue(record);
    }
}

void dispatch_rdp_range(uint32_t start, uint32_t end) { g_gfx_actions.enqueue(RdpListAction{start, end}); }

void send_si_message() { post(g_reg.si_mq, g_reg.si_msg, EventKind::Si); }

void queue_config_update() { g_gfx_actions.enqueue(UpdateConfigAction{}); }

const ViRegisters* vi_registers() { return &g_presented; }
int32_t presented_refresh_rate() { return g_refresh_rate.load(); }
float presented_render_scale() { return g_render_scale.load(); }
int32_t renderer_setup_result() { return g_setup_result.load(); }
renderer::GraphicsApi renderer_api_in_use() { return g_api_in_use.load(); }

void start_event_threads(uint8_t* rdram, vesk::WindowHandle window) {
    moodycamel::LightweightSemaphore gfx_started, task_started;
    g_gfx_thread = std::thread(gfx_thread_body, rdram, &gfx_started, window);
    g_sp_thread = std::thread(task_thread_func, rdram, &task_started);
    gfx_started.wait();
    task_started.wait();
    int32_t result = g_setup_result.load();
    if (result == 0) {
        g_vi_thread = std::thread(vi_thread_body);
        return;
    }
    bool known;
    std::string detail = setup_failure_detail(result, g_api_in_use.load(), known);
    if (known) show_startup_error(detail);
    throw std::runtime_error("Failed to initialize the renderer");
}

void stop_event_threads() {
    // After a failed renderer start the VI Thread never ran; only what was
    // started is joined.
    if (g_gfx_thread.joinable()) g_gfx_thread.join();
    if (g_vi_thread.joinable()) g_vi_thread.join();
    if (g_sp_thread.joinable()) {
        g_sp_tasks.enqueue(nullptr);
        g_sp_thread.join();
    }
}

namespace detail {

const uint8_t* builtin_vi_mode() { return reinterpret_cast<const uint8_t*>(g_builtin_mode); }

ViRegisters compute_vi_registers(const ViState& s) {
    const uint8_t* m = s.mode;
    ViRegisters r;
    r.status = s.control;
    r.origin = virtual_to_physical(s.framebuffer) + mode_word(m, vimode_off::origin);
    r.width = mode_word(m, vimode_off::width);
    r.burst = mode_word(m, vimode_off::burst);
    r.leap = mode_word(m, vimode_off::leap);
    r.v_sync = mode_word(m, vimode_off::v_sync);
    r.h_sync = mode_word(m, vimode_off::h_sync);
    r.h_start = (s.flags & vi_flag_blank) ? 0 : mode_word(m, vimode_off::h_start);
    r.v_start = mode_word(m, vimode_off::v_start);
    r.v_burst = mode_word(m, vimode_off::v_burst);
    r.intr = mode_word(m, vimode_off::v_intr);
    r.x_scale = mode_word(m, vimode_off::x_scale);
    r.y_scale = mode_word(m, vimode_off::y_scale);
    r.current = 0;
    return r;
}

void vi_field(ViFieldState& st) {
    bool started = vesk::game_has_started();
    bool queue_field;
    {
        std::lock_guard lock(g_events_mutex);
        queue_field = !g_screen.queued;
        if (queue_field) {
            g_screen.queued = true;
            g_screen.refreshed = false;
        } else {
            g_screen.regs = st.last;
            g_screen.refreshed = true;
        }
    }
    if (queue_field && !started) {
        uint32_t fb = blank_framebuffers[st.next_blank];
        st.next_blank ^= 1;
        {
            std::lock_guard lock(g_events_mutex);
            g_pending.mode = builtin_vi_mode();
            g_pending.control = 0x311E;
            g_pending.framebuffer = fb;
        }
        g_gfx_actions.enqueue(DummyWorkloadAction{fb});
    }
    if (queue_field) g_gfx_actions.enqueue(ScreenUpdateAction{st.last});
    {
        std::lock_guard lock(g_events_mutex);
        if (g_pending.mode) {
            st.last = compute_vi_registers(g_pending);
            g_current = g_pending;
        }
    }
    if (started) {
        std::lock_guard lock(g_events_mutex);
        if (st.countdown == 1) {
            post(g_current.vi_mq, g_current.vi_msg, EventKind::Vi);
            st.countdown = g_current.retrace_count;
        } else {
            --st.countdown;
        }
        post(g_reg.ai_mq, g_reg.ai_msg, EventKind::Ai);
    }
    if (g_events_callbacks.on_vertical_retrace) g_events_callbacks.on_vertical_retrace();
}

void handle_gfx_action(renderer::RendererContext& ctx, const GfxAction& action,
                       renderer::GraphicsConfig& last_applied) {
    if (auto* sp = std::get_if<SpTaskAction>(&action)) {
        // SP first, so the game builds its next frame while this one renders.
        post_locked(&EventRegistration::sp_mq, &EventRegistration::sp_msg, EventKind::Sp);
        after_gfx_task_hook();
        ctx.render_task(&sp->task);
        post_locked(&EventRegistration::dp_mq, &EventRegistration::dp_msg, EventKind::Dp);
    } else if (auto* screen = std::get_if<ScreenUpdateAction>(&action)) {
        g_presented = screen->regs;
        ctx.present_field();
        g_refresh_rate.store(ctx.display_refresh_rate());
        g_render_scale.store(ctx.render_scale());
    } else if (std::holds_alternative<UpdateConfigAction>(action)) {
        renderer::GraphicsConfig fresh = renderer::current_graphics_config();
        if (ctx.apply_graphics_config(last_applied, fresh)) last_applied = fresh;
    } else if (auto* blank = std::get_if<DummyWorkloadAction>(&action)) {
        ctx.show_blank_frame(blank->framebuffer);
    } else if (auto* rdp = std::get_if<RdpListAction>(&action)) {
        ctx.queue_rdp_range(rdp->start, rdp->end);
        post_locked(&EventRegistration::dp_mq, &EventRegistration::dp_msg, EventKind::Dp);
    }
}

void taken_gfx_action(GfxAction& action) {
    auto* screen = std::get_if<ScreenUpdateAction>(&action);
    if (!screen) return;
    std::lock_guard lock(g_events_mutex);
    if (g_screen.refreshed) screen->regs = g_screen.regs;
    g_screen = {};
}

bool take_gfx_action(GfxAction& action) {
    if (!g_gfx_actions.try_dequeue(action)) return false;
    taken_gfx_action(action);
    return true;
}

size_t queued_gfx_actions() { return g_gfx_actions.size_approx(); }

ViState pending_vi_state() {
    std::lock_guard lock(g_events_mutex);
    return g_pending;
}

ViState current_vi_state() {
    std::lock_guard lock(g_events_mutex);
    return g_current;
}

EventRegistration event_registrations() {
    std::lock_guard lock(g_events_mutex);
    return g_reg;
}

void reset_events() {
    GfxAction a;
    while (g_gfx_actions.try_dequeue(a)) {
    }
    const OSTask* t;
    while (g_sp_tasks.try_dequeue(t)) {
    }
    std::lock_guard lock(g_events_mutex);
    g_reg = {};
    g_current = {};
    g_pending = {};
    g_presented = {};
    g_screen = {};
}

} // namespace detail
} // namespace nuvoline
