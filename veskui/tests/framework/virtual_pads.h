#pragma once
// Virtual game controllers plugged into SDL for the length of a test, their
// events taken from SDL's queue by the input layer's event loop as the main
// thread does, so that the UI gets them as it would from a real pad.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>

#include "sdl_pads.h"

namespace fwtest {

class VirtualPads {
public:
    using Pads = veskinput::test::SdlPads;

    VirtualPads() : started(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        if (started) {
            pads.emplace();
        }
    }
    ~VirtualPads() {
        pads.reset();  // unplugged: the removals go through the event loop
        Pads::pump();
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    VirtualPads(const VirtualPads&) = delete;
    VirtualPads& operator=(const VirtualPads&) = delete;

    bool ok() const { return started; }
    SDL_GameController* plug(const char* name, uint16_t vendor = 0x045E, uint16_t product = 0x028E) {
        return pads ? pads->plug(name, vendor, product) : nullptr;
    }

    static void axis(SDL_GameController* pad, SDL_GameControllerAxis which, int16_t value) {
        Pads::set_axis(pad, which, value);
        Pads::pump();
    }
    static void button(SDL_GameController* pad, SDL_GameControllerButton which, bool down) {
        Pads::set_button(pad, which, down);
        Pads::pump();
    }
    static void press(SDL_GameController* pad, SDL_GameControllerButton which) { Pads::press(pad, which); }

private:
    bool started;
    std::optional<Pads> pads;
};

} // namespace fwtest
