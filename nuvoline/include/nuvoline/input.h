#pragma once
// Controllers as the game sees them, fed by the port's input callbacks.

namespace nuvoline {

// Called by the "Gfx Thread" right after the SP message of each graphics task.
void after_gfx_task_hook();

} // namespace nuvoline
