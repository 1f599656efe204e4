#include "fake_renderer.h"

#include <cstdio>

#include "nuvoline/events.h"

namespace nuvo_test {

void CallLog::add(std::string s) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(s));
}

std::vector<std::string> CallLog::all() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> CallLog::only(std::initializer_list<const char*> prefixes) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& c : calls_) {
        for (const char* p : prefixes) {
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

FakeRendererSetup& fake_renderer_setup() {
    static FakeRendererSetup s;
    return s;
}

CallLog& fake_renderer_log() {
    static CallLog log;
    return log;
}

namespace {
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%08X", v);
    return buf;
}
} // namespace

FakeRendererContext::~FakeRendererContext() { fake_renderer_log().add("destroyed"); }
bool FakeRendererContext::is_usable() { return setup_.usable; }
nuvoline::renderer::SetupStatus FakeRendererContext::setup_status() {
    fake_renderer_log().add("setup_status");
    return setup_.status;
}
nuvoline::renderer::GraphicsApi FakeRendererContext::api_in_use() { return setup_.api; }
bool FakeRendererContext::apply_graphics_config(const nuvoline::renderer::GraphicsConfig& old_config,
                                                const nuvoline::renderer::GraphicsConfig& new_config) {
    bool changed = !old_config.same_values(new_config);
    fake_renderer_log().add(std::string("apply_graphics_config ") + (changed ? "changed" : "same"));
    return changed;
}
void FakeRendererContext::request_early_present() { fake_renderer_log().add("request_early_present"); }
void FakeRendererContext::render_task(const OSTask* task) {
    fake_renderer_log().add("render_task " + hex(task->type) + " " + hex(task->data_ptr));
}
void FakeRendererContext::queue_rdp_range(uint32_t start, uint32_t end) {
    fake_renderer_log().add("queue_rdp_range " + hex(start) + " " + hex(end));
}
void FakeRendererContext::show_blank_frame(uint32_t framebuffer) {
    fake_renderer_log().add("show_blank_frame " + hex(framebuffer));
}
void FakeRendererContext::present_field() {
    fake_renderer_log().add("present_field h_start " + hex(nuvoline::vi_registers()->h_start));
}
void FakeRendererContext::tear_down() { fake_renderer_log().add("tear_down"); }
int32_t FakeRendererContext::display_refresh_rate() { return setup_.refresh_rate; }
float FakeRendererContext::render_scale() { return setup_.render_scale; }

std::unique_ptr<nuvoline::renderer::RendererContext> make_fake_renderer(uint8_t*, vesk::WindowHandle window,
                                                                        bool developer_mode) {
    fake_renderer_log().add(std::string("created ") + (developer_mode ? "developer" : "normal") +
                            (window.window ? " window" : ""));
    return std::make_unique<FakeRendererContext>(fake_renderer_setup());
}

} // namespace nuvo_test
