#include "screens/ui_player_card.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/ui_images.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "nuvoline/time.h"
#include "framework/ui_game_option.h"
#include "framework/ui_images.h"
#include "framework/ui_select.h"
#include "screens/ui_controls_page.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace veskui {

namespace {

using veskinput::InputDevice;

constexpr bool working_list = true;
constexpr bool committed_list = false;

// A player plays with a controller also while it is away: the profiles on
// offer and in use stay that controller's.
bool plays_with_controller(int32_t player) {
    return veskinput::get_player_device_kind(player, committed_list) == 0 ||
           veskinput::is_player_controller_away(player, committed_list);
}

std::vector<SelectOption> profile_options(int32_t player) {
    std::vector<SelectOption> out;
    const bool controller = plays_with_controller(player);
    const InputDevice device = controller ? InputDevice::Controller : InputDevice::Keyboard;
    const int32_t single =
        controller ? veskinput::get_sp_controller_profile_index() : veskinput::get_sp_keyboard_profile_index();
    const std::vector<int32_t> listed = veskinput::get_profiles_for_device(device);
    const auto add = [&](int32_t profile) {
        out.push_back({veskinput::get_profile_name(profile), std::to_string(profile), 2});
    };
    // Looked up, not made: showing a card adds no profile (a controller's
    // own comes when it is plugged in, a keyboard player's with the commit).
    if (controller) {
        const veskinput::ControllerInfo identity = veskinput::get_player_controller_identity(player, committed_list);
        const int32_t own =
            identity.key != 0 ? veskinput::find_profile(veskinput::controller_identity_string(identity)) : -1;
        if (own >= 0) {
            add(own);
        }
        // The profile the controller's record holds, when it is none of the
        // others: a choice made on the card is one of them.
        const std::optional<veskinput::ControllerRecord> record =
            identity.key != 0 ? veskinput::get_controller_record(veskinput::find_controller_record(identity))
                              : std::nullopt;
        if (record && record->profile >= 0 && record->profile != own && record->profile != single &&
            std::find(listed.begin(), listed.end(), record->profile) == listed.end()) {
            add(record->profile);
        }
    } else if (const int32_t own = veskinput::find_profile(veskinput::keyboard_mp_profile_key(player)); own >= 0) {
        add(own);
    }
    // The profile the player plays with, when it is none of the others (a
    // pick the controls file holds, such as another player's own): the box
    // names what is in use.
    const int32_t in_use = veskinput::get_player_profile_index(player, device);
    const auto offered = [&](int32_t profile) {
        const std::string value = std::to_string(profile);
        return profile == single || std::find(listed.begin(), listed.end(), profile) != listed.end() ||
               std::any_of(out.begin(), out.end(), [&](const SelectOption& o) { return o.value == value; });
    };
    if (in_use >= 0 && in_use < veskinput::get_profile_count() && veskinput::get_profile_device(in_use) == device &&
        !offered(in_use)) {
        add(in_use);
    }
    add(single);
    for (int32_t profile : listed) {
        add(profile);
    }
    return out;
}

} // namespace

std::string unshared_profile_name(int32_t player) {
    if (plays_with_controller(player)) {
        return {};
    }
    for (const SelectOption& option : profile_options(player)) {
        const int32_t profile = int32_t(std::stol(option.value));
        if (veskinput::earlier_keyboard_player_on(player, profile) < 0) {
            return option.text;
        }
    }
    return {};
}

std::string shared_profile_text(int sharer, const std::string& other, bool on_page) {
    const std::string holder = "Player " + std::to_string(sharer + 1);
    std::string text = holder + " plays with this profile: each of its keys moves " + holder + ". ";
    text += on_page ? "Go back and pick " : "Pick ";
    text += other.empty() ? "a profile no other player plays with" : other;
    return text + " to give this player keys of its own.";
}

PopLook device_pop_look(uint64_t age_ms) {
    const float t = float(age_ms) / 1000.0f;
    if (t > 0.0f && t < 0.25f) {
        const float g = 1.0f - 4.0f * t;
        return {1.0f + 0.15f * g, int32_t(200.0f + 55.0f * g)};
    }
    return {1.0f, 200};
}

