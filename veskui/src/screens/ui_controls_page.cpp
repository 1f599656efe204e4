#include "screens/ui_controls_page.h"

#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_context.h"
#include "framework/ui_modal.h"
#include "framework/ui_toggle.h"
#include "screens/ui_config.h"
#include "screens/ui_player_assignment.h"
#include "screens/ui_player_card.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace veskui {

using veskinput::GameInput;

namespace {

// The input layer bumps the page from the main thread while the UI thread
// may be destroying it.
std::mutex page_mutex;
ConfigPageControls* config_page_controls = nullptr;

std::function<bool(GameInput)>& disabled_query() {
    static std::function<bool(GameInput)> query;
    return query;
}

veskinput::InputDevice as_device(int kind) {
    return kind == 1 ? veskinput::InputDevice::Keyboard : veskinput::InputDevice::Controller;
}

// SDL's name of the key, else `unnamed`.
std::string key_name(int32_t scancode, const std::string& unnamed) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name != nullptr && name[0] != '\0' ? name : unnamed;
}

std::string player_name(int player) { return "Player " + std::to_string(player + 1); }

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return out;
}

// As listed, but past `named` items the rest are counted: "A, B, C and 4
// more keys". A note stays a few lines however many keys it tells of.
constexpr size_t named = 3;
std::string listed_few(const std::vector<std::string>& items, const std::string& noun, const std::string& nouns) {
    if (items.size() <= named) {
        return listed(items);
    }
    std::string out;
    for (size_t i = 0; i < named; ++i) {
        out += (i == 0 ? "" : ", ") + items[i];
    }
    const size_t more = items.size() - named;
    return out + " and " + std::to_string(more) + " more " + (more == 1 ? noun : nouns);
}

int committed_players() {
    return static_cast<int>(std::min<uint64_t>(veskinput::get_assigned_player_count(), veskinput::max_players));
}

} // namespace

KeyMovers keyboard_key_movers() {
    KeyMovers out;
    if (veskinput::is_single_player_mode()) {
        return out;
    }
    const auto add = [&out](veskinput::InputField field) {
        if (field.input_type == static_cast<uint32_t>(veskinput::InputType::Keyboard)) {
            out.emplace(field.input_id, -1);
        }
    };
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        if (veskinput::is_menu_input(input)) {
            continue;
        }
        for (const veskinput::InputField& field : veskinput::get_default_mapping(1, input)) {
            add(field);
        }
        for (int n = 0; n < committed_players(); ++n) {
            if (veskinput::get_player_device_kind(n, false) == 1) {
                const int32_t profile = veskinput::get_player_profile_index(n, veskinput::InputDevice::Keyboard);
                add(veskinput::get_binding(profile, input, 0));
                add(veskinput::get_binding(profile, input, 1));
            }
        }
    }
    for (auto& [scancode, player] : out) {
        player = veskinput::keyboard_player_moved_by(scancode);
    }
    return out;
}

