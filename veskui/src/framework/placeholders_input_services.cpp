// Least forms of what the input layer calls of the UI, until shown contexts,
// prompts and screens land: nothing captures input; the quit prompt is a
// native box. The event queue itself is real (ui_state.cpp).

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "vesk/runtime.h"

namespace veskui {

bool any_shown_context_captures_input() { return false; }
bool is_mouse_input_active() { return true; }
void notify_mouse_input() {}

void open_quit_game_prompt() {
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
    if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == 1) {
        vesk::request_exit();
    }
}

void drop_files(const std::vector<std::wstring>&) {}
void update_mod_menu() {}
void close_assign_players_modal() {}
void update_controls_page() {}

} // namespace veskui
