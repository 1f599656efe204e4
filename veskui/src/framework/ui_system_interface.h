#pragma once
// The engine's system interface on SDL (time, cursors, clipboard) and the
// translation of SDL input events into the engine's terms.

#include <cstdint>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>

#include "rml/context.h"

class SystemInterface_SDL : public Rml::SystemInterface {
public:
    SystemInterface_SDL();
    ~SystemInterface_SDL() override;
    SystemInterface_SDL(const SystemInterface_SDL&) = delete;
    SystemInterface_SDL& operator=(const SystemInterface_SDL&) = delete;

    double GetElapsedTime() override;
    void SetMouseCursor(const Rml::String& cursor_name) override;
    void SetClipboardText(const Rml::String& text) override;
    void GetClipboardText(Rml::String& text) override;

    // The cursor a name selects; null for names that change nothing.
    SDL_Cursor* cursor_for(const Rml::String& cursor_name) const;

private:
    SDL_Cursor* cursor_default = nullptr;
    SDL_Cursor* cursor_move = nullptr;
    SDL_Cursor* cursor_pointer = nullptr;
    SDL_Cursor* cursor_resize = nullptr;
    SDL_Cursor* cursor_cross = nullptr;
    SDL_Cursor* cursor_text = nullptr;
    SDL_Cursor* cursor_unavailable = nullptr;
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

} // namespace veskui
