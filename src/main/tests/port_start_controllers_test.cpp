// The program's start on an X server of the test's own, with a game
// controller plugged in before it starts: SDL finds it while its controller
// subsystem starts and queues its arrival, the window comes up, and the main
// loop's passes must take the controller in and hand its presses to the UI.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/ui_state.h"
#include "port_window.h"
#include "screens/ui_config.h"
#include "veskinput/controllers.h"
#include "vesk/runtime.h"
#include "virtual_pad_desc.h"
#include "x_server.h"

namespace {

// Armed only inside the test's own child process; a plain pass-through
// everywhere else.
std::atomic<bool> pad_plugged_at_start{false};
std::atomic<int32_t> pad_instance{-1};

void plug_in_pad() {
    const SDL_VirtualJoystickDesc desc = vdtest::virtual_pad_desc("Pad at start");
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device >= 0) {
        pad_instance.store(SDL_JoystickGetDeviceInstanceID(device));
    }
}

} // namespace

// SDL's own start of its subsystems; once armed, a controller is found as
// the joystick subsystem starts, as SDL finds one that is plugged in.
extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Init = int (*)(Uint32);
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int result = real(flags);
    if (result == 0 && (flags & SDL_INIT_JOYSTICK) != 0 && pad_plugged_at_start.exchange(false)) {
        plug_in_pad();
    }
    return result;
}

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Exit statuses of the child, each a step that failed.
enum : int { no_server = 10, no_pad = 11, not_opened = 12, not_announced = 13, press_lost = 14 };

// The child's own server and output file go with it.
struct Leftovers {
    pid_t server = -1;
    std::string output;
    std::filesystem::path folder;
    ~Leftovers() {
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        if (!output.empty()) {
            unlink(output.c_str());
        }
    }
};

int start_with_a_pad() {
    Leftovers leftovers;
    std::string display;
    leftovers.server = vdtest::start_x_server(display);
    if (leftovers.server < 0) {
        return no_server;
    }
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    std::string out_path = (std::filesystem::temp_directory_path() / "vd_start_pad_XXXXXX").string();
    const int out = mkstemp(out_path.data());
    if (out < 0) {
        return not_announced;
    }
    leftovers.output = out_path;
    std::fflush(stdout);
    dup2(out, STDOUT_FILENO);

    // The program's order: its settings and controls, then hints, SDL, the
    // window and the main loop.
    std::string folder = (std::filesystem::temp_directory_path() / "vd_start_pad_data_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return not_announced;
    }
    leftovers.folder = folder;
    vesk::set_app_data_dir(folder);
    veskinput::set_single_player_mode(true);
    veskui::config::create_general_tab(veskui::config::GeneralTabOptions{}, "General");
    veskui::config::create_controls_tab("Controls");
    veskui::config::finalize();
    pad_plugged_at_start.store(true);
    vd::set_sdl_hints();
    vd::init_sdl();
    if (pad_instance.load() < 0) {
        return no_pad;
    }
    vd::create_main_window(0);
    for (int pass = 0; pass < 50; ++pass) {
        vd::per_frame_update(0);
        SDL_Delay(1);
    }
    const int32_t instance = pad_instance.load();
    SDL_GameController* pad = veskinput::get_controller_by_instance(instance);
    std::fflush(stdout);
    if (pad == nullptr) {
        return not_opened;
    }
    if (read_all(out_path).find("Controller added: ") == std::string::npos) {
        return not_announced;
    }

    SDL_Event earlier;
    while (veskui::try_deque_event(earlier)) {
    }
    SDL_Joystick* stick = SDL_GameControllerGetJoystick(pad);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    vd::per_frame_update(0);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
    vd::per_frame_update(0);
    bool pressed = false;
    SDL_Event event;
    while (veskui::try_deque_event(event)) {
        pressed = pressed || (event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.which == instance &&
                              event.cbutton.button == SDL_CONTROLLER_BUTTON_A);
    }
    return pressed ? 0 : press_lost;
}

TEST(PortStart, AControllerPluggedInBeforeTheStartIsOpenedAndItsPressReachesTheUi) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's status names the step that failed: 11 no pad was found at
    // start, 12 the loop never opened it, 13 it was not announced on standard
    // output, 14 its press did not reach the UI's queue.
    EXPECT_EXIT(std::_Exit(start_with_a_pad()), testing::ExitedWithCode(0), "");
}

} // namespace
