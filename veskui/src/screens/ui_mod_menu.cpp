#include "screens/ui_mod_menu.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_images.h"
#include "framework/ui_modal.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface.h"
#include "nuvoline/time.h"
#include "renderer/ilvo_context.h"
#include "screens/ui_config.h"
#include "screens/ui_mod_details.h"
#include "screens/ui_options_page.h"
#include "screens/ui_prompt.h"
#include "vesk/config/config.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/printable_text.h"

extern char** environ;

namespace veskui {

// Served by the configuration window's file dropping.
void drop_files(const std::vector<std::filesystem::path>& paths);

namespace {

// Set on the UI thread, read by the main thread's refresh requests.
std::atomic<ModMenu*> current_mod_menu{nullptr};
Modal* mod_config_modal = nullptr;
// A rescan asked for while no menu existed (a drop committed before the tab's
// page was built): the next menu makes its first list after one.
std::atomic<bool> rescan_for_next_menu{false};

constexpr float drag_gap = 128.0f;

std::string thumbnail_src(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

} // namespace

ModMenu* get_mod_menu() { return current_mod_menu; }

ModMenu* build_mod_menu(ContextId context, Element* parent) { return context.create_element<ModMenu>(parent); }

uint32_t nearest_entry(float p, const std::vector<float>& tops) {
    if (tops.empty()) {
        return 0;
    }
    uint32_t k = 0;
    float best = std::fabs(p - tops[0]);
    if (best < FLT_MAX) {
        while (k + 1 < tops.size() && std::fabs(p - tops[k + 1]) < best) {
            best = std::fabs(p - tops[k + 1]);
            ++k;
        }
    }
    return k;
}

ModEntryView::ModEntryView(ResourceId id, Element* parent) : Element(id, parent, events(EventType::Update), "div", false) {
    ContextId ctx = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(4.0f);
    set_border_left_width(2.0f);
    set_border_color(ThemeColor::WhiteA5);
    set_background_color(ThemeColor::WhiteA5);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::Text);

    thumbnail = ctx.create_element<Image>(this, "");
    for (auto set : {&Element::set_width, &Element::set_height, &Element::set_min_width, &Element::set_min_height}) {
        (thumbnail->*set)(120.0f, Unit::Dp);
    }
    thumbnail->set_background_color(ThemeColor::BGOverlay);

    text_column = ctx.create_element<Element>(this, 0u, "div", false);
    text_column->set_width_auto();
    text_column->set_margin_left(16.0f);
    text_column->set_padding_top(8.0f);
    text_column->set_padding_bottom(8.0f);
    text_column->set_max_height(120.0f);
    text_column->set_overflow_y(Overflow::Hidden);
    name_label = ctx.create_element<Label>(text_column, LabelStyle::Large);
    description_label = ctx.create_element<Label>(text_column, LabelStyle::Normal);
    description_label->set_margin_top(4.0f);
    description_label->set_color(ThemeColor::TextDim);

    checked_style.set_border_color(ThemeColor::BorderSolid);
    checked_style.set_color(ThemeColor::White);
    checked_style.set_background_color(ThemeColor::WhiteA20);
    hover_style.set_border_color(ThemeColor::BorderHard);
    checked_hover_style.set_border_color(ThemeColor::Text);
    focus_style.set_border_color(ThemeColor::SecondaryA80);
    add_style(&checked_style, "checked");
    add_style(&hover_style, "hover");
    add_style(&checked_hover_style, {"checked", "hover"});
    add_style(&focus_style, "focus");
}

ModEntryView::~ModEntryView() = default;

void ModEntryView::set_mod(const vesk::mods::ModSummary& mod, const std::string& src, float opacity) {
    name_label->set_text(single_line_text(mod.display_name));
    description_label->set_text(single_line_text(mod.short_description));
    thumbnail->set_src(src);
    set_opacity(opacity);
}

void ModEntryView::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        pulse_focus_text(*this, focus_style);
    }
}

