#include "screens/ui_options_page.h"

#include <cstdio>

#include "framework/ui_config_page.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"

namespace veskui {

using vesk::config::OptionKind;
using vesk::config::OptionValue;

ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId id, Element* parent, vesk::config::Config* config_,
                                             bool descriptions_as_markup_)
    : ConfigPage(id, parent, events(EventType::Hover, EventType::Update, EventType::MenuAction)), config(config_),
      descriptions_as_markup(descriptions_as_markup_) {
    set_as_navigation_container(NavigationType::Vertical);
    render_config_options();

    description_label = get_current_context().create_element<Element>(body->right, 0u, "p", true);
    description_label->set_typography(Typography{7});
    description_label->set_line_height(28.0f);
    description_label->set_padding(8.0f);
    show_description("");

    if (config->requires_confirmation) {
        render_confirmation_footer();
    }
}

ConfigPageOptionsMenu::~ConfigPageOptionsMenu() = default;

void ConfigPageOptionsMenu::show_description(const std::string& text) {
    if (descriptions_as_markup) {
        description_label->set_text_unsafe(text);
    } else {
        // A mod's text, cleaned as its details panel cleans its description.
        description_label->set_text(paragraph_text(text));
    }
}

void ConfigPageOptionsMenu::render_config_options() {
    ContextId context = get_current_context();
    Element* left = body->left;
    left->clear_children();
    left->set_padding(0.0f);
    left->set_display(Display::Block);
    left->set_position(Position::Relative);
    left->set_height(100.0f, Unit::Percent);

    Element* list = context.create_element<Element>(left, 0u, "div", false);
    list->set_display(Display::Block);
    list->set_width(100.0f, Unit::Percent);
    list->set_min_height(100.0f, Unit::Percent);
    list->set_max_height(100.0f, Unit::Percent);
    list->set_padding(16.0f);
    list->set_overflow_y(Overflow::Auto);
    list->set_as_navigation_container(NavigationType::Vertical);

    option_elements.clear();
    hover_callback = [this](const std::string& option_id) { on_option_hovered(option_id); };
    change_callback = [this](const std::string& option_id, OptionValue value) {
        on_option_set_value(option_id, std::move(value));
    };
    const auto& options = config->schema().options;
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string& option_id = options[i].id;
        // A mod may give an id twice, maybe of two kinds: its newest definition
        // holds the value, the older one gets no control.
        if (config->index_of(option_id) != i) {
            continue;
        }
        ConfigOptionElement* element = nullptr;
        switch (options[i].kind) {
        case OptionKind::Number:
            element = context.create_element<ConfigOptionNumber>(list, option_id, i, config, change_callback, hover_callback);
            break;
        case OptionKind::String:
            element = context.create_element<ConfigOptionString>(list, option_id, i, config, change_callback, hover_callback);
            break;
        case OptionKind::Bool:
            element = context.create_element<ConfigOptionBool>(list, option_id, i, config, change_callback, hover_callback);
            break;
        case OptionKind::Enum:
        default:
            element = context.create_element<ConfigOptionEnum>(list, option_id, i, config, change_callback, hover_callback);
            break;
        }
        element->update_value();
        element->update_disabled();
        element->update_hidden();
        option_elements.push_back(element);
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    ConfigHeaderFooter* bar = add_footer();
    bar->set_as_navigation_container(NavigationType::Horizontal);
    apply_button = get_current_context().create_element<Button>(bar->right, "Apply", ButtonStyle::Secondary, 72);
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        config->commit_and_write();
        apply_button->set_enabled(config->has_pending_edits());
    });
}

void ConfigPageOptionsMenu::on_option_hovered(const std::string& option_id) {
    if (description_label == nullptr) {
        return;
    }
    hovered_option_id = option_id;
    show_description(config->option_by_id(option_id).description);
}

void ConfigPageOptionsMenu::on_option_set_value(const std::string& option_id, OptionValue value) {
    config->assign_value(option_id, value);
    if (config->requires_confirmation && apply_button != nullptr) {
        apply_button->set_enabled(config->has_pending_edits());
    }
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Hover:
        if (!std::get<EventHover>(event.variant).active && description_label != nullptr) {
            show_description("");
        }
        break;
    case EventType::Update:
        if (apply_button != nullptr && apply_button->is_enabled() != config->has_pending_edits()) {
            apply_button->set_enabled(config->has_pending_edits());
        }
        process_option_updates();
        break;
    case EventType::MenuAction:
        if (std::get<EventMenuAction>(event.variant).action == MenuAction::Apply && config->requires_confirmation) {
            config->commit_and_write();
        }
        break;
    default: break;
    }
}

void ConfigPageOptionsMenu::process_option_updates() {
    queue_update();
    const std::vector<vesk::config::UiUpdate> queued = config->ui_updates;
    for (const vesk::config::UiUpdate& entry : queued) {
        const std::string& option_id = config->option_at(entry.option_index).id;
        ConfigOptionElement* element = nullptr;
        for (ConfigOptionElement* candidate : option_elements) {
            if (candidate->get_option_id() == option_id) {
                element = candidate;
                break;
            }
        }
        if (element == nullptr) {
            std::printf("Failed to update conf option: '%s'\n", option_id.c_str());
            continue;
        }
        for (int32_t kind : entry.kinds) {
            switch (kind) {
            case vesk::config::RefreshGreyed: element->update_disabled(); break;
            case vesk::config::RefreshHidden: element->update_hidden(); break;
            // Notes and single greyed values exist only on enum options.
            case vesk::config::RefreshNote:
                if (auto* choices = dynamic_cast<ConfigOptionEnum*>(element)) choices->update_note();
                break;
            case vesk::config::RefreshGreyedEnumValues:
                if (auto* choices = dynamic_cast<ConfigOptionEnum*>(element)) choices->update_disabled_values();
                break;
            case vesk::config::RefreshValue: element->update_value(); break;
            case vesk::config::RefreshDescription:
                if (description_label != nullptr && hovered_option_id == option_id) {
                    show_description(config->option_by_id(option_id).description);
                }
                break;
            default: break;
            }
        }
    }
    config->ui_updates.clear();
}

} // namespace veskui
