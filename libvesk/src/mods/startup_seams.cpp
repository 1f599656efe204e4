#include "vesk/mods/startup_seams.h"

namespace vesk {

// Nothing to register yet: no mod can import these names until the exports exist.
__attribute__((weak)) void add_config_exports() {}

__attribute__((weak)) void add_hook_exports() {}

} // namespace vesk
