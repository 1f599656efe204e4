#pragma once
// Least forms of the icon and border elements the buttons draw with, until
// the image and border elements land: an "svg" element, a click-through
// border laid inside or around its parent, and the focus ring that pulses
// while its parent has the "focus" style on.

#include <string_view>

#include "framework/ui_element.h"

namespace veskui {

Color lerp_color(Color a, Color b, float t);
// A triangle wave from SecondaryL to Secondary and back; period_ms > 0.
Color get_focus_pulse_color(uint32_t period_ms);

class Svg : public Element {
public:
    Svg(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "Svg"; }
};

class PseudoBorder : public Element {
public:
    // A width of 0 or less draws the theme border width.
    PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float offset);
    std::string_view get_type_name() override { return "PseudoBorder"; }
};

class FocusBorder : public PseudoBorder {
public:
    FocusBorder(ResourceId id, Element* parent, bool wide);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "FocusBorder"; }
};

} // namespace veskui
