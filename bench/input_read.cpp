// Four console controller reads per frame, as the game does, with a keyboard
// profile and a controller profile bound the default way. Goal: no heap
// allocation at all (counted, and the benchmark fails otherwise) and a small
// fraction of a 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "veskinput/controllers.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

// Out of line, all three: inlined, one side shows malloc or free to the
// compiler, which then takes the pair for mismatched.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The UI, as the input layer sees it during play.
namespace veskui {
bool run_if_ui_free(const std::function<void()>& work) {
    work();
    return true;
}
void queue_event(const SDL_Event&) {}
uint64_t ui_event_position() { return 0; }
bool ui_events_handled_before(uint64_t) { return true; }
bool any_shown_context_captures_input() { return false; }
bool is_mouse_input_active() { return false; }
void notify_mouse_input() {}
void open_quit_game_prompt() {}
void drop_files(const std::vector<std::filesystem::path>&) {}
std::function<void()> begin_drop_files(const std::vector<std::filesystem::path>&) { return [] {}; }
void finish_drop_at_exit(const std::vector<std::filesystem::path>&) {}
void run_waiting_drop_turn() {}
void update_mod_menu() {}
void close_assign_players_modal() {}
void update_controls_page() {}
void controls_page_devices_changed() {}
bool file_dialog_takes_controller_button(uint8_t) { return false; }
void apply_pointer_requests() {}
namespace config {
void toggle_fullscreen() {}
bool has_rumble_strength() { return true; }
double get_rumble_strength() { return 25.0; }
double get_joystick_deadzone() { return 5.0; }
bool has_mouse_sensitivity() { return false; }
double get_mouse_sensitivity() { return 0.0; }
} // namespace config
} // namespace veskui

namespace veskinput::detail {
void set_sp_profile_indices(int32_t keyboard, int32_t controller);
void set_key_state_view(const uint8_t* keys, int count, uint16_t modifiers);
} // namespace veskinput::detail

namespace {

using namespace veskinput;

void BM_FourPadReadsPerFrame(benchmark::State& state) {
    static std::array<uint8_t, 512> keys{};
    keys[26] = 1; // W held
    const int32_t kb = add_profile("bench_kb", "Keyboard", InputDevice::Keyboard, false);
    const int32_t pad = add_profile("bench_pad", "Controller", InputDevice::Controller, false);
    reset_profile_to_default(kb, InputDevice::Keyboard);
    reset_profile_to_default(pad, InputDevice::Controller);
    detail::set_sp_profile_indices(kb, pad);
    set_single_player_mode(true);
    poll_input(); // as the game does before its reads
    detail::set_key_state_view(keys.data(), static_cast<int>(keys.size()), 0);

    uint64_t before = allocations.load();
    for (auto _ : state) {
        for (uint32_t n = 0; n < 4; ++n) {
            uint16_t buttons = 0;
            float x = 0.0f, y = 0.0f;
            get_n64_input(n, &buttons, &x, &y);
            benchmark::DoNotOptimize(buttons);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
    const uint64_t made = allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(made);
    if (made != 0) {
        state.SkipWithError("pad reads allocated");
    }
}
BENCHMARK(BM_FourPadReadsPerFrame);

} // namespace
