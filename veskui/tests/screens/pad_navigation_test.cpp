// The configuration window steered with virtual game controllers, their
// events taken through the input layer's event loop, drawn on lavapipe: an
// on/off option shows its description when the focus reaches it, and in
// local multiplayer a player's profile drop-down is reached and changed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../framework/app_folders.h"
#include "../framework/draw_hook_frame.h"
#include "../framework/drawn_pixels.h"
#include "../framework/virtual_pads.h"
#include "../framework/window_events.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_game_option.h"
#include "framework/ui_modal.h"
#include "framework/ui_program.h"
#include "framework/ui_radio.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_select.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_toggle.h"
#include "framework/ui_typography.h"
#include "internal_state.h"
#include "nuvoline/time.h"
#include "screens/ui_config.h"
#include "screens/ui_config_option.h"
#include "screens/ui_controls_page.h"
#include "screens/ui_launcher.h"
#include "screens/ui_options_page.h"
#include "screens/ui_player_card.h"
#include "vesk/config/config.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "vesk_test_paths.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/profiles.h"
#include "vulkan_fixture.h"
#include "stacking.h"
#include "framework/ui_images.h"
#include "framework/ui_theme.h"
#include "screens/ui_player_assignment.h"
#include "sdl_pads.h"

namespace {

using namespace veskui;
namespace fs = std::filesystem;

constexpr const char* accessory_text = "The pak plugged into the other players' controllers.";
constexpr const char* multiplayer_text = "Restart the game after changing this.";

struct PadModel {
    const char* name;
    uint16_t vendor;
    uint16_t product;
};
constexpr PadModel first_model{"First pad", 0x045E, 0x028E};
constexpr PadModel second_model{"Second pad", 0x054C, 0x0CE6};

// A key pressed on the keyboard, taken by the input layer's event loop: it
// joins the keyboard while an assignment waits.
void press_joining_key() {
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.state = SDL_PRESSED;
    k.key.keysym.scancode = SDL_SCANCODE_K;
    ASSERT_EQ(SDL_PushEvent(&k), 1) << SDL_GetError();
    fwtest::VirtualPads::Pads::pump();
}

// The clock the window and the input layer read, moved on by a test instead
// of waited for: the steady clock plus the time skipped, until it goes.
class SkippingClock {
public:
    SkippingClock() { nuvoline::set_time_source(&now); }
    ~SkippingClock() {
        nuvoline::set_time_source(nullptr);
        skipped.store(0);
    }
    SkippingClock(const SkippingClock&) = delete;
    SkippingClock& operator=(const SkippingClock&) = delete;
    static void skip(std::chrono::milliseconds time) {
        skipped += std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    }

private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(nuvoline::Clock::now() - nuvoline::clock_origin())
                   .count() +
               skipped.load();
    }
    static inline std::atomic<int64_t> skipped{0};
};

class PadNavigation : public cresk::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        pads.emplace();
        if (!pads->ok()) {
            GTEST_SKIP() << "no game controllers: " << SDL_GetError();
        }
        dir = folders.enter("vd_pad_nav");
        programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        SDL_Event drained;
        while (try_deque_event(drained)) {
        }
        discard_window_error_messages();  // a waiting one would come up over the launcher
        veskinput::detail::reset_input_state();  // the controls file is read with the settings below
        load_settings();
    }
    // The general tab as the program builds it, with an enum option followed
    // by an on/off one; then the controls tab; then the files are read.
    static void load_settings() {
        config::detail::reset_registry();
        vesk::config::Config& general = config::create_general_tab(config::GeneralTabOptions{}, "General");
        general.define_enum_option("other_accessory", "Players 2-4 Accessory", accessory_text,
                                   {{0, "ControllerPak", "Controller Pak"}, {1, "RumblePak", "Rumble Pak"}}, 1);
        general.define_bool_option("local_multiplayer", "Local Multiplayer", multiplayer_text, false);
        config::create_controls_tab("Controls");
        config::finalize();
    }
    // The program ends and starts again in local multiplayer: the window
    // closes as at the end (the controls tab writes its file), the pads go,
    // and the input tables start empty and read the files again.
    void restart() {
        deinit_hook();
        pads.reset();
        veskinput::detail::reset_input_state();
        load_settings();
        veskinput::set_single_player_mode(false);
        pads.emplace();
        ASSERT_TRUE(pads->ok());
    }
    // Players 1's and 2's pads plugged in, as `first` and `second`.
    void plug_pads(PadModel one = first_model, PadModel two = second_model) {
        first = pads->plug(one.name, one.vendor, one.product);
        second = pads->plug(two.name, two.vendor, two.product);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    // The two pads assigned as the players press them, first then second;
    // the pass of the event loop after the commit (the release's) closes the window.
    // What the presses sent the window is dropped, as the modal would take it.
    // With `keyboard`, a key pressed after them makes the keyboard player 3.
    static void assign(SDL_GameController* first, SDL_GameController* second, bool keyboard = false) {
        veskinput::start_player_assignment();
        fwtest::VirtualPads::press(first, SDL_CONTROLLER_BUTTON_A);
        fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, true);
        if (keyboard) {
            ASSERT_NO_FATAL_FAILURE(press_joining_key());
        }
        veskinput::commit_player_assignment();
        if (keyboard) {
            EXPECT_EQ(veskinput::get_player_device_kind(2, false), 1) << "the keyboard is player 3";
        }
        fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, false);
        SDL_Event pressed;
        while (try_deque_event(pressed)) {
        }
    }
    // The pad opens a profile list, moves down `steps` entries and takes it.
    void pick(SDL_GameController* pad, Element* select, int steps) {
        focus(select);
        press(pad, SDL_CONTROLLER_BUTTON_A);
        for (int i = 0; i < steps; ++i) {
            press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        }
        press(pad, SDL_CONTROLLER_BUTTON_A);
    }
    ConfigPageControls* controls_page() {
        auto* controls = dynamic_cast<ConfigPageControls*>(page());
        EXPECT_NE(controls, nullptr);
        return controls;
    }
    void TearDown() override {
        set_file_dialogs_backend(nullptr);
        pads.reset();
        if (get_ui_state() != nullptr) deinit_hook();
        frame.reset();
        register_primary_font("", "");
        veskinput::detail::reset_input_state();
        config::detail::reset_registry();
        folders.leave();
        VulkanTest::TearDown();
    }

    // The window over the launcher, on the given tab, drawn.
    void open_window(const char* tab) {
        register_primary_font("Exo2.ttf", "Exo 2");
        init_hook(renderInterface.get(), device.get());
        frame = std::make_unique<fwtest::DrawHookFrame>(
            device.get(), queue.get(), [this](cresk::RenderCommandList* l) { execute(l); }, 1280, 720);
        draw();
        config::open_modal();
        ContextId c = config::get_modal_context();
        c.open();
        config::select_tab(tab);
        c.close();
        draw();  // the tab's page is built on the next update
        draw();
    }
    // A frame no check reads back: the checks read what the window holds.
    void draw() { frame->draw_unread(); }
    // One press of a pad's button, then the frame that takes it: the window
    // handles the events and the updates they ask for within that frame.
    void press(SDL_GameController* pad, SDL_GameControllerButton button) {
        fwtest::VirtualPads::press(pad, button);
        draw();
    }
    Element* page() { return config::get_modal()->get_body()->get_children().at(0); }
    static Element* focused(ContextId c = config::get_modal_context()) {
        c.open();
        Element* e = c.get_focused_element();
        c.close();
        return e;
    }
    void focus(Element* e, ContextId c = config::get_modal_context()) {
        c.open();
        EXPECT_TRUE(e->focus());
        c.close();
        draw();
    }
    // A key pressed and let go, as the window hands it to SDL, then the
    // frame that takes it.
    void key(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN) {
        ASSERT_NO_FATAL_FAILURE(fwtest::push_key_press(scancode, sym));
        draw();
    }
    // A click of the pointer at (x, y) of the window, as the window hands it
    // to SDL, then the frame that takes it.
    void click_at(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(fwtest::push_click(x, y));
        draw();
    }
    // From the controls page, with the pad: "Assign players", then (over a
    // committed assignment) "Reassign". The window then waits for players.
    void open_assignment(SDL_GameController* pad) {
        ConfigPageControls* controls = controls_page();
        ASSERT_NE(controls, nullptr);
        ASSERT_NE(controls->assign_players_button, nullptr);
        focus(controls->assign_players_button);
        press(pad, SDL_CONTROLLER_BUTTON_A);
        AssignPlayersModal* modal = get_assign_players_modal();
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(is_context_shown(get_assign_players_context()));
        if (!veskinput::is_player_assignment_active()) {
            ASSERT_EQ(focused(get_assign_players_context()), modal->get_keep_button());
            press(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            ASSERT_EQ(focused(get_assign_players_context()), modal->get_retry_button());
            press(pad, SDL_CONTROLLER_BUTTON_A);
        }
        ASSERT_TRUE(veskinput::is_waiting_for_players());
    }
    // "Confirm" taken with the pad; the event loop's next pass (here that of
    // a button that steers nothing) closes the window.
    void confirm(SDL_GameController* pad) {
        AssignPlayersModal* modal = get_assign_players_modal();
        focus(modal->get_confirm_button(), get_assign_players_context());
        press(pad, SDL_CONTROLLER_BUTTON_A);
        ASSERT_FALSE(veskinput::is_player_assignment_active());
        press(pad, SDL_CONTROLLER_BUTTON_MISC1);
        ASSERT_FALSE(is_context_shown(get_assign_players_context()));
    }

    // "Assign players" (or "Reassign") taken with the first pad, then both
    // pads and the keyboard join, in that order.
    void join_pads_and_keyboard() {
        open_assignment(first);
        press(first, SDL_CONTROLLER_BUTTON_A);
        press(second, SDL_CONTROLLER_BUTTON_A);
        key(SDL_SCANCODE_K);
    }
    // Player `player`'s card offers `profile` second in its list; the first
    // pad picks it.
    void pick_second_profile(size_t player, int32_t profile) {
        auto* select = dynamic_cast<Select*>(controls_page()->player_cards.at(player)->get_profile_select());
        ASSERT_NE(select, nullptr);
        ASSERT_EQ(select->get_option_elements().at(1)->get_option().value, std::to_string(profile));
        pick(first, select, 1);
    }

    std::optional<fwtest::VirtualPads> pads;
    SDL_GameController* first = nullptr;
    SDL_GameController* second = nullptr;
    std::unique_ptr<fwtest::DrawHookFrame> frame;
    fwtest::AppFolders folders;
    fs::path dir;
};

