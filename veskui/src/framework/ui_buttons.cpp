#include "framework/ui_buttons.h"

#include "framework/ui_images.h"
#include "framework/ui_containers.h"

namespace veskui {

namespace {

constexpr float B = theme_border_width;

constexpr uint32_t button_events = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);

// The "disabled" state, the cursor and focusability follow the enabled flag.
void apply_enabled(Element& element, bool enabled) {
    element.set_style_enabled("disabled", !enabled);
    element.set_cursor(enabled ? Cursor::Pointer : Cursor::None);
    element.set_focusable(enabled);
}

struct Alphas {
    uint8_t rest_border, rest_background, hover_border, hover_background;
};

} // namespace

ButtonBase::ButtonBase(ResourceId id, Element* parent, Kind kind_, ButtonStyle style_, int32_t size_)
    : Element(id, parent, button_events, "button", false), kind(kind_), style(style_), size(size_) {}

void ButtonBase::build(float ring_radius) {
    enable_focus();
    const float inner = static_cast<float>(size) - 2.0f * B;
    set_display(Display::Flex);
    if (kind != Kind::Pill) {
        set_position(Position::Relative);
    }
    if (kind == Kind::Text) {
        set_flex_direction(FlexDirection::Row);
    }
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    switch (kind) {
    case Kind::Text:
        set_width_auto();
        set_padding_left((size == 32 || size == 48 ? 12.0f : 24.0f) - 2.0f * B);
        set_padding_right((size == 32 || size == 48 ? 12.0f : 24.0f) - 2.0f * B);
        break;
    case Kind::Icon:
        set_width(inner);
        set_min_width(inner);
        set_max_width(inner);
        break;
    case Kind::Pill: {
        set_width_auto();
        set_min_width(inner);
        float pad = size == 32 ? 6.0f : size == 20 ? 2.0f : 16.0f;
        set_padding_left(pad);
        set_padding_right(pad);
        break;
    }
    }
    set_height(inner);
    set_min_height(inner);
    set_max_height(inner);
    set_border_width(B);
    set_border_radius(kind == Kind::Text ? 12.0f : inner / 2.0f);
    if (kind != Kind::Text) {
        set_border_color(ThemeColor::Transparent);
    }
    set_cursor(Cursor::Pointer);
    set_color(kind == Kind::Text ? ThemeColor::Text : ThemeColor::TextDim);
    set_tab_index_auto();
    if (kind != Kind::Text) {
        set_opacity(1.0f);
    }

    hover_style.set_color(ThemeColor::Text);
    focus_style.set_color(ThemeColor::Text);
    if (kind == Kind::Text) {
        disabled_style.set_color(ThemeColor::TextDim, 128);
        hover_disabled_style.set_color(ThemeColor::Text, 128);
    } else {
        disabled_style.set_color(ThemeColor::TextDim);
        disabled_style.set_cursor(Cursor::None);
        disabled_style.set_opacity(0.5f);
        hover_disabled_style.set_color(ThemeColor::TextDim);
    }

    Element* ring = get_current_context().create_element<FocusBorder>(this, true);
    ring->set_border_radius(ring_radius);
}

void ButtonBase::set_style(ButtonStyle new_style) {
    style = new_style;
    uint32_t value = static_cast<uint32_t>(new_style);
    if (value > 6) {
        return;
    }
    if (!styles_registered) {
        styles_registered = true;
        add_style(&hover_style, "hover");
        add_style(&focus_style, "focus");
        add_style(&disabled_style, "disabled");
        add_style(&hover_disabled_style, {"hover", "disabled"});
    }
    static constexpr ThemeColor colours[] = {ThemeColor::Primary, ThemeColor::Secondary, ThemeColor::Elevated, ThemeColor::Success,
                                             ThemeColor::Warning, ThemeColor::Danger,    ThemeColor::Elevated};
    ThemeColor c = colours[value];
    const bool basic = new_style == ButtonStyle::Basic;
    if (kind == Kind::Pill && c == ThemeColor::Elevated) {
        c = ThemeColor::Text;
    }
    Alphas a;
    if (c != ThemeColor::Elevated) {
        a = basic ? Alphas{0, 0, 77, 77} : Alphas{204, 13, 255, 77};
    } else {
        auto alpha = [](ThemeColor t) { return get_theme_color(t).a; };
        a = basic ? Alphas{0, 0, alpha(ThemeColor::Elevated), alpha(ThemeColor::Elevated)}
                  : Alphas{alpha(ThemeColor::ElevatedBorder), alpha(ThemeColor::ElevatedSoft), alpha(ThemeColor::ElevatedBorderHard),
                           alpha(ThemeColor::Elevated)};
    }
    set_border_color(c, a.rest_border);
    set_background_color(c, a.rest_background);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color(c, a.hover_border);
        s->set_background_color(c, a.hover_background);
    }
    if (kind == Kind::Text) {
        disabled_style.set_border_color(c, a.rest_border >> 2);
        disabled_style.set_background_color(c, a.rest_background >> 2);
        hover_disabled_style.set_border_color(c, a.hover_border >> 2);
        hover_disabled_style.set_background_color(c, a.hover_background >> 2);
    }
}

