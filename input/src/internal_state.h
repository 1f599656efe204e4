#pragma once
// Hooks into the process-wide input tables shared between this library's files.

#include <cstdint>

namespace veskinput::detail {

// Set by loading the controls file.
void set_sp_profile_indices(int32_t keyboard, int32_t controller);

// These put the tables back to their start-up state. Only for tests: nothing
// else may use the tables while they run.
void reset_default_mappings();
void reset_profiles();
void reset_controllers();
void reset_controller_records();

inline void reset_input_state() {
    reset_controllers();
    reset_controller_records();
    reset_profiles();
    reset_default_mappings();
}

} // namespace veskinput::detail