template <typename T>
T* option_element(ConfigPageOptionsMenu* page, const std::string& id) {
    for (ConfigOptionElement* e : page->get_option_elements()) {
        if (e->get_option_id() == id) return dynamic_cast<T*>(e);
    }
    return nullptr;
}

TEST_F(PadNavigation, AnOnOffOptionReachedWithThePadShowsItsDescription) {
    SDL_GameController* pad = pads->plug("Nav pad");
    ASSERT_NE(pad, nullptr);
    open_window("general");
    auto* options = dynamic_cast<ConfigPageOptionsMenu*>(page());
    ASSERT_NE(options, nullptr);
    auto* accessory = option_element<ConfigOptionEnum>(options, "other_accessory");
    auto* multiplayer = option_element<ConfigOptionBool>(options, "local_multiplayer");
    ASSERT_NE(accessory, nullptr);
    ASSERT_NE(multiplayer, nullptr);
    Rml::Element* description = options->get_description_label()->get_rml_element();

    press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    focus(accessory->get_radio()->get_options().at(1));
    EXPECT_EQ(description->GetInnerRML(), accessory_text);
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(focused(), multiplayer->get_toggle());
    EXPECT_EQ(description->GetInnerRML(), multiplayer_text);
    // And back up: the enum's own description again.
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(description->GetInnerRML(), accessory_text);
}

TEST_F(PadNavigation, APlayersProfileIsReachedAndChangedWithThePad) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    // Both assigned as the players press them; the pass of the event loop
    // after the commit (the release's) closes the window.
    veskinput::start_player_assignment();
    fwtest::VirtualPads::press(first, SDL_CONTROLLER_BUTTON_A);
    fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, true);
    veskinput::commit_player_assignment();
    fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_EQ(veskinput::get_assigned_player_count(), 2u);
    SDL_Event pressed;  // the presses were for the assignment, before the window was up
    while (try_deque_event(pressed)) {
    }
    ASSERT_EQ(veskinput::get_player_device_entry(0, false).controller, first);

    open_window("controls");
    auto* controls = dynamic_cast<ConfigPageControls*>(page());
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(controls->multiplayer);
    ASSERT_EQ(controls->player_cards.size(), 4u);
    PlayerCard* one = controls->player_cards[0];
    PlayerCard* two = controls->player_cards[1];
    ASSERT_NE(controls->assign_players_button, nullptr);

    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    focus(controls->assign_players_button);
    struct Step {
        SDL_GameControllerButton button;
        Element* lands_on;
        const char* what;
    };
    const Step steps[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, one->get_profile_select(), "down from Assign players: player 1's profile"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, one->get_edit_profile_button(), "down again: Edit Profile"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, one->get_profile_select(), "up from Edit Profile: the profile"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, controls->assign_players_button, "up from the profile: Assign players"},
    };
    for (const Step& s : steps) {
        press(first, s.button);
        EXPECT_EQ(focused(), s.lands_on) << s.what;
    }
    focus(two->get_edit_profile_button());
    press(first, SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(focused(), two->get_profile_select()) << "up from player 2's Edit Profile: player 2's profile";
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(focused(), two->get_edit_profile_button());
    // Down from the last row of the page wraps to the window's tabs, from
    // player 2's card as from player 1's.
    for (PlayerCard* card : {one, two}) {
        focus(card->get_edit_profile_button());
        press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        EXPECT_NE(dynamic_cast<Tab*>(focused()), nullptr) << "down from player " << card->get_player_index() + 1;
    }

    // Player 1 picks the next profile of the list: A opens it, down moves
    // to the next entry, A takes it.
    focus(one->get_profile_select());
    auto* select = dynamic_cast<Select*>(one->get_profile_select());
    ASSERT_NE(select, nullptr);
    ASSERT_GE(select->get_option_elements().size(), 2u);
    // The list: the pad's own profile (the one in use), then the
    // single-player one.
    const std::string own = std::to_string(veskinput::get_player_profile_index(0, veskinput::InputDevice::Controller));
    const std::string single = std::to_string(veskinput::get_sp_controller_profile_index());
    ASSERT_NE(own, single);
    EXPECT_EQ(select->get_option_elements()[0]->get_option().value, own);
    EXPECT_EQ(select->get_option_elements()[1]->get_option().value, single);
    Rml::Element* control = select->get_rml_element();
    EXPECT_EQ(control->GetAttribute<Rml::String>("value", ""), own);
    press(first, SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(select->is_open());
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(focused(), select) << "the open list keeps the focus";
    press(first, SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(select->is_open());
    EXPECT_EQ(control->GetAttribute<Rml::String>("value", ""), single);
    EXPECT_EQ(std::to_string(veskinput::get_player_profile_index(0, veskinput::InputDevice::Controller)), single);
    EXPECT_EQ(veskinput::get_player_profile_index(1, veskinput::InputDevice::Controller),
              veskinput::get_controller_profile_index(second))
        << "player 2 keeps their own";
}


using veskinput::InputDevice;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Player 1 picks "Controller (SP)" on the card: it holds through a new
// assignment of the same pads, and through the program's end and a new
// start that reads the controls file the end wrote.
TEST_F(PadNavigation, APlayersProfileChoiceHoldsThroughACommitAndANewStart) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    const std::string first_own = veskinput::get_profile_key(veskinput::get_player_profile_index(0, InputDevice::Controller));
    const std::string second_own = veskinput::get_profile_key(veskinput::get_player_profile_index(1, InputDevice::Controller));
    ASSERT_FALSE(first_own.empty());
    ASSERT_FALSE(second_own.empty());

    open_window("controls");
    ConfigPageControls* controls = controls_page();
    ASSERT_NE(controls, nullptr);
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const int32_t single = veskinput::get_sp_controller_profile_index();
    ASSERT_NO_FATAL_FAILURE(pick_second_profile(0, single));
    ASSERT_EQ(veskinput::get_player_profile_index(0, InputDevice::Controller), single);

    // Reassign and confirm, the window still up.
    assign(first, second);
    draw();
    draw();
    EXPECT_EQ(veskinput::get_player_profile_index(0, InputDevice::Controller), single) << "after a new commit";
    EXPECT_EQ(veskinput::get_profile_key(veskinput::get_player_profile_index(1, InputDevice::Controller)), second_own);

    restart();
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    EXPECT_EQ(veskinput::get_profile_key(veskinput::get_player_profile_index(0, InputDevice::Controller)), "controller_sp")
        << "after a new start";
    EXPECT_EQ(veskinput::get_profile_key(veskinput::get_player_profile_index(1, InputDevice::Controller)), second_own);
    open_window("controls");
    controls = controls_page();
    ASSERT_NE(controls, nullptr);
    auto* select = dynamic_cast<Select*>(controls->player_cards.at(0)->get_profile_select());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->get_rml_element()->GetAttribute<Rml::String>("value", ""),
              std::to_string(veskinput::find_profile("controller_sp")));
    // The pad's own profile is still on offer, first: the player can go back to it.
    std::vector<std::string> keys;
    for (Option* option : select->get_option_elements()) {
        keys.push_back(veskinput::get_profile_key(std::stoi(option->get_option().value)));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{first_own, "controller_sp"}));
}

