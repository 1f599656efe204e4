#include "framework/ui_state.h"

#include <array>

#include <concurrentqueue.h>

namespace veskui {

namespace {

std::unique_ptr<UiState>& state_slot() {
    static std::unique_ptr<UiState> state;
    return state;
}

moodycamel::ConcurrentQueue<SDL_Event>& event_queue() {
    // Outlives every thread that may still queue at exit.
    static auto* queue = new moodycamel::ConcurrentQueue<SDL_Event>(1024);
    return *queue;
}

struct MenuActionRow {
    MenuAction action;
    uint32_t game_input;
    int32_t sdl_key;
    Rml::Input::KeyIdentifier key;
};

constexpr std::array<MenuActionRow, 6> menu_action_rows = {{
    {MenuAction::Accept, 19, 0x0D, Rml::Input::KI_RETURN},
    {MenuAction::Apply, 21, 0x66, Rml::Input::KI_F},
    {MenuAction::Back, 20, 0x4000006A, Rml::Input::KI_F15},
    {MenuAction::Toggle, 18, 0x1B, Rml::Input::KI_ESCAPE},
    {MenuAction::TabLeft, 22, 0x4000006B, Rml::Input::KI_F16},
    {MenuAction::TabRight, 23, 0x4000006C, Rml::Input::KI_F17},
}};

constexpr uint32_t no_game_input = 24;

} // namespace

std::recursive_mutex& ui_lock() { return Rml::GetUILock(); }

UiState* get_ui_state() { return state_slot().get(); }

std::unique_ptr<UiState> set_ui_state(std::unique_ptr<UiState> state) {
    std::lock_guard lock(ui_lock());
    std::swap(state_slot(), state);
    return state;
}

std::atomic<bool>& mouse_active_copy() {
    static std::atomic<bool> copy{false};
    return copy;
}

void queue_event(const SDL_Event& event) { event_queue().enqueue(event); }

bool try_deque_event(SDL_Event& event) { return event_queue().try_dequeue(event); }

MenuAction get_menu_action_for_key(Rml::Input::KeyIdentifier key) {
    for (const MenuActionRow& row : menu_action_rows) {
        if (row.key == key) {
            return row.action;
        }
    }
    return MenuAction::None;
}

uint32_t get_menu_action_input(MenuAction action) {
    for (const MenuActionRow& row : menu_action_rows) {
        if (row.action == action) {
            return row.game_input;
        }
    }
    return no_game_input;
}

int32_t get_menu_action_sdl_key(MenuAction action) {
    for (const MenuActionRow& row : menu_action_rows) {
        if (row.action == action) {
            return row.sdl_key;
        }
    }
    return 0;
}

bool is_hidden_menu_scancode(int scancode) { return scancode == 106 || scancode == 107 || scancode == 108; }

Rml::ElementDocument* create_empty_document() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (!state || !state->context) {
        return nullptr;
    }
    return state->context->CreateDocument("body");
}

} // namespace veskui
