#include "framework/ui_binding_button.h"

#include <cmath>

#include "framework/ui_images.h"
#include "nuvoline/time.h"

namespace veskui {

namespace {

constexpr float B = theme_border_width;

void center_absolutely(Element& e) {
    e.set_position(Position::Absolute);
    e.set_top(50.0f, Unit::Percent);
    e.set_left(50.0f, Unit::Percent);
    e.set_translate_2D(-50.0f, -50.0f, Unit::Percent);
}

} // namespace

float get_record_dot_scale(int64_t nanos) {
    float ms = static_cast<float>(nanos / 1000000);
    float angle = ms / 1500.0f * 2.0f * 3.14159f;
    return std::sin(angle) * 0.15f * 0.5f - 0.15f + 1.0f;
}

BindingButton::BindingButton(ResourceId id, Element* parent, std::string binding_text_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button", false),
      binding_text(std::move(binding_text_)) {
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1.0f);
    set_flex_shrink(1.0f);
    set_flex_basis(100.0f, Unit::Percent);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width(100.0f, Unit::Percent);
    set_height(56.0f - 2.0f * B);
    set_padding(8.0f);
    set_border_width(B);
    set_border_radius(theme_border_radius_small);
    set_border_color(ThemeColor::ElevatedSoft);
    set_background_color(ThemeColor::ElevatedSoft);
    set_color(ThemeColor::TextDim);
    set_cursor(Cursor::Pointer);

    hover_style.set_border_color(ThemeColor::ElevatedBorder);
    hover_style.set_background_color(ThemeColor::Elevated);
    hover_style.set_color(ThemeColor::Text);
    focus_style.set_border_color(ThemeColor::ElevatedBorderHard);
    focus_style.set_background_color(ThemeColor::Elevated);
    focus_style.set_color(ThemeColor::TextActive);
    disabled_style.set_color(ThemeColor::TextDim);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});

    ContextId context = get_current_context();
    glyph = context.create_element<Element>(this, 0u, "div", true);
    center_absolutely(*glyph);
    glyph->set_font_family("promptfont");
    glyph->set_font_size(32.0f);
    glyph->set_font_style(FontStyle::Normal);
    glyph->set_font_weight(400);
    glyph->set_line_height(32.0f);
    glyph->set_opacity(1.0f);

    question_icon = context.create_element<Svg>(this, "icons/Question.svg");
    question_icon->set_position(Position::Absolute);
    question_icon->set_width(32.0f);
    question_icon->set_height(32.0f);
    center_absolutely(*question_icon);

    // A blank cell reads as a missing table: say that nothing is bound.
    empty_label = context.create_element<Element>(this, 0u, "div", true);
    center_absolutely(*empty_label);
    empty_label->set_font_size(20.0f);
    empty_label->set_line_height(24.0f);
    empty_label->set_white_space(WhiteSpace::Nowrap);
    empty_label->set_text("Not bound");

    set_binding_text(binding_text);

    recording_overlay = context.create_element<Element>(this, 0u, "div", false);
    recording_overlay->set_display(Display::Flex);
    recording_overlay->set_position(Position::Absolute);
    recording_overlay->set_inset(0.0f);
    recording_overlay->set_align_items(AlignItems::Center);
    recording_overlay->set_justify_content(JustifyContent::Center);
    recording_overlay->set_opacity(0.0f);

    record_dot = context.create_element<Element>(recording_overlay, 0u, "div", false);
    record_dot->set_width(24.0f);
    record_dot->set_height(24.0f);
    record_dot->set_border_radius(12.0f);
    record_dot->set_background_color(ThemeColor::Danger);

    ring_holder = context.create_element<Element>(recording_overlay, 0u, "div", false);
    center_absolutely(*ring_holder);
    ring_holder->set_width(36.0f);
    ring_holder->set_height(36.0f);

    ring_icon = context.create_element<Svg>(ring_holder, "icons/RecordBorder.svg");
    ring_icon->set_width(36.0f);
    ring_icon->set_height(36.0f);
    ring_icon->set_image_color(ThemeColor::Danger);
}

BindingButton::~BindingButton() = default;

void BindingButton::set_binding_text(std::string text) {
    binding_text = std::move(text);
    if (binding_text == "UNKNOWN") {
        glyph->set_text("");
        glyph->set_display(Display::None);
        question_icon->set_display(Display::Block);
    } else {
        glyph->set_text(binding_text);
        glyph->set_display(Display::Block);
        question_icon->set_display(Display::None);
    }
    empty_label->set_display(binding_text.empty() ? Display::Block : Display::None);
}

void BindingButton::set_recording(bool on) {
    recording = on;
    // Opacity, not display: leaving the look restores what the text chose.
    glyph->set_opacity(on ? 0.0f : 1.0f);
    question_icon->set_opacity(on ? 0.0f : 1.0f);
    empty_label->set_opacity(on ? 0.0f : 1.0f);
    recording_overlay->set_opacity(on ? 1.0f : 0.0f);
    if (on) {
        queue_update();
    }
}

void BindingButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            for (size_t i = 0, n = pressed_callbacks.size(); i < n; ++i) {
                pressed_callbacks[i]();
            }
            set_recording(!recording);
        }
        break;
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", on);
        if (on) {
            queue_update();
        }
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: apply_enable_look(*this, std::get<EventEnable>(event.variant).active); break;
    case EventType::Update:
        if (recording) {
            queue_update();
            float scale = get_record_dot_scale(nuvoline::nanos_since_start());
            record_dot->set_scale_2D(scale, scale);
        }
        if (is_style_enabled("focus")) {
            Color pulse = get_focus_pulse_color(750);
            focus_style.set_color(pulse);
            focus_style.set_border_color(pulse);
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

} // namespace veskui
