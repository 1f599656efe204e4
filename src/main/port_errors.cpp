#include "port_errors.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <SDL2/SDL_messagebox.h>

#include "framework/ui_program.h"
#include "nuvoline/error.h"
#include "vesk/window_system.h"

namespace vd {

namespace {
std::atomic<bool> g_boxes_enabled{true};
}

bool wants_no_message_boxes(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], no_message_boxes_flag) == 0) {
            return true;
        }
    }
    return false;
}

void set_message_boxes_enabled(bool enabled) {
    g_boxes_enabled.store(enabled);
    // The UI's own boxes (context misuse, context stack errors) follow the switch.
    veskui::set_error_boxes_enabled(enabled);
}
bool message_boxes_enabled() { return g_boxes_enabled.load(); }

void show_error_box(const char* text) {
    if (message_boxes_enabled()) {
        veskui::show_error_message(text, true); // the runtime wrote it to standard error
    } else {
        std::printf("[ERROR] %s\n", text);
        std::fflush(stdout);
    }
}

void show_crash_box(const char* title, const char* text) {
    // SDL's box makes requests on the window's display first: none once it is lost.
    if (message_boxes_enabled() && !vesk::window_system_lost()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    }
}

void exit_error(const char* format, const char* arg) {
    char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), format, arg);
#pragma GCC diagnostic pop
    nuvoline::show_error_message(text); // standard error too
    nuvoline::fatal_exit(__FILE__, __LINE__, "exit_error", 1);
}

} // namespace vd
