#include "nuvoline/input.h"

namespace nuvoline {

void after_gfx_task_hook() {}

} // namespace nuvoline
