#include "screens/ui_config_option.h"

#include <variant>

#include "framework/ui_containers.h"
#include "framework/ui_radio.h"
#include "framework/ui_slider.h"
#include "framework/ui_text_input.h"
#include "framework/ui_toggle.h"
#include "vesk/config/config.h"

namespace veskui {

using vesk::config::OptionValue;

ConfigOptionElement::ConfigOptionElement(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                         const vesk::config::Config* config_, OptionChangeCallback change_callback_,
                                         OptionHoverCallback focus_callback_)
    : Element(id, parent, events(EventType::Focus, EventType::Hover), "div", false), option_id(std::move(option_id_)),
      option_index(option_index_), config(config_), change_callback(std::move(change_callback_)),
      focus_callback(std::move(focus_callback_)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_padding(12.0f);
    set_height_auto();
    set_width(100.0f, Unit::Percent);
    set_as_navigation_container(NavigationType::Spatial);

    const vesk::config::OptionDef& def = option();
    name_label = get_current_context().create_element<Label>(this, single_line_text(def.name), Typography{4});
    if (def.name.empty()) {
        set_padding_top(0.0f);
    } else {
        name_label->set_margin_bottom(8.0f);
    }
    // The base opacity is set so that leaving the greyed style restores it.
    name_label->set_opacity(1.0f);
    greyed_name_style.set_opacity(0.5f);
    name_label->add_style(&greyed_name_style, "greyed");
    update_hidden();
}

void ConfigOptionElement::show_name_greyed(bool greyed) { name_label->set_style_enabled("greyed", greyed); }

ConfigOptionElement::~ConfigOptionElement() = default;

const vesk::config::OptionDef& ConfigOptionElement::option() const { return config->option_at(option_index); }

OptionValue ConfigOptionElement::shown_value() const {
    return config->requires_confirmation ? config->pending_value(option_id) : config->current_value(option_id);
}

void ConfigOptionElement::update_hidden() {
    bool hidden = config->option_concealed(option_index);
    set_display(hidden ? Display::None : Display::Flex);
    set_enabled(!hidden);
}

void ConfigOptionElement::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        if (std::get<EventFocus>(event.variant).active) {
            report_focus();
            scroll_into_view(false);
        }
        break;
    case EventType::Hover:
        if (std::get<EventHover>(event.variant).active) {
            report_focus();
        }
        break;
    default: break;
    }
}

// The focus lands on the option's control: the whole option (its name
// too) comes into view.
void ConfigOptionElement::process_focus_within(bool gained) {
    if (gained) {
        scroll_into_view(false);
    }
}

ConfigOptionEnum::ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                   const vesk::config::Config* config_, OptionChangeCallback change_callback_,
                                   OptionHoverCallback focus_callback_)
    : ConfigOptionElement(id, parent, std::move(option_id_), option_index_, config_, std::move(change_callback_),
                          std::move(focus_callback_)) {
    name_label->set_margin_bottom(4.0f);
    ContextId ctx = get_current_context();
    Element* row = ctx.create_element<Element>(this, 0u, "div", false);
    row->set_display(Display::Flex);
    row->set_flex_direction(FlexDirection::Row);
    row->set_align_items(AlignItems::Center);
    row->set_justify_content(JustifyContent::FlexStart);
    row->set_width(100.0f, Unit::Percent);
    row->set_gap(12.0f);

    radio = ctx.create_element<Radio>(row);
    radio->set_focus_callback(focus_reporter());
    radio->add_index_changed_callback([this](uint32_t position) {
        const auto& choices = option().enum_def().choices;
        if (position < choices.size()) {
            change_callback(option_id, OptionValue(choices[position].value));
        }
    });
    note_label = ctx.create_element<Label>(row, std::string(), Typography{6});
    note_label->set_color(ThemeColor::Primary);

    for (const auto& choice : option().enum_def().choices) {
        radio->add_option(single_line_text(choice.name));
    }
    update_value();
    update_note();
    update_disabled_values();
}

ConfigOptionEnum::~ConfigOptionEnum() = default;

void ConfigOptionEnum::update_value() {
    uint32_t value = std::get<uint32_t>(shown_value());
    const auto& choices = option().enum_def().choices;
    uint32_t position = 0;
    while (position < choices.size() && choices[position].value != value) {
        ++position;
    }
    radio->set_selected_index(position);
}

