#include "nuvoline/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vesk/printable_text.h"

namespace nuvoline {

namespace {
ErrorHandlingCallbacks g_callbacks;

// Start-up messages kept for the first box; a few are enough to read.
constexpr size_t max_held = 16;
std::mutex g_held_mutex;
bool g_holding = false;
std::vector<std::string> g_held;

// The compiler is told to name files from the project's root, but a build
// cache may hand back an object made with the path it was compiled by
// ("../area/..." or an absolute path): cut that down to the same form.
const char* project_path(const char* file) {
    static const char* const areas[] = {"libvesk/", "nuvoline/", "game/", "rsp/", "src/main/", "rhi/",
                                        "renderer/", "veskui/", "input/", "Xelto/", "fuzz/", "bench/"};
    while (file[0] == '.' && (file[1] == '/' || (file[1] == '.' && file[2] == '/'))) {
        file += file[1] == '/' ? 2 : 3;
    }
    if (file[0] != '/') {
        return file;
    }
    // The first component that is one of the project's area folders.
    const char* best = nullptr;
    for (const char* area : areas) {
        for (const char* p = std::strstr(file, area); p != nullptr; p = std::strstr(p + 1, area)) {
            if (p[-1] == '/') {
                if (best == nullptr || p < best) {
                    best = p;
                }
                break;
            }
        }
    }
    return best != nullptr ? best : file;
}
} // namespace

void install_error_callbacks(const ErrorHandlingCallbacks& callbacks) { g_callbacks = callbacks; }

void show_error_message(const char* given) {
    // Whatever a message quotes from a file that its builder did not make
    // printable still never reaches the terminal or the box as it is.
    const std::string shown = vesk::printable_lines(given);
    const char* text = shown.c_str();
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (g_callbacks.show_error_text) {
        g_callbacks.show_error_text(text);
        return;
    }
    std::lock_guard lock(g_held_mutex);
    if (g_holding && g_held.size() < max_held) g_held.emplace_back(text);
}

void hold_error_messages() {
    std::lock_guard lock(g_held_mutex);
    g_holding = true;
}

void show_held_error_messages(void (*show)(const char* text)) {
    std::vector<std::string> held;
    {
        std::lock_guard lock(g_held_mutex);
        g_holding = false;
        held.swap(g_held);
    }
    if (!show) show = g_callbacks.show_error_text;
    if (held.empty() || !show) return;
    std::string text = held.size() == 1 ? held[0] : "While starting, the program met these problems:";
    if (held.size() > 1) {
        for (const std::string& message : held) text += "\n\n" + message;
    }
    show(text.c_str());
}

void fatal_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, project_path(file), line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace nuvoline
