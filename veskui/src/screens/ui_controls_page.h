#pragma once
// The controls tab's page: one row per game input with its two bindings in
// the edited profile, a clear or reset icon, and the description of the
// hovered input. In single-player mode a toggle picks the keyboard or the
// controller profile; in multiplayer mode the page first shows one card per
// player and edits the profile of the card chosen.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/ui_config_page.h"
#include "framework/ui_element.h"
#include "veskinput/game_input.h"
#include "veskinput/profiles.h"

namespace veskui {

class BindingButton;
class Button;
class IconToggle;
class Label;
class PlayerCard;

struct GameInputContext {
    std::string name;
    std::string description;
    veskinput::GameInput input = veskinput::GameInput::Y_AXIS_POS;
    bool clearable = true;
};

struct GameInputSection {
    std::string title;
    std::vector<GameInputContext> inputs;
};

struct GameInputSections {
    GameInputSection game_inputs;
    GameInputSection menu_inputs{"Menu Inputs", {}};
    std::vector<GameInputSection> extra_sections;

    std::vector<GameInputContext*> all_inputs();
    // The first context with that input, earlier sections first; null when none.
    GameInputContext* find_input(veskinput::GameInput input);
    // Empties every section and lists the inputs 0..23 that are not disabled.
    void collect(const std::function<bool(veskinput::GameInput)>& is_disabled);
};

// Which inputs the game leaves out; the input layer's answer unless a test
// sets another (an empty function restores it).
void set_input_disabled_query(std::function<bool(veskinput::GameInput)> query);
bool input_is_disabled(veskinput::GameInput input);

// The player-card rows for a player count: each row lists a player index, or
// -1 for an empty column; up to four players make one row of just them.
std::vector<std::vector<int32_t>> player_card_rows(uint64_t player_count);

class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId id, Element* parent, float margin);
    ~ScrollBuffer() override;
    std::string_view get_type_name() override { return "ScrollBuffer"; }
};

class GameInputRowsWrapper : public Element {
public:
    GameInputRowsWrapper(ResourceId id, Element* parent, const std::string& title, bool hide_for_keyboard);
    ~GameInputRowsWrapper() override;
    std::string_view get_type_name() override { return "GameInputRowsWrapper"; }

    bool hide_for_keyboard;
    Label* title_label = nullptr;
};

class GameInputRow : public Element {
public:
    GameInputRow(ResourceId id, Element* parent, const GameInputContext& context, std::function<void()> on_hover,
                 std::function<void(veskinput::GameInput, int)> on_bind,
                 std::function<void(veskinput::GameInput, bool)> on_clear);
    ~GameInputRow() override;
    void process_event(const Event& event) override;
    void process_focus_within(bool gained) override;
    std::string_view get_type_name() override { return "GameInputRow"; }

    // holders: for each binding, the other player whose key it is (the key
    // moves that player, not the edited one), or -1.
    void update_bindings(const std::vector<veskinput::InputField>& bindings, const std::vector<int>& holders = {});
    // The note on a binding that is another player's key, or null.
    Label* get_holder_note(size_t slot) const { return holder_notes[slot]; }

    veskinput::GameInput get_input() const { return input; }
    BindingButton* get_binding_button(size_t slot) const { return binding_buttons[slot]; }
    Element* get_clear_button() const { return clear_button; }
    Element* get_reset_button() const { return reset_button; }
    ScrollBuffer* get_scroll_buffer() const { return scroll_buffer; }

private:
    void focus_changed(bool active);

    veskinput::GameInput input;
    void show_holder(size_t slot, int holder);

    std::vector<veskinput::InputField> shown{2};
    BindingButton* binding_buttons[2] = {nullptr, nullptr};
    Label* holder_notes[2] = {nullptr, nullptr};
    int holders_shown[2] = {-1, -1};
    Element* clear_button = nullptr;
    Element* reset_button = nullptr;
    ScrollBuffer* scroll_buffer = nullptr;
    Style active_style;
    std::function<void()> on_hover;
    std::function<void(veskinput::GameInput, int)> on_bind;
    std::function<void(veskinput::GameInput, bool)> on_clear;
};

// One keyboard, several players: the player each key moves (-1 for nobody),
// for every key of the keyboard's defaults and of the committed keyboard
// players' profiles; empty in single-player mode.
using KeyMovers = std::map<int32_t, int>;
KeyMovers keyboard_key_movers();
// What changed for other players, told on `player`'s page: the keys that
// moved another player before and move `player` now, and those that moved
// `player` and move another now; empty when none did. Past three keys of a
// player the rest are counted.
std::string moved_keys_text(int player, const KeyMovers& before, const KeyMovers& after);
// What a pad player's page says while other players (from 0) play with the
// controller profile it edits.
std::string shared_pad_profile_text(const std::vector<int>& others);
// What a page or card says of the keys of a player's profile that other
// keyboard players play with (veskinput::keys_left_out): whose each key is,
// which of the player's inputs go without it, and that `profile` ("this
// profile", "Keyboard (SP)") keeps it; empty when there are none. Past
// three keys of a player, or three players, the rest are counted (and the
// inputs not named), so that the note stays a few lines.
std::string kept_keys_text(const std::vector<veskinput::KeptKey>& kept, const std::string& profile);
// What a card says when its player's pick of the profile named was refused:
// `holder` (from 0) plays with it, and its keys would move the player instead.
std::string taken_profile_text(int holder, const std::string& profile);
// What a pad player's page says when its controller is away and a capture
// could get nothing from it.
inline constexpr const char* away_pad_text =
    "This player's controller is disconnected: connect it again to bind its buttons.";