PlayerCard::PlayerCard(ResourceId id, Element* parent, int32_t player_index_, bool compact_)
    : Element(id, parent, events(EventType::Focus), "div", false), player_index(player_index_), compact(compact_) {
    const float S = compact ? 128.0f : 256.0f;
    const float I = compact ? 64.0f : 128.0f;
    ContextId context = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_width(S);
    set_height_auto();
    set_gap(8.0f);
    if (!compact) {
        set_as_navigation_container(NavigationType::GridVertical);
        set_padding_top(64.0f);
        set_padding_bottom(64.0f);
        context.create_element<Label>(this, "Player " + std::to_string(player_index + 1), LabelStyle::Normal);
    }

    card_box = context.create_element<Element>(this, 0u, "div", false);
    card_box->set_display(Display::Flex);
    card_box->set_position(Position::Relative);
    card_box->set_flex_direction(FlexDirection::Column);
    card_box->set_align_items(AlignItems::Center);
    card_box->set_justify_content(JustifyContent::Center);
    card_box->set_width(S);
    card_box->set_height(S);
    card_box->set_border_color(ThemeColor::BorderSoft);
    card_box->set_border_width(theme_border_width);
    card_box->set_border_radius(8.0f);
    card_box->set_background_color(ThemeColor::Transparent);

    if (compact) {
        Label* number = context.create_element<Label>(card_box, "P" + std::to_string(player_index + 1), LabelStyle::Small);
        number->set_position(Position::Absolute);
        number->set_top(8.0f);
        number->set_left(8.0f);
        number->set_color(ThemeColor::TextDim);
    }

    device_icon = context.create_element<Svg>(card_box, "icons/RecordBorder.svg");
    device_icon->set_width(I);
    device_icon->set_height(I);
    device_icon->set_color(ThemeColor::TextDim);
    device_icon->set_display(Display::None);
    if (compact) {
        return;
    }

    Label* profile_label = context.create_element<Label>(this, "Profile", LabelStyle::Normal);
    profile_label->set_margin_top(8.0f);
    const InputDevice device = plays_with_controller(player_index) ? InputDevice::Controller : InputDevice::Keyboard;
    auto* select = context.create_element<Select>(
        this, profile_options(player_index), std::to_string(veskinput::get_player_profile_index(player_index, device)));
    select->set_width(100.0f, Unit::Percent);
    select->add_change_callback([this](SelectOption& option, int) {
        // Every value was built from a profile index.
        const int32_t profile = int32_t(std::stol(option.value));
        if (profile_selected) {
            profile_selected(player_index, profile);
        }
    });
    profile_select = select;
    edit_profile_button = context.create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, 48);
    edit_profile_button->set_width(100.0f, Unit::Percent);
    edit_profile_button->add_pressed_callback([this] {
        if (edit_profile) {
            edit_profile(player_index);
        }
    });
    update_device_state();
    update_keys_note();
}

void PlayerCard::update_device_state() {
    update_device_icon();
    if (compact) {
        return;
    }
    const bool assigned = veskinput::is_player_assigned(player_index, committed_list);
    profile_select->set_enabled(assigned);
    // A profile is edited with its device at hand: no binding could be
    // captured from a controller that is away.
    edit_profile_button->set_enabled(assigned && !veskinput::is_player_controller_away(player_index, committed_list));
}

void PlayerCard::update_keys_note() {
    // A further player on the keyboard starts with no keys, and keys another
    // player holds move that player: the card says how to get some. On an
    // earlier player's very profile no key can be had: another profile can.
    KeysNote note = KeysNote::None;
    std::string text;
    if (!compact && veskinput::get_player_device_kind(player_index, committed_list) == 1) {
        if (const int sharer = veskinput::keyboard_player_sharing_profile(player_index); sharer >= 0) {
            note = KeysNote::SharedProfile;
            text = shared_profile_text(sharer, unshared_profile_name(player_index), false);
        } else if (!veskinput::keys_move_player(player_index)) {
            note = KeysNote::NoKeys;
            text = no_keys_text;
        }
    }
    keys_note_kind = note;
    show_note(keys_note, keys_note_text, text);
    // Keys of the profile that later keyboard players play with: the player
    // goes without them while those players do.
    std::string left_out;
    if (!compact && note != KeysNote::SharedProfile) {
        const int32_t profile = veskinput::get_player_profile_index(player_index, InputDevice::Keyboard);
        left_out = kept_keys_text(veskinput::keys_left_out(player_index), veskinput::get_profile_name(profile));
    }
    show_note(left_out_note, left_out_note_text, left_out);
}

void PlayerCard::show_note(Label*& label, std::string& shown_text, const std::string& text) {
    if (text.empty()) {
        if (label != nullptr) {
            label->set_display(Display::None);
        }
        shown_text.clear();
        return;
    }
    if (label == nullptr) {
        label = get_current_context().create_element<Label>(this, text, LabelStyle::Small);
        label->set_color(ThemeColor::TextDim);
    } else if (text != shown_text) {
        label->set_text(text);
    }
    shown_text = text;
    label->set_display(Display::Block);
}

void PlayerCard::tell(const std::string& text) {
    if (!compact) {
        show_note(told_note, told_note_text, text);
    }
}

Label* PlayerCard::get_told_label() const {
    return told_note != nullptr && told_note->get_display() != Display::None ? told_note : nullptr;
}

PlayerCard::~PlayerCard() = default;

bool PlayerCard::reads_working_list() const { return compact && veskinput::is_player_assignment_active(); }