std::string moved_keys_text(int player, const KeyMovers& before, const KeyMovers& after) {
    std::map<int, std::vector<std::string>> taken; // from that player
    std::map<int, std::vector<std::string>> given; // to that player
    for (const auto& [scancode, now] : after) {
        const auto was = before.find(scancode);
        const int then = was != before.end() ? was->second : -1;
        if (now == player && then >= 0 && then != player) {
            taken[then].push_back(key_name(scancode, "Key " + std::to_string(scancode)));
        } else if (then == player && now >= 0 && now != player) {
            given[now].push_back(key_name(scancode, "Key " + std::to_string(scancode)));
        }
    }
    std::string text;
    const auto sentence = [&text](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
    for (const auto& [other, keys] : taken) {
        sentence(listed_few(keys, "key", "keys") + " moved " + player_name(other) +
                 " until now: now " + (keys.size() == 1 ? "it moves" : "they move") + " this player.");
    }
    for (const auto& [other, keys] : given) {
        sentence(listed_few(keys, "key", "keys") + (keys.size() == 1 ? " moves " : " move ") + player_name(other) +
                 " now.");
    }
    return text;
}

std::string shared_pad_profile_text(const std::vector<int>& others) {
    std::vector<std::string> names;
    for (int other : others) {
        names.push_back(player_name(other));
    }
    const bool one = others.size() == 1;
    return listed(names) + (one ? " also plays" : " also play") + " with this profile: what you change here changes " +
           (one ? names.front() + "'s controller" : "their controllers") + " too.";
}

std::string kept_keys_text(const std::vector<veskinput::KeptKey>& kept, const std::string& profile) {
    struct Held {
        std::vector<std::string> keys;
        std::vector<std::string> inputs;
    };
    std::map<int, Held> by_holder;
    const auto add = [](std::vector<std::string>& list, const std::string& item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) {
            list.push_back(item);
        }
    };
    for (const veskinput::KeptKey& k : kept) {
        Held& held = by_holder[k.holder];
        add(held.keys, key_name(k.scancode, "Key " + std::to_string(k.scancode)));
        add(held.inputs, veskinput::get_input_name(k.input));
    }
    std::string text;
    size_t told = 0;
    size_t more_keys = 0;
    for (const auto& [holder, held] : by_holder) {
        if (told == named) {
            more_keys += held.keys.size();
            continue;
        }
        ++told;
        const bool one_key = held.keys.size() == 1;
        const std::string it = one_key ? "it" : "them";
        // Past a few keys their inputs are too many to name.
        const std::string going_without = held.keys.size() > named ? "this player goes"
                                          : "this player's " + listed(held.inputs) +
                                                (held.inputs.size() == 1 ? " goes" : " go");
        text += (text.empty() ? "" : " ") + listed_few(held.keys, "key", "keys") + (one_key ? " moves " : " move ") +
                player_name(holder) + (one_key ? " and stays theirs" : " and stay theirs") + " while they play with " +
                it + ": " + going_without + " without " + it + ", and " + profile + " keeps " + it + ".";
    }
    if (more_keys > 0) {
        const size_t players = by_holder.size() - named;
        text += " " + std::to_string(more_keys) + (more_keys == 1 ? " more key moves " : " more keys move ") +
                std::to_string(players) + (players == 1 ? " more player" : " more players") + " likewise.";
    }
    return text;
}

std::string taken_profile_text(int holder, const std::string& profile) {
    return profile + " was not picked: " + player_name(holder) + " plays with it, and its keys would move this player instead of " +
           player_name(holder) + ".";
}

void set_input_disabled_query(std::function<bool(GameInput)> query) { disabled_query() = std::move(query); }

bool input_is_disabled(GameInput input) {
    return disabled_query() ? disabled_query()(input) : veskinput::is_input_disabled(input);
}

// ---- Sections ---------------------------------------------------------------

std::vector<GameInputContext*> GameInputSections::all_inputs() {
    std::vector<GameInputContext*> out;
    auto add = [&out](GameInputSection& section) {
        for (GameInputContext& context : section.inputs) {
            out.push_back(&context);
        }
    };
    add(game_inputs);
    add(menu_inputs);
    for (GameInputSection& section : extra_sections) {
        add(section);
    }
    return out;
}

GameInputContext* GameInputSections::find_input(GameInput input) {
    for (GameInputContext* context : all_inputs()) {
        if (context->input == input) {
            return context;
        }
    }
    return nullptr;
}

void GameInputSections::collect(const std::function<bool(GameInput)>& is_disabled) {
    game_inputs.inputs.clear();
    menu_inputs.inputs.clear();
    extra_sections.clear();
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        auto input = static_cast<GameInput>(i);
        if (is_disabled(input)) {
            continue;
        }
        GameInputContext context{veskinput::get_input_name(input), veskinput::get_input_description(input), input,
                                 veskinput::is_input_clearable(input)};
        (veskinput::is_menu_input(input) ? menu_inputs : game_inputs).inputs.push_back(std::move(context));
    }
}

