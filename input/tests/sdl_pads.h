#pragma once
// Virtual game controllers for tests, on SDL's dummy drivers.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "veskinput/controllers.h"
#include "veskinput/events.h"

namespace veskinput::test {

class SdlPads {
public:
    // Starts SDL's game-controller subsystem headless; false when SDL cannot.
    static bool start() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        return SDL_Init(SDL_INIT_GAMECONTROLLER) == 0;
    }
    static void stop() { SDL_Quit(); }

    ~SdlPads() {
        for (SDL_GameController* c : controllers_) {
            SDL_GameControllerClose(c);
        }
        for (auto it = instances_.rbegin(); it != instances_.rend(); ++it) {
            detach(*it);
        }
    }

    // What a pad's rumble motor was sent; `refuse` makes every command fail.
    struct RumbleLog {
        std::vector<uint16_t> high;
        bool refuse = false;
    };

    // A virtual game controller with all buttons and axes, opened; null on failure.
    SDL_GameController* add(const char* name, uint16_t vendor, uint16_t product, RumbleLog* rumble = nullptr) {
        SDL_VirtualJoystickDesc desc{};
        if (rumble != nullptr) {
            desc.userdata = rumble;
            desc.Rumble = [](void* data, Uint16, Uint16 high) {
                auto* log = static_cast<RumbleLog*>(data);
                log->high.push_back(high);
                return log->refuse ? -1 : 0;
            };
        }
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device < 0) {
            ADD_FAILURE() << "attach: " << SDL_GetError();
            return nullptr;
        }
        instances_.push_back(SDL_JoystickGetDeviceInstanceID(device));
        SDL_GameController* c = SDL_GameControllerOpen(device);
        if (c == nullptr) {
            ADD_FAILURE() << "open: " << SDL_GetError();
            return nullptr;
        }
        controllers_.push_back(c);
        return c;
    }

    // Attaches a virtual pad without opening it: SDL reports it as added.
    int attach(const char* name, uint16_t vendor, uint16_t product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device >= 0) {
            instances_.push_back(SDL_JoystickGetDeviceInstanceID(device));
        }
        return device;
    }

    // Unplugs the pad of this joystick instance (device indices move as pads
    // come and go); SDL reports it as removed. False when it is not attached.
    static bool detach(int32_t instance) {
        for (int device = 0; device < SDL_NumJoysticks(); ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == instance) {
                return SDL_JoystickDetachVirtual(device) == 0;
            }
        }
        return false;
    }

    // Plugs a pad in and lets the input layer's event loop take SDL's
    // events, as the main thread does: the handle the loop opened, or null.
    SDL_GameController* plug(const char* name, uint16_t vendor, uint16_t product) {
        const int device = attach(name, vendor, product);
        if (device < 0) {
            ADD_FAILURE() << "attach: " << SDL_GetError();
            return nullptr;
        }
        const int32_t id = SDL_JoystickGetDeviceInstanceID(device);
        pump();
        return get_controller_by_instance(id);
    }
    // Unplugs a pad plugged in with plug(); the loop closes its handle.
    static void unplug(SDL_GameController* c) {
        EXPECT_TRUE(detach(instance(c)));
        pump();
    }
    // A button pressed and let go, one pass of the event loop each.
    static void press(SDL_GameController* c, SDL_GameControllerButton button) {
        set_button(c, button, true);
        pump();
        set_button(c, button, false);
        pump();
    }
    static void pump() { poll_sdl_events(); }

    static int32_t instance(SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    }
    static void set_axis(SDL_GameController* c, SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(c), axis, value);
        SDL_JoystickUpdate();
    }
    static void set_button(SDL_GameController* c, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(c), button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }

private:
    std::vector<int32_t> instances_;
    std::vector<SDL_GameController*> controllers_;
};

} // namespace veskinput::test
