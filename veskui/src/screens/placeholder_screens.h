#pragma once
// Least forms of what the UI hooks use of the screens, until the launcher
// and player assignment land: each context exists (hidden) with a plain
// document; the launcher shows the program name.

#include <string>

#include "framework/ui_context.h"

namespace veskui {

void init_launcher();
ContextId get_launcher_context();
void update_launcher();
void init_assign_players_modal();

} // namespace veskui