std::string player_profile_key(int player, InputDevice device) {
    return veskinput::get_profile_key(veskinput::get_player_profile_index(player, device));
}

// Two pads of one model (same vendor and product, no serial number: one
// identity, one controller record) for players 1 and 2. Player 1 picks
// "Controller (SP)" on the card, player 2 keeps "Controller". A new
// assignment of both pads and the keyboard, confirmed in the window, keeps
// each player's own; so does a new start that reads the controls file the
// end wrote, which still holds one record for the model.
TEST_F(PadNavigation, TwoPadsOfOneModelKeepTheirPlayersOwnChoices) {
    veskinput::set_single_player_mode(false);
    constexpr PadModel twin{"Twin pad", 0x045E, 0x028E};
    ASSERT_NO_FATAL_FAILURE(plug_pads(twin, twin));
    const veskinput::ControllerInfo model = veskinput::get_controller_identity(first);
    ASSERT_EQ(veskinput::get_controller_identity(second), model);
    assign(first, second);
    const std::string own = player_profile_key(1, InputDevice::Controller);
    ASSERT_EQ(veskinput::get_profile_name(veskinput::find_profile(own)), "Controller");
    ASSERT_EQ(player_profile_key(0, InputDevice::Controller), own) << "the model's one profile";

    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    ASSERT_NO_FATAL_FAILURE(pick_second_profile(0, veskinput::get_sp_controller_profile_index()));
    ASSERT_EQ(player_profile_key(0, InputDevice::Controller), "controller_sp");
    EXPECT_EQ(player_profile_key(1, InputDevice::Controller), own);

    // Assign players, Reassign, both pads and the keyboard, Confirm.
    join_pads_and_keyboard();
    confirm(first);
    ASSERT_EQ(veskinput::get_assigned_player_count(), 3u);
    EXPECT_EQ(player_profile_key(0, InputDevice::Controller), "controller_sp") << "after the commit";
    EXPECT_EQ(player_profile_key(1, InputDevice::Controller), own) << "after the commit";
    EXPECT_EQ(player_profile_key(2, InputDevice::Keyboard), "keyboard_mp_player_2");

    restart();
    const nlohmann::json file = nlohmann::json::parse(read_file(dir / "controls.json"));
    size_t records = 0;
    for (const nlohmann::json& record : file.at("controllers")) {
        records += record.at("guid").at("vendor") == model.vendor && record.at("guid").at("product") == model.product;
    }
    EXPECT_EQ(records, 1u) << "one record for the model";
    ASSERT_NO_FATAL_FAILURE(plug_pads(twin, twin));
    ASSERT_NO_FATAL_FAILURE(assign(first, second, true));
    EXPECT_EQ(player_profile_key(0, InputDevice::Controller), "controller_sp") << "after a new start";
    EXPECT_EQ(player_profile_key(1, InputDevice::Controller), own) << "after a new start";
    open_window("controls");
    auto* select = dynamic_cast<Select*>(controls_page()->player_cards.at(1)->get_profile_select());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->get_rml_element()->GetAttribute<Rml::String>("value", ""),
              std::to_string(veskinput::find_profile(own)))
        << "player 2's card";
}

// The same for pads: two of one model, and the file edited by hand so that
// player 1's pick for the model names a third pad's own profile. Player 1
// plays with it, and the box names it beside the model's own profile.
TEST_F(PadNavigation, APadPickOfAnotherPadsProfileIsNamedInItsBox) {
    veskinput::set_single_player_mode(false);
    constexpr PadModel twin{"Twin pad", 0x045E, 0x028E};
    ASSERT_NO_FATAL_FAILURE(plug_pads(twin, twin));
    SDL_GameController* third = pads->plug(second_model.name, second_model.vendor, second_model.product);
    ASSERT_NE(third, nullptr);
    const std::string third_own =
        veskinput::get_profile_key(veskinput::get_controller_profile_index(third));
    assign(first, second);
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    ASSERT_NO_FATAL_FAILURE(pick_second_profile(0, veskinput::get_sp_controller_profile_index()));
    ASSERT_NO_FATAL_FAILURE(restart());
    const fs::path file = dir / "controls.json";
    nlohmann::json edited = nlohmann::json::parse(read_file(file));
    size_t changed = 0;
    for (nlohmann::json& pick : edited.at("players")) {
        if (pick.value("player", -1) == 0 && pick.value("device", "") == "Controller") {
            pick["profile"] = third_own;
            ++changed;
        }
    }
    ASSERT_EQ(changed, 1u);
    std::ofstream(file, std::ios::binary) << edited.dump(2);
    ASSERT_NO_FATAL_FAILURE(restart());

    ASSERT_NO_FATAL_FAILURE(plug_pads(twin, twin));
    ASSERT_NE(pads->plug(second_model.name, second_model.vendor, second_model.product), nullptr);
    assign(first, second);
    ASSERT_EQ(player_profile_key(0, InputDevice::Controller), third_own);
    const std::string twin_own = player_profile_key(1, InputDevice::Controller);
    open_window("controls");
    auto* select = dynamic_cast<Select*>(controls_page()->player_cards.at(0)->get_profile_select());
    ASSERT_NE(select, nullptr);
    std::vector<std::string> keys;
    for (Option* option : select->get_option_elements()) {
        keys.push_back(veskinput::get_profile_key(std::stoi(option->get_option().value)));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{twin_own, third_own, "controller_sp"}));
    ASSERT_GE(select->get_selected_index(), 0) << "the box names no profile";
    EXPECT_EQ(keys.at(size_t(select->get_selected_index())), third_own);
}