void ButtonBase::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            // A callback may add another; only those there at the click run.
            size_t count = pressed_callbacks.size();
            for (size_t i = 0; i < count; ++i) {
                pressed_callbacks[i]();
            }
        }
        break;
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", on);
        on_state(on);
        break;
    }
    case EventType::Hover: {
        bool on = std::get<EventHover>(event.variant).active && is_enabled();
        set_style_enabled("hover", on);
        on_state(on);
        break;
    }
    case EventType::Enable:
        apply_enabled(*this, std::get<EventEnable>(event.variant).active);
        on_state(false);
        break;
    default: break;
    }
}

Button::Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style_, int32_t size_)
    : ButtonBase(id, parent, Kind::Text, style_, size_) {
    build(12.0f + 4.0f * B);
    LabelStyle label_style = size == 32 ? LabelStyle::Small : size == 48 ? LabelStyle::Normal : LabelStyle::Large;
    label = get_current_context().create_element<Label>(this, text, label_style);
    set_style(style_);
}

Button::~Button() = default;

void Button::set_text(std::string_view text) { label->set_text(text); }

IconButton::IconButton(ResourceId id, Element* parent, const std::string& svg_src, ButtonStyle style_, int32_t size_)
    : ButtonBase(id, parent, Kind::Icon, style_, size_) {
    build(static_cast<float>(size) + 4.0f * B);
    icon = get_current_context().create_element<Svg>(this, svg_src);
    icon->set_width(size == 20 ? 16.0f : size == 32 ? 24.0f : size == 72 ? 40.0f : 32.0f);
    icon->set_color(ThemeColor::TextDim);
    set_style(style_);
}

IconButton::~IconButton() = default;

void IconButton::on_state(bool on) { icon->set_color(on ? ThemeColor::Text : ThemeColor::TextDim); }

PillButton::PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& svg_src, ButtonStyle style_,
                       int32_t size_)
    : ButtonBase(id, parent, Kind::Pill, style_, size_) {
    build((static_cast<float>(size) - 2.0f * B) / 2.0f + 4.0f * B);
    ContextId context = get_current_context();
    if (!svg_src.empty()) {
        icon = context.create_element<Svg>(this, svg_src);
        icon->set_height(size == 20 ? 16.0f : size == 32 ? 12.0f : size == 72 ? 40.0f : 32.0f);
        icon->set_image_color(ThemeColor::TextDim);
    }
    if (!text.empty()) {
        Label* label = context.create_element<Label>(this, text, LabelStyle::Large);
        if (icon) {
            label->set_margin_left(8.0f);
        }
    }
    set_style(style_);
}

PillButton::~PillButton() = default;

void PillButton::on_state(bool on) {
    if (icon) {
        icon->set_image_color(on ? ThemeColor::Text : ThemeColor::TextDim);
    }
}

Clickable::Clickable(ResourceId id, Element* parent, bool draggable)
    : Element(id, parent,
              events(EventType::Click, EventType::Hover, EventType::Enable, EventType::MouseButton) | (draggable ? events(EventType::Drag) : 0u),
              "div", false) {
    set_cursor(Cursor::Pointer);
    if (draggable) {
        set_drag(Drag::Drag);
    }
}

Clickable::~Clickable() = default;

void Clickable::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: apply_enabled(*this, std::get<EventEnable>(event.variant).active); break;
    case EventType::MouseButton: {
        const auto& press = std::get<EventMouseButton>(event.variant);
        if (is_enabled() && press.button == 0 && press.pressed) {
            for (size_t i = 0, n = pressed_callbacks.size(); i < n; ++i) {
                pressed_callbacks[i](press.x, press.y);
            }
        }
        break;
    }
    case EventType::Drag: {
        const auto& drag = std::get<EventDrag>(event.variant);
        if (is_enabled()) {
            for (size_t i = 0, n = dragged_callbacks.size(); i < n; ++i) {
                dragged_callbacks[i](drag.x, drag.y, drag.phase);
            }
        }
        break;
    }
    default: break;
    }
}

} // namespace veskui
