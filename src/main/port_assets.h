#pragma once
// The start-up check of the UI's assets folder.

#include <string>

namespace vd {

// Finds the assets folder and the primary font file in it. When either is
// missing, tells the user (an error box, or standard error alone with boxes
// off) which folders were searched and returns false: the program must end,
// since without them the launcher would show no text.
bool check_assets(const std::string& primary_font_file);

} // namespace vd