// Player 3 plays on the keyboard and picks "Keyboard (SP)" on the card. A new
// assignment confirmed in the window keeps it, as does a new start, while a
// keyboard player who picked nothing (player 4, by the add-keyboard pill)
// plays with their own multiplayer keyboard profile.
TEST_F(PadNavigation, AKeyboardPlayersChoiceHoldsThroughACommitAndANewStart) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    join_pads_and_keyboard();
    confirm(first);
    ASSERT_EQ(veskinput::get_player_device_kind(2, false), 1);
    ASSERT_EQ(player_profile_key(2, InputDevice::Keyboard), "keyboard_mp_player_2");

    ASSERT_NO_FATAL_FAILURE(pick_second_profile(2, veskinput::get_sp_keyboard_profile_index()));
    ASSERT_EQ(player_profile_key(2, InputDevice::Keyboard), "keyboard_sp");

    // Reassign: the pads, the keyboard, and the keyboard once more by the
    // pill on player 4's card; Confirm.
    join_pads_and_keyboard();
    PillButton* pill = get_assign_players_modal()->get_cards().at(3)->get_add_keyboard_pill();
    ASSERT_NE(pill, nullptr);
    focus(pill, get_assign_players_context());
    press(first, SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(veskinput::get_player_device_kind(3, true), 1);
    confirm(first);
    EXPECT_EQ(player_profile_key(2, InputDevice::Keyboard), "keyboard_sp") << "after the commit";
    EXPECT_EQ(player_profile_key(3, InputDevice::Keyboard), "keyboard_mp_player_3") << "a new keyboard player";

    restart();
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    ASSERT_NO_FATAL_FAILURE(assign(first, second, true));
    EXPECT_EQ(player_profile_key(2, InputDevice::Keyboard), "keyboard_sp") << "after a new start";
}

// Two keyboard players, the second by the add-keyboard pill, as in the
// window; the pass of the event loop after the commit closes it.
void join_two_keyboard_players() {
    veskinput::start_player_assignment();
    ASSERT_NO_FATAL_FAILURE(press_joining_key());
    veskinput::assign_keyboard_to_next_player();
    veskinput::commit_player_assignment();
    fwtest::VirtualPads::Pads::pump();
    SDL_Event pressed;
    while (try_deque_event(pressed)) {
    }
    ASSERT_EQ(veskinput::get_assigned_player_count(), 2u);
    ASSERT_EQ(veskinput::get_player_device_kind(1, false), 1);
}

// A controls file the program wrote, then edited by hand and by a newer
// version: player 2's pick names player 1's own keyboard profile, the pick
// holds a member this version does not know, and so does the file. Player
// 2's box names the profile in use among the others, and the card says
// whose keys they are; two saves write the pick and what this version does
// not know as they were, the same both times, and a new start plays with it.
TEST_F(PadNavigation, AKeyboardPickOfAnotherPlayersProfileIsNamedInItsBox) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(join_two_keyboard_players());
    open_window("controls");
    ASSERT_NO_FATAL_FAILURE(restart());  // the end writes the file
    const fs::path file = dir / "controls.json";
    nlohmann::json edited = nlohmann::json::parse(read_file(file));
    edited["version"] = 4;
    edited["layouts"] = {{"wide", true}};
    nlohmann::json picks = nlohmann::json::array();
    for (const nlohmann::json& pick : edited.value("players", nlohmann::json::array())) {
        if (pick.value("player", -1) != 1) picks.push_back(pick);
    }
    picks.push_back({{"player", 1}, {"device", "Keyboard"}, {"profile", "keyboard_mp_player_0"}, {"seat", "left"}});
    edited["players"] = picks;
    std::ofstream(file, std::ios::binary) << edited.dump(2);
    ASSERT_NO_FATAL_FAILURE(restart());

    SDL_GameController* pad = pads->plug("Nav pad");
    ASSERT_NE(pad, nullptr);
    ASSERT_NO_FATAL_FAILURE(join_two_keyboard_players());
    EXPECT_EQ(player_profile_key(1, InputDevice::Keyboard), "keyboard_mp_player_0");
    open_window("controls");
    PlayerCard* card = controls_page()->player_cards.at(1);
    auto* select = dynamic_cast<Select*>(card->get_profile_select());
    ASSERT_NE(select, nullptr);
    std::vector<std::string> names;
    for (Option* option : select->get_option_elements()) names.push_back(option->get_option().text);
    EXPECT_EQ(names, (std::vector<std::string>{"Keyboard (Player 2)", "Keyboard (Player 1)", "Keyboard (SP)"}));
    ASSERT_GE(select->get_selected_index(), 0) << "the box names no profile";
    EXPECT_EQ(select->get_option_elements().at(size_t(select->get_selected_index()))->get_option().text,
              "Keyboard (Player 1)");
    ASSERT_NE(card->get_shared_profile_label(), nullptr);
    EXPECT_EQ(card->get_shared_profile_label()->get_rml_element()->GetInnerRML(),
              shared_profile_text(0, "Keyboard (Player 2)", false));

    // Two visits: two saves of the same text, the pick and the unknown kept.
    std::vector<std::string> saved;
    for (int visit = 0; visit < 2; ++visit) {
        if (visit > 0) {
            config::open_modal();
            draw();
            draw();
        }
        press(pad, SDL_CONTROLLER_BUTTON_BACK);  // the menu toggle
        ASSERT_FALSE(is_context_shown(config::get_modal_context()));
        saved.push_back(read_file(file));
    }
    EXPECT_EQ(saved[0], saved[1]);
    const nlohmann::json written = nlohmann::json::parse(saved[1]);
    EXPECT_EQ(written.at("version"), 4);
    EXPECT_EQ(written.at("layouts"), edited.at("layouts"));
    size_t kept = 0;
    for (const nlohmann::json& pick : written.at("players")) {
        if (pick.value("player", -1) != 1) continue;
        ++kept;
        EXPECT_EQ(pick.at("profile"), "keyboard_mp_player_0");
        EXPECT_EQ(pick.at("device"), "Keyboard");
        EXPECT_EQ(pick.at("seat"), "left");
    }
    EXPECT_EQ(kept, 1u);

    // Read back at a new start.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(join_two_keyboard_players());
    EXPECT_EQ(player_profile_key(1, InputDevice::Keyboard), "keyboard_mp_player_0");
    EXPECT_EQ(player_profile_key(0, InputDevice::Keyboard), "keyboard_mp_player_0");
}

