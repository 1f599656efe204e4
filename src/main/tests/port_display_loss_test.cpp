// The display lost under the program, on an X server of the test's own. The
// thread that meets the loss inside a call never goes back into it: Xlib, and
// SDL above it, would go on with the lost display's empty answers, which SDL
// reads as answers (a null modifier map read through, a name read from
// nothing). The process ends with status 1, the loss told once; here no
// runtime runs, so there is nothing to stop first.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "framework/ui_state.h"
#include "framework/ui_system_interface.h"
#include "port_window.h"
#include "vesk/startup.h"
#include "vesk/window_system.h"
#include "x_server.h"

// Last: Xlib's macros clash with the names above.
#include <SDL2/SDL_syswm.h>

namespace {

// Xlib's own calls, from the library SDL loaded.
template <class F>
F x11(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

Display* display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) ? info.info.x11.display : nullptr;
}

// The connection's other library sends a no-op: Xlib hands it the socket, as
// it does when the swap chain presents.
bool send_through_xcb(SDL_Window* window) {
    void* x11_xcb = dlopen("libX11-xcb.so.1", RTLD_NOW);
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW);
    Display* display = display_of(window);
    if (display == nullptr || x11_xcb == nullptr || xcb == nullptr) {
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
    void* connection = get_connection(display);
    no_operation(connection);
    flush(connection); // fails: the server is gone
    return true;
}

// An X server of the test's own, and SDL's video on it with the program's
// handlers and a window of its own; the server's process in `server`, and
// its display's name in `display`. Ends the (death test's) process with
// status 2 when that does not come about.
SDL_Window* window_on_own_server(pid_t& server, std::string& display) {
    server = vdtest::start_x_server(display);
    if (server < 0) {
        std::_Exit(2);
    }
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !vd::install_display_loss_handler()) {
        std::_Exit(2);
    }
    SDL_Window* window = SDL_CreateWindow("loss", 0, 0, 320, 240, 0);
    if (window == nullptr || !vd::watch_window_display(window)) {
        std::_Exit(2);
    }
    SDL_PumpEvents();
    return window;
}

void lose_server(pid_t server) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
}

// The ways a thread meets the loss inside a call it made: each is followed by
// an exit the test must never reach.
struct Meeting {
    const char* name;
    std::function<void(pid_t server, SDL_Window* window)> meet;
};

const Meeting meetings[] = {
    // SDL bringing its keyboard state up to date after a focus change, the
    // connection shut down just as it asks: the answer is empty, and SDL
    // reads the map through it.
    {"the modifier map asked for on a connection shut down",
     [](pid_t, SDL_Window* window) {
         Display* display = display_of(window);
         shutdown(ConnectionNumber(display), SHUT_RDWR);
         XModifierKeymap* map = x11<XModifierKeymap* (*)(Display*)>("XGetModifierMapping")(display);
         std::_Exit(map == nullptr ? 4 : 5);
     }},
    // The main loop's next pass after the server went.
    {"the event pump after the server went",
     [](pid_t server, SDL_Window*) {
         lose_server(server);
         for (int pass = 0; pass < 1000; ++pass) {
             SDL_PumpEvents();
             usleep(1000);
         }
         std::_Exit(4);
     }},
    // The server gone and the swap chain's library the last to send: Xlib
    // has no room for the cursor change's request, made before the loss
    // could be known.
    {"a cursor change once the swap chain sent last",
     [](pid_t server, SDL_Window* window) {
         lose_server(server);
         if (!send_through_xcb(window)) {
             std::_Exit(6);
         }
         SDL_SetCursor(SDL_GetDefaultCursor());
         SDL_FreeCursor(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR));
         x11<int (*)(Display*, Bool)>("XSync")(display_of(window), False);
         std::_Exit(4);
     }},
};