ModEntryButton::ModEntryButton(ResourceId id, Element* parent, uint32_t index_, std::function<void(uint32_t)> selected,
                               std::function<void(uint32_t, const EventDrag&)> dragged)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Drag), "div", false),
      index(index_), selected_callback(std::move(selected)), drag_callback(std::move(dragged)) {
    set_drag(Drag::Drag);
    enable_focus();
    for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) {
        set_nav_auto(d);
    }
    view = get_current_context().create_element<ModEntryView>(this);
}

ModEntryButton::~ModEntryButton() = default;

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        if (selected_callback) {
            selected_callback(index);
        }
        view->set_style_enabled("focus", on);
        view->queue_update();
        if (on) {
            scroll_into_view(false);
        }
        break;
    }
    case EventType::Hover: view->set_style_enabled("hover", std::get<EventHover>(event.variant).active); break;
    case EventType::Drag:
        if (drag_callback) {
            drag_callback(index, std::get<EventDrag>(event.variant));
        }
        break;
    default: break;
    }
}

ModEntrySpacer::ModEntrySpacer(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {
    set_border_width(1.1f);
    set_border_color(ThemeColor::Transparent);
}

ModEntrySpacer::~ModEntrySpacer() = default;

void ModEntrySpacer::set_height_at_once(float height) {
    current_height = target_height = height;
    set_height(height);
}

void ModEntrySpacer::settle_or_continue() {
    if (std::fabs(target_height - current_height) < 0.01f) {
        current_height = target_height;
        set_height(current_height);
    } else {
        queue_update();
    }
}

void ModEntrySpacer::animate_to(float height) {
    target_height = height;
    last_step_time = static_cast<uint64_t>(nuvoline::nanos_since_start());
    settle_or_continue();
}

void ModEntrySpacer::set_highlighted(bool on) {
    if (on) {
        set_border_color(ThemeColor::PrimaryL);
        set_background_color(ThemeColor::PrimaryL, 63);
    } else {
        set_border_color(ThemeColor::Transparent);
        set_background_color(ThemeColor::Transparent);
    }
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    uint64_t now = static_cast<uint64_t>(nuvoline::nanos_since_start());
    double dt = std::max(0.0, (static_cast<double>(now) - static_cast<double>(last_step_time)) / 1e9);
    last_step_time = now;
    float limit = static_cast<float>(1000.0 * dt);
    float step = std::clamp(target_height - current_height, -limit, limit);
    current_height += step;
    set_height(current_height);
    settle_or_continue();
}

ModMenu::ModMenu(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::FlexStart);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    game_mod_id = get_game_mod_id();
    if (game_mod_id.empty()) {
        throw std::runtime_error("ModMenu created before game mod ID was set. call update_game_mod_id() first.");
    }
    current_mod_menu = this;

    ContextId ctx = get_current_context();
    body = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    body->set_as_navigation_container(NavigationType::Horizontal);
    body->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body->set_width(100.0f, Unit::Percent);
    body->set_height(100.0f, Unit::Percent);
    // Leaves the footer its height; the list scrolls.
    body->set_min_height(0.0f);

    list_column = ctx.create_element<Container>(body, FlexDirection::Column, JustifyContent::Center, 0u);
    list_column->set_as_navigation_container(NavigationType::Vertical);
    list_column->set_as_primary_focus(true);
    list_column->set_display(Display::Block);
    list_column->set_flex_basis(100.0f, Unit::Percent);
    list_column->set_align_items(AlignItems::Center);
    list_column->set_height(100.0f, Unit::Percent);
    list_column->set_background_color(ThemeColor::BGShadow);
    list_column->set_border_bottom_left_radius(16.0f);
    list = ctx.create_element<ScrollContainer>(list_column, ScrollDirection::Vertical);

    details_panel = ctx.create_element<ModDetailsPanel>(body);
    details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    details_panel->set_configure_callback([this] { mod_configure_requested(); });

    empty_notice = ctx.create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    empty_notice->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    empty_notice->set_display(Display::None);
    ctx.create_element<Element>(empty_notice, 0u, "div", false);
    ctx.create_element<Label>(empty_notice, "You have no mods. Go get some!", LabelStyle::Huge);
    ctx.create_element<Element>(empty_notice, 0u, "div", false);

    // Packages the last scan could not open: left out of the list, they say why here.
    failure_notice = ctx.create_element<Label>(this, LabelStyle::Normal);
    failure_notice->set_display(Display::None);
    failure_notice->set_width(100.0f, Unit::Percent);
    failure_notice->set_padding(16.0f);
    failure_notice->set_padding_left(20.0f);
    failure_notice->set_color(ThemeColor::WarningL);
    failure_notice->set_background_color(ThemeColor::BGShadow);
    failure_notice->set_border_top_width(1.1f);
    failure_notice->set_border_top_color(ThemeColor::BorderSoft);

    footer = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_align_items(AlignItems::Center);
    footer->set_background_color(ThemeColor::BGShadow);
    footer->set_border_top_width(1.1f);
    footer->set_border_top_color(ThemeColor::BorderSoft);
    footer->set_padding(20.0f);
    footer->set_gap(20.0f);
    footer->set_border_bottom_left_radius(16.0f);
    footer->set_border_bottom_right_radius(16.0f);
    install_button = ctx.create_element<Button>(footer, "Install Mods", ButtonStyle::Primary);
    install_button->add_pressed_callback([this] { open_install_dialog(); });
    Element* push = ctx.create_element<Element>(footer, 0u, "div", false);
    push->set_flex_grow(1.0f);
    push->set_flex_shrink(0.0f);
    refresh_button = ctx.create_element<IconButton>(footer, "icons/Reset.svg", ButtonStyle::Secondary, 72);
    refresh_button->add_pressed_callback([this] { refresh_mods(true); });
    open_folder_button = ctx.create_element<Button>(footer, "Open Mods Folder", ButtonStyle::Tertiary);
    open_folder_button->add_pressed_callback([] { open_mods_folder(); });

    drag_view = ctx.create_element<ModEntryView>(this);
    drag_view->set_display(Display::None);
    drag_view->set_position(Position::Absolute);
    drag_view->set_style_enabled("checked", true);

    ContextId previous = try_close_current_context();
    if (mod_config_modal == nullptr) {
        mod_config_modal = create_modal_context(ModalType::Normal);
        // It opens over the configuration window: a see-through frame would
        // show the mod list under the options' text.
        ContextId modal_context = mod_config_modal->get_context();
        modal_context.open();
        mod_config_modal->get_frame()->set_background_color(ThemeColor::ModalOverlay, 255);
        modal_context.close();
    }
    if (!(previous == ContextId::null())) {
        previous.open();
    }
    refresh_mods(rescan_for_next_menu.exchange(false));
}