// Player 2's pad is unplugged: the card shows a controller that is away,
// offers that controller's profiles and cannot edit one; a profile picked
// there is the one the pad plays with when it is back. Building the pages
// adds nothing to the controls file.
TEST_F(PadNavigation, APlayerWhoseControllerIsAwayKeepsThatControllersProfiles) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    const int32_t own = veskinput::get_player_profile_index(1, InputDevice::Controller);
    const int32_t single = veskinput::get_sp_controller_profile_index();
    ASSERT_EQ(veskinput::get_profile_name(own), "Controller");
    fwtest::VirtualPads::Pads::unplug(second);
    ASSERT_TRUE(veskinput::is_player_controller_away(1, false));

    const fs::path file = dir / "controls.json";
    ASSERT_TRUE(veskinput::save_controls(file));
    const std::string before = read_file(file);
    const int32_t profiles = veskinput::get_profile_count();
    open_window("controls");
    ConfigPageControls* controls = controls_page();
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(controls->player_cards.size(), 4u);
    EXPECT_EQ(veskinput::get_profile_count(), profiles) << "building the cards made no profile";
    // Leaving the tab writes the file: as it was.
    {
        ContextId c = config::get_modal_context();
        c.open();
        config::select_tab("general");
        c.close();
        draw();
        draw();
    }
    EXPECT_TRUE(read_file(file) == before) << "the controls file changed";
    {
        ContextId c = config::get_modal_context();
        c.open();
        config::select_tab("controls");
        c.close();
        draw();
        draw();
    }
    controls = controls_page();
    ASSERT_NE(controls, nullptr);
    PlayerCard* one = controls->player_cards.at(0);
    PlayerCard* two = controls->player_cards.at(1);

    EXPECT_EQ(one->get_icon_state(), PlayerIconState::Controller);
    EXPECT_EQ(two->get_icon_state(), PlayerIconState::ControllerAway);
    EXPECT_EQ(two->get_device_icon()->get_rml_element()->GetAttribute<Rml::String>("src", ""), "icons/Cont.svg");
    ASSERT_NE(two->get_away_label(), nullptr);
    EXPECT_EQ(two->get_away_label()->get_display(), Display::Block);
    EXPECT_NE(two->get_away_label()->get_rml_element()->GetInnerRML().find(away_text), std::string::npos);
    EXPECT_EQ(one->get_away_label(), nullptr);
    auto* select = dynamic_cast<Select*>(two->get_profile_select());
    ASSERT_NE(select, nullptr);
    std::vector<std::string> values;
    for (Option* option : select->get_option_elements()) {
        values.push_back(option->get_option().value);
        EXPECT_EQ(veskinput::get_profile_device(std::stoi(option->get_option().value)), InputDevice::Controller)
            << option->get_option().text;
    }
    EXPECT_EQ(values, (std::vector<std::string>{std::to_string(own), std::to_string(single)}));
    EXPECT_EQ(select->get_rml_element()->GetAttribute<Rml::String>("value", ""), std::to_string(own));
    EXPECT_TRUE(select->is_enabled());
    EXPECT_FALSE(two->get_edit_profile_button()->is_enabled()) << "nothing to capture bindings from";
    EXPECT_TRUE(one->get_edit_profile_button()->is_enabled());

    // The other pad picks the single-player profile for player 2.
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    pick(first, select, 1);
    EXPECT_EQ(veskinput::get_player_profile_index(1, InputDevice::Controller), single);

    // The assignment window shows the same.
    open_assign_players_modal();
    draw();
    draw();
    AssignPlayersModal* modal = get_assign_players_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_GE(modal->get_cards().size(), 2u);
    EXPECT_EQ(modal->get_cards()[0]->get_icon_state(), PlayerIconState::Controller);
    EXPECT_EQ(modal->get_cards()[1]->get_icon_state(), PlayerIconState::ControllerAway);
    close_assign_players_modal();
    draw();

    // Back: the pad takes its slot, with the profile picked while it was away,
    // also after a new commit.
    second = pads->plug("Second pad", 0x054C, 0x0CE6);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(veskinput::get_player_device_entry(1, false).controller, second);
    EXPECT_EQ(veskinput::get_player_profile_index(1, InputDevice::Controller), single);
    assign(first, second);
    EXPECT_EQ(veskinput::get_player_profile_index(1, InputDevice::Controller), single);
}

// With the profile list open, the entry the pad points at is drawn focused
// as up and down move it, and the list is drawn over "Edit Profile" below.
TEST_F(PadNavigation, TheOpenProfileListShowsItsChoiceOverWhatFollows) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    open_window("controls");
    ConfigPageControls* controls = controls_page();
    ASSERT_NE(controls, nullptr);
    PlayerCard* one = controls->player_cards.at(0);
    auto* select = dynamic_cast<Select*>(one->get_profile_select());
    ASSERT_NE(select, nullptr);
    const std::vector<Option*>& options = select->get_option_elements();
    ASSERT_GE(options.size(), 2u);

    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    focus(select);
    press(first, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(select->is_open());
    const Rml::Colourb focused_look = [] {
        const Color c = get_theme_color(ThemeColor::Elevated);
        return Rml::Colourb(c.r, c.g, c.b, c.a);
    }();
    const Rml::Colourb plain_look(0, 0, 0, 0);
    // Where the mark is: the chosen entry when the list opens, then where
    // the pad moves it.
    const struct {
        SDL_GameControllerButton button;
        size_t marked;
        const char* what;
    } steps[] = {
        {SDL_CONTROLLER_BUTTON_INVALID, 0, "opened on the chosen entry"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, "down"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0, "up again"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.button != SDL_CONTROLLER_BUTTON_INVALID) {
            press(first, step.button);
        }
        EXPECT_EQ(focused(), select) << "the focus stays on the field";
        EXPECT_EQ(select->get_highlighted_index(), int32_t(step.marked));
        for (size_t i = 0; i < options.size(); ++i) {
            const bool marked = i == step.marked;
            EXPECT_EQ(options[i]->is_style_enabled("focus"), marked) << "entry " << i;
            EXPECT_EQ(options[i]->get_rml_element()->GetComputedValues().background_color,
                      marked ? focused_look : plain_look)
                << "entry " << i;
        }
    }

    // Drawn: the list's first entry overlaps "Edit Profile" and comes after
    // it in the paint order, so it is what shows there.
    Rml::Element* entry = options[0]->get_rml_element();
    Rml::Element* edit = one->get_edit_profile_button()->get_rml_element();
    const Rml::Vector2f e0 = entry->GetAbsoluteOffset(Rml::BoxArea::Border);
    const Rml::Vector2f b0 = edit->GetAbsoluteOffset(Rml::BoxArea::Border);
    const float e1 = e0.y + entry->GetOffsetHeight();
    const float b1 = b0.y + edit->GetOffsetHeight();
    ASSERT_LT(std::max(e0.y, b0.y), std::min(e1, b1)) << "the open list reaches over the button";
    const auto& order = Rml::internal::GetPaintOrder(entry->GetOwnerDocument());
    const auto at = [&](Rml::Element* e) {
        return std::find_if(order.begin(), order.end(), [&](const auto& item) { return item.element == e; }) -
               order.begin();
    };
    ASSERT_LT(at(edit), ptrdiff_t(order.size()));
    ASSERT_LT(at(entry), ptrdiff_t(order.size()));
    EXPECT_GT(at(entry), at(edit)) << "the list is drawn after the button, over it";

    // Taken with A: the marked entry; closed, nothing is marked.
    press(first, SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(select->is_open());
    EXPECT_EQ(select->get_rml_element()->GetAttribute<Rml::String>("value", ""), options[0]->get_option().value);
    for (Option* option : options) {
        EXPECT_FALSE(option->is_style_enabled("focus"));
    }
}

// With no one assigned yet the window waits for players: a pad, the keyboard
// and another pad join, so that player 4's card offers the keyboard once
// more. The habitual way to "Confirm" (right, right, A from where the focus
// rests) confirms the three, and right from "Retry" is "Confirm": the pill
// is not on the way.
TEST_F(PadNavigation, TheWayToConfirmDoesNotPassTheAddKeyboardPill) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const ContextId assignment = get_assign_players_context();
    for (const bool from_retry : {false, true}) {
        SCOPED_TRACE(from_retry ? "from Retry" : "from where the focus rests");
        open_assignment(first);
        press(first, SDL_CONTROLLER_BUTTON_A);
        key(SDL_SCANCODE_K);
        press(second, SDL_CONTROLLER_BUTTON_A);
        AssignPlayersModal* modal = get_assign_players_modal();
        ASSERT_EQ(modal->get_cards().size(), 4u);
        ASSERT_NE(modal->get_cards()[3]->get_add_keyboard_pill(), nullptr) << "player 4 is offered the keyboard";
        if (from_retry) {
            // The pill is still there for the pad, up from the footer.
            focus(modal->get_retry_button(), assignment);
            press(first, SDL_CONTROLLER_BUTTON_DPAD_UP);
            EXPECT_EQ(focused(assignment), modal->get_cards()[3]->get_add_keyboard_pill()) << "up from Retry";
            focus(modal->get_retry_button(), assignment);
            press(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            EXPECT_EQ(focused(assignment), modal->get_confirm_button()) << "right from Retry";
            press(first, SDL_CONTROLLER_BUTTON_A);
        } else {
            press(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            press(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            press(first, SDL_CONTROLLER_BUTTON_A);
        }
        EXPECT_FALSE(veskinput::is_player_assignment_active()) << "confirmed";
        EXPECT_EQ(veskinput::get_assigned_player_count(), 3u) << "no second keyboard player";
        EXPECT_EQ(veskinput::get_player_device_kind(1, false), 1);
        EXPECT_EQ(veskinput::get_player_device_kind(3, false), 2);
        press(first, SDL_CONTROLLER_BUTTON_MISC1);  // a pass of the event loop, which closes the window
        ASSERT_FALSE(is_context_shown(assignment));
    }
}

// "Confirm" taken with A pressed and let go within one pass of the event
// loop, as a loaded machine reads them, so that no event follows the
// commit: the window closes all the same on the pass after it, and the
// focus is back on "Assign players" with the player kept.
TEST_F(PadNavigation, ConfirmClosesTheWindowWithNoEventAfterIt) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const ContextId assignment = get_assign_players_context();
    open_assignment(first);
    press(first, SDL_CONTROLLER_BUTTON_A);
    focus(get_assign_players_modal()->get_confirm_button(), assignment);
    fwtest::VirtualPads::Pads::set_button(first, SDL_CONTROLLER_BUTTON_A, true);
    fwtest::VirtualPads::Pads::set_button(first, SDL_CONTROLLER_BUTTON_A, false);
    fwtest::VirtualPads::Pads::pump();  // the press and the release in one poll
    draw();
    draw();
    ASSERT_FALSE(veskinput::is_player_assignment_active()) << "confirmed";
    fwtest::VirtualPads::Pads::pump();  // a pass with no event
    draw();
    draw();
    EXPECT_FALSE(is_context_shown(assignment));
    EXPECT_EQ(veskinput::get_assigned_player_count(), 1u);
    EXPECT_EQ(focused(), controls_page()->assign_players_button);
}

// Reassign over two committed players, then the window is left before
// anyone joined or after a pad did: by Escape, by the pad's menu toggle
// (Back), by Back twice (to the ✕, then on it) and by a click on the
// window's ✕, which works also while the first player is awaited; and by
// Escape over the kept players. Each time the window closes, the
// configuration window behind stays up and the players are as they were.
TEST_F(PadNavigation, TheAssignmentWindowIsLeftWithTheKeyboardThePadAndThePointer) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    const int32_t first_profile = veskinput::get_player_profile_index(0, InputDevice::Controller);
    const int32_t second_profile = veskinput::get_player_profile_index(1, InputDevice::Controller);
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const ContextId assignment = get_assign_players_context();
    AssignPlayersModal* modal = get_assign_players_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(modal->get_close_button(), nullptr);

    enum class Leave { Escape, MenuToggle, BackTwice, Cross };
    const struct {
        const char* what;
        bool reassign;  // else over the kept players
        bool joined;    // the second pad joined first
        Leave leave;
    } cases[] = {
        {"Escape before anyone joined", true, false, Leave::Escape},
        {"Escape after a pad joined", true, true, Leave::Escape},
        {"the menu toggle before anyone joined", true, false, Leave::MenuToggle},
        {"the menu toggle of the pad that joined", true, true, Leave::MenuToggle},
        {"Back twice after a pad joined", true, true, Leave::BackTwice},
        {"the cross before anyone joined", true, false, Leave::Cross},
        {"the cross after a pad joined", true, true, Leave::Cross},
        {"Escape over the kept players", false, false, Leave::Escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reassign) {
            ASSERT_NO_FATAL_FAILURE(open_assignment(first));
        } else {
            focus(controls_page()->assign_players_button);
            press(first, SDL_CONTROLLER_BUTTON_A);
            ASSERT_TRUE(is_context_shown(assignment));
            ASSERT_FALSE(veskinput::is_player_assignment_active());
        }
        if (c.joined) {
            press(second, SDL_CONTROLLER_BUTTON_A);
            ASSERT_FALSE(veskinput::is_waiting_for_players());
        }
        switch (c.leave) {
        case Leave::Escape: key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); break;
        case Leave::MenuToggle: press(c.joined ? second : first, SDL_CONTROLLER_BUTTON_BACK); break;
        case Leave::BackTwice:
            press(second, SDL_CONTROLLER_BUTTON_X);
            EXPECT_EQ(focused(assignment), modal->get_close_button()) << "Back leads to the way out";
            EXPECT_TRUE(veskinput::is_player_assignment_active());
            press(second, SDL_CONTROLLER_BUTTON_X);
            break;
        case Leave::Cross: {
            draw();
            Rml::Element* cross = modal->get_close_button()->get_rml_element();
            ASSERT_NO_FATAL_FAILURE(click_at(int(cross->GetAbsoluteLeft() + cross->GetOffsetWidth() / 2),
                                             int(cross->GetAbsoluteTop() + cross->GetOffsetHeight() / 2)));
            break;
        }
        }
        EXPECT_FALSE(veskinput::is_player_assignment_active());
        fwtest::VirtualPads::Pads::pump();  // a pass of the event loop, which closes the window
        draw();
        EXPECT_FALSE(is_context_shown(assignment));
        EXPECT_TRUE(is_context_shown(config::get_modal_context())) << "the window behind stays up";
        EXPECT_EQ(veskinput::get_assigned_player_count(), 2u);
        EXPECT_EQ(veskinput::get_player_device_entry(0, false).controller, first);
        EXPECT_EQ(veskinput::get_player_device_entry(1, false).controller, second);
        EXPECT_EQ(veskinput::get_player_profile_index(0, InputDevice::Controller), first_profile);
        EXPECT_EQ(veskinput::get_player_profile_index(1, InputDevice::Controller), second_profile);
        press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over again after the pointer
    }
}

