#include "screens/ui_player_assignment.h"

#include <string>

#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_document.h"
#include "framework/ui_shown_contexts.h"
#include "screens/ui_player_card.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"

namespace veskui {

namespace {

ContextId assign_players_context = ContextId::null();
AssignPlayersModal* assign_players_modal = nullptr;

constexpr int32_t cards_per_row = 4;
constexpr int32_t large_player_count = 13;

} // namespace

AssignPlayersModal::AssignPlayersModal(ResourceId id, Document* parent)
    : Element(id, parent, events(EventType::MenuAction), "div", false) {
    assign_players_modal = this;
    debug_name = "AssignPlayersModal";
    ContextId context = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(ThemeColor::Transparent);
    set_display(Display::None);
    set_as_navigation_container(NavigationType::Spatial);

    Element* overlay = context.create_element<Element>(this, 0u, "div", false);
    overlay->set_position(Position::Absolute);
    overlay->set_inset(0.0f);
    overlay->set_background_color(ThemeColor::BGOverlay);

    Element* centring = context.create_element<Element>(this, 0u, "div", false);
    centring->set_display(Display::Flex);
    centring->set_position(Position::Absolute);
    centring->set_inset(0.0f);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    Element* panel = context.create_element<Element>(centring, 0u, "div", false);
    panel->set_display(Display::Flex);
    panel->set_position(Position::Relative);
    panel->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    panel->set_flex_direction(FlexDirection::Column);
    panel->set_width(100.0f, Unit::Percent);
    panel->set_gap(20.0f);
    panel->set_max_width(700.0f);
    panel->set_height_auto();
    panel->set_margin_auto();
    panel->set_border_width(theme_border_width);
    panel->set_border_radius(16.0f);
    panel->set_border_color(ThemeColor::Border);
    panel->set_background_color(ThemeColor::ModalOverlay);

    Element* header = context.create_element<Element>(panel, 0u, "div", false);
    header->set_display(Display::Flex);
    header->set_flex_direction(FlexDirection::Row);
    header->set_align_items(AlignItems::Center);
    header->set_justify_content(JustifyContent::SpaceBetween);
    header->set_width(100.0f, Unit::Percent);
    header->set_height_auto();
    header->set_padding_top(16.0f);
    header->set_padding_left(20.0f);
    header->set_padding_right(20.0f);
    context.create_element<Label>(header, "Assign Players", Typography{2});
    // The pointer's way out, also while the window waits for players: it
    // leaves the players as they were, as "Keep players" does.
    close_button = context.create_element<IconButton>(header, "icons/X.svg", ButtonStyle::Basic, 56);
    close_button->add_pressed_callback([] { veskinput::end_player_assignment(); });

    cards_area = context.create_element<Element>(panel, 0u, "div", false);
    cards_area->set_width(100.0f, Unit::Percent);
    cards_area->set_padding_left(20.0f);
    cards_area->set_padding_right(20.0f);
    cards_area->set_padding_top(0.0f);
    cards_area->set_padding_bottom(0.0f);

    Element* footer = context.create_element<Element>(panel, 0u, "div", false);
    footer->set_display(Display::Flex);
    footer->set_position(Position::Relative);
    footer->set_flex_direction(FlexDirection::Row);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_align_items(AlignItems::Center);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0.0f);
    footer->set_padding_bottom(20.0f);
    footer->set_padding_left(20.0f);
    footer->set_padding_right(20.0f);
    const auto group = [&](JustifyContent justify) {
        Container* c = context.create_element<Container>(footer, FlexDirection::Row, justify, 0u);
        c->set_align_items(AlignItems::Center);
        c->set_width_auto();
        c->set_height_auto();
        c->set_flex_basis_auto();
        c->set_gap(12.0f);
        return c;
    };
    Container* left = group(JustifyContent::FlexStart);
    Container* right = group(JustifyContent::FlexEnd);
    // In the footer's row, just before "Retry": once the first device is in,
    // the pad's way from the focus that rested here goes right to "Retry"
    // and "Confirm", while the cards, and a card's add-keyboard pill, are up.
    focus_sink = context.create_element<Element>(right, 0u, "button", false);
    focus_sink->set_position(Position::Absolute);
    focus_sink->set_width(0.0f);
    focus_sink->set_height(0.0f);
    focus_sink->set_opacity(0.0f);
    focus_sink->enable_focus();
    keep_button = context.create_element<Button>(left, "Keep players", ButtonStyle::Tertiary, 72);
    keep_button->set_enabled(false);
    keep_button->add_pressed_callback([] { veskinput::end_player_assignment(); });
    retry_button = context.create_element<Button>(right, "Retry", ButtonStyle::Warning, 72);
    retry_button->set_enabled(false);
    retry_button->add_pressed_callback([this] { retry(); });
    confirm_button = context.create_element<Button>(right, "Confirm", ButtonStyle::Primary, 72);
    confirm_button->set_enabled(false);
    confirm_button->add_pressed_callback([] { veskinput::commit_player_assignment(); });
}

AssignPlayersModal::~AssignPlayersModal() {
    if (assign_players_modal == this) {
        assign_players_modal = nullptr;
    }
}

void AssignPlayersModal::create_player_cards() { layout_player_cards(int32_t(veskinput::get_num_players())); }