std::vector<std::vector<int32_t>> player_card_rows(uint64_t player_count) {
    std::vector<std::vector<int32_t>> out;
    for (uint64_t c = 0; c < player_count; c += 4) {
        std::vector<int32_t> row;
        for (uint64_t k = 0; k < 4; ++k) {
            uint64_t e = c + k;
            if (player_count <= 4 && e >= player_count) {
                break;
            }
            row.push_back(e < player_count ? static_cast<int32_t>(e) : -1);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// ---- Row pieces -------------------------------------------------------------

ScrollBuffer::ScrollBuffer(ResourceId id, Element* parent, float margin) : Element(id, parent, 0u, "div", false) {
    set_position(Position::Absolute);
    set_inset(-margin);
    set_pointer_events(PointerEvents::None);
}

ScrollBuffer::~ScrollBuffer() = default;

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId id, Element* parent, const std::string& title,
                                           bool hide_for_keyboard_)
    : Element(id, parent, 0u, "div", false), hide_for_keyboard(hide_for_keyboard_) {
    set_display(Display::Block);
    if (!title.empty()) {
        title_label = get_current_context().create_element<Label>(this, title, Typography{5});
        title_label->set_margin_top(24.0f);
        title_label->set_margin_left(20.0f);
        title_label->set_margin_bottom(8.0f);
        title_label->set_color(ThemeColor::PrimaryL);
    }
}

GameInputRowsWrapper::~GameInputRowsWrapper() = default;

GameInputRow::GameInputRow(ResourceId id, Element* parent, const GameInputContext& context,
                           std::function<void()> on_hover_, std::function<void(GameInput, int)> on_bind_,
                           std::function<void(GameInput, bool)> on_clear_)
    : Element(id, parent, events(EventType::Focus, EventType::Hover), "div", false), input(context.input),
      on_hover(std::move(on_hover_)), on_bind(std::move(on_bind_)), on_clear(std::move(on_clear_)) {
    ContextId ctx = get_current_context();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(64.0f);
    set_padding_top(4.0f);
    set_padding_right(16.0f);
    set_padding_bottom(4.0f);
    set_padding_left(20.0f);
    set_border_radius(8.0f);
    set_background_color(ThemeColor::Transparent);
    active_style.set_background_color(ThemeColor::ElevatedSoft);
    add_style(&active_style, "cont_opt_active");
    debug_name = "GameInputRow (" + context.name + ")";

    Label* name = ctx.create_element<Label>(this, context.name, Typography{4});
    name->set_flex_grow(2.0f);
    name->set_flex_shrink(1.0f);
    name->set_flex_basis(300.0f, Unit::Percent);
    name->set_height_auto();

    Element* box = ctx.create_element<Element>(this, 0u, "div", false);
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex_grow(2.0f);
    box->set_flex_shrink(1.0f);
    box->set_flex_basis(400.0f, Unit::Percent);
    box->set_flex_direction(FlexDirection::Row);
    box->set_align_items(AlignItems::Center);
    box->set_justify_content(JustifyContent::SpaceBetween);
    box->set_width(100.0f, Unit::Percent);
    box->set_height(56.0f);
    box->set_padding_right(12.0f);
    box->set_padding_left(4.0f);
    box->set_gap(4.0f);

    for (int slot = 0; slot < 2; ++slot) {
        BindingButton* button = ctx.create_element<BindingButton>(box, "");
        button->set_debug_name("BindingButton (" + context.name + " Binding " + std::to_string(slot) + ")");
        button->add_pressed_callback([this, slot] {
            show_holder(size_t(slot), -1); // the note would sit on the recording look
            if (on_bind) {
                on_bind(input, slot);
            }
        });
        button->set_as_primary_focus(slot == 0);
        binding_buttons[slot] = button;
    }

    if (context.clearable) {
        IconButton* clear = ctx.create_element<IconButton>(this, "icons/Trash.svg", ButtonStyle::Danger, 56);
        clear->add_pressed_callback([this] {
            if (on_clear) {
                on_clear(input, false);
            }
        });
        clear_button = clear;
    } else {
        IconButton* reset = ctx.create_element<IconButton>(this, "icons/Reset.svg", ButtonStyle::Warning, 56);
        reset->add_pressed_callback([this] {
            if (on_clear) {
                on_clear(input, true);
            }
        });
        reset_button = reset;
    }

    scroll_buffer = ctx.create_element<ScrollBuffer>(this, 16.0f);
}

GameInputRow::~GameInputRow() {
    on_hover = nullptr;
    on_bind = nullptr;
    on_clear = nullptr;
}

void GameInputRow::focus_changed(bool active) {
    set_style_enabled("cont_opt_active", active);
    if (active && on_hover) {
        on_hover();
    }
    if (scroll_buffer) {
        scroll_buffer->scroll_into_view(false);
    }
}

// The focus lands on the row's buttons, not on the row: it follows them.
void GameInputRow::process_focus_within(bool gained) { focus_changed(gained); }

void GameInputRow::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: focus_changed(std::get<EventFocus>(event.variant).active); break;
    case EventType::Hover: {
        bool active = std::get<EventHover>(event.variant).active;
        set_style_enabled("cont_opt_active", active);
        if (active && on_hover) {
            on_hover();
        }
        break;
    }
    default: break;
    }
}