ModMenu::~ModMenu() {
    if (current_mod_menu == this) {
        current_mod_menu = nullptr;
        // The menu goes when the UI is torn down, and the modal's context
        // with it: a later menu must not reach through a stale pointer.
        mod_config_modal = nullptr;
    }
}

Modal* get_mod_config_modal() { return mod_config_modal; }

float ModMenu::entry_opacity(const vesk::mods::ModSummary& mod) const {
    return vesk::mods::mod_is_enabled(mod.mod_id) || vesk::mods::mod_is_auto_enabled(mod.mod_id) ? 1.0f : 0.5f;
}

void ModMenu::refresh_mods(bool rescan) {
    for (const std::string& name : thumbnail_names) {
        release_image(name);
    }
    if (rescan && !vesk::game_has_started()) {
        vesk::mods::rescan_mod_folder();
    }
    mods = vesk::mods::mod_summaries_for_game(game_mod_id);
    create_mod_list();
    show_scan_failures();
}

void ModMenu::show_scan_failures() {
    const std::vector<vesk::mods::ModOpenFailure> failures = vesk::mods::last_scan_failures();
    std::string text;
    for (const vesk::mods::ModOpenFailure& failure : failures) {
        if (!text.empty()) {
            text += "\n";
        }
        // The name and the detail come from the user's files.
        text += "Could not open " + vesk::printable(failure.path.filename().string()) + ": " +
                vesk::mods::open_status_text(failure.status);
        if (!failure.detail.empty()) {
            text += " (" + vesk::printable(failure.detail) + ")";
        }
    }
    failure_notice->set_text(text);
    failure_notice->set_display(text.empty() ? Display::None : Display::Block);
}

