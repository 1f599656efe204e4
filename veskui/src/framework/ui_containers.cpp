#include "framework/ui_containers.h"

namespace veskui {

namespace {

// LabelStyle to its text preset; -1 for none.
int32_t preset_of(LabelStyle style) {
    switch (style) {
    case LabelStyle::Small: return 6;
    case LabelStyle::Normal: return 7;
    case LabelStyle::Large: return 4;
    case LabelStyle::Huge: return 2;
    }
    return -1;
}

} // namespace

Label::Label(ResourceId id, Element* parent, LabelStyle style) : Element(id, parent, 0, "div", true) {
    int32_t preset = preset_of(style);
    if (preset >= 0) {
        set_typography(Typography(preset));
    }
}

Label::Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style) : Label(id, parent, style) { set_text(text); }

Label::Label(ResourceId id, Element* parent, const std::string& text, Typography preset) : Element(id, parent, 0, "div", true) {
    set_typography(preset);
    set_text(text);
}

Label::~Label() = default;

Container::Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events_mask)
    : Element(id, parent, events_mask, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

Container::~Container() = default;

ScrollContainer::ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction) : Element(id, parent, 0, "div", false) {
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    switch (direction) {
    case ScrollDirection::Vertical:
        set_max_height(100.0f, Unit::Percent);
        set_overflow_y(Overflow::Auto);
        break;
    case ScrollDirection::Horizontal:
        set_max_width(100.0f, Unit::Percent);
        set_overflow_x(Overflow::Auto);
        break;
    }
}

ScrollContainer::~ScrollContainer() = default;

} // namespace veskui
