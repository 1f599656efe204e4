#pragma once
// How the port reports errors to the user: error boxes that can be switched
// off for runs nobody watches ("--no-message-boxes"), and the fatal start-up
// error path.

namespace vd {

// The command-line switch that turns every error box into text only.
inline constexpr const char* no_message_boxes_flag = "--no-message-boxes";

// True when argv holds the switch.
bool wants_no_message_boxes(int argc, char** argv);

void set_message_boxes_enabled(bool enabled);
bool message_boxes_enabled();

// The runtime's error-text callback (the runtime has written the text to
// standard error): the UI's error box, or with boxes off only its "[ERROR] "
// line on standard output.
void show_error_box(const char* text);

// The crash handler's final box.
void show_crash_box(const char* title, const char* text);

// Formats (one string argument, at most 1023 bytes), prints the text with a
// newline to standard error, shows it and ends the process with status 1.
[[noreturn]] void exit_error(const char* format, const char* arg);

} // namespace vd
