#pragma once
// The host threads that stand in for the console's event hardware: the
// "VI Thread" paces fields, the "Gfx Thread" owns the renderer context and the
// "SP Task Thread" runs non-graphics tasks. Also the game's event
// registrations and the pending video state.

#include <cstdint>
#include <string>

#include "nuvoline/renderer.h"
#include "nuvoline/ultra.h"
#include "vesk/game.h"

namespace nuvoline {

// Video-interface register values in the console's register order.
struct ViRegisters {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t v_sync = 0;
    uint32_t h_sync = 0;
    uint32_t leap = 0;
    uint32_t h_start = 0;
    uint32_t v_start = 0;
    uint32_t v_burst = 0;
    uint32_t x_scale = 0;
    uint32_t y_scale = 0;
};

struct ViState {
    const uint8_t* mode = nullptr; // an OSViMode in rdram or the built-in mode
    uint32_t framebuffer = 0;
    uint32_t vi_mq = 0;
    uint32_t vi_msg = 0;
    uint32_t flags = 0; // 0x20: blank the picture
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};
constexpr uint32_t vi_flag_blank = 0x20;

struct EventRegistration {
    uint32_t sp_mq = 0, sp_msg = 0;
    uint32_t si_mq = 0, si_msg = 0;
    uint32_t ai_mq = 0, ai_msg = 0;
    uint32_t dp_mq = 0, dp_msg = 0;
};

struct EventsCallbacks {
    void (*on_vertical_retrace)() = nullptr; // on the VI Thread after every field
    void (*on_gfx_ready)() = nullptr;        // once, when the renderer is usable
};

struct RspCallbacks {
    void (*init)() = nullptr;
    bool (*run_task)(uint8_t* rdram, const OSTask* task) = nullptr;
};

// OSViMode fields the runtime reads (console offsets).
namespace vimode_off {
constexpr uint32_t ctrl = 0x04, width = 0x08, burst = 0x0C, v_sync = 0x10, h_sync = 0x14, leap = 0x18,
                   h_start = 0x1C, x_scale = 0x20, origin = 0x28, y_scale = 0x2C, v_start = 0x30, v_burst = 0x34,
                   v_intr = 0x38;
} // namespace vimode_off

// Console event numbers of osSetEventMesg.
constexpr uint32_t event_sp = 4, event_si = 5, event_ai = 6, event_dp = 9;

void install_events_callbacks(const EventsCallbacks& callbacks);
void install_rsp_callbacks(const RspCallbacks& callbacks);
void rsp_init();
bool run_rsp_task(uint8_t* rdram, const OSTask* task);

void set_event_message(uint8_t* rdram, uint32_t event, uint32_t mq, uint32_t msg);
void set_vi_event(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t count);
void vi_set_mode(uint8_t* rdram, uint32_t mode);
void vi_swap_buffer(uint8_t* rdram, uint32_t framebuffer);
void vi_set_special_features(uint32_t features);
void vi_set_blank(uint32_t flag);

// task is the console address of an OSTask. A graphics task is copied at
// once; any other must stay put until its SP message arrives.
void dispatch_sp_task(uint8_t* rdram, uint32_t task);
void dispatch_rdp_range(uint32_t start, uint32_t end);
void send_si_message();
void queue_config_update();

// The Gfx Thread's copy of the registers it last presented.
const ViRegisters* vi_registers();
// What the renderer reported after its last presented field.
int32_t presented_refresh_rate();
float presented_render_scale();

// The renderer's set-up result and the API it uses, once the threads started.
int32_t renderer_setup_result();
renderer::GraphicsApi renderer_api_in_use();

// "An error has been encountered on startup: " and the detail, on the error path.
void show_startup_error(const std::string& detail);

void start_event_threads(uint8_t* rdram, vesk::WindowHandle window);
void stop_event_threads();

} // namespace nuvoline