void AssignPlayersModal::layout_player_cards(int32_t count) {
    cards_area->clear_children();
    cards.clear();
    ContextId context = get_current_context();
    const bool large = count >= large_player_count;
    cards_area->set_overflow_y(Overflow::Auto);
    cards_area->set_max_height(large ? 528.0f : 1080.0f);
    cards_area->set_padding_top(large ? 20.0f : 0.0f);
    cards_area->set_padding_bottom(large ? 20.0f : 0.0f);
    cards_area->set_border_top_width(large ? theme_border_width : 0.0f);
    cards_area->set_border_bottom_width(large ? theme_border_width : 0.0f);
    cards_area->set_border_color(large ? ThemeColor::Border : ThemeColor::Transparent);

    Element* row = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (i % cards_per_row == 0) {
            row = context.create_element<Element>(cards_area, 0u, "div", false);
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::SpaceBetween);
            row->set_align_items(AlignItems::Center);
            row->set_width(100.0f, Unit::Percent);
            row->set_gap(12.0f);
            row->set_as_navigation_container(NavigationType::Horizontal);
        }
        PlayerCard* card = context.create_element<PlayerCard>(row, i, true);
        if (large) {
            card->set_margin_top(-20.0f);
            card->set_padding_top(20.0f);
            card->set_padding_bottom(20.0f);
        } else if (i + cards_per_row < count) {
            card->set_padding_bottom(20.0f);
        }
        cards.push_back(card);
    }
    if (count > cards_per_row && count % cards_per_row != 0) {
        for (int32_t f = 0; f < cards_per_row - count % cards_per_row; ++f) {
            Element* filler = context.create_element<Element>(row, 0u, "div", false);
            filler->set_width(128.0f);
        }
    }
}

void AssignPlayersModal::refresh_buttons() {
    if (veskinput::is_player_assignment_active()) {
        keep_button->set_display(Display::None);
        keep_button->set_enabled(false);
        retry_button->set_enabled(false);
        retry_button->set_text("Retry");
        confirm_button->set_display(Display::Flex);
        return;
    }
    const bool complete = veskinput::all_players_assigned();
    keep_button->set_display(Display::Flex);
    keep_button->set_enabled(complete);
    retry_button->set_enabled(true);
    retry_button->set_text("Reassign");
    if (complete) {
        keep_button->focus();
    } else {
        retry_button->focus();
    }
    confirm_button->set_display(Display::None);
}

void AssignPlayersModal::set_focus_sink(bool grab) {
    if (grab) {
        if (!focus_sink->is_enabled()) {
            focus_sink->set_enabled(true);
            focus_sink->set_focusable(true);
        }
        focus_sink->focus();
        return;
    }
    if (focus_sink->is_enabled() && get_current_context().get_focused_element() != focus_sink) {
        focus_sink->set_enabled(false);
        focus_sink->set_focusable(false);
    }
}

void AssignPlayersModal::retry() {
    focus_sink->set_enabled(true);
    focus_sink->set_focusable(true);
    focus_sink->focus();
    veskinput::start_player_assignment();
    refresh_buttons();
}

void AssignPlayersModal::process_event(const Event& event) {
    if (!is_open) {
        return;
    }
    if (event.type == EventType::MenuAction) {
        if (veskinput::is_waiting_for_players()) {
            return;
        }
        const MenuAction action = std::get<EventMenuAction>(event.variant).action;
        if (action == MenuAction::Toggle) {
            // The menu key closes this window as it closes every other; the
            // input layer takes it itself while an assignment runs.
            veskinput::end_player_assignment();
            return;
        }
        if (action != MenuAction::Back) {
            return;
        }
        // While an assignment runs "Keep players" is hidden: the ✕ is the
        // way out that Back leads to.
        Element* way_out = keep_button->get_display() != Display::None ? static_cast<Element*>(keep_button)
                                                                        : static_cast<Element*>(close_button);
        if (get_current_context().get_focused_element() == way_out) {
            veskinput::end_player_assignment();
        } else {
            way_out->focus();
        }
        return;
    }
    if (event.type != EventType::Update) {
        return;
    }
    const int32_t count = int32_t(veskinput::get_num_players());
    if (cards.empty() || int32_t(cards.size()) != count) {
        create_player_cards();
    }
    for (int32_t i = 0; i < count && size_t(i) < cards.size(); ++i) {
        cards[size_t(i)]->update();
    }
    if (veskinput::is_player_assignment_active()) {
        const bool complete = veskinput::working_assignment_complete();
        set_focus_sink(!complete);
        confirm_button->set_enabled(complete);
        retry_button->set_enabled(complete);
    } else if (focus_sink->is_enabled() && get_current_context().get_focused_element() != focus_sink) {
        focus_sink->set_enabled(false);
        focus_sink->set_focusable(false);
    }
    queue_update();
}

void init_assign_players_modal() {
    assign_players_context = create_context_with_document();
    assign_players_context.open();
    assign_players_context.create_element<AssignPlayersModal>(assign_players_context.get_root_element());
    assign_players_context.close();
}

void open_assign_players_modal() {
    if (assign_players_modal == nullptr) {
        return;
    }
    const ContextId previous = try_close_current_context();
    if (!is_context_shown(assign_players_context)) {
        show_context(assign_players_context);
    }
    assign_players_context.open();
    assign_players_modal->is_open = true;
    assign_players_modal->set_display(Display::Block);
    assign_players_modal->create_player_cards();
    assign_players_modal->refresh_buttons();
    assign_players_modal->queue_update();
    assign_players_context.close();
    if (!(previous == ContextId::null())) {
        ContextId reopen = previous;
        reopen.open();
    }
}

void close_assign_players_modal() {
    if (assign_players_modal == nullptr) {
        return;
    }
    if (is_context_shown(assign_players_context)) {
        assign_players_modal->set_display(Display::None);
        hide_context(assign_players_context);
    }
    assign_players_modal->is_open = false;
}

ContextId get_assign_players_context() { return assign_players_context; }

AssignPlayersModal* get_assign_players_modal() { return assign_players_modal; }

} // namespace veskui