void ModMenu::create_mod_list() {
    ContextId ctx = get_current_context();
    list->clear_children();
    entries.clear();
    spacers.clear();
    selected_index = -1;
    for (uint32_t i = 0; i < mods.size(); ++i) {
        const std::string src = thumbnail_src(mods[i].mod_id);
        const std::vector<char>& bytes = vesk::mods::mod_thumbnail(mods[i].mod_id);
        if (!bytes.empty()) {
            queue_image_from_bytes(src, bytes, vesk::mods::mod_thumbnail_file(mods[i].mod_id));
            thumbnail_names.insert(src);
        }
        spacers.push_back(ctx.create_element<ModEntrySpacer>(list));
        auto* entry = ctx.create_element<ModEntryButton>(
            list, i, [this](uint32_t index) { mod_selected(index); },
            [this](uint32_t index, const EventDrag& drag) { mod_dragged(index, drag); });
        entry->get_view()->set_mod(mods[i], src, entry_opacity(mods[i]));
        entries.push_back(entry);
    }
    for (int i = 0; i < 2; ++i) {
        spacers.push_back(ctx.create_element<ModEntrySpacer>(list));
    }
    entry_tops.resize(entries.size(), 0.0f);
    if (mods.empty()) {
        body->set_display(Display::None);
        empty_notice->set_display(Display::Flex);
    } else {
        body->set_display(Display::Flex);
        empty_notice->set_display(Display::None);
        mod_selected(0);
    }
}

void ModMenu::mod_selected(uint32_t index) {
    if (selected_index >= 0 && static_cast<size_t>(selected_index) < entries.size()) {
        entries[selected_index]->get_view()->set_style_enabled("checked", false);
        entries[selected_index]->set_as_primary_focus(false);
    }
    selected_index = static_cast<int32_t>(index);
    if (selected_index < 0 || index >= mods.size()) {
        return;
    }
    const vesk::mods::ModSummary& m = mods[index];
    bool auto_enabled = vesk::mods::mod_is_auto_enabled(m.mod_id);
    bool checked = vesk::mods::mod_is_enabled(m.mod_id) || auto_enabled;
    bool note = auto_enabled || vesk::mods::mod_version_deprecated(m.mod_id, m.version);
    bool toggle_enabled = !note && (m.runtime_toggleable || !vesk::game_has_started());
    bool configure_enabled = !vesk::mods::mod_option_table(m.mod_id).options.empty();
    details_panel->set_mod_details(m, thumbnail_src(m.mod_id), checked, toggle_enabled, note, configure_enabled,
                                   vesk::mods::mod_deprecation_reason(m.mod_id));
    entries[index]->get_view()->set_style_enabled("checked", true);
    entries[index]->set_as_primary_focus(true);
}

void ModMenu::mod_toggled(bool enabled) {
    if (selected_index < 0 || static_cast<size_t>(selected_index) >= mods.size()) {
        return;
    }
    vesk::mods::set_mod_enabled(mods[selected_index].mod_id, enabled);
    for (size_t i = 0; i < entries.size() && i < mods.size(); ++i) {
        entries[i]->get_view()->set_opacity(entry_opacity(mods[i]));
    }
}