void GameInputRow::update_bindings(const std::vector<veskinput::InputField>& bindings, const std::vector<int>& holders) {
    for (size_t i = 0; i < bindings.size() && i < 2; ++i) {
        binding_buttons[i]->set_recording(false);
        if (bindings[i] != shown[i]) {
            binding_buttons[i]->set_binding_text(veskinput::binding_display_text(bindings[i]));
            shown[i] = bindings[i];
        }
        show_holder(i, i < holders.size() ? holders[i] : -1);
    }
}

// A key of another player's is shown dimmed, with whose it is: it moves
// that player, not this one.
void GameInputRow::show_holder(size_t slot, int holder) {
    BindingButton* button = binding_buttons[slot];
    if (holder >= 0 && holder_notes[slot] == nullptr) {
        Label* note = get_current_context().create_element<Label>(button, "", LabelStyle::Small);
        note->set_position(Position::Absolute);
        note->set_right(10.0f);
        note->set_top(50.0f, Unit::Percent);
        note->set_translate_2D(0.0f, -50.0f, Unit::Percent);
        note->set_white_space(WhiteSpace::Nowrap);
        note->set_pointer_events(PointerEvents::None);
        note->set_color(ThemeColor::TextDim);
        holder_notes[slot] = note;
    }
    if (holder_notes[slot] != nullptr && holder != holders_shown[slot]) {
        holder_notes[slot]->set_text(holder >= 0 ? "Player " + std::to_string(holder + 1) : std::string());
        holder_notes[slot]->set_display(holder >= 0 ? Display::Block : Display::None);
    }
    holders_shown[slot] = holder;
    // The glyph moves aside for the note.
    button->get_glyph()->set_left(holder >= 0 ? 30.0f : 50.0f, Unit::Percent);
    if (!button->is_recording()) {
        button->get_glyph()->set_opacity(holder >= 0 ? 0.35f : 1.0f);
    }
}

// ---- Page -------------------------------------------------------------------

ConfigPageControls* get_config_page_controls() {
    std::lock_guard lock(page_mutex);
    return config_page_controls;
}

void update_controls_page() {
    std::lock_guard lock(page_mutex);
    if (config_page_controls != nullptr) {
        config_page_controls->update();
    }
}

void controls_page_devices_changed() {
    std::lock_guard lock(page_mutex);
    if (config_page_controls != nullptr) {
        config_page_controls->devices_changed();
    }
}

ConfigPageControls::ConfigPageControls(ResourceId id, Element* parent) : ConfigPage(id, parent, 0u) {
    multiplayer = !veskinput::is_single_player_mode();
    player_count = multiplayer ? veskinput::get_num_players() : 1;
    editing_profile = !multiplayer;
    {
        std::lock_guard lock(page_mutex);
        config_page_controls = this;
    }
    set_as_navigation_container(NavigationType::Vertical);
    debug_name = "ConfigPageControls";
    render_header();
    render_body();
    render_footer();
    // Starts the per-frame polling of captures and refresh requests.
    queue_update();
}

ConfigPageControls::~ConfigPageControls() {
    std::lock_guard lock(page_mutex);
    if (config_page_controls == this) {
        config_page_controls = nullptr;
    }
}

void ConfigPageControls::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    if (scanning && veskinput::is_scanning_input()) {
        const veskinput::RefusedKey refused = veskinput::last_refused_key();
        if (refused.count != refusals_seen) {
            refusals_seen = refused.count;
            if (description_label != nullptr) {
                description_label->set_text(held_key_text(refused.holder, refused.scancode));
                refusal_told = true;
            }
        }
    }
    if (scanning && !veskinput::is_scanning_input()) {
        scanning = false;
        if (refusal_told && description_label != nullptr) {
            description_label->set_text("");
        }
        refusal_told = false;
        // The pad went while its button was awaited: the capture ended.
        if (pad_away() && description_label != nullptr) {
            description_label->set_text(away_pad_text);
            away_told = true;
        }
        update_control_mappings();
        tell_moved_keys(keys_before_capture);
        if (scanning_menu_input) {
            TabbedModal* modal = nullptr;
            try {
                modal = config::get_modal();
            } catch (const std::runtime_error&) {
                modal = nullptr; // a page outside the configuration window has no hints to refresh
            }
            if (modal != nullptr) {
                modal->update_input_hints();
            }
        }
    }
    // A player's pad went or came back: their card shows it, and a page
    // waiting for that pad can capture from it again.
    if (const int32_t devices = device_counter.load(); devices != devices_seen) {
        devices_seen = devices;
        for (PlayerCard* card : player_cards) {
            card->update_device_state();
        }
        if (away_told && !pad_away() && description_label != nullptr) {
            description_label->set_text("");
            away_told = false;
        }
    }
    int32_t counter = refresh_counter.load();
    if (counter != rendered_counter) {
        rendered_counter = counter;
        render_header();
        render_body();
        render_footer();
    }
    queue_update();
}