// Reassign over two committed players; one pad joins, the focus is put on
// the ✕, "Retry" or "Confirm", and then the other pad, or the keyboard by
// Return, joins: the press gives its device to the next player and presses
// nothing. The player already in then leaves with Back, which still works:
// the window closes with the players as they were.
TEST_F(PadNavigation, APressThatJoinsAPlayerPressesNothingInTheWindow) {
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const ContextId assignment = get_assign_players_context();
    AssignPlayersModal* modal = get_assign_players_modal();
    ASSERT_NE(modal, nullptr);
    enum class Joins { First, Second, Keyboard };
    const struct {
        const char* what;
        Element* target;
    } focuses[] = {{"the cross", modal->get_close_button()},
                   {"Retry", modal->get_retry_button()},
                   {"Confirm", modal->get_confirm_button()}};
    for (const Joins joins : {Joins::First, Joins::Second, Joins::Keyboard}) {
        for (const auto& f : focuses) {
            SCOPED_TRACE(std::string(joins == Joins::First    ? "the first pad"
                                     : joins == Joins::Second ? "the second pad"
                                                              : "the keyboard") +
                         " joins with the focus on " + f.what);
            SDL_GameController* in = joins == Joins::First ? second : first;
            ASSERT_NO_FATAL_FAILURE(open_assignment(first));
            press(in, SDL_CONTROLLER_BUTTON_A);
            ASSERT_EQ(veskinput::get_player_device_entry(0, true).controller, in);
            focus(f.target, assignment);
            ASSERT_EQ(focused(assignment), f.target);
            switch (joins) {
            case Joins::First: press(first, SDL_CONTROLLER_BUTTON_A); break;
            case Joins::Second: press(second, SDL_CONTROLLER_BUTTON_A); break;
            case Joins::Keyboard: key(SDL_SCANCODE_RETURN, SDLK_RETURN); break;
            }
            EXPECT_TRUE(veskinput::is_player_assignment_active()) << "nothing was pressed";
            EXPECT_TRUE(is_context_shown(assignment));
            EXPECT_EQ(veskinput::get_player_device_kind(1, true), joins == Joins::Keyboard ? 1 : 0) << "player 2 joined";
            EXPECT_EQ(focused(assignment), f.target);
            // Back from the player already in: to the ✕, then on it.
            for (int i = 0; i < 2 && veskinput::is_player_assignment_active(); ++i) {
                press(in, SDL_CONTROLLER_BUTTON_X);
            }
            EXPECT_FALSE(veskinput::is_player_assignment_active()) << "Back leaves";
            fwtest::VirtualPads::Pads::pump();  // a pass of the event loop, which closes the window
            draw();
            EXPECT_FALSE(is_context_shown(assignment));
            EXPECT_EQ(veskinput::get_assigned_player_count(), 2u);
            EXPECT_EQ(veskinput::get_player_device_entry(0, false).controller, first);
            EXPECT_EQ(veskinput::get_player_device_entry(1, false).controller, second);
            press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        }
    }
}

