#pragma once
// Module flags the tab files share with the registry (one place to reset).

namespace veskui::config::detail {

struct TabFlags {
    bool general_created = false;
    bool graphics_created = false;
    bool sound_created = false;
};

TabFlags& tab_flags();

} // namespace veskui::config::detail
