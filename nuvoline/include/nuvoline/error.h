#pragma once
// The one way to show a message the user must see, and the fatal exit.

namespace nuvoline {

struct ErrorHandlingCallbacks {
    void (*show_error_text)(const char* text) = nullptr;
};

void install_error_callbacks(const ErrorHandlingCallbacks& callbacks);

// Standard error, then the port's message box when it gave one.
void show_error_message(const char* text);

[[noreturn]] void fatal_exit(const char* file, int line, const char* function, int status);

} // namespace nuvoline

#define NUVOLINE_FATAL_EXIT(status) ::nuvoline::fatal_exit(__FILE__, __LINE__, __func__, (status))
