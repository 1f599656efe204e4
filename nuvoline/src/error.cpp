#include "nuvoline/error.h"

#include <cstdio>
#include <cstdlib>

namespace nuvoline {

namespace {
ErrorHandlingCallbacks g_callbacks;
}

void install_error_callbacks(const ErrorHandlingCallbacks& callbacks) { g_callbacks = callbacks; }

void show_error_message(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (g_callbacks.show_error_text) g_callbacks.show_error_text(text);
}

void fatal_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace nuvoline