int ConfigPageControls::sharing_player() const {
    if (!multiplayer || !editing_profile || current_device() != 1 ||
        veskinput::get_player_profile_index(selected_player, veskinput::InputDevice::Keyboard) != edited_profile) {
        return -1;
    }
    return veskinput::keyboard_player_sharing_profile(selected_player);
}

std::vector<int> ConfigPageControls::pad_players_sharing() const {
    std::vector<int> out;
    if (!multiplayer || !editing_profile || current_device() != 0) {
        return out;
    }
    for (int n = 0; n < committed_players(); ++n) {
        const bool pad = veskinput::get_player_device_kind(n, false) == 0 || veskinput::is_player_controller_away(n, false);
        if (n != selected_player && pad &&
            veskinput::get_player_profile_index(n, veskinput::InputDevice::Controller) == edited_profile) {
            out.push_back(n);
        }
    }
    return out;
}

bool ConfigPageControls::refused_on_shared_profile(bool menu_input) {
    const int sharer = sharing_player();
    if (sharer < 0 || menu_input) {
        return false;
    }
    if (description_label != nullptr) {
        description_label->set_text(shared_profile_text(sharer, unshared_profile_name(selected_player), true));
    }
    return true;
}

void ConfigPageControls::show_footer_note(Label*& note, const std::string& text) {
    if (text.empty()) {
        if (note != nullptr) {
            note->set_display(Display::None);
        }
        return;
    }
    if (note == nullptr) {
        note = footer_note(text);
    } else {
        note->set_text(text);
        note->set_display(Display::Block);
    }
}

void ConfigPageControls::tell_moved_keys(const KeyMovers& before) {
    show_footer_note(moved_keys_note, multiplayer && current_device() == 1
                                          ? moved_keys_text(selected_player, before, keyboard_key_movers())
                                          : "");
}

void ConfigPageControls::tell_kept_keys() {
    if (footer == nullptr || !multiplayer || !editing_profile || current_device() != 1 ||
        veskinput::get_player_profile_index(selected_player, veskinput::InputDevice::Keyboard) != edited_profile) {
        show_footer_note(kept_keys_note, "");
        return;
    }
    show_footer_note(kept_keys_note, kept_keys_text(veskinput::keys_left_out(selected_player), "this profile"));
}

int ConfigPageControls::current_device() const {
    if (multiplayer) {
        return pad_away() ? 0 : veskinput::get_player_device_kind(selected_player, false);
    }
    return sp_device;
}

bool ConfigPageControls::edits_shown_device() const {
    const int kind = current_device();
    return (kind == 0 || kind == 1) && veskinput::get_profile_device(edited_profile) == as_device(kind);
}

bool ConfigPageControls::pad_away() const {
    return multiplayer && veskinput::is_player_controller_away(selected_player, false);
}

void ConfigPageControls::render_header() {
    if (!multiplayer) {
        remove_header();
        return;
    }
    add_header();
    header->set_as_navigation_container(NavigationType::Horizontal);
    ContextId ctx = get_current_context();
    if (editing_profile) {
        std::string text = "Editing: " + veskinput::get_profile_name(edited_profile);
        if (editing_label != nullptr) {
            if (text != editing_text) {
                editing_label->set_text(text);
            }
        } else {
            editing_label = ctx.create_element<Label>(header->left, text, LabelStyle::Large);
        }
        editing_text = text;
        editing_label->show();
        if (go_back_button == nullptr) {
            go_back_button = ctx.create_element<Button>(header->right, "Go back", ButtonStyle::Tertiary);
            go_back_button->add_pressed_callback([this] { on_go_back(); });
            go_back_button->set_as_primary_focus(true);
        }
        go_back_button->show();
        if (assign_players_button != nullptr) {
            assign_players_button->hide();
        }
    } else {
        if (editing_label != nullptr) {
            editing_label->hide();
        }
        if (assign_players_button == nullptr) {
            assign_players_button = ctx.create_element<Button>(header->right, "Assign players", ButtonStyle::Primary);
            assign_players_button->set_debug_name("AssignPlayersButton");
            assign_players_button->add_pressed_callback([this] { on_assign_players(); });
            assign_players_button->set_as_primary_focus(true);
        }
        if (go_back_button != nullptr) {
            go_back_button->hide();
        }
        assign_players_button->show();
    }
}

