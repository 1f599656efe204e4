#pragma once
// SDL's event queue, taken on the main thread once per pass of the runtime's
// main loop: quit, fullscreen keys, controllers coming and going, dropped
// files, player assignment and binding capture; the rest goes to the UI.

#include <SDL2/SDL_events.h>

#include <cstdint>

#include "veskinput/controllers.h"

namespace veskinput {

void poll_sdl_events();
// True only when the event made the program exit.
bool handle_sdl_event(const SDL_Event& event);
// At the program's end, once the UI has gone: what still waited for it (the
// fullscreen key, a drop) is done as far as it can be without the UI.
void finish_held_ui_work();

// Gives every controller plugged in during single-player mode its profile.
void assign_pending_controllers();
int32_t get_or_create_controller_profile(const ControllerInfo& identity);
bool is_alt_return(const SDL_KeyboardEvent& key);
// Mouse motion, buttons and wheel: they join no player, so they still reach
// the UI while an assignment waits for its first.
inline bool is_pointer_event(uint32_t type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL;
}

} // namespace veskinput
