#include "framework/ui_state.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include <SDL2/SDL.h>
#include <concurrentqueue.h>

#include "framework/ui_shown_contexts.h"
#include "framework/ui_system_interface.h"

namespace veskui {

namespace {

std::unique_ptr<UiState>& state_slot() {
    static std::unique_ptr<UiState> state;
    return state;
}

struct QueuedEvent {
    SDL_Event event;
    uint64_t serial;
};

moodycamel::ConcurrentQueue<QueuedEvent>& event_queue() {
    // Outlives every thread that may still queue at exit.
    static auto* queue = new moodycamel::ConcurrentQueue<QueuedEvent>(1024);
    return *queue;
}

std::atomic<uint64_t> next_serial{1};
// Every event with a smaller serial has been handled by the UI thread.
std::atomic<uint64_t> handled_before{0};

// Serials queued during holds, (first, last]; the oldest go when there are many.
struct DroppedRanges {
    std::mutex lock;
    std::deque<std::pair<uint64_t, uint64_t>> ranges;
    std::atomic<bool> any{false};
};

DroppedRanges& dropped_ranges() {
    static auto* ranges = new DroppedRanges;
    return *ranges;
}

// Presses and releases of keys and buttons; motion only says where the pointer is.
bool is_held_input(uint32_t type) {
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
    }
}

bool queued_during_hold(uint64_t serial) {
    DroppedRanges& d = dropped_ranges();
    if (!d.any.load()) {
        return false;
    }
    std::lock_guard lock(d.lock);
    for (const auto& [first, last] : d.ranges) {
        if (serial > first && serial <= last) {
            return true;
        }
    }
    return false;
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

bool run_if_ui_free(const std::function<void()>& work) {
    std::unique_lock lock(ui_lock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;
    }
    work();
    return true;
}

UiState* get_ui_state() { return state_slot().get(); }

std::unique_ptr<UiState> set_ui_state(std::unique_ptr<UiState> state) {
    std::lock_guard lock(ui_lock());
    std::swap(state_slot(), state);
    note_shown_contexts_changed();
    return state;
}

std::atomic<bool>& mouse_active_copy() {
    static std::atomic<bool> copy{false};
    return copy;
}

void queue_event(const SDL_Event& event) {
    // The UI pastes on its own thread; the clipboard is read here, on the
    // main thread, before the key reaches it.
    if (is_paste_key(event)) {
        read_clipboard_for_paste();
    }
    event_queue().enqueue(QueuedEvent{event, next_serial.fetch_add(1)});
}

bool try_deque_event(SDL_Event& event) {
    QueuedEvent queued;
    while (event_queue().try_dequeue(queued)) {
        if (is_held_input(queued.event.type) && queued_during_hold(queued.serial)) {
            continue;
        }
        event = queued.event;
        return true;
    }
    return false;
}

uint64_t ui_event_position() { return next_serial.load(); }

bool ui_events_handled_before(uint64_t position) { return handled_before.load() >= position; }

void note_ui_events_handled(uint64_t position) {
    uint64_t seen = handled_before.load();
    while (seen < position && !handled_before.compare_exchange_weak(seen, position)) {
    }
}

NativeWindowHold::NativeWindowHold() : first_serial(next_serial.load() - 1) {}

NativeWindowHold::~NativeWindowHold() {
    const uint64_t last_serial = next_serial.load() - 1;
    if (last_serial > first_serial) {
        DroppedRanges& d = dropped_ranges();
        std::lock_guard lock(d.lock);
        d.ranges.emplace_back(first_serial, last_serial);
        if (d.ranges.size() > 32) {
            d.ranges.pop_front();
        }
        d.any.store(true);
    }
    // What the window system handed over but nobody has read yet.
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
        SDL_FlushEvent(SDL_MOUSEBUTTONUP);
        SDL_FlushEvent(SDL_MOUSEWHEEL);
    }
}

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
