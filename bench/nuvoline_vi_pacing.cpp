// How close the "VI Thread" lands to its field deadlines (60 per second from
// the clock origin), over a few seconds (a dozen fields in the test run).
// Reported, not asserted.

#include <benchmark/benchmark.h>

#include <blockingconcurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "nuvoline/events.h"
#include "nuvoline/time.h"
#include "vesk/game.h"
#include "vesk/memory.h"

namespace {

using namespace nuvoline;

class NullRenderer : public renderer::RendererContext {
public:
    bool is_usable() override { return true; }
    renderer::SetupStatus setup_status() override { return renderer::SetupStatus::Success; }
    renderer::GraphicsApi api_in_use() override { return renderer::GraphicsApi::Vulkan; }
    bool apply_graphics_config(const renderer::GraphicsConfig&, const renderer::GraphicsConfig&) override {
        return false;
    }
    void request_early_present() override {}
    void render_task(const OSTask*) override {}
    void queue_rdp_range(uint32_t, uint32_t) override {}
    void show_blank_frame(uint32_t) override {}
    void present_field() override {}
    void tear_down() override {}
    int32_t display_refresh_rate() override { return 60; }
    float render_scale() override { return 1.0f; }
};

std::mutex g_mutex;
std::vector<double> g_errors_us;

void on_field() {
    // Signed distance to the nearest field boundary.
    const double period_us = 1e6 / 60.0;
    double t_us = static_cast<double>(nanos_since_start()) / 1000.0;
    double e = std::fmod(t_us, period_us);
    if (e > period_us / 2) e -= period_us;
    std::lock_guard lock(g_mutex);
    g_errors_us.push_back(e);
}

void BM_ViFieldDeadlineError(benchmark::State& state) {
    uint8_t* rdram = vesk::reserve_rdram();
    renderer::install_renderer_callbacks(
        {[](uint8_t*, vesk::WindowHandle, bool) -> std::unique_ptr<renderer::RendererContext> {
             return std::make_unique<NullRenderer>();
         },
         nullptr});
    install_events_callbacks({on_field, nullptr});
    for (auto _ : state) {
        {
            std::lock_guard lock(g_mutex);
            g_errors_us.clear();
        }
        start_event_threads(rdram, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(vesk_bench::onePass() ? 200 : 3000));
        vesk::exit_requested = true;
        vesk::gfx_shutdown_signal.signal();
        stop_event_threads();
        vesk::exit_requested = false;
    }
    std::lock_guard lock(g_mutex);
    if (g_errors_us.empty()) return;
    double sum = 0, worst = 0;
    for (double e : g_errors_us) {
        sum += std::abs(e);
        worst = std::max(worst, std::abs(e));
    }
    state.counters["fields"] = static_cast<double>(g_errors_us.size());
    state.counters["mean_abs_error_us"] = sum / static_cast<double>(g_errors_us.size());
    state.counters["max_abs_error_us"] = worst;
    vesk::release_rdram(rdram);
}
BENCHMARK(BM_ViFieldDeadlineError)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