void ModMenu::mod_dragged(uint32_t a, const EventDrag& drag) {
    if (a >= entries.size()) {
        return;
    }
    ModEntryButton* entry = entries[a];
    switch (drag.phase) {
    case DragPhase::Start: {
        float t = get_absolute_top();
        for (size_t i = 0; i < entries.size(); ++i) {
            entry_tops[i] = entries[i]->get_offset_top();
        }
        float w = entry->get_client_width();
        float h = entry->get_client_height();
        float y = entry->get_absolute_top();
        entry->set_display(Display::None);
        entry->get_view()->set_style_enabled("focus", false);
        entry->get_view()->queue_update();
        drag_view->set_display(Display::Flex);
        drag_view->set_mod(mods[a], thumbnail_src(mods[a].mod_id), entry_opacity(mods[a]));
        drag_view->set_left(0.0f, Unit::Px);
        drag_view->set_top(y - t, Unit::Px);
        drag_view->set_width(w, Unit::Px);
        drag_view->set_height(h, Unit::Px);
        drag_start_y = drag.y;
        drag_entry_top = y;
        drop_index = a;
        spacers[a]->set_height_at_once(drag_gap);
        spacers[a]->set_highlighted(true);
        spacers.back()->set_height_at_once(drag_gap);
        break;
    }
    case DragPhase::Move: {
        float t = get_absolute_top();
        float s = list->get_scroll_top();
        float dy = drag.y - drag_start_y;
        drag_view->set_left(0.0f, Unit::Px);
        drag_view->set_top(drag_entry_top + dy - t, Unit::Px);
        uint32_t k = nearest_entry(drag_entry_top + dy + s - t, entry_tops);
        if (k == drop_index) {
            break;
        }
        drop_spacer(drop_index, a)->animate_to(0.0f);
        drop_spacer(drop_index, a)->set_highlighted(false);
        drop_index = k;
        ModEntrySpacer* gap = drop_spacer(k, a);
        gap->animate_to(drag_gap);
        gap->scroll_into_view(true);
        gap->set_highlighted(true);
        break;
    }
    case DragPhase::End: {
        entry->set_display(Display::Block);
        entry->get_view()->set_style_enabled("checked", false);
        entry->set_as_primary_focus(false);
        ModEntrySpacer* gap = drop_spacer(drop_index, a);
        gap->set_height_at_once(0.0f);
        gap->set_highlighted(false);
        drag_view->set_display(Display::None);
        vesk::mods::move_mod_in_order(game_mod_id, mods[a].mod_id, drop_index);
        mods = vesk::mods::mod_summaries_for_game(game_mod_id);
        for (size_t i = 0; i < entries.size() && i < mods.size(); ++i) {
            entries[i]->get_view()->set_mod(mods[i], thumbnail_src(mods[i].mod_id), entry_opacity(mods[i]));
        }
        mod_selected(drop_index);
        if (drop_index + 1 < entries.size()) {
            entries[drop_index]->scroll_into_view(true);
        } else {
            spacers.back()->scroll_into_view(true);
        }
        spacers.back()->set_height_at_once(0.0f);
        break;
    }
    }
}

void ModMenu::mod_configure_requested() {
    if (selected_index < 0 || static_cast<size_t>(selected_index) >= mods.size()) {
        return;
    }
    const vesk::mods::ModSummary mod = mods[selected_index];
    ContextId previous = try_close_current_context();
    ContextId modal_context = mod_config_modal->get_context();
    modal_context.open();
    mod_config_modal->set_on_close_callback([this] { close_mod_config(); });

    Container* left = mod_config_modal->get_header()->left;
    left->set_padding(16.0f);
    left->set_padding_left(20.0f);
    left->set_gap(24.0f);
    left->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    left->clear_children();
    Button* back = modal_context.create_element<Button>(left, "Back", ButtonStyle::Secondary, 48);
    back->add_pressed_callback([] { mod_config_modal->close(); });
    mod_config_modal->set_menu_action(
        MenuAction::Back,
        [back, modal_context]() mutable {
            if (modal_context.get_focused_element() == back) {
                mod_config_modal->close();
            } else {
                back->focus();
            }
        },
        "");
    modal_context.create_element<Label>(left, single_line_text(mod.display_name), Typography{2});

    Element* modal_body = mod_config_modal->get_body();
    modal_body->clear_children();
    modal_context.create_element<ConfigPageOptionsMenu>(modal_body, vesk::mods::mod_config(mod.mod_id), false);

    modal_context.close();
    if (!(previous == ContextId::null())) {
        previous.open();
    }
    // Showing the modal switches contexts itself; focus reaches the engine
    // directly, so neither needs the modal's context open here.
    mod_config_modal->open();
    back->focus();
}