void PlayerCard::update_device_icon() {
    const bool list = reads_working_list() ? working_list : committed_list;
    const bool away = veskinput::is_player_controller_away(player_index, list);
    show_away_label(away);
    if (veskinput::is_player_assigned(player_index, list)) {
        if (away) {
            icon_state = PlayerIconState::ControllerAway;
            device_icon->set_src("icons/Cont.svg");
            device_icon->set_color(ThemeColor::TextDim, away_icon_alpha);
        } else if (veskinput::get_player_device_kind(player_index, list) == 0) {
            icon_state = PlayerIconState::Controller;
            device_icon->set_src("icons/Cont.svg");
        } else {
            icon_state = PlayerIconState::Keyboard;
            device_icon->set_src("icons/Keyboard.svg");
        }
        device_icon->set_display(Display::Block);
        return;
    }
    if (!compact) {
        icon_state = PlayerIconState::None;
        device_icon->set_display(Display::None);
        return;
    }
    device_icon->set_display(Display::Block);
    if (veskinput::is_next_player_to_assign(player_index)) {
        icon_state = PlayerIconState::Next;
        device_icon->set_src("icons/RecordSpinner.svg");
    } else {
        icon_state = PlayerIconState::Waiting;
        device_icon->set_src("icons/RecordBorder.svg");
    }
}

void PlayerCard::update() {
    update_device_icon();
    if (icon_state == PlayerIconState::Next) {
        const int64_t ms = nuvoline::nanos_since_start() / 1'000'000;
        device_icon->set_rotation(float(double(ms) * 0.18));
    } else {
        device_icon->set_rotation(0.0f);
    }

    const bool next = veskinput::is_next_player_to_assign(player_index);
    if (next) {
        if (veskinput::is_keyboard_assigned()) {
            show_add_keyboard_pill();
        }
        if (!was_next) {
            scroll_into_view(true);
        }
    } else if (add_keyboard_pill != nullptr) {
        card_box->remove_child(add_keyboard_pill->get_resource_id(), true);
        add_keyboard_pill = nullptr;
    }
    was_next = next;

    const bool list = reads_working_list() ? working_list : committed_list;
    if (icon_state == PlayerIconState::ControllerAway) {
        card_box->set_background_color(ThemeColor::Transparent);
        device_icon->set_scale_2D(1.0f, 1.0f);
        device_icon->set_color(ThemeColor::TextDim, away_icon_alpha);
    } else if (veskinput::is_player_assigned(player_index, list)) {
        card_box->set_background_color(ThemeColor::PrimaryA20);
        const PopLook look = device_pop_look(veskinput::get_player_assignment_age(player_index) / 1'000'000);
        device_icon->set_scale_2D(look.scale, look.scale);
        device_icon->set_color(ThemeColor::Text, look.alpha);
    } else if (next) {
        device_icon->set_scale_2D(1.1f, 1.1f);
        card_box->set_background_color(ThemeColor::PrimaryL, 51);
        device_icon->set_color(ThemeColor::PrimaryL);
    } else {
        device_icon->set_scale_2D(1.0f, 1.0f);
        card_box->set_background_color(ThemeColor::Transparent);
        device_icon->set_color(ThemeColor::TextDim);
    }
}

void PlayerCard::show_away_label(bool show) {
    if (!show) {
        if (away_label != nullptr) {
            away_label->set_display(Display::None);
        }
        return;
    }
    if (away_label == nullptr) {
        away_label = get_current_context().create_element<Label>(card_box, away_text, LabelStyle::Small);
        away_label->set_color(ThemeColor::TextDim);
        away_label->set_margin_top(compact ? 4.0f : 12.0f);
    }
    away_label->set_display(Display::Block);
}

void PlayerCard::show_add_keyboard_pill() {
    if (add_keyboard_pill != nullptr) {
        return;
    }
    add_keyboard_pill = get_current_context().create_element<PillButton>(card_box, "", "icons/PlusKeyboard.svg", ButtonStyle::Tertiary, 32);
    add_keyboard_pill->set_position(Position::Absolute);
    add_keyboard_pill->set_right(4.0f);
    add_keyboard_pill->set_bottom(4.0f);
    // Alone in its pill the icon is the whole message: the pill's 12 dp icon
    // height (made for a text beside it) leaves a blob of a few pixels.
    if (Svg* icon = add_keyboard_pill->get_icon()) {
        icon->set_width(add_keyboard_icon_size);
        icon->set_height(add_keyboard_icon_size);
    }
    add_keyboard_pill->add_pressed_callback([] { veskinput::assign_keyboard_to_next_player(); });
}

void PlayerCard::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        if (focus_edit_on_update) {
            focus_edit_on_update = false;
            if (edit_profile_button != nullptr) {
                instant_scroll = true;
                edit_profile_button->focus();
            }
        }
        return;
    }
    if (event.type == EventType::Focus && !compact && std::get<EventFocus>(event.variant).active) {
        scroll_into_view(!instant_scroll);
        instant_scroll = false;
    }
}

} // namespace veskui