class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId id, Element* parent);
    ~ConfigPageControls() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageControls"; }

    // Asks for a full render at the next update; any thread.
    void update() { refresh_counter.fetch_add(1); }
    // A player's pad went or came back: the cards show it at the next
    // update; any thread.
    void devices_changed() { device_counter.fetch_add(1); }

    void render_header();
    void render_body();
    void render_footer();
    void render_body_players();
    void render_control_mappings();
    void collect_game_inputs();
    void update_control_mappings();

    // 0 controller (also one that is away: its profile is still edited), 1
    // keyboard, 2 none.
    int current_device() const;
    // The selected player plays with a controller that is away.
    bool pad_away() const;
    // The profile edited is of the device whose rows the page shows: only
    // then does the page change it.
    bool edits_shown_device() const;
    // The earlier keyboard player who plays with the very profile this page
    // edits for the selected keyboard player, or -1.
    int sharing_player() const;
    // The other pad players who play with the controller profile this page edits.
    std::vector<int> pad_players_sharing() const;
    // An edit of the game's inputs on an earlier keyboard player's very
    // profile would change that player's keys only: refused, and the page
    // says why and what to do instead.
    bool refused_on_shared_profile(bool menu_input);
    // Tells in the footer which keys an edit took from another keyboard
    // player or gave to one (whose pages show it), or hides the note.
    void tell_moved_keys(const KeyMovers& before);
    // Tells in the footer which keys of the profile the selected keyboard
    // player goes without while other keyboard players play with them, or
    // hides the note.
    void tell_kept_keys();
    Label* footer_note(const std::string& text);
    // Shows the text in the note (made the first time), or hides it when empty.
    void show_footer_note(Label*& note, const std::string& text);

    // Handlers of the page's controls.
    void on_go_back();
    void on_assign_players();
    void on_card_profile_changed(int32_t player, int32_t profile);
    void on_card_edit(int32_t player);
    void on_device_toggled(bool checked);
    void on_reset_to_defaults();
    void on_row_hovered(veskinput::GameInput input);
    void on_bind_pressed(veskinput::GameInput input, int slot);
    void on_clear_or_reset(veskinput::GameInput input, bool reset);

    int32_t rendered_counter = 0;
    std::atomic<int32_t> refresh_counter{0};
    int32_t devices_seen = 0;
    std::atomic<int32_t> device_counter{0};
    // The description says the pad is away.
    bool away_told = false;
    int32_t selected_player = 0;
    int32_t edited_profile = -1;
    uint64_t player_count = 1;
    bool multiplayer = false;
    bool editing_profile = true;
    uint8_t sp_device = 0;
    bool scanning = false;
    bool scanning_menu_input = false;
    bool focus_first_binding = false;
    bool focus_edit_button = false;
    // Keys a capture from this page refused (another player holds them).
    uint64_t refusals_seen = 0;
    bool refusal_told = false;
    GameInputSections input_sections;
    std::vector<PlayerCard*> player_cards;
    std::vector<GameInputRowsWrapper*> group_wrappers;
    std::vector<GameInputRow*> rows;
    IconToggle* device_toggle = nullptr;
    Element* description_label = nullptr;
    // The footer's notes: while sharing_player() is someone, while other pad
    // players share the profile, after an edit moved keys between players,
    // and while keys of the profile are left to others.
    Label* shared_profile_note = nullptr;
    Label* shared_pad_note = nullptr;
    Label* moved_keys_note = nullptr;
    Label* kept_keys_note = nullptr;
    // What the card of a player whose pick was refused says once the cards
    // are drawn again (showing the profile in use): player, text.
    int32_t refused_pick_player = -1;
    std::string refused_pick_text;
    KeyMovers keys_before_capture;
    Label* editing_label = nullptr;
    std::string editing_text;
    Button* go_back_button = nullptr;
    Button* assign_players_button = nullptr;
};

// What the page says when a capture refused a key another keyboard player
// holds (holder counts from 0).
std::string held_key_text(int holder, int32_t scancode);

// The page while it exists, else null. Only the thread that updates the
// UI may use the pointer; others go through update_controls_page.
ConfigPageControls* get_config_page_controls();
// The input layer's call after player assignment: bumps the page's counter.
void update_controls_page();
// The input layer's call when a committed player's pad went or came back.
void controls_page_devices_changed();

} // namespace veskui