TEST(PortDisplayLoss, TheThreadThatMeetsTheLossNeverGoesBackIntoTheCall) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Meeting& meeting : meetings) {
        SCOPED_TRACE(meeting.name);
        EXPECT_EXIT(
            {
                pid_t server = 0;
                std::string display;
                SDL_Window* window = window_on_own_server(server, display);
                meeting.meet(server, window);
            },
            testing::ExitedWithCode(1), "^The connection to the display was lost; ending.\n$");
    }
}

// SDL shows its message boxes from a child process, which has the program's
// handlers and memory: the box's display lost there ends the child alone,
// silently, without the program's stop or saves; the program goes on.
TEST(PortDisplayLoss, AChildThatMeetsTheLossEndsAloneAndTellsNothing) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pid_t server = 0;
            std::string display;
            window_on_own_server(server, display);
            const pid_t child = fork();
            if (child == 0) {
                // The box's own connection, as SDL opens it.
                Display* box = x11<Display* (*)(const char*)>("XOpenDisplay")(display.c_str());
                if (box == nullptr) {
                    std::_Exit(7);
                }
                shutdown(ConnectionNumber(box), SHUT_RDWR);
                x11<int (*)(Display*, Bool)>("XSync")(box, False);
                std::_Exit(8);
            }
            int status = 0;
            const bool reaped = waitpid(child, &status, 0) == child;
            const bool child_ended_for_the_loss = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 1;
            const bool program_goes_on = !vesk::window_system_lost() && !vesk::exit_requested_now();
            std::_Exit(child_ended_for_the_loss && program_goes_on ? 0 : 4);
        },
        testing::ExitedWithCode(0), "^$");
}

// The UI's thread asks for a cursor and hands over copied text: neither is a
// request on the connection until the main thread, which reads SDL's events,
// makes it, so that only that thread can be inside SDL's calls when the
// connection goes. A paste reads the clipboard as its key is queued there.
TEST(PortDisplayLoss, TheUisThreadMakesNoRequestOnTheConnection) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pid_t server = 0;
            std::string display;
            window_on_own_server(server, display);
            SystemInterface_SDL system;
            SDL_Cursor* before = SDL_GetCursor();
            std::thread ui([&] {
                system.SetMouseCursor("pointer");
                system.SetClipboardText("copied on the UI's thread");
            });
            ui.join();
            const bool nothing_yet = SDL_GetCursor() == before && SDL_HasClipboardText() == SDL_FALSE;
            veskui::apply_pointer_requests();
            char* clipboard = SDL_GetClipboardText();
            const bool made = SDL_GetCursor() != before && SDL_GetCursor() != nullptr &&
                              std::string(clipboard) == "copied on the UI's thread";
            SDL_free(clipboard);
            SDL_SetClipboardText("copied elsewhere");
            SDL_Event paste{};
            paste.type = SDL_KEYDOWN;
            paste.key.keysym.sym = SDLK_v;
            paste.key.keysym.mod = KMOD_LCTRL;
            veskui::queue_event(paste);
            std::string pasted;
            std::thread([&] { system.GetClipboardText(pasted); }).join();
            std::_Exit(!nothing_yet ? 3 : !made ? 4 : pasted != "copied elsewhere" ? 5 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The loss found from the connection's own state before any request: the
// call is refused, the loss told once, the end asked for with status 1; the
// UI's cursor wishes after it reach no request.
TEST(PortDisplayLoss, ACallBegunAfterTheServerWentIsRefused) {
    if (!vdtest::have_xvfb()) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pid_t server = 0;
            std::string display;
            SDL_Window* window = window_on_own_server(server, display);
            SystemInterface_SDL system;
            system.SetMouseCursor("pointer");
            veskui::apply_pointer_requests();
            lose_server(server);
            if (!send_through_xcb(window)) {
                std::_Exit(4);
            }
            const bool refused = !vesk::WindowSystemCall{};
            system.SetMouseCursor("arrow");
            system.SetMouseCursor("text");
            veskui::apply_pointer_requests();
            const bool ok = refused && vesk::window_system_lost() && vesk::exit_requested_now();
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "^The connection to the display was lost; ending.\n$");
}

} // namespace
