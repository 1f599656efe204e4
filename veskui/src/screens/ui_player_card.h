#pragma once
// One player's controller slot: number, device icon and, on the controls
// page, the profile choice. The compact form follows a running assignment
// frame by frame (whose turn it is, a device's arrival).

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui_element.h"

namespace veskui {

// Side of the "add keyboard" pill's icon, in dp.
inline constexpr float add_keyboard_icon_size = 24.0f;

class Svg;
class PillButton;
class Button;
class Label;

// ControllerAway: the player's controller was unplugged; its slot waits for it.
enum class PlayerIconState : uint32_t { None = 0, Keyboard = 1, Controller = 2, Waiting = 3, Next = 4, ControllerAway = 5 };

// What a card of a player whose controller is away says under its icon, and
// the alpha of that icon.
inline constexpr const char* away_text = "Disconnected";
inline constexpr int32_t away_icon_alpha = 128;
// What a full card of a keyboard player whose profile binds no key says.
inline constexpr const char* no_keys_text = "No keys yet: press Edit Profile and bind this player's keys.";
// What a keyboard player's card (or, on_page, the player's page) says while
// an earlier keyboard player, `sharer` (from 0), plays with the same profile,
// whose keys then all move that one; `other` names a profile that gives this
// player keys of its own, or is empty.
std::string shared_profile_text(int sharer, const std::string& other, bool on_page);
// The first profile on a keyboard player's card that no earlier keyboard
// player plays with, by name; empty when there is none.
std::string unshared_profile_name(int32_t player);

// The icon's scale and alpha of a device that arrived age_ms ago.
struct PopLook {
    float scale;
    int32_t alpha;
};
PopLook device_pop_look(uint64_t age_ms);

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId id, Element* parent, int32_t player_index, bool compact);
    ~PlayerCard() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "PlayerCard"; }

    void update_device_icon();
    // Full form: the icon, the "Disconnected" line and what can be pressed,
    // after the player's pad went or came back.
    void update_device_state();
    void update();
    void show_add_keyboard_pill();

    Element* get_card_box() const { return card_box; }
    Svg* get_device_icon() const { return device_icon; }
    PillButton* get_add_keyboard_pill() const { return add_keyboard_pill; }
    Button* get_edit_profile_button() const { return edit_profile_button; }
    Element* get_profile_select() const { return profile_select; }
    // The "Disconnected" line while the player's controller is away, else null or hidden.
    Label* get_away_label() const { return away_label; }
    // The line telling a keyboard player without keys how to bind some, or null.
    Label* get_no_keys_label() const { return keys_note_kind == KeysNote::NoKeys ? keys_note : nullptr; }
    // The line telling a keyboard player on an earlier one's profile how to get keys, or null.
    Label* get_shared_profile_label() const { return keys_note_kind == KeysNote::SharedProfile ? keys_note : nullptr; }
    // The line naming the keys of the player's profile that later keyboard
    // players play with (the player goes without them meanwhile), or null.
    Label* get_left_out_label() const { return left_out_note_text.empty() ? nullptr : left_out_note; }
    // Full form: tells again what the player's keys are (none, those others
    // play with), after a player picked a profile.
    void update_keys_note();
    // Full form: says why the player's last pick was refused; an empty text
    // hides it.
    void tell(const std::string& text);
    // That line while it shows, else null.
    Label* get_told_label() const;
    int32_t get_player_index() const { return player_index; }
    bool is_compact() const { return compact; }
    PlayerIconState get_icon_state() const { return icon_state; }

    bool focus_edit_on_update = false;
    std::function<void(int32_t, int32_t)> profile_selected;
    std::function<void(int32_t)> edit_profile;

private:
    // The list the card reads: the working one while a compact card follows an assignment.
    bool reads_working_list() const;
    void show_away_label(bool show);
    // Shows the text in the label (made the first time), or hides it when empty.
    void show_note(Label*& label, std::string& shown_text, const std::string& text);

    Element* card_box = nullptr;
    Svg* device_icon = nullptr;
    PillButton* add_keyboard_pill = nullptr;
    Label* away_label = nullptr;
    enum class KeysNote { None, NoKeys, SharedProfile };
    Label* keys_note = nullptr;
    KeysNote keys_note_kind = KeysNote::None;
    std::string keys_note_text;
    Label* left_out_note = nullptr;
    std::string left_out_note_text;
    Label* told_note = nullptr;
    std::string told_note_text;
    Button* edit_profile_button = nullptr;
    Element* profile_select = nullptr;
    int32_t player_index = 0;
    bool compact = false;
    PlayerIconState icon_state = PlayerIconState::None;
    bool was_next = false;
    bool instant_scroll = false;
};

} // namespace veskui