void ModMenu::close_mod_config() {
    if (selected_index < 0 || static_cast<size_t>(selected_index) >= mods.size()) {
        return;
    }
    const std::string mod_id = mods[selected_index].mod_id;
    vesk::config::Config* group = vesk::mods::mod_config(mod_id);
    if (group == nullptr) {
        return;
    }
    group->commit_and_write();
    details_panel->get_configure_button()->focus();
    for (const vesk::config::OptionDef& option : group->schema().options) {
        if (apply_texture_pack_option(option, group->current_value(option.id))) {
            break;
        }
    }
}

bool ModMenu::apply_texture_pack_option(const vesk::config::OptionDef& option, const vesk::config::OptionValue& value) {
    if (!renderer::check_texture_pack_option(option, true)) {
        return false;
    }
    if (selected_index < 0 || static_cast<size_t>(selected_index) >= mods.size()) {
        return true;
    }
    const std::string& mod_id = mods[selected_index].mod_id;
    std::optional<bool> on;
    if (option.kind == vesk::config::OptionKind::Bool && std::holds_alternative<bool>(value)) {
        on = std::get<bool>(value);
    } else if (option.kind == vesk::config::OptionKind::Enum && std::holds_alternative<uint32_t>(value)) {
        on = std::get<uint32_t>(value) != 0;
    }
    if (on.has_value()) {
        if (*on) {
            renderer::unsuppress_texture_pack(mod_id);
        } else {
            renderer::suppress_texture_pack(mod_id);
        }
    }
    return true;
}

void ModMenu::open_install_dialog() {
    open_file_dialog_multiple([](bool confirmed, std::vector<std::filesystem::path> paths) {
        if (!confirmed) {
            return;
        }
        ContextId previous = try_close_current_context();
        drop_files(paths);
        if (!(previous == ContextId::null())) {
            previous.open();
        }
    });
}

void ModMenu::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    if (refresh_requested) {
        refresh_mods(rescan_requested);
        refresh_requested = false;
        rescan_requested = false;
    }
    bool started = vesk::game_has_started();
    if (started) {
        install_button->set_enabled(false);
        refresh_button->set_enabled(false);
    }
    if (selected_index >= 0 && static_cast<size_t>(selected_index) < mods.size()) {
        const vesk::mods::ModSummary& m = mods[selected_index];
        if (vesk::mods::mod_is_auto_enabled(m.mod_id) || vesk::mods::mod_version_deprecated(m.mod_id, m.version) ||
            (!m.runtime_toggleable && started)) {
            details_panel->disable_toggle();
        }
    }
}

namespace {

// Opens the configuration window's context around one touch of the menu.
template <typename F>
void with_menu(F&& touch) {
    if (current_mod_menu == nullptr) {
        return;
    }
    // A caller may hold another context open: opening over it is fatal.
    ContextId context = config::get_modal_context();
    ContextId previous = try_close_current_context();
    context.open();
    if (ModMenu* menu = current_mod_menu) {
        touch(*menu);
    }
    context.close();
    if (!(previous == ContextId::null())) {
        previous.open();
    }
}

} // namespace

void request_mod_menu_refresh(bool rescan) {
    if (rescan) {
        // Set before the menu is looked for: a menu built from now on rescans
        // even if this request finds none (the page is built on a later frame),
        // or if the menu it finds goes before its next update.
        rescan_for_next_menu.store(true);
    }
    with_menu([rescan](ModMenu& menu) { menu.request_refresh(rescan); });
}

void update_mod_menu() {
    with_menu([](ModMenu& menu) { menu.queue_update(); });
}

void open_mods_folder() {
    // The desktop's opener, started without a shell so the path stays one argument.
    std::string path = vesk::mods::mods_directory().string();
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = 0;
    std::string problem;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        problem = "No program to open folders was found (xdg-open is not installed).";
    } else {
        // Reaped so no zombie stays; the opener hands off and ends quickly.
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            problem = "The program that opens folders (xdg-open) could not open it.";
        }
    }
    if (!problem.empty()) {
        // Otherwise the button seems to do nothing: the user gets the path at least.
        open_info_prompt("Unable to Open the Mods Folder",
                         problem + "\nThe mods folder is:\n" + vesk::printable(path), "OK", nullptr,
                         ButtonStyle::Tertiary);
    }
}

} // namespace veskui
