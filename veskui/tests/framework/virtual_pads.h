#pragma once
// Virtual game controllers plugged into SDL, their events taken from SDL's
// queue by the input layer's event loop as the main thread does, so that the
// UI gets them as it would from a real pad.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>

#include "sdl_pads.h"
#include "veskinput/controllers.h"
#include "veskinput/events.h"

namespace fwtest {

class VirtualPads {
public:
    VirtualPads() : started(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        if (started) {
            pads.emplace();
        }
    }
    ~VirtualPads() {
        pads.reset();  // unplugged: the removals go through the event loop
        pump();
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    VirtualPads(const VirtualPads&) = delete;
    VirtualPads& operator=(const VirtualPads&) = delete;

    bool ok() const { return started; }

    // Plugs a pad in; the handle the input layer opened for it, or null.
    SDL_GameController* plug(const char* name, uint16_t vendor = 0x045E, uint16_t product = 0x028E) {
        if (!pads) {
            return nullptr;
        }
        const int device = pads->attach(name, vendor, product);
        if (device < 0) {
            ADD_FAILURE() << "attach: " << SDL_GetError();
            return nullptr;
        }
        const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
        pump();
        return veskinput::get_controller_by_instance(instance);
    }
    static void unplug(SDL_GameController* pad) {
        EXPECT_TRUE(veskinput::test::SdlPads::detach(veskinput::test::SdlPads::instance(pad)));
        pump();
    }

    static void axis(SDL_GameController* pad, SDL_GameControllerAxis which, int16_t value) {
        veskinput::test::SdlPads::set_axis(pad, which, value);
        pump();
    }
    static void button(SDL_GameController* pad, SDL_GameControllerButton which, bool down) {
        veskinput::test::SdlPads::set_button(pad, which, down);
        pump();
    }
    // A press and release, in one pass of the event loop each.
    static void press(SDL_GameController* pad, SDL_GameControllerButton which) {
        button(pad, which, true);
        button(pad, which, false);
    }

    static void pump() { veskinput::poll_sdl_events(); }

private:
    bool started;
    std::optional<veskinput::test::SdlPads> pads;
};

} // namespace fwtest
