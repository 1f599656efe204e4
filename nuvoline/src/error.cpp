#include "nuvoline/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nuvoline {

namespace {
ErrorHandlingCallbacks g_callbacks;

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

void show_error_message(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (g_callbacks.show_error_text) g_callbacks.show_error_text(text);
}

void fatal_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, project_path(file), line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace nuvoline