// The same join presses held: the second pad's A over several frames (once
// past the window's repeat delay), Return with several of SDL's repeats.
// With the focus on the ✕, "Retry" or "Confirm" the hold only joins player 2;
// the next new press of that key or button then presses the focused control.
TEST_F(PadNavigation, AJoinPressHeldOnlyJoins) {
    const SkippingClock clock;
    veskinput::set_single_player_mode(false);
    ASSERT_NO_FATAL_FAILURE(plug_pads());
    assign(first, second);
    open_window("controls");
    press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the pad takes over: navigation mode
    const ContextId assignment = get_assign_players_context();
    AssignPlayersModal* modal = get_assign_players_modal();
    ASSERT_NE(modal, nullptr);
    enum class Focus { Cross, Retry, Confirm };
    const struct {
        Focus which;
        const char* what;
        Element* target;
    } focuses[] = {{Focus::Cross, "the cross", modal->get_close_button()},
                   {Focus::Retry, "Retry", modal->get_retry_button()},
                   {Focus::Confirm, "Confirm", modal->get_confirm_button()}};
    const auto key_event = [](uint32_t type, uint8_t repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.sym = SDLK_RETURN;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        fwtest::VirtualPads::Pads::pump();
    };
    for (const bool keyboard : {false, true}) {
        for (const int repeats : keyboard ? std::vector<int>{1, 3, 12} : std::vector<int>{1, 12}) {
            for (const auto& f : focuses) {
                SCOPED_TRACE(std::string(keyboard ? "Return" : "the second pad's A") + " held for " +
                             std::to_string(repeats) + (keyboard ? " repeats" : " frames") + ", the focus on " +
                             f.what);
                ASSERT_NO_FATAL_FAILURE(open_assignment(first));
                press(first, SDL_CONTROLLER_BUTTON_A);
                ASSERT_EQ(veskinput::get_player_device_entry(0, true).controller, first);
                focus(f.target, assignment);
                ASSERT_EQ(focused(assignment), f.target);
                if (keyboard) {
                    key_event(SDL_KEYDOWN, 0);
                    draw();
                    for (int r = 0; r < repeats; ++r) {
                        key_event(SDL_KEYDOWN, 1);
                        draw();
                    }
                    key_event(SDL_KEYUP, 0);
                } else {
                    fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, true);
                    for (int r = 0; r < repeats; ++r) {
                        if (repeats > 3 && r == 1) {
                            clock.skip(std::chrono::milliseconds(700));  // past the window's repeat delay
                        }
                        fwtest::VirtualPads::Pads::pump();
                        draw();
                    }
                    fwtest::VirtualPads::button(second, SDL_CONTROLLER_BUTTON_A, false);
                }
                draw();
                draw();
                EXPECT_TRUE(veskinput::is_player_assignment_active()) << "nothing was pressed";
                EXPECT_TRUE(is_context_shown(assignment));
                EXPECT_EQ(veskinput::get_player_device_kind(1, true), keyboard ? 1 : 0) << "player 2 joined";
                EXPECT_FALSE(veskinput::is_player_assigned(2, true));
                EXPECT_EQ(focused(assignment), f.target);

                // A new press of the same key or button is the window's.
                if (keyboard) {
                    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
                } else {
                    press(second, SDL_CONTROLLER_BUTTON_A);
                }
                switch (f.which) {
                case Focus::Cross:
                    EXPECT_FALSE(veskinput::is_player_assignment_active()) << "the ✕ leaves";
                    EXPECT_EQ(veskinput::get_player_device_entry(1, false).controller, second) << "players as they were";
                    break;
                case Focus::Retry:
                    EXPECT_TRUE(veskinput::is_player_assignment_active());
                    EXPECT_FALSE(veskinput::is_player_assigned(0, true)) << "Retry starts again";
                    veskinput::end_player_assignment();
                    break;
                case Focus::Confirm:
                    EXPECT_FALSE(veskinput::is_player_assignment_active());
                    EXPECT_EQ(veskinput::get_player_device_kind(1, false), keyboard ? 1 : 0) << "committed";
                    break;
                }
                fwtest::VirtualPads::Pads::pump();  // the pass that closes the window
                draw();
                ASSERT_FALSE(is_context_shown(assignment));
                assign(first, second);
                press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
            }
        }
    }
}

// Counts the choosers opened; each is cancelled.
class CountingChooser : public FileDialogsBackend {
public:
    explicit CountingChooser(int* calls_) : calls(calls_) {}
    std::optional<fs::path> open_one() override {
        ++*calls;
        return std::nullopt;
    }
    std::optional<std::vector<fs::path>> open_many() override {
        ++*calls;
        return std::nullopt;
    }
    int* calls;
};

// The launcher steered with a pad: when the configuration window closes,
// the entry that opened it has the focus again, drawn, so that a habitual
// A opens the window again rather than the ROM chooser.
TEST_F(PadNavigation, ClosingTheWindowGivesTheFocusBackToTheEntryThatOpenedIt) {
    SDL_GameController* pad = pads->plug("Launcher pad");
    ASSERT_NE(pad, nullptr);
    int choosers = 0;
    set_file_dialogs_backend(std::make_unique<CountingChooser>(&choosers));
    register_primary_font("Exo2.ttf", "Exo 2");
    init_hook(renderInterface.get(), device.get());
    ContextId launcher = get_launcher_context();
    launcher.open();
    // The launcher's entries for a game of this test's own, in place of the
    // first registered one's.
    GameOptionsMenu* menu = get_launcher_menu()->add_game_options_menu("pad.launcher.game", "vd", "Pad Game", {},
                                                                       GameOptionsMenuLayout::Center);
    menu->add_default_options();
    launcher.close();
    constexpr uint32_t w = 1280, h = 720;
    frame = std::make_unique<fwtest::DrawHookFrame>(
        device.get(), queue.get(), [this](cresk::RenderCommandList* l) { execute(l); }, w, h);
    draw();
    draw();
    const auto launcher_focus = [&] {
        launcher.open();
        Element* e = launcher.get_focused_element();
        launcher.close();
        return e;
    };
    const std::vector<GameOption*>& options = menu->get_options();
    ASSERT_EQ(options.size(), 5u);
    ASSERT_EQ(options[0]->get_text(), "Load ROM");
    struct Case {
        size_t entry;
        int32_t tab;
    } cases[] = {{2, 0}, {1, 1}};  // Settings: General; Controls
    for (const Case& c : cases) {
        SCOPED_TRACE(options[c.entry]->get_text());
        for (int i = 0; i < 6 && launcher_focus() != options[c.entry]; ++i) {
            press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        }
        ASSERT_EQ(launcher_focus(), options[c.entry]);
        press(pad, SDL_CONTROLLER_BUTTON_A);
        ASSERT_TRUE(is_context_shown(config::get_modal_context()));
        EXPECT_EQ(config::get_modal()->get_current_tab(), c.tab);
        press(pad, SDL_CONTROLLER_BUTTON_BACK);  // the menu toggle
        ASSERT_FALSE(is_context_shown(config::get_modal_context()));
        draw();  // with nothing shown, the next frame shows the launcher
        ASSERT_TRUE(is_context_shown(launcher));
        const std::vector<uint32_t> pixels = frame->draw();
        EXPECT_EQ(launcher_focus(), options[c.entry]);
        for (size_t i = 0; i < options.size(); ++i) {
            const size_t warm = fwtest::warm_pixels(pixels, w, h, options[i]->get_rml_element());
            if (i == c.entry) {
                EXPECT_GT(warm, 30u) << "the entry that opened the window is not drawn focused";
            } else {
                EXPECT_EQ(warm, 0u) << options[i]->get_text() << " is drawn focused";
            }
        }
        press(pad, SDL_CONTROLLER_BUTTON_A);
        EXPECT_EQ(choosers, 0) << "A opened the ROM chooser";
        ASSERT_TRUE(is_context_shown(config::get_modal_context()));
        EXPECT_EQ(config::get_modal()->get_current_tab(), c.tab);
        press(pad, SDL_CONTROLLER_BUTTON_BACK);  // the menu toggle
        ASSERT_FALSE(is_context_shown(config::get_modal_context()));
    }
}