void ConfigOptionEnum::update_note() { note_label->set_text(config->option_note(option_index)); }

void ConfigOptionEnum::update_disabled_values() {
    const auto& choices = option().enum_def().choices;
    const auto& buttons = radio->get_options();
    bool greyed = config->option_greyed(option_index);
    show_name_greyed(greyed);
    if (choices.empty()) {
        return;
    }
    for (size_t i = 0; i < buttons.size() && i < choices.size(); ++i) {
        // The group keeps greyed choices by their value.
        buttons[i]->set_enabled(!greyed && !config->enum_value_greyed(option_index, choices[i].value));
    }
}

ConfigOptionNumber::ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                       const vesk::config::Config* config_, OptionChangeCallback change_callback_,
                                       OptionHoverCallback focus_callback_)
    : ConfigOptionElement(id, parent, std::move(option_id_), option_index_, config_, std::move(change_callback_),
                          std::move(focus_callback_)) {
    const auto& def = option().number_def();
    slider = get_current_context().create_element<Slider>(this, def.percent ? SliderType::Percent : SliderType::Double);
    slider->set_width(100.0f, Unit::Percent);
    slider->set_max_width(512.0f);
    slider->set_min(def.min);
    slider->set_max(def.max);
    slider->set_step(def.step);
    slider->set_precision(def.precision);
    slider->add_value_changed_callback([this](double value) { change_callback(option_id, OptionValue(value)); });
    slider->set_focus_callback(focus_reporter());
    update_value();
    update_disabled();
}

ConfigOptionNumber::~ConfigOptionNumber() = default;

void ConfigOptionNumber::update_value() { slider->set_value(std::get<double>(shown_value())); }

// The slider, not the option: the option's own state says whether it is hidden.
void ConfigOptionNumber::update_disabled() {
    const bool greyed = config->option_greyed(option_index);
    slider->set_enabled(!greyed);
    show_name_greyed(greyed);
}

ConfigOptionString::ConfigOptionString(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                       const vesk::config::Config* config_, OptionChangeCallback change_callback_,
                                       OptionHoverCallback focus_callback_)
    : ConfigOptionElement(id, parent, std::move(option_id_), option_index_, config_, std::move(change_callback_),
                          std::move(focus_callback_)) {
    name_label->set_margin_bottom(4.0f);
    text_input = get_current_context().create_element<TextInput>(this, true);
    text_input->set_width(100.0f, Unit::Percent);
    text_input->set_max_width(100.0f, Unit::Percent);
    update_value();
    text_input->add_text_changed_callback([this](const std::string& text) { change_callback(option_id, OptionValue(text)); });
    text_input->set_focus_callback(focus_reporter());
    update_disabled();
}

ConfigOptionString::~ConfigOptionString() = default;

void ConfigOptionString::update_value() { text_input->set_text(std::get<std::string>(shown_value())); }

void ConfigOptionString::update_disabled() {
    const bool greyed = config->option_greyed(option_index);
    text_input->set_enabled(!greyed);
    show_name_greyed(greyed);
}

ConfigOptionBool::ConfigOptionBool(ResourceId id, Element* parent, std::string option_id_, size_t option_index_,
                                   const vesk::config::Config* config_, OptionChangeCallback change_callback_,
                                   OptionHoverCallback focus_callback_)
    : ConfigOptionElement(id, parent, std::move(option_id_), option_index_, config_, std::move(change_callback_),
                          std::move(focus_callback_)) {
    name_label->set_margin_bottom(4.0f);
    toggle = get_current_context().create_element<Toggle>(this, 0);
    update_value();
    toggle->add_checked_callback([this](bool on) { change_callback(option_id, OptionValue(on)); });
    toggle->set_focus_callback(focus_reporter());
    update_disabled();
}

ConfigOptionBool::~ConfigOptionBool() = default;

void ConfigOptionBool::update_value() { toggle->set_checked(std::get<bool>(shown_value())); }

void ConfigOptionBool::update_disabled() {
    const bool greyed = config->option_greyed(option_index);
    toggle->set_enabled(!greyed);
    show_name_greyed(greyed);
}

} // namespace veskui
