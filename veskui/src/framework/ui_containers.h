#pragma once
// The layout and text elements every screen is built from: a text block with
// a preset, a flex box and a box that scrolls along one axis.

#include <cstdint>
#include <string>

#include "framework/ui_element.h"

namespace veskui {

enum class LabelStyle : uint32_t { Small = 0, Normal = 1, Large = 2, Huge = 3 };
enum class ScrollDirection : uint32_t { Horizontal = 0, Vertical = 1 };

class Label : public Element {
public:
    // A style outside 0..3 sets no preset: the text keeps inherited fonts.
    Label(ResourceId id, Element* parent, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, Typography preset);
    ~Label() override;
    std::string_view get_type_name() override { return "Label"; }
};

class Container : public Element {
public:
    Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events_mask);
    ~Container() override;
    std::string_view get_type_name() override { return "Container"; }
};

class ScrollContainer : public Element {
public:
    ScrollContainer(ResourceId id, Element* parent, ScrollDirection direction);
    ~ScrollContainer() override;
    std::string_view get_type_name() override { return "ScrollContainer"; }
};

} // namespace veskui