// The program's tabs, and the launcher's entries for a game of the test's own.
class WindowVisits : public PadNavigation {
protected:
    void SetUp() override {
        PadNavigation::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        veskinput::detail::reset_input_state();
        config::detail::reset_registry();
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        config::create_graphics_tab("Graphics");
        config::create_controls_tab("Controls");
        config::create_sound_tab("Sound");
        config::create_mods_tab("Mods");
        config::finalize();
        pad = pads->plug("Visiting pad");
        ASSERT_NE(pad, nullptr);
        register_primary_font("Exo2.ttf", "Exo 2");
        init_hook(renderInterface.get(), device.get());
        ContextId launcher = get_launcher_context();
        launcher.open();
        menu = get_launcher_menu()->add_game_options_menu("visits.launcher.game", "vd", "Visits", {},
                                                          GameOptionsMenuLayout::Center);
        menu->add_default_options();
        launcher.close();
        frame = std::make_unique<fwtest::DrawHookFrame>(
            device.get(), queue.get(), [this](cresk::RenderCommandList* l) { execute(l); }, 640, 360);
        draw();
        draw();
    }
    // A click of the pointer on the element, as the window hands it to SDL
    // (near its left end: the launcher's column is shifted by a transform).
    void click(Element* e) {
        Rml::Element* r = e->get_rml_element();
        click_at(int(r->GetAbsoluteLeft() + std::min(r->GetOffsetWidth() / 2, 12.0f)),
                 int(r->GetAbsoluteTop() + r->GetOffsetHeight() / 2));
    }
    Tab* tab_header(int tab) { return config::get_modal()->get_tab_set()->get_tabs().at(size_t(tab)); }
    // The launcher's entry for the tab (Controls, Settings, Mods); Settings
    // and then the tab's header for the others.
    void open_on(int tab) {
        draw();  // the frame after the window closed shows the launcher
        ASSERT_TRUE(is_context_shown(get_launcher_context()));
        const std::vector<GameOption*>& entries = menu->get_options();
        ASSERT_EQ(entries.size(), 5u);
        const size_t entry = tab == controls_tab ? 1 : tab == mods_tab ? 3 : 2;
        ASSERT_EQ(entries[entry]->get_text(), entry == 1 ? "Controls" : entry == 3 ? "Mods" : "Settings");
        click(entries[entry]);
        ASSERT_TRUE(is_context_shown(config::get_modal_context()));
        if (config::get_modal()->get_current_tab() != tab) {
            click(tab_header(tab));
        }
        ASSERT_EQ(config::get_modal()->get_current_tab(), tab);
        ASSERT_EQ(config::get_modal()->get_built_tab(), tab);
    }

    void TearDown() override {
        if (watch >= 0) close(watch);
        PadNavigation::TearDown();
    }
    // Each time a file is put in place as controls.json, counted by the kernel.
    int replacements() {
        if (watch < 0) {
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            EXPECT_GE(watch, 0);
            EXPECT_GE(inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
            return 0;
        }
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count += event->len > 0 && std::string(event->name) == "controls.json";
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }
    // The controls file as a user left it between visits, different each time.
    std::string hand_edit() {
        replacements();
        ++edits;
        const std::string text = R"({"version": 3, "profiles": [], "controllers": [], "edited by hand": )" +
                                 std::to_string(edits) + "}";
        std::ofstream(dir / "controls.json", std::ios::binary) << text;
        replacements();  // the edit's own
        return text;
    }
    // The saves of the controls file since the hand edit; with none, the
    // edit stands as the user made it.
    int saves_since(const std::string& edit) {
        const int saves = replacements();
        if (saves == 0) {
            EXPECT_EQ(read_file(dir / "controls.json"), edit);
        }
        return saves;
    }

    static constexpr int controls_tab = 2;
    static constexpr int mods_tab = 4;
    SDL_GameController* pad = nullptr;
    GameOptionsMenu* menu = nullptr;
    int edits = 0;
    int watch = -1;
};

// The window opened on each tab from the launcher, left each way (Escape,
// the ✕, the pad's menu toggle, another tab chosen with the pointer or the
// pad's shoulder), then opened again on another tab, so that after each tab
// it closed on it opens again on each of the others: the controls file is
// written once per visit of the Controls tab, when the visit ends, and by
// nothing else: a hand edit made between visits stays through every step
// that ends no such visit.
TEST_F(WindowVisits, TheControlsFileIsWrittenOncePerControlsVisitAndByNothingElse) {
    const char* const names[] = {"General", "Graphics", "Controls", "Sound", "Mods"};
    enum class Leave { Escape, Cross, PadToggle, ClickedTab, PadShoulder };
    const struct {
        Leave how;
        const char* what;
    } ways[] = {{Leave::Escape, "Escape"},
                {Leave::Cross, "the cross"},
                {Leave::PadToggle, "the pad's menu toggle"},
                {Leave::ClickedTab, "the next tab clicked, then Escape"},
                {Leave::PadShoulder, "the pad's right shoulder, then its menu toggle"}};
    const auto visits = [](int tab) { return tab == controls_tab ? 1 : 0; };
    const auto close_with_escape = [&] {
        key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        ASSERT_FALSE(is_context_shown(config::get_modal_context()));
    };
    int reopened[5] = {};  // after closing on each tab, the other tabs taken so far
    for (int first_tab = 0; first_tab < 5; ++first_tab) {
        for (const auto& way : ways) {
            const bool switches = way.how == Leave::ClickedTab || way.how == Leave::PadShoulder;
            const int closed_on = switches ? (first_tab + 1) % 5 : first_tab;
            const int then = (closed_on + 1 + reopened[closed_on]++ % 4) % 5;
            SCOPED_TRACE(std::string("opened on ") + names[first_tab] + ", left by " + way.what +
                         ", opened again on " + names[then]);
            std::string edit = hand_edit();
            ASSERT_NO_FATAL_FAILURE(open_on(first_tab));
            EXPECT_EQ(saves_since(edit), 0) << "the opening";

            edit = hand_edit();
            int left_for = first_tab;
            switch (way.how) {
            case Leave::Escape: close_with_escape(); break;
            case Leave::Cross: click(config::get_modal()->get_header()->right->get_children().at(1)); break;
            case Leave::PadToggle: press(pad, SDL_CONTROLLER_BUTTON_BACK); break;
            case Leave::ClickedTab:
                left_for = (first_tab + 1) % 5;
                click(tab_header(left_for));
                break;
            case Leave::PadShoulder:
                left_for = (first_tab + 1) % 5;
                press(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
                break;
            }
            EXPECT_EQ(saves_since(edit), visits(first_tab)) << "the first tab left";
            if (left_for != first_tab) {
                ASSERT_EQ(config::get_modal()->get_current_tab(), left_for);
                edit = hand_edit();
                if (way.how == Leave::PadShoulder) {
                    press(pad, SDL_CONTROLLER_BUTTON_BACK);
                } else {
                    close_with_escape();
                }
                EXPECT_EQ(saves_since(edit), visits(left_for)) << "the tab switched to, closed";
            }
            ASSERT_FALSE(is_context_shown(config::get_modal_context()));

            edit = hand_edit();
            ASSERT_NO_FATAL_FAILURE(open_on(then));
            EXPECT_EQ(saves_since(edit), 0) << "the opening on another tab";
            edit = hand_edit();
            close_with_escape();
            EXPECT_EQ(saves_since(edit), visits(then)) << "the last visit's end";
        }
    }
    for (const int taken : reopened) EXPECT_GE(taken, 4) << "each other tab after each one closed on";
}

} // namespace
