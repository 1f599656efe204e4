#pragma once
// Least forms of the shown-context stack and the input mode the modals rely
// on, until shown contexts land: a context is shown while it is on the UI
// state's list, and the input mode is the state's controller flag.

#include "framework/ui_context.h"

namespace veskui {

bool is_context_shown(ContextId context);
// Puts the context on top of the shown list and shows its document.
void show_context(ContextId context);
// Takes it off the list and hides its document.
void hide_context(ContextId context);
// True when the last navigation input came from a controller.
bool is_controller_input_active();

} // namespace veskui
