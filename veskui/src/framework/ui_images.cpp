#include "framework/ui_images.h"

#include <cmath>

#include "nuvoline/time.h"

namespace veskui {

namespace {

uint8_t lerp_channel(uint8_t a_byte, uint8_t b_byte, float t) {
    float a = a_byte;
    float b = b_byte;
    float v;
    if (a == 0.0f || b == 0.0f) {
        v = t * b + (1.0f - t) * a;
    } else if (t == 1.0f) {
        v = b;
    } else {
        v = std::fma(t, b - a, a);
        if (t > 1.0f && ((b > a && v > b) || (b < a && v < b))) {
            v = b;
        }
    }
    return static_cast<uint8_t>(v);
}

} // namespace

Color lerp_color(Color a, Color b, float t) {
    return {lerp_channel(a.r, b.r, t), lerp_channel(a.g, b.g, t), lerp_channel(a.b, b.b, t), lerp_channel(a.a, b.a, t)};
}

Color get_focus_pulse_color(uint32_t period_ms) {
    uint64_t ms = static_cast<uint64_t>(nuvoline::nanos_since_start() / 1000000);
    uint64_t phase = ms % period_ms;
    float t = std::fabs(static_cast<float>(phase) * 2.0f / static_cast<float>(period_ms) - 1.0f);
    return lerp_color(get_theme_color(ThemeColor::Secondary), get_theme_color(ThemeColor::SecondaryL), t);
}

bool pulse_focus_text(Element& element, Style& focus_style) {
    if (!element.is_style_enabled("focus")) {
        return false;
    }
    focus_style.set_color(get_focus_pulse_color(750));
    element.apply_styles();
    element.queue_update();
    return true;
}

void apply_enable_look(Element& element, bool enabled) {
    element.set_style_enabled("disabled", !enabled);
    element.set_cursor(enabled ? Cursor::Pointer : Cursor::None);
    element.set_focusable(enabled);
}

Image::Image(ResourceId id, Element* parent, std::string_view src) : Element(id, parent, 0, "img", false) { set_src(src); }

Svg::Svg(ResourceId id, Element* parent, std::string_view src) : Element(id, parent, 0, "svg", false) { set_src(src); }

PseudoBorder::PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float offset) : Element(id, parent, 0, "div", false) {
    if (width > 0.0f) {
        set_border_width(width);
    } else {
        set_border_width(theme_border_width);
        width = theme_border_width;
    }
    set_position(Position::Absolute);
    set_pointer_events(PointerEvents::None);
    set_inset(inside ? width : -(width + offset));
}

FocusBorder::FocusBorder(ResourceId id, Element* parent, bool wide)
    : PseudoBorder(id, parent, false, 2.0f * theme_border_width, (wide ? 4.0f : 2.0f) * theme_border_width) {
    set_border_color(ThemeColor::PrimaryL, 0);
}

void FocusBorder::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    Element* owner = get_parent();
    if (owner && owner->is_style_enabled("focus")) {
        set_border_color(get_focus_pulse_color(750));
    } else {
        set_border_color(ThemeColor::PrimaryL, 0);
    }
    queue_update();
}

} // namespace veskui