void ConfigPageControls::render_body() {
    if (multiplayer && !editing_profile) {
        body->right->set_display(Display::None);
        description_label = nullptr;
        rows.clear();
        group_wrappers.clear();
        render_body_players();
        return;
    }
    body->right->set_display(Display::Flex);
    body->set_as_navigation_container(NavigationType::Horizontal);
    player_cards.clear();
    render_control_mappings();
    body->right->clear_children();
    description_label = get_current_context().create_element<Element>(body->right, 0u, "p", true);
    description_label->set_text("");
}

void ConfigPageControls::render_footer() {
    if (multiplayer && !editing_profile) {
        remove_footer();
        device_toggle = nullptr;
        return;
    }
    add_footer();
    footer->set_as_navigation_container(NavigationType::Horizontal);
    ContextId ctx = get_current_context();
    footer->left->clear_children();
    device_toggle = nullptr;
    shared_profile_note = nullptr;
    shared_pad_note = nullptr;
    moved_keys_note = nullptr;
    kept_keys_note = nullptr;
    if (const int sharer = sharing_player(); sharer >= 0) {
        shared_profile_note = footer_note(shared_profile_text(sharer, unshared_profile_name(selected_player), true));
    }
    if (const std::vector<int> others = pad_players_sharing(); !others.empty()) {
        shared_pad_note = footer_note(shared_pad_profile_text(others));
    }
    if (!multiplayer) {
        device_toggle = ctx.create_element<IconToggle>(footer->left, "icons/Cont.svg", "icons/Keyboard.svg", 1);
        device_toggle->set_checked(sp_device == 1);
        device_toggle->add_checked_callback([this](bool checked) { on_device_toggled(checked); });
    }
    footer->right->clear_children();
    Button* reset = ctx.create_element<Button>(footer->right, "Reset to defaults", ButtonStyle::Warning);
    reset->add_pressed_callback([this] { on_reset_to_defaults(); });
    tell_kept_keys();
}

Label* ConfigPageControls::footer_note(const std::string& text) {
    Label* note = get_current_context().create_element<Label>(footer->left, text, LabelStyle::Small);
    note->set_color(ThemeColor::TextDim);
    // Wraps beside the footer's button rather than squeezing it.
    note->set_max_width(640.0f);
    note->set_margin_right(24.0f);
    return note;
}

void ConfigPageControls::render_body_players() {
    body->set_as_navigation_container(NavigationType::Horizontal);
    body->set_max_height(100.0f, Unit::Percent);
    Element* left = body->left;
    left->clear_children();
    player_cards.clear();
    left->set_display(Display::Block);
    left->set_padding_top(0.0f);
    left->set_padding_bottom(0.0f);
    left->set_padding_right(64.0f);
    left->set_padding_left(64.0f);
    left->set_as_navigation_container(NavigationType::GridVertical);
    left->set_position(Position::Relative);
    left->set_height_auto();
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    ContextId ctx = get_current_context();
    Element* last_row = nullptr;
    for (const std::vector<int32_t>& columns : player_card_rows(player_count)) {
        Element* row = ctx.create_element<Element>(left, 0u, "div", false);
        row->set_as_navigation_container(NavigationType::GridHorizontal);
        row->set_display(Display::Flex);
        row->set_flex_direction(FlexDirection::Row);
        row->set_justify_content(JustifyContent::Center);
        row->set_align_items(AlignItems::Center);
        row->set_width(100.0f, Unit::Percent);
        row->set_height_auto();
        row->set_gap(64.0f);
        row->set_margin_bottom(-64.0f);
        for (int32_t player : columns) {
            if (player < 0) {
                Element* spacer = ctx.create_element<Element>(row, 0u, "div", false);
                spacer->set_width(256.0f);
                continue;
            }
            PlayerCard* card = ctx.create_element<PlayerCard>(row, player, false);
            card->profile_selected = [this](int32_t p, int32_t profile) { on_card_profile_changed(p, profile); };
            card->edit_profile = [this](int32_t p) { on_card_edit(p); };
            card->set_as_primary_focus(player == 0);
            player_cards.push_back(card);
        }
        last_row = row;
    }
    if (last_row != nullptr) {
        last_row->set_margin_bottom(0.0f);
    }
    if (refused_pick_player >= 0 && static_cast<size_t>(refused_pick_player) < player_cards.size()) {
        player_cards[static_cast<size_t>(refused_pick_player)]->tell(refused_pick_text);
    }
    refused_pick_player = -1;
    if (focus_edit_button) {
        focus_edit_button = false;
        if (selected_player >= 0 && static_cast<size_t>(selected_player) < player_cards.size()) {
            PlayerCard* card = player_cards[static_cast<size_t>(selected_player)];
            card->focus_edit_on_update = true;
            card->queue_update();
        }
    }
}

