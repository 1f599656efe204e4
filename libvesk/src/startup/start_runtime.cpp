#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include "nuvoline/error.h"
#include "nuvoline/messages.h"
#include "nuvoline/runtime.h"
#include "nuvoline/time.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/data_folder.h"
#include "vesk/game_heap.h"
#include "vesk/memory.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/startup_seams.h"
#include "vesk/quick_end.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/start_notes.h"
#include "vesk/startup.h"

// The live translator's decoder settings for mod code. Weak: the runtime
// library does not link the translator; when the program does, this resolves.
namespace Xelto {
__attribute__((weak)) void disable_pseudo_instructions();
}

namespace vesk {

namespace {

void check_stored_roms() {
    for (const GameEntry& game : registered_games()) {
        if (verify_stored_rom(game)) {
            add_game_with_rom(game.game_id);
        }
    }
}

// Every host thread the runtime started is joined before console memory goes:
// a thread still inside translated code would fault on the unmapped region.
void stop_runtime(uint8_t* rdram, std::thread& game_start_thread) {
    // What the end saves is written before the first wait on a thread that
    // may not come back (the renderer's tear-down on the Gfx Thread, which a
    // lost display or a busy machine can hold): a watchdog that ends a stop
    // that hangs finds it on disk. The save writer ended at the exit request
    // after its last pass; the mod list's writer only writes.
    stop_save_thread();
    mods::write_pending_mod_saves();
    gfx_shutdown_signal.signal();
    game_start_thread.join();
    nuvoline::stop_event_threads();
    nuvoline::join_thread_cleaner();
    // The program exits without destructors: the mod list's pending writes
    // would be lost, and its writer thread must not outlive the stop.
    mods::flush_mod_saves();
    bool all_stopped = nuvoline::stop_console_threads(rdram);
    // Again after the console threads: whatever they wrote to save memory up
    // to their end reaches the file.
    stop_save_thread();
    if (!all_stopped) {
        // A console thread may still touch console memory; leave it mapped
        // for the moments until the process ends.
        std::fprintf(stderr, "[WARN] A console thread did not stop; console memory stays mapped\n");
        return;
    }
    release_rdram(rdram);
}

// What end_runtime_now needs to stop the runtime from outside the main loop.
std::atomic<bool> main_loop_running{false}; // from just before the loop on: there is a runtime to stop
std::thread::id main_loop_thread; // set before any other thread of the runtime starts
std::atomic<bool> runtime_started{false}; // start_runtime was called
uint8_t* main_loop_rdram = nullptr;
std::thread* main_loop_game_start = nullptr;
// The stop runs once, on whichever thread takes it first.
std::atomic<bool> stop_taken{false};
thread_local bool ending_here = false;
std::atomic<bool> end_watched{false};
std::atomic<void (*)()> work_after_stop{nullptr};
std::atomic<int> end_status{-1}; // set by end_runtime_now for the main loop's return

// Without static destructors; what was registered for a quick exit runs
// (the renderer ends its compile threads there).
[[noreturn]] void end_process(int status) { vesk::quick_end(status); }

[[noreturn]] void stay_forever() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// The thread that takes it is ending the program: a loss it meets from then
// on ends the process at once.
bool take_stop() {
    if (stop_taken.exchange(true)) {
        return false;
    }
    ending_here = true;
    return true;
}

// After take_stop, on any thread: the stop, the port's work after it, the end.
[[noreturn]] void stop_and_end(int status) {
    stop_runtime(main_loop_rdram, *main_loop_game_start);
    if (void (*work)() = work_after_stop.load()) {
        work();
    }
    end_process(status);
}

} // namespace

void set_work_after_stop(void (*work)()) { work_after_stop.store(work); }

void end_runtime_now(int status) {
    if (ending_here) {
        end_process(status); // its own end called again: it cannot wait for itself
    }
    ending_here = true;
    request_exit_with_status(status);
    if (!runtime_started.load()) {
        end_process(status); // no runtime: nothing to stop
    }
    // A stop that hangs on a thread stuck in the lost connection must not
    // keep the process alive.
    if (!end_watched.exchange(true)) {
        std::thread([status] {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::fprintf(stderr, "[WARN] The stop did not finish; ending now\n");
            end_process(status);
        }).detach();
    }
    if (std::this_thread::get_id() == main_loop_thread) {
        if (!main_loop_running.load()) {
            end_process(status); // before the loop there is nothing to stop yet
        }
        if (!take_stop()) {
            stay_forever(); // another thread stops the runtime and ends the process
        }
        stop_and_end(status);
    }
    // The main loop sees the request, stops and ends the process, unless it
    // is held where it cannot come back from (a request on the lost
    // connection waits for the thread that met the loss, which keeps it):
    // then a thread of its own stops the runtime in its stead.
    std::thread([status] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!stop_taken.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (main_loop_running.load() && take_stop()) {
            stop_and_end(status);
        }
    }).detach();
    stay_forever();
}

