#pragma once
// A renderer context that records which of its slots ran, for the Gfx Thread
// tests. The factory builds it from fake_renderer_setup().

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nuvoline/renderer.h"

namespace nuvo_test {

struct FakeRendererSetup {
    bool usable = true;
    nuvoline::renderer::SetupStatus status = nuvoline::renderer::SetupStatus::Success;
    nuvoline::renderer::GraphicsApi api = nuvoline::renderer::GraphicsApi::Vulkan;
    int32_t refresh_rate = 60;
    float render_scale = 2.0f;
};

class CallLog {
public:
    void add(std::string s);
    std::vector<std::string> all();
    // The calls that start with one of the prefixes.
    std::vector<std::string> only(std::initializer_list<const char*> prefixes);
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

FakeRendererSetup& fake_renderer_setup();
CallLog& fake_renderer_log();

class FakeRendererContext : public nuvoline::renderer::RendererContext {
public:
    explicit FakeRendererContext(const FakeRendererSetup& s) : setup_(s) {}
    ~FakeRendererContext() override;
    bool is_usable() override;
    nuvoline::renderer::SetupStatus setup_status() override;
    nuvoline::renderer::GraphicsApi api_in_use() override;
    bool apply_graphics_config(const nuvoline::renderer::GraphicsConfig& old_config,
                               const nuvoline::renderer::GraphicsConfig& new_config) override;
    void request_early_present() override;
    void render_task(const OSTask* task) override;
    void queue_rdp_range(uint32_t start, uint32_t end) override;
    void show_blank_frame(uint32_t framebuffer) override;
    void present_field() override;
    void tear_down() override;
    int32_t display_refresh_rate() override;
    float render_scale() override;

private:
    FakeRendererSetup setup_;
};

// The factory the port would hand in.
std::unique_ptr<nuvoline::renderer::RendererContext> make_fake_renderer(uint8_t* rdram, vesk::WindowHandle window,
                                                                        bool developer_mode);

} // namespace nuvo_test
