#pragma once
// The stack of shown contexts and the user's input mode (pointing with the
// mouse, or navigating with keyboard and controller), which decides where
// focus goes when contexts are shown and hidden.

#include "framework/ui_context.h"

namespace Rml {
class Element;
}

namespace veskui {

struct UiState;

// Called by the draw hook, which holds the UI lock.
void set_input_mode(UiState& state, bool mouse, bool navigation);
void update_focus(UiState& state, bool navigation);

// Switches to mouse mode at once (the main thread after the quit prompt).
void notify_mouse_input();
// Any thread, no lock.
bool is_mouse_input_active();
bool is_controller_input_active();

// Each takes the UI lock; show and hide step out of the calling thread's
// open context for the time they hold it.
void show_context(ContextId id);
void hide_context(ContextId id);
void hide_all_contexts();
bool is_context_shown(ContextId id);
// Any thread, no lock: the main loop asks it for every key, also while a
// file chooser or box holds the UI lock, and must not wait for it there.
bool any_shown_context_captures_input();
bool any_shown_context_captures_mouse();
// Refreshes what any_shown_context_captures_input answers; called with the
// UI lock held wherever the shown contexts or the state record change.
void note_shown_contexts_changed();

// The document's first element with "autofocus" in tab order, else its
// first tabbable element; null when nothing is tabbable.
Rml::Element* find_first_focusable(Rml::Element* document);

} // namespace veskui