bool create_user_folders() {
    if (Xelto::disable_pseudo_instructions) {
        Xelto::disable_pseudo_instructions();
    }
    const std::filesystem::path base = app_data_dir();
    for (const std::filesystem::path& folder : {base, base / "mods", base / "mod_config"}) {
        std::string problem = prepare_folder(folder);
        if (!problem.empty()) {
            const std::string text = unusable_folder_text(folder, problem);
            nuvoline::show_error_message(text.c_str());
            return false;
        }
    }
    std::lock_guard lock(mods::registry_lock());
    mods::registry().set_mod_list_path(base / "mods.json");
    mods::registry().set_mod_config_folder(base / "mod_config");
    return true;
}

void request_exit() {
    exit_requested.store(true);
    cancel_game_start();
}

bool exit_requested_now() { return exit_requested.load(); }

void request_exit_with_status(int status) {
    int none = -1;
    end_status.compare_exchange_strong(none, status);
    request_exit();
}

int start_runtime(const RuntimeStartupInfo& info) {
    main_loop_thread = std::this_thread::get_id(); // before any other thread starts
    runtime_started.store(true);
    set_project_version(info.project_version);
    check_stored_roms();

    rsp::set_callbacks(&info.rsp_callbacks);
    nuvoline::RspCallbacks rsp_entries;
    rsp_entries.init = rsp::init_tables;
    rsp_entries.run_task = rsp::run_task;
    nuvoline::install_callbacks(rsp_entries, info.renderer_callbacks, info.audio_callbacks, info.input_callbacks,
                                info.events_callbacks, info.error_handling_callbacks, info.thread_callbacks);

    const GfxCallbacks gfx = info.gfx_callbacks;
    GfxCallbacks::GfxData gfx_data = gfx.open_gfx_system ? gfx.open_gfx_system() : 0;

    WindowHandle window = info.window_handle;
    if (window.window == nullptr && window.thread_id == 0xFFFFFFFFu && gfx.open_window) {
        window = gfx.open_window(gfx_data);
    }

    nuvoline::set_message_queue_flags(info.message_requeue_flags);

    if (!create_user_folders()) {
        nuvoline::show_held_error_messages();
        return 1;
    }
    // What the start put right of installs the program ended during is told
    // once the window is up, in one message.
    if (const std::string told = start_notes_message(mods::open_mods_folder_at_start(), app_data_dir());
        !told.empty()) {
        nuvoline::show_error_message(told.c_str());
    }

    uint8_t* rdram = reserve_rdram();
    if (!rdram) {
        nuvoline::show_error_message("Failed to allocate memory!");
        nuvoline::show_held_error_messages();
        return 1;
    }

    add_heap_exports();
    add_config_exports();
    add_hook_exports();

    // Throws the system error for an unavailable resource when the thread
    // cannot be created; the terminate handler ends the program.
    std::thread game_start_thread(game_start_thread_body, rdram, window);

    apply_command_line(info.argc, info.argv);

    main_loop_rdram = rdram;
    main_loop_game_start = &game_start_thread;
    main_loop_running.store(true);
    // What start-up met before there was a box to show it in (a damaged
    // settings file replaced by its backup), now that the window is up.
    nuvoline::show_held_error_messages();
    while (!exit_requested.load()) {
        nuvoline::sleep_milliseconds(1);
        if (gfx.pump_gfx_system) {
            gfx.pump_gfx_system(gfx_data);
        }
    }

    if (!take_stop()) {
        stay_forever(); // another thread stops the runtime and ends the process
    }
    stop_runtime(rdram, game_start_thread);
    const int status = end_status.load();
    return status >= 0 ? status : 0;
}

} // namespace vesk
