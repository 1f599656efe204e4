#include "veskinput/placeholders_runtime.h"

#include <SDL2/SDL.h>

#include "veskinput/controllers.h"
#include "vesk/game.h"
#include "vesk/startup.h"

namespace veskinput {

namespace {

// The quit prompt's least form: a native box, answered on the main thread.
bool confirm_quit() {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Quit"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.title = "Are you sure you want to quit?";
    box.message = "Any progress since your last save will be lost.";
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == 1;
}

void handle_quit() {
    if (!vesk::game_has_started() || confirm_quit()) {
        vesk::request_exit();
    }
}

} // namespace

void poll_sdl_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            handle_quit();
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                register_controller(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), controller);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            unregister_controller(event.cdevice.which);
            break;
        default:
            break;
        }
    }
}

void poll_input() {}

bool get_n64_input(uint32_t, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0.0f;
    *y = 0.0f;
    return true;
}

void set_rumble(uint32_t, bool) {}
void update_rumble() {}

} // namespace veskinput
