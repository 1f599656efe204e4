#pragma once
// The mod list's saves, as a test that pointed the registry at a folder of
// its own leaves them.

#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"

namespace fwtest {

// A save still waiting for its delay is written into the test's own folder
// now (later it would land in the next test's, or fail on a removed one),
// and no later save goes there: the list's path is empty, as in a new
// process. Call it before the folder goes, holding no registry lock.
inline void leave_mod_list() {
    vesk::mods::ModRegistry& registry = vesk::mods::registry();
    registry.flush_saves();
    registry.set_mods_json_path({});
}

} // namespace fwtest
