#pragma once
// Images, SVG icons and the border elements the widgets draw with: a
// click-through border laid inside or around its parent, and the focus ring
// that pulses while its parent has the "focus" state on. The pulse colour is
// shared by every focusable widget.

#include <cstdint>
#include <string_view>

#include "framework/ui_element.h"

namespace veskui {

// Per channel: a plain blend when either end is 0, else one fused
// multiply-add that stops at b for t > 1; truncated toward zero.
Color lerp_color(Color a, Color b, float t);
// A triangle wave from SecondaryL to Secondary and back; period_ms > 0.
Color get_focus_pulse_color(uint32_t period_ms);

// The focus pulse of a widget's text: while the element's "focus" state is
// on, writes the pulse colour into the focus style's text colour, reapplies
// the styles and queues the next update. False, doing nothing, otherwise.
bool pulse_focus_text(Element& element, Style& focus_style);

// The enable look of the focusable widgets: "disabled" on when disabled,
// cursor "pointer" and focus auto when enabled, "" and none when not.
void apply_enable_look(Element& element, bool enabled);

class Image : public Element {
public:
    Image(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "ImageView"; }
};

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
