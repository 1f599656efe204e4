#pragma once
// What the input layer sees of the UI, recorded by the tests.

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veskinput::test {

struct UiFake {
    std::vector<SDL_Event> queued;
    bool ui_held = false; // the UI lock taken elsewhere (a chooser up)
    bool in_ui_lock = false; // run_if_ui_free's work running
    // A drop's opening (O) and staging (S), each with + when run holding the UI lock.
    std::string drop_steps;
    bool captures = false;
    bool mouse_active = true;
    int mouse_notices = 0;
    int quit_prompts = 0;
    std::vector<std::vector<std::filesystem::path>> drops;
    int mod_menu_updates = 0;
    int assign_modal_closes = 0;
    int assign_modal_closes_without_the_lock = 0;
    int controls_page_updates = 0;
    int controls_page_device_changes = 0; // a committed player's pad went or came back
    bool file_dialog_up = false;
    std::vector<uint8_t> file_dialog_buttons;
    int fullscreen_toggles = 0;
    std::string ui_work; // F toggle, D drop, Q quit question, E a drop at the end: in the order they ran
    // The UI has handled the first this many events queued for it.
    uint64_t events_handled = UINT64_MAX;
    std::vector<std::vector<std::filesystem::path>> drops_at_exit;
    int waiting_drop_turns = 0; // passes that gave a waiting drop its turn
    bool has_rumble = true;
    double rumble_strength = 25.0;
    double deadzone = 5.0;
    bool has_mouse = false;
    double mouse_sensitivity = 0.0;

    std::vector<uint32_t> queued_types() const {
        std::vector<uint32_t> out;
        for (const SDL_Event& e : queued) {
            out.push_back(e.type);
        }
        return out;
    }
};

// Reset by every input-table fixture.
UiFake& ui();

} // namespace veskinput::test
