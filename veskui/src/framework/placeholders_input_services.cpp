// Least forms of what the input layer calls of the UI screens, until file
// dropping and the controls page land. The event queue, shown
// contexts and the quit prompt are real (ui_state.cpp, ui_shown_contexts.cpp,
// ui_render_hooks.cpp).

#include <string>
#include <vector>

namespace veskui {

void drop_files(const std::vector<std::wstring>&) {}
void update_controls_page() {}

} // namespace veskui
