#pragma once
// What the runtime and the program entry call of the input layer each pass:
// SDL event handling, controller readings and rumble. Least forms until the
// input layer's event and polling code lands: controllers are tracked, every
// pad reads as neutral and rumble does nothing.

#include <cstdint>

namespace veskinput {

// Main thread: takes every pending SDL event. A quit before any game start
// ends the program; after a start the user is asked first.
void poll_sdl_events();

// The runtime's controller callbacks.
void poll_input();
bool get_n64_input(uint32_t controller, uint16_t* buttons, float* x, float* y);
void set_rumble(uint32_t controller, bool on);
void update_rumble();

} // namespace veskinput
