#include "framework/ui_toggle.h"

#include <cmath>

#include "framework/ui_images.h"
#include "nuvoline/time.h"

namespace veskui {

namespace {

constexpr float B = theme_border_width;

constexpr ToggleGeometry normal_geometry{64.0f, 36.0f, 24.0f, 6.0f, 6.0f, 34.0f};
constexpr ToggleGeometry large_geometry{144.0f, 72.0f, 56.0f, 8.0f, 8.0f, 80.0f};

} // namespace

const ToggleGeometry& get_toggle_geometry(int32_t large) { return large == 0 ? normal_geometry : large_geometry; }

Toggle::Toggle(ResourceId id, Element* parent, int32_t large_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button", false),
      large(large_) {
    const ToggleGeometry& g = get_toggle_geometry(large);
    enable_focus();
    set_position(Position::Relative);
    set_width(g.track_width);
    set_height(g.track_height);
    set_border_radius(g.track_height / 2.0f);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_background_color(ThemeColor::Transparent);
    register_styles(*this, track_styles);

    ContextId context = get_current_context();
    focus_ring = context.create_element<FocusBorder>(this, false);
    focus_ring->set_border_radius((g.track_height + 8.0f * B) / 2.0f);

    inner_border = context.create_element<PseudoBorder>(this, true, 0.0f, 0.0f);
    inner_border->set_border_radius((g.track_height - 2.0f * B) / 2.0f);
    register_styles(*inner_border, border_styles);

    knob = context.create_element<Element>(this, 0u, "div", false);
    knob->set_position(Position::Absolute);
    knob->set_top(50.0f, Unit::Percent);
    knob->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    knob->set_width(g.knob_size);
    knob->set_height(g.knob_size);
    knob->set_border_radius(g.knob_size / 2.0f);
    register_styles(*knob, knob_styles);

    apply_colors(false);
    apply_colors(true);
    set_checked(false, false, true, false);
}

Toggle::~Toggle() = default;

ToggleColors Toggle::get_off_colors() { return {ThemeColor::BW50, ThemeColor::WhiteA5, ThemeColor::TextDim, ThemeColor::TextDim}; }
ToggleColors Toggle::get_on_colors() { return {ThemeColor::Primary, ThemeColor::PrimaryA30, ThemeColor::Primary, ThemeColor::PrimaryD}; }

void Toggle::register_styles(Element& target, StateStyles& s) {
    target.add_style(&s.hover, "hover");
    target.add_style(&s.focus, "focus");
    target.add_style(&s.disabled, "disabled");
    target.add_style(&s.checked, "checked");
    target.add_style(&s.checked_hover, {"checked", "hover"});
    target.add_style(&s.checked_focus, {"checked", "focus"});
    target.add_style(&s.checked_disabled, {"checked", "disabled"});
}

void Toggle::apply_colors(bool on) {
    const ToggleColors t = on ? get_on_colors() : get_off_colors();
    auto rest = [&](StateStyles& s, Element& self) -> Style& { return on ? static_cast<Style&>(s.checked) : static_cast<Style&>(self); };
    auto hovered = [&](StateStyles& s) -> Style& { return on ? s.checked_hover : s.hover; };
    auto focused = [&](StateStyles& s) -> Style& { return on ? s.checked_focus : s.focus; };
    auto disabled = [&](StateStyles& s) -> Style& { return on ? s.checked_disabled : s.disabled; };

    rest(track_styles, *this).set_border_color(t[0]);
    for (Style* s : {&hovered(track_styles), &focused(track_styles)}) {
        s->set_border_color(t[0]);
        s->set_background_color(t[1]);
    }
    disabled(track_styles).set_border_color(t[0], 128);

    rest(border_styles, *inner_border).set_border_color(t[0]);
    hovered(border_styles).set_border_color(t[0]);
    focused(border_styles).set_border_color(t[0]);
    disabled(border_styles).set_border_color(t[0], 128);

    rest(knob_styles, *knob).set_background_color(t[2]);
    disabled(knob_styles).set_background_color(t[3], 128);
}

float Toggle::target_offset() const {
    const ToggleGeometry& g = get_toggle_geometry(large);
    return checked ? g.knob_on : g.knob_off;
}

void Toggle::set_state_on_targets(std::string_view name, bool on) {
    set_style_enabled(name, on);
    inner_border->set_style_enabled(name, on);
    knob->set_style_enabled(name, on);
}

void Toggle::set_checked(bool checked_, bool animate, bool force, bool notify) {
    if (checked_ == checked && !force) {
        return;
    }
    checked = checked_;
    if (animate) {
        last_step_time = nuvoline::nanos_since_start();
        queue_update();
    } else {
        knob_position = target_offset();
    }
    knob->set_left(knob_position);
    if (notify) {
        for (size_t i = 0, n = checked_callbacks.size(); i < n; ++i) {
            checked_callbacks[i](checked);
        }
    }
    set_state_on_targets("checked", checked);
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Update: {
        int64_t now = nuvoline::nanos_since_start();
        float dt = static_cast<float>(now - last_step_time) / 1e9f;
        if (dt < 0.0f) {
            dt = 0.0f;
        }
        last_step_time = now;
        const float target = target_offset();
        const float limit = toggle_knob_speed * dt;
        float step = target - knob_position;
        if (step > limit) {
            step = limit;
        } else if (step < -limit) {
            step = -limit;
        }
        knob_position += step;
        if (std::fabs(target - knob_position) < 0.0001f) {
            knob_position = target;
            knob->set_left(knob_position);
        } else {
            knob->set_left(knob_position);
            queue_update();
        }
        break;
    }
    case EventType::Click:
        if (is_enabled()) {
            set_checked(!checked, true, false, true);
        }
        break;
    case EventType::Focus: {
        const bool on = std::get<EventFocus>(event.variant).active;
        set_state_on_targets("focus", on);
        if (focus_callback) {
            focus_callback(on);
        }
        break;
    }
    case EventType::Hover: set_state_on_targets("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: {
        bool on = std::get<EventEnable>(event.variant).active;
        set_state_on_targets("disabled", !on);
        set_cursor(on ? Cursor::Pointer : Cursor::None);
        set_focusable(on);
        break;
    }
    default: break;
    }
}

IconToggle::IconToggle(ResourceId id, Element* parent, std::string_view off_svg_src, std::string_view on_svg_src, int32_t large_)
    : Toggle(id, parent, large_) {
    // The base constructor could only reach the base tables.
    apply_colors(false);
    const ToggleGeometry& g = get_toggle_geometry(large_);
    const float size = g.knob_size - 2.0f * g.knob_inset;
    ContextId context = get_current_context();
    off_icon = context.create_element<Svg>(this, off_svg_src);
    on_icon = context.create_element<Svg>(this, on_svg_src);
    for (Svg* icon : {off_icon, on_icon}) {
        icon->set_position(Position::Absolute);
        icon->set_width(size);
        icon->set_height(size);
        icon->set_top(50.0f, Unit::Percent);
        icon->set_translate_2D(0.0f, -50.0f, Unit::Percent);
        icon->set_image_color(ThemeColor::White);
        icon->set_pointer_events(PointerEvents::None);
    }
    off_icon->set_left(2.0f * g.knob_inset);
    on_icon->set_right(2.0f * g.knob_inset);
}

IconToggle::~IconToggle() = default;

ToggleColors IconToggle::get_off_colors() {
    return {ThemeColor::Secondary, ThemeColor::SecondaryA30, ThemeColor::Secondary, ThemeColor::SecondaryD};
}

void IconToggle::set_checked(bool checked_, bool animate, bool force, bool notify) {
    bool before = is_checked();
    Toggle::set_checked(checked_, animate, force, notify);
    if ((force || before != is_checked()) && off_icon && on_icon) {
        off_icon->set_opacity(is_checked() ? 0.5f : 1.0f);
        on_icon->set_opacity(is_checked() ? 1.0f : 0.5f);
    }
}

} // namespace veskui
