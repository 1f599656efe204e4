#pragma once
// The game controller the start-up tests plug in before the program starts,
// as SDL's virtual joystick is told of it: every button and axis, one model.
// SDL's types only, no call into it: the preloaded pad_at_start library
// uses it without linking SDL.

#include <SDL2/SDL.h>

namespace vdtest {

inline SDL_VirtualJoystickDesc virtual_pad_desc(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = name;
    return desc;
}

} // namespace vdtest