void ConfigPageControls::collect_game_inputs() { input_sections.collect(input_is_disabled); }

void ConfigPageControls::render_control_mappings() {
    Element* left = body->left;
    left->clear_children();
    left->set_display(Display::Block);
    left->set_padding(0.0f);
    left->set_as_navigation_container(NavigationType::Vertical);
    left->set_position(Position::Relative);
    left->set_height(100.0f, Unit::Percent);
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    ContextId ctx = get_current_context();
    Element* scroll = ctx.create_element<Element>(left, 0u, "div", false);
    scroll->set_display(Display::Block);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_max_height(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    scroll->set_as_navigation_container(NavigationType::GridVertical);
    scroll->set_padding_left(8.0f);
    scroll->set_padding_right(8.0f);
    scroll->set_debug_name("Mappings Scroll Container");

    rows.clear();
    collect_game_inputs();
    if (!multiplayer) {
        edited_profile = sp_device == 1 ? veskinput::get_sp_keyboard_profile_index()
                                        : veskinput::get_sp_controller_profile_index();
    }
    group_wrappers.clear();

    auto add_section = [&](GameInputSection& section, bool menu_group) {
        if (section.inputs.empty()) {
            return;
        }
        auto* wrapper = ctx.create_element<GameInputRowsWrapper>(scroll, section.title, menu_group);
        group_wrappers.push_back(wrapper);
        for (const GameInputContext& context : section.inputs) {
            GameInput input = context.input;
            GameInputRow* row = ctx.create_element<GameInputRow>(
                wrapper, context, [this, input] { on_row_hovered(input); },
                [this](GameInput i, int slot) { on_bind_pressed(i, slot); },
                [this](GameInput i, bool reset) { on_clear_or_reset(i, reset); });
            rows.push_back(row);
            row->set_as_navigation_container(NavigationType::GridHorizontal);
        }
    };
    add_section(input_sections.game_inputs, false);
    add_section(input_sections.menu_inputs, true);
    for (GameInputSection& section : input_sections.extra_sections) {
        add_section(section, false);
    }

    update_control_mappings();

    if (focus_first_binding && !rows.empty()) {
        rows.front()->get_binding_button(0)->focus();
        focus_first_binding = false;
    }
}

void ConfigPageControls::update_control_mappings() {
    if (!multiplayer) {
        selected_player = 0;
        edited_profile = sp_device == 1 ? veskinput::get_sp_keyboard_profile_index()
                                        : veskinput::get_sp_controller_profile_index();
    } else if (!editing_profile) {
        return;
    }

    bool keyboard = current_device() == 1;
    for (GameInputRowsWrapper* wrapper : group_wrappers) {
        wrapper->set_margin_top(0.0f);
        wrapper->set_margin_bottom(0.0f);
        if (wrapper->hide_for_keyboard) {
            wrapper->set_display(keyboard ? Display::None : Display::Block);
            break;
        }
    }
    GameInputRowsWrapper* first = nullptr;
    GameInputRowsWrapper* last = nullptr;
    for (GameInputRowsWrapper* wrapper : group_wrappers) {
        if (wrapper->hide_for_keyboard && keyboard) {
            continue;
        }
        if (first == nullptr) {
            first = wrapper;
        }
        last = wrapper;
    }
    if (first != nullptr) {
        first->set_margin_top(8.0f);
        last->set_margin_bottom(8.0f);
    }

    // One keyboard, several players: a key moves one of them, and the page
    // shows it as that player's.
    const bool shares_keyboard = multiplayer && keyboard;
    for (GameInputRow* row : rows) {
        GameInput input = row->get_input();
        std::vector<veskinput::InputField> bindings = {veskinput::get_binding(edited_profile, input, 0),
                                                       veskinput::get_binding(edited_profile, input, 1)};
        std::vector<int> holders = {-1, -1};
        for (size_t slot = 0; slot < 2 && shares_keyboard && !veskinput::is_menu_input(input); ++slot) {
            if (bindings[slot].input_type == static_cast<uint32_t>(veskinput::InputType::Keyboard)) {
                const int moves = veskinput::keyboard_player_moved_by(bindings[slot].input_id);
                holders[slot] = moves >= 0 && moves != selected_player ? moves : -1;
            }
        }
        row->update_bindings(bindings, holders);
    }
    tell_kept_keys();
}

std::string held_key_text(int holder, int32_t scancode) {
    return key_name(scancode, "That key") + " moves " + player_name(holder) +
           ": press another key, or Escape to leave the binding as it was.";
}

// ---- Handlers ---------------------------------------------------------------

void ConfigPageControls::on_go_back() {
    editing_profile = false;
    focus_edit_button = true;
    update();
}

void ConfigPageControls::on_assign_players() {
    if (!veskinput::all_players_assigned()) {
        veskinput::start_player_assignment();
    }
    open_assign_players_modal();
}

void ConfigPageControls::on_card_profile_changed(int32_t player, int32_t profile) {
    // A pick that would take the keys of a player on that very profile is
    // refused: the cards are drawn again, the box showing the profile in use,
    // and the card says why.
    const int losing = veskinput::get_player_device_kind(player, false) == 1
                           ? veskinput::keyboard_player_losing_keys(player, profile)
                           : -1;
    // Kept where a commit and the controls file find it again.
    if (!veskinput::choose_player_profile(player, profile) && losing >= 0) {
        refused_pick_player = player;
        refused_pick_text = taken_profile_text(losing, veskinput::get_profile_name(profile));
        selected_player = player;
        focus_edit_button = true;
        update();
        return;
    }
    // Whose keys move whom follows every player's pick: each card says it
    // anew, the picking one also which keys stay other players'.
    for (PlayerCard* card : player_cards) {
        card->update_keys_note();
        card->tell(std::string());
    }
}

void ConfigPageControls::on_card_edit(int32_t player) {
    selected_player = player;
    int kind = veskinput::get_player_device_kind(player, false);
    if (kind != 0 && kind != 1) {
        return;
    }
    edited_profile = veskinput::get_player_profile_index(player, as_device(kind));
    editing_profile = true;
    focus_first_binding = true;
    update();
}

void ConfigPageControls::on_device_toggled(bool checked) {
    sp_device = checked ? 1 : 0;
    update_control_mappings();
}

void ConfigPageControls::on_reset_to_defaults() {
    if (refused_on_shared_profile(false)) {
        return;
    }
    const KeyMovers before = keyboard_key_movers();
    // Also the profile of a pad that is away: resetting needs no pad.
    if (edits_shown_device()) {
        veskinput::reset_profile_to_default(edited_profile, as_device(current_device()));
    }
    update_control_mappings();
    tell_moved_keys(before);
}

void ConfigPageControls::on_row_hovered(GameInput input) {
    if (description_label == nullptr) {
        return;
    }
    const GameInputContext* context = input_sections.find_input(input);
    description_label->set_text(context != nullptr ? context->description : std::string());
}

void ConfigPageControls::on_bind_pressed(GameInput input, int slot) {
    // Every key of an earlier keyboard player's profile moves that player: a
    // capture here could take none. The page says why and what to do; the
    // next update takes the recording look off.
    keys_before_capture = keyboard_key_movers();
    if (refused_on_shared_profile(veskinput::is_menu_input(input))) {
        refusals_seen = veskinput::last_refused_key().count;
        scanning = true;
        scanning_menu_input = false;
        return;
    }
    int device = current_device();
    // A player who lost its device since its card was chosen gets no capture
    // (none could end); the next update then takes the recording look off.
    // A pad that is away is told: it can give no button until it is back.
    if (pad_away()) {
        if (description_label != nullptr) {
            description_label->set_text(away_pad_text);
            away_told = true;
        }
    } else if (edits_shown_device()) {
        veskinput::start_scanning_input(selected_player, input, slot, device);
    }
    refusals_seen = veskinput::last_refused_key().count;
    scanning = true;
    scanning_menu_input = veskinput::is_menu_input(input);
}

void ConfigPageControls::on_clear_or_reset(GameInput input, bool reset) {
    // As for a capture: on an earlier player's profile each key is theirs.
    if (refused_on_shared_profile(veskinput::is_menu_input(input))) {
        return;
    }
    if (!edits_shown_device()) {
        return;
    }
    const KeyMovers before = keyboard_key_movers();
    if (reset) {
        veskinput::reset_input_to_default(edited_profile, as_device(current_device()), input);
    } else {
        veskinput::clear_input_bindings(edited_profile, input);
    }
    update_control_mappings();
    tell_moved_keys(before);
}

} // namespace veskui
