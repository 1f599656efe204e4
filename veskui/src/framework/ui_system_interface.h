#pragma once
// The engine's system interface on SDL (time, cursors, clipboard) and the
// translation of SDL input events into the engine's terms.

#include <cstdint>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>

#include "rml/context.h"

// Cursor, mouse capture and clipboard go through the main thread: what the
// UI asks for here is made so by apply_pointer_requests, and a paste reads
// what read_clipboard_for_paste read as its key came in.
class SystemInterface_SDL : public Rml::SystemInterface {
public:
    double GetElapsedTime() override;
    void SetMouseCursor(const Rml::String& cursor_name) override;
    void SetClipboardText(const Rml::String& text) override;
    void GetClipboardText(Rml::String& text) override;

    // The SDL system cursor a name selects; -1 for names that change nothing.
    static int cursor_for(const Rml::String& cursor_name);
};

namespace veskui {

// Feeds one SDL event to the context; the engine's answer (true: not consumed,
// and for events it does not take). A key event carries its own modifiers;
// pointer events take those of the last key event noted.
bool process_sdl_event_for_rml(Rml::Context* context, const SDL_Event& event);
// Notes a key event's modifiers for the pointer events after it, also for a
// key the engine is not given.
void note_event_modifiers(const SDL_Event& event);
// 0 for keys the engine has no identifier for.
Rml::Input::KeyIdentifier convert_sdl_key(uint32_t sdl_key);
// The engine's modifier bits of an SDL modifier state.
int convert_key_modifiers(uint32_t sdl_mod_state);
// SDL mouse button (1 left, 2 middle, 3 right, ...) to the engine's index.
int convert_mouse_button(uint32_t sdl_button);

// Main thread, as it reads SDL's events: sets the cursor and the mouse
// capture the UI last asked for, and hands the UI's copied text to the
// clipboard. Nothing once the window system is lost.
void apply_pointer_requests();
// Ctrl+V, which the UI pastes with.
bool is_paste_key(const SDL_Event& event);
// Main thread, before a paste key goes to the UI: the clipboard's text, for
// the paste.
void read_clipboard_for_paste();

} // namespace veskui
