#pragma once
// The pieces of the event threads that tests drive one step at a time.

#include <chrono>
#include <cstddef>
#include <variant>

#include "nuvoline/events.h"

namespace nuvoline {

struct SpTaskAction {
    OSTask task;
};
struct ScreenUpdateAction {
    ViRegisters regs;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
struct RdpListAction {
    uint32_t start;
    uint32_t end;
};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction, RdpListAction>;

namespace detail {

constexpr uint32_t blank_framebuffers[2] = {0x80700000u, 0x80725800u};

// The set-up result when the renderer factory gave no context; no renderer
// reports it as its own status.
constexpr int32_t no_context_result = -1;

// The VI Thread's own state between fields.
struct ViFieldState {
    uint32_t countdown = 1;
    ViRegisters last{};
    uint32_t next_blank = 0;
};

// Steps 5 to 9 of one field: blank frame, screen update, new registers,
// video and audio messages, the port's callback. While the Gfx Thread has
// not taken the last screen update, a field queues neither a blank frame
// nor a screen update; its register set goes with the waiting one.
void vi_field(ViFieldState& st);

// When field n begins, from the clock origin, rounded up to a whole
// nanosecond: at its deadline the clock already counts the field as begun,
// so the VI Thread never handles a field before its time (or twice).
constexpr std::chrono::nanoseconds field_deadline(uint64_t field) {
    return std::chrono::nanoseconds(static_cast<int64_t>((field * 1'000'000'000 + 59) / 60));
}

ViRegisters compute_vi_registers(const ViState& state);
const uint8_t* builtin_vi_mode();

// The Gfx Thread's handling of one action.
void handle_gfx_action(renderer::RendererContext& ctx, const GfxAction& action, renderer::GraphicsConfig& last_applied);

// The Gfx Thread's part in taking an action off the queue: a screen update
// frees the VI Thread's slot for the next field and carries the newest
// register set of the fields that found the slot taken.
void taken_gfx_action(GfxAction& action);

// Without a Gfx Thread running: the next queued action, if any, taken as
// the Gfx Thread takes it.
bool take_gfx_action(GfxAction& action);

// Actions queued and not yet taken (exact while no thread changes the queue).
size_t queued_gfx_actions();

// Copies of the shared video state, under the events mutex.
ViState pending_vi_state();
ViState current_vi_state();
EventRegistration event_registrations();

// Back to the state at program start (queues emptied, registrations and
// video states cleared).
void reset_events();

} // namespace detail
} // namespace nuvoline
