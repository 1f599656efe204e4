// The display lost while the UI's cursors are up, on an X server of the
// test's own. Once the renderer's side of the connection (its swap chain
// sends through the connection's other library) was the last to send, Xlib
// has no room for a new request there and hands out a null one, which some
// calls write through: the stop must make none.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "framework/ui_system_interface.h"
#include "port_window.h"
#include "vesk/startup.h"
#include "vesk/window_system.h"
#include "x_server.h"

// Last: Xlib's macros clash with the names above.
#include <SDL2/SDL_syswm.h>

namespace {

// The connection's other library sends a no-op: Xlib hands it the socket, as
// it does when the swap chain presents.
bool send_through_xcb(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    void* x11_xcb = dlopen("libX11-xcb.so.1", RTLD_NOW);
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW);
    if (!SDL_GetWindowWMInfo(window, &info) || x11_xcb == nullptr || xcb == nullptr) {
        return false;
    }
    using GetConnection = void* (*)(void*);
    using Request = unsigned (*)(void*);
    using Flush = int (*)(void*);
    auto get_connection = reinterpret_cast<GetConnection>(dlsym(x11_xcb, "XGetXCBConnection"));
    auto no_operation = reinterpret_cast<Request>(dlsym(xcb, "xcb_no_operation"));
    auto flush = reinterpret_cast<Flush>(dlsym(xcb, "xcb_flush"));
    if (get_connection == nullptr || no_operation == nullptr || flush == nullptr) {
        return false;
    }
    void* connection = get_connection(info.info.x11.display);
    no_operation(connection);
    flush(connection); // fails: the server is gone
    return true;
}

// The UI's system interface with its cursor set on a window of `display`;
// null when that did not come about.
SystemInterface_SDL* cursors_up_on(const std::string& display, SDL_Window*& window) {
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !vd::install_display_loss_handler()) {
        return nullptr;
    }
    window = SDL_CreateWindow("loss", 0, 0, 320, 240, 0);
    if (window == nullptr || !vd::watch_window_display(window)) {
        return nullptr;
    }
    auto* system = new SystemInterface_SDL;
    system->SetMouseCursor("pointer");
    SDL_PumpEvents();
    return system;
}

// The stop after the loss: the UI sets its cursor once more on its last
// frame, then goes with its cursors.
TEST(PortDisplayLoss, TheUiCursorsGoWithoutARequestOnTheLostConnection) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string display;
            const pid_t server = vdtest::start_x_server(display);
            if (server < 0) {
                std::_Exit(1);
            }
            SDL_Window* window = nullptr;
            SystemInterface_SDL* system = cursors_up_on(display, window);
            if (system == nullptr) {
                std::_Exit(2);
            }
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            // The swap chain's present, the last to send.
            if (!send_through_xcb(window)) {
                std::_Exit(4);
            }
            // The main loop's next passes meet the loss.
            for (int pass = 0; pass < 1000 && !vesk::window_system_lost(); ++pass) {
                SDL_PumpEvents();
                usleep(1000);
            }
            if (!vesk::window_system_lost()) {
                std::_Exit(3);
            }
            system->SetMouseCursor("arrow");
            delete system;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "The connection to the display was lost");
}

// The server gone and the swap chain's library the last to send, so that the
// loss is there to meet but nothing has met it yet: the state of a logout
// while the UI is changing its cursor.
void lose_server_under(pid_t server, SDL_Window* window) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    if (!send_through_xcb(window)) {
        std::_Exit(4);
    }
}

// A cursor change begun before the loss could be known: it meets the loss in
// its own request, which Xlib has no room for.
TEST(PortDisplayLoss, ARequestUnderWayWhenTheLossIsMetIsHarmless) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string display;
            const pid_t server = vdtest::start_x_server(display);
            if (server < 0) {
                std::_Exit(1);
            }
            SDL_Window* window = nullptr;
            if (cursors_up_on(display, window) == nullptr) {
                std::_Exit(2);
            }
            lose_server_under(server, window);
            // Past the gate already: straight into SDL, as a call under way is.
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_FreeCursor(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR));
            SDL_SetCursor(SDL_GetDefaultCursor());
            std::_Exit(vesk::window_system_lost() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "The connection to the display was lost");
}

// The loss found from the connection's own state before any request: the
// call is refused, the loss told once, the end asked for with status 1.
TEST(PortDisplayLoss, ACallBegunAfterTheServerWentIsRefused) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string display;
            const pid_t server = vdtest::start_x_server(display);
            if (server < 0) {
                std::_Exit(1);
            }
            SDL_Window* window = nullptr;
            SystemInterface_SDL* system = cursors_up_on(display, window);
            if (system == nullptr) {
                std::_Exit(2);
            }
            lose_server_under(server, window);
            const bool refused = !vesk::WindowSystemCall{};
            system->SetMouseCursor("arrow");
            system->SetMouseCursor("text");
            delete system;
            const bool ok = refused && vesk::window_system_lost() && vesk::exit_requested_now();
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "^The connection to the display was lost; ending.\n$");
}

} // namespace
