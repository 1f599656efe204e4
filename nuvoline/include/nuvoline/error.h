#pragma once
// The one way to show a message the user must see, and the fatal exit.

namespace nuvoline {

struct ErrorHandlingCallbacks {
    void (*show_error_text)(const char* text) = nullptr;
};

void install_error_callbacks(const ErrorHandlingCallbacks& callbacks);

// Standard error, then the port's message box when it gave one.
void show_error_message(const char* text);

// From here on, messages shown while the port has given no box yet are kept,
// so that what start-up met reaches the user once there is a window.
void hold_error_messages();
// Shows the kept messages as one, through show (or the port's box when show
// is null), and stops keeping them. Nothing kept: nothing shown.
void show_held_error_messages(void (*show)(const char* text) = nullptr);

[[noreturn]] void fatal_exit(const char* file, int line, const char* function, int status);

} // namespace nuvoline

#define NUVOLINE_FATAL_EXIT(status) ::nuvoline::fatal_exit(__FILE__, __LINE__, __func__, (status))
