#include "screens/ui_options_page_placeholders.h"

#include <cmath>
#include <cstdio>

#include "framework/ui_containers.h"
#include "framework/ui_theme.h"

namespace veskui {

using vesk::config::OptionValue;

ConfigOptionElement::ConfigOptionElement(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                         const vesk::config::Config* config_, OptionChangeCallback on_change_,
                                         OptionHoverCallback on_hover_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover), "div", false),
      option_id(std::move(option_id_)), option_index(option_index_), config(config_), on_change(std::move(on_change_)),
      on_hover(std::move(on_hover_)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_padding(16.0f);
    set_tab_index_auto();
    set_focusable(true);
    set_cursor(Cursor::Pointer);
    ContextId context = get_current_context();
    context.create_element<Label>(this, config->option_at(option_index).name, LabelStyle::Large);
    value_label = context.create_element<Label>(this, "", LabelStyle::Normal);
    value_label->set_margin_top(8.0f);
    value_label->set_color(ThemeColor::Primary);
    note_label = context.create_element<Label>(this, "", LabelStyle::Small);
    update_note();
}

OptionValue ConfigOptionElement::shown_value() const {
    return config->requires_confirmation ? config->pending_value(option_id) : config->current_value(option_id);
}

void ConfigOptionElement::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Hover:
        if (std::get<EventHover>(event.variant).active && on_hover) on_hover(option_id);
        break;
    case EventType::Focus:
        if (std::get<EventFocus>(event.variant).active && on_hover) on_hover(option_id);
        break;
    case EventType::Click:
        if (is_enabled() && on_change) {
            on_change(option_id, next_value());
            update_value();
        }
        break;
    default: break;
    }
}

void ConfigOptionElement::update_value() { value_label->set_text(value_text(shown_value())); }

void ConfigOptionElement::update_disabled() { set_enabled(!config->option_greyed(option_index)); }

void ConfigOptionElement::update_hidden() {
    const bool concealed = config->option_concealed(option_index);
    set_display(concealed ? Display::None : Display::Flex);
    set_enabled(!concealed);
}

void ConfigOptionElement::update_note() { note_label->set_text(config->option_note(option_index)); }

OptionValue ConfigOptionEnum::next_value() const {
    const auto& choices = config->option_at(option_index).enum_def().choices;
    const uint32_t now = std::get<uint32_t>(shown_value());
    size_t at = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == now) at = i;
    }
    for (size_t step = 1; step <= choices.size(); ++step) {
        const vesk::config::EnumChoice& next = choices[(at + step) % choices.size()];
        if (!config->enum_value_greyed(option_index, next.value)) return next.value;
    }
    return now;
}

std::string ConfigOptionEnum::value_text(const OptionValue& value) const {
    const auto& choices = config->option_at(option_index).enum_def().choices;
    const uint32_t* v = std::get_if<uint32_t>(&value);
    for (const auto& choice : choices) {
        if (v && choice.value == *v) return choice.name;
    }
    return v ? std::to_string(*v) : "";
}

OptionValue ConfigOptionNumber::next_value() const {
    const auto& def = config->option_at(option_index).number_def();
    const double step = def.step > 0.0 ? def.step : 1.0;
    const double next = std::get<double>(shown_value()) + step;
    return next > def.max ? def.min : next;
}

std::string ConfigOptionNumber::value_text(const OptionValue& value) const {
    const auto& def = config->option_at(option_index).number_def();
    const double* v = std::get_if<double>(&value);
    if (!v) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", def.precision, *v, def.percent ? "%" : "");
    return text;
}

std::string ConfigOptionString::value_text(const OptionValue& value) const {
    const std::string* v = std::get_if<std::string>(&value);
    return v ? *v : "";
}

OptionValue ConfigOptionBool::next_value() const { return !std::get<bool>(shown_value()); }

std::string ConfigOptionBool::value_text(const OptionValue& value) const {
    const bool* v = std::get_if<bool>(&value);
    return v && *v ? "On" : "Off";
}

ConfigPageControls::ConfigPageControls(ResourceId id, Element* parent) : ConfigPage(id, parent, 0u) {
    get_current_context().create_element<Label>(body->left, "Controls", LabelStyle::Large);
}

ModMenu::ModMenu(ResourceId id, Element* parent) : ConfigPage(id, parent, 0u) {
    get_current_context().create_element<Label>(body->left, "Mods", LabelStyle::Large);
}

void request_mod_menu_refresh(bool) {}

} // namespace veskui
