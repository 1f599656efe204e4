#pragma once
// Mod-facing registrations that start-up makes before the "Game Start Thread"
// runs.

namespace vesk {

// Configuration, path, version, dependency and save functions for mods.
void add_config_exports();

// Readers of a hooked function's return value (base exports).
void add_hook_exports();

} // namespace vesk
