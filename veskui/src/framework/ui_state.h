#pragma once
// The UI's one process-wide state record and its lock, the queue that hands
// SDL events from the main thread to the UI thread, and the menu-action table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <SDL2/SDL_events.h>

#include "framework/ui_context.h"
#include "framework/ui_element.h"
#include "framework/ui_render_interface.h"
#include "rml/context.h"

namespace veskui {

struct ShownContext {
    ContextId id;
    Rml::ElementDocument* document = nullptr;
};

struct UiState {
    bool mode_changed = false;
    std::vector<ShownContext> shown;  // bottom first
    bool input_mode_known = false;
    bool mouse_active = false;
    bool controller_active = false;
    bool stick_x_held = false;
    bool stick_y_held = false;
    int32_t last_mouse_x = 0;
    int32_t last_mouse_y = 0;
    // Filled by the init hook, released by the deinit hook.
    std::unique_ptr<Rml::SystemInterface> system_interface;
    std::unique_ptr<RmlRenderInterface_Ilvo> render_interface;
    Rml::Context* context = nullptr;
    std::unique_ptr<Rml::EventListenerInstancer> event_listener_instancer;
};

// The UI lock: the engine's own recursive lock, so that the framework's
// locks always nest inside it (UI lock, then a context, then the context map).
std::recursive_mutex& ui_lock();

// Runs work under the UI lock if the lock can be had at once; false, with the
// work not run, while another thread holds it (a file chooser the UI thread
// shows holds it until it is answered).
bool run_if_ui_free(const std::function<void()>& work);

// The record, or null outside the init and deinit hooks; read and change it
// under the UI lock.
UiState* get_ui_state();
// Installs a record (null removes it) and hands back the previous one.
std::unique_ptr<UiState> set_ui_state(std::unique_ptr<UiState> state);

// Mirrors mouse_active for threads that do not take the UI lock.
std::atomic<bool>& mouse_active_copy();

// Never blocks; each thread's events come out in the order it queued them.
void queue_event(const SDL_Event& event);
bool try_deque_event(SDL_Event& event);

// Where the event queue stands now: every event queued so far lies before it.
uint64_t ui_event_position();
// True once the UI thread has handled every event that lay before the
// position. Before the draw hook's first frame nothing counts as handled.
bool ui_events_handled_before(uint64_t position);
// The draw hook, after draining what lay before the position.
void note_ui_events_handled(uint64_t position);

// While a native box or file chooser holds the UI thread, clicks and keys
// still reach the window. What was pressed meanwhile is dropped when the hold
// ends, so that only what the user does afterwards acts; pointer motion is
// kept, so the UI knows where the pointer is.
class NativeWindowHold {
public:
    NativeWindowHold();
    ~NativeWindowHold();
    NativeWindowHold(const NativeWindowHold&) = delete;
    NativeWindowHold& operator=(const NativeWindowHold&) = delete;

private:
    uint64_t first_serial;
};

MenuAction get_menu_action_for_key(Rml::Input::KeyIdentifier key);
// The game input of an action; 24 (none) for an action without a row.
uint32_t get_menu_action_input(MenuAction action);
int32_t get_menu_action_sdl_key(MenuAction action);
bool is_hidden_menu_scancode(int scancode);

// A new "body" document in the record's engine context; null without one.
Rml::ElementDocument* create_empty_document();

} // namespace veskui
