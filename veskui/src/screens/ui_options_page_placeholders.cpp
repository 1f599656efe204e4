#include "screens/ui_options_page_placeholders.h"

#include "framework/ui_containers.h"

namespace veskui {

ConfigPageControls::ConfigPageControls(ResourceId id, Element* parent) : ConfigPage(id, parent, 0u) {
    get_current_context().create_element<Label>(body->left, "Controls", LabelStyle::Large);
}

} // namespace veskui
