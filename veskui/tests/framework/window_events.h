#pragma once
// Keys and pointer clicks as the window hands them to SDL, taken from SDL's
// queue by the input layer's event loop as the main thread does.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>

#include "sdl_pads.h"

namespace fwtest {

// Without a window SDL has no keymap: the key's code is given where the UI
// reads it.
inline void push_key(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    veskinput::test::SdlPads::pump();
}

// Pressed and let go.
inline void push_key_press(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN) {
    for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
        ASSERT_NO_FATAL_FAILURE(push_key(type, scancode, sym));
    }
}

inline SDL_Event motion_event(int x, int y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    return motion;
}

// The pointer moved to (x, y) of the window.
inline void push_motion(int x, int y) {
    SDL_Event motion = motion_event(x, y);
    ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
    veskinput::test::SdlPads::pump();
}

// A click of the left button at (x, y) of the window, the pointer moved there.
inline void push_click(int x, int y) {
    SDL_Event motion = motion_event(x, y);
    ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
    for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
        SDL_Event b{};
        b.type = type;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = x;
        b.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&b), 1) << SDL_GetError();
    }
    veskinput::test::SdlPads::pump();
}

} // namespace fwtest
