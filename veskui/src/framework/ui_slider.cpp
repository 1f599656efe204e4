#include "framework/ui_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_images.h"

namespace veskui {

std::string format_slider_value(SliderType type, double value, int32_t precision) {
    char text[32];
    switch (type) {
    case SliderType::Percent: std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(value)); break;
    case SliderType::Double: std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(precision), value); break;
    default: std::snprintf(text, sizeof(text), "%d", static_cast<int>(value)); break;
    }
    return text;
}

Slider::Slider(ResourceId id, Element* parent, SliderType type_)
    : Element(id, parent, events(EventType::Focus, EventType::Enable, EventType::Update, EventType::Navigate), "div", false), type(type_) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120.0f);
    enable_focus();
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    ContextId context = get_current_context();
    value_label = context.create_element<Label>(this, "0", LabelStyle::Normal);
    value_label->set_margin_right(20.0f);
    value_label->set_min_width(60.0f);
    value_label->set_max_width(60.0f);

    track = context.create_element<Clickable>(this, true);
    track->set_flex(1.0f, 0.0f);

    bar = context.create_element<Clickable>(track, true);
    bar->set_width(100.0f, Unit::Percent);
    bar->set_height(2.0f);
    bar->set_margin_top(8.0f);
    bar->set_background_color(ThemeColor::WhiteA20);

    thumb = context.create_element<Clickable>(bar, true);
    thumb->set_position(Position::Relative);
    thumb->set_width(16.0f);
    thumb->set_height(16.0f);
    thumb->set_margin_top(-7.0f);
    thumb->set_margin_right(-8.0f);
    thumb->set_margin_left(-8.0f);
    thumb->set_background_color(ThemeColor::TextDim);
    thumb->set_border_radius(8.0f);
    thumb->set_cursor(Cursor::Pointer);

    for (Clickable* part : {track, bar}) {
        part->add_pressed_callback([this](float x, float) { pointer_to_value(x); });
    }
    for (Clickable* part : {track, bar, thumb}) {
        part->add_dragged_callback([this](float x, float, DragPhase) { pointer_to_value(x); });
    }
    thumb->add_pressed_callback([this](float, float) { focus(); });

    // The step is still 0 here, so the starting value needs no snapping.
    place_thumb_and_text(value);
}

Slider::~Slider() = default;

void Slider::place_thumb_and_text(double x) {
    double t = (x - min_value) / (max_value - min_value);
    float left = t > 1.0 ? 100.0f : static_cast<float>(std::max(t, 0.0) * 100.0);
    if (std::isnan(left)) {
        // An empty range: the thumb rests at the start.
        left = 0.0f;
    }
    thumb->set_left(left, Unit::Percent);
    value_label->set_text(format_slider_value(type, x, precision));
}

void Slider::set_value_internal(double x, bool force, bool notify) {
    if (step != 0.0) {
        x = static_cast<double>(static_cast<int32_t>(std::lround(x / step))) * step;
    }
    if (x == value && !force) {
        return;
    }
    value = x;
    place_thumb_and_text(x);
    if (notify) {
        for (size_t i = 0, n = value_changed_callbacks.size(); i < n; ++i) {
            value_changed_callbacks[i](x);
        }
    }
}

void Slider::pointer_to_value(float x) {
    float width = track->get_client_width();
    float t = width > 0.0f ? (x - track->get_absolute_left()) / width : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    set_value_internal(min_value + (max_value - min_value) * static_cast<double>(t), false, true);
    focus();
}

void Slider::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        thumb->set_style_enabled("focus", on);
        if (on) {
            queue_update();
        }
        if (focus_callback) {
            focus_callback(on);
        }
        break;
    }
    case EventType::Enable: {
        bool on = std::get<EventEnable>(event.variant).active;
        set_cursor(on ? Cursor::Pointer : Cursor::None);
        set_focusable(on);
        thumb->set_background_color(on ? ThemeColor::TextDim : ThemeColor::BW25);
        // The value too: a greyed slider shows no bright figure.
        value_label->set_opacity(on ? 1.0f : 0.5f);
        break;
    }
    case EventType::Update:
        if (!is_enabled()) {
            thumb->set_background_color(ThemeColor::BW25);
        } else if (thumb->is_style_enabled("focus")) {
            thumb->set_background_color(get_focus_pulse_color(750));
            queue_update();
        } else {
            thumb->set_background_color(ThemeColor::TextDim);
        }
        break;
    case EventType::Navigate: {
        if (!is_enabled()) {
            break;
        }
        NavDirection direction = std::get<EventNavigate>(event.variant).direction;
        double c;
        if (direction == NavDirection::Right) {
            c = value + step;
        } else if (direction == NavDirection::Left) {
            c = value - step;
        } else {
            break;
        }
        double target = max_value < c ? max_value : std::max(min_value, c);
        if (target != value) {
            set_value_internal(target, false, true);
        }
        break;
    }
    default: break;
    }
}

ElementValue Slider::get_input_value() { return value; }

void Slider::set_input_value(const ElementValue& v) {
    double x;
    switch (v.index()) {
    case 0: x = std::get<uint32_t>(v); break;
    case 1: x = std::get<float>(v); break;
    case 2: x = std::get<double>(v); break;
    case 3: return;
    default: throw std::bad_variant_access();
    }
    set_value_internal(x, false, false);
}

} // namespace veskui
