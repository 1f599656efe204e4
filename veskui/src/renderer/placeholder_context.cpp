#include "renderer/placeholder_context.h"

namespace veskui::renderer {

namespace {

// A context that never becomes usable: the runtime reads its set-up status
// and stops before asking it to draw anything.
class UnavailableContext final : public nuvoline::renderer::RendererContext {
public:
    bool is_usable() override { return false; }
    nuvoline::renderer::SetupStatus setup_status() override { return nuvoline::renderer::SetupStatus::ApiInitFailed; }
    nuvoline::renderer::GraphicsApi api_in_use() override { return nuvoline::renderer::GraphicsApi::Vulkan; }
    bool apply_graphics_config(const nuvoline::renderer::GraphicsConfig& old_config,
                               const nuvoline::renderer::GraphicsConfig& new_config) override {
        return !old_config.same_values(new_config);
    }
    void request_early_present() override {}
    void render_task(const OSTask*) override {}
    void queue_rdp_range(uint32_t, uint32_t) override {}
    void show_blank_frame(uint32_t) override {}
    void present_field() override {}
    void tear_down() override {}
    int32_t display_refresh_rate() override { return 0; }
    float render_scale() override { return 1.0f; }
};

} // namespace

std::unique_ptr<nuvoline::renderer::RendererContext> make_ilvo_context(uint8_t*, vesk::WindowHandle, PresentationMode,
                                                                       bool) {
    return std::make_unique<UnavailableContext>();
}

} // namespace veskui::renderer
