#pragma once
// The pieces of the event threads that tests drive one step at a time.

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
// video and audio messages, the port's callback.
void vi_field(ViFieldState& st);

ViRegisters compute_vi_registers(const ViState& state);
const uint8_t* builtin_vi_mode();

// The Gfx Thread's handling of one action.
void handle_gfx_action(renderer::RendererContext& ctx, const GfxAction& action, renderer::GraphicsConfig& last_applied);

// Without a Gfx Thread running: the next queued action, if any.
bool take_gfx_action(GfxAction& action);

// Copies of the shared video state, under the events mutex.
ViState pending_vi_state();
ViState current_vi_state();
EventRegistration event_registrations();

// Back to the state at program start (queues emptied, registrations and
// video states cleared).
void reset_events();

} // namespace detail
} // namespace nuvoline
