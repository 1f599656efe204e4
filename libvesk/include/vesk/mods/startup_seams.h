#pragma once
// Mod-facing registrations that start-up makes before the "Game Start Thread"
// runs. Weak stand-ins until the mod exports land; a real definition anywhere
// in the program takes their place.

namespace vesk {

// Configuration, path and version functions for mods (base and mod exports).
void add_config_exports();

// Readers of a hooked function's return value (base exports).
void add_hook_exports();

} // namespace vesk
