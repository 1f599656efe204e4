#include "screens/ui_mod_details.h"

#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_images.h"
#include "framework/ui_toggle.h"
#include "vesk/mods/interface.h"

namespace veskui {

std::string mod_authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (size_t i = 0; i < authors.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += authors[i];
    }
    return text;
}

ModDetailsPanel::ModDetailsPanel(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {
    ContextId ctx = get_current_context();
    set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(ThemeColor::BGOverlay);

    header = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    header->set_flex_grow(0.0f);
    header->set_flex_shrink(0.0f);
    header->set_padding(16.0f);
    header->set_gap(16.0f);
    header->set_background_color(ThemeColor::BGShadow);
    header->set_border_bottom_width(1.1f);
    header->set_border_bottom_color(ThemeColor::BorderSoft);

    thumbnail_column = ctx.create_element<Container>(header, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    thumbnail_column->set_flex_grow(0.0f);
    thumbnail_column->set_flex_shrink(0.0f);
    thumbnail = ctx.create_element<Image>(thumbnail_column, "");
    thumbnail->set_width(100.0f);
    thumbnail->set_height(100.0f);
    thumbnail->set_background_color(ThemeColor::BGOverlay);

    title_column = ctx.create_element<Container>(header, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    title_column->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    title_column->set_text_align(TextAlign::Left);
    title_label = ctx.create_element<Label>(title_column, LabelStyle::Huge);
    version_label = ctx.create_element<Label>(title_column, LabelStyle::Large);

    body = ctx.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body->set_text_align(TextAlign::Left);
    body->set_padding(16.0f);
    authors_label = ctx.create_element<Label>(body, LabelStyle::Large);
    authors_label->set_margin_bottom(16.0f);
    description_label = ctx.create_element<Label>(body, LabelStyle::Large);

    footer = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceBetween, 0u);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_flex_grow(0.0f);
    footer->set_flex_shrink(0.0f);
    footer->set_padding(16.0f);
    footer->set_border_top_width(1.1f);
    footer->set_border_top_color(ThemeColor::BorderSoft);
    footer->set_background_color(ThemeColor::BGShadow);

    toggle_row = ctx.create_element<Container>(footer, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    toggle_row->set_align_items(AlignItems::Center);
    toggle_row->set_gap(16.0f);
    enable_toggle = ctx.create_element<Toggle>(toggle_row, 1);
    enable_toggle->add_checked_callback([this](bool on) {
        if (toggled_callback) {
            toggled_callback(on);
        }
    });
    note_label = ctx.create_element<Label>(toggle_row, "", Typography{6});
    note_label->set_color(ThemeColor::Primary);

    configure_button = ctx.create_element<Button>(footer, "Configure", ButtonStyle::Secondary);
    configure_button->add_pressed_callback([this] {
        if (configure_callback) {
            configure_callback();
        }
    });
}

ModDetailsPanel::~ModDetailsPanel() = default;

void ModDetailsPanel::set_mod_details(const vesk::mods::ModSummary& summary, const std::string& thumbnail_src,
                                      bool checked, bool toggle_enabled, bool note_visible, bool configure_enabled,
                                      uint32_t deprecation_reason) {
    mod = summary;
    thumbnail->set_src(thumbnail_src);
    title_label->set_text(single_line_text(mod.display_name));
    version_label->set_text(single_line_text(mod.version.to_string()));
    authors_label->set_text(single_line_text(mod_authors_text(mod.authors)));
    description_label->set_text(paragraph_text(mod.description));
    enable_toggle->set_checked(checked);
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    if (note_visible) {
        note_label->set_display(Display::Block);
        note_label->set_text(deprecation_reason != 0 ? vesk::mods::deprecation_reason_text(deprecation_reason)
                                                     : std::string("A currently enabled mod requires this mod"));
    } else {
        note_label->set_display(Display::None);
    }
}

void ModDetailsPanel::disable_toggle() { enable_toggle->set_enabled(false); }

} // namespace veskui
