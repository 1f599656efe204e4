#pragma once
// The runtime's single entry point: the record the port fills, the start-up,
// the main loop that pumps the port's window system, the exit request and the
// ordered stop. Also the command line ("--game", "--game-mode").

#include <cstdint>
#include <vector>

#include "nuvoline/audio.h"
#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "nuvoline/input.h"
#include "nuvoline/renderer.h"
#include "nuvoline/threads.h"
#include "vesk/game.h"
#include "vesk/rsp.h"
#include "vesk/version.h"

namespace vesk::mods {
struct ModSummary;
}

namespace vesk {

// The port's window system, used only by start_runtime itself. Any entry may be null.
struct GfxCallbacks {
    using GfxData = uintptr_t; // opaque to the runtime
    GfxData (*open_gfx_system)() = nullptr;
    WindowHandle (*open_window)(GfxData data) = nullptr;
    void (*pump_gfx_system)(GfxData data) = nullptr;
};

struct RuntimeStartupInfo {
    int argc = 0;
    char** argv = nullptr;
    Version project_version;
    // {null, 0xFFFFFFFF}: the runtime asks the port to open a window.
    WindowHandle window_handle;
    rsp::Callbacks rsp_callbacks;
    nuvoline::renderer::RendererCallbacks renderer_callbacks;
    nuvoline::AudioCallbacks audio_callbacks;
    nuvoline::InputCallbacks input_callbacks;
    GfxCallbacks gfx_callbacks;
    nuvoline::EventsCallbacks events_callbacks;
    nuvoline::ErrorHandlingCallbacks error_handling_callbacks;
    nuvoline::ThreadCallbacks thread_callbacks;
    // One per event kind (timer, SP, SI, AI, VI, PI, DP): retry a host message
    // of that kind when its queue is full instead of dropping it.
    bool message_requeue_flags[7] = {};
};

// Runs the program: start-up, the main loop until an exit request, then the
// stop. Returns the process exit status: 0 after a normal end, 1 when
// start-up failed. Call once, on the main thread; the port then exits at once.
[[nodiscard]] int start_runtime(const RuntimeStartupInfo& info);

// Asks the program to end. Any thread, any number of times.
void request_exit();
// The same, and start_runtime then returns `status` (the first one asked for).
void request_exit_with_status(int status);
// Whether an end was asked for. Any thread.
bool exit_requested_now();

// Ends the program now, from a place that cannot return to where it was
// (the display connection's I/O error handler): the same stop as after an
// exit request, then the work set with set_work_after_stop, then the process
// ends with `status` without running static destructors. On the main loop's
// thread the stop runs there (before the loop, or without a runtime started,
// there is nothing to stop). On
// another thread it asks for the exit and never returns: the main loop stops
// and ends the program, and when it does not come to it within two seconds
// (held on what this thread keeps), a thread of the runtime's own runs the
// stop and the work in its stead. Called again on a thread that is running
// the end, or a stop that does not finish within a few seconds, ends the
// process at once with the same status.
[[noreturn]] void end_runtime_now(int status);

// What the port does once the runtime has stopped, before the process ends
// (the UI's work held for the end). end_runtime_now runs it; after
// start_runtime returns the port runs it itself. Null for none.
void set_work_after_stop(void (*work)());

// Creates "mods" and "mod_config" in the application folder and hands the mod
// registry its list file and configuration folder. False, after telling the
// user which folder and what is wrong, when one cannot be used.
bool create_user_folders();

// Reads "--game <mod game id>" and "--game-mode <mod id>" and requests the
// start of that game; errors only print (standard error) and start nothing.
void apply_command_line(int argc, char** argv);
void print_available_games();
void print_available_game_modes(const std::vector<mods::ModSummary>& summaries);

} // namespace vesk
