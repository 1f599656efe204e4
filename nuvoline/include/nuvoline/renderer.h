#pragma once
// The renderer as the runtime drives it from the "Gfx Thread", the graphics
// settings record and the store through which a change reaches that thread.

#include <cstdint>
#include <memory>
#include <string>

#include "nuvoline/ultra.h"
#include "vesk/game.h"

namespace nuvoline::renderer {

enum class GraphicsApi : int32_t {
    Auto = 0,
    D3D12 = 1,
    Vulkan = 2,
    Metal = 3,
};

// Why a renderer could not set up (0 when it could).
enum class SetupStatus : int32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    ApiNotSupported = 2,
    ApiInitFailed = 3,
    NoCompatibleDevice = 4,
};

// Indices of the "graphics" group's options; the renderer gives them meaning.
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;

    bool developer_mode = false;
    int32_t res_option = 0;
    int32_t wm_option = 0;
    int32_t hr_option = 0;
    int32_t api_option = 0; // GraphicsApi encoding
    int32_t ar_option = 0;
    int32_t msaa_option = 0;
    int32_t rr_option = 0;
    int32_t hpfb_option = 0;
    int32_t rr_manual_value = 0;
    int32_t ds_option = 0;

    bool same_values(const GraphicsConfig& o) const {
        return developer_mode == o.developer_mode && res_option == o.res_option && wm_option == o.wm_option &&
               hr_option == o.hr_option && api_option == o.api_option && ar_option == o.ar_option &&
               msaa_option == o.msaa_option && rr_option == o.rr_option && hpfb_option == o.hpfb_option &&
               rr_manual_value == o.rr_manual_value && ds_option == o.ds_option;
    }
};

// A number option as a record field: truncated toward zero; values that are
// not finite or lie outside the i32 range become 0 or the nearest limit.
int32_t option_number_to_field(double value);

// Every operation runs on the "Gfx Thread", which owns the object alone.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool is_usable() = 0;
    virtual SetupStatus setup_status() = 0;
    virtual GraphicsApi api_in_use() = 0;
    // False when every field of the two records is equal.
    virtual bool apply_graphics_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void request_early_present() = 0;
    // The Gfx Thread's 64-byte copy of the task.
    virtual void render_task(const OSTask* task) = 0;
    virtual void queue_rdp_range(uint32_t start, uint32_t end) = 0;
    virtual void show_blank_frame(uint32_t framebuffer) = 0;
    // Reads the registers at nuvoline::vi_registers().
    virtual void present_field() = 0;
    virtual void tear_down() = 0;
    virtual int32_t display_refresh_rate() = 0;
    virtual float render_scale() = 0;
};

struct RendererCallbacks {
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, vesk::WindowHandle window,
                                                              bool developer_mode) = nullptr;
    std::string (*api_display_name)(GraphicsApi api) = nullptr;
};

void install_renderer_callbacks(const RendererCallbacks& callbacks);
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, vesk::WindowHandle window, bool developer_mode);
std::string api_label(GraphicsApi api);
void store_graphics_config(const GraphicsConfig& config);
GraphicsConfig current_graphics_config();

} // namespace nuvoline::renderer
