// The draw hook on an engine context without a GPU: menu keys, stick repeat
// on an injected clock, the input mode, the launcher fall-back, the
// configuration modal and the pixel ratio.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cresk/rhi.h"
#include "fixture.h"
#include "virtual_pads.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "internal_state.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_slider.h"
#include "framework/ui_typography.h"
#include "nuvoline/time.h"
#include "screens/ui_config.h"
#include "screens/ui_launcher.h"
#include "vesk/runtime.h"
#include "vesk/game.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace {

using namespace veskui;
using veskinput::GameInput;

int64_t fake_nanos = 0;
int64_t fake_clock() { return fake_nanos; }
constexpr int64_t ms = 1'000'000;

struct FakeFramebuffer : cresk::RenderFramebuffer {
    uint32_t w = 1280, h = 720;
    uint32_t width() const override { return w; }
    uint32_t height() const override { return h; }
};

class KeyRecorder : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        keys.push_back(event.GetParameter<int>("key_identifier", -1));
    }
    std::vector<int> take() { return std::exchange(keys, {}); }
    std::vector<int> keys;
};

// The user cancels every file chooser: Accept on an earlier test's game's
// Load ROM row opens no native one.
class CancelledDialogs : public FileDialogsBackend {
public:
    std::optional<std::filesystem::path> open_one() override { return std::nullopt; }
    std::optional<std::vector<std::filesystem::path>> open_many() override { return std::nullopt; }
};

class DrawHook : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dialogs_before = set_file_dialogs_backend(std::make_unique<CancelledDialogs>());
        SDL_Event drained;
        while (try_deque_event(drained)) {
        }
        nuvoline::set_time_source(&fake_clock);
        fake_nanos = 0;
        vesk::game_status.store(0);
        reset_draw_hook_state();
        veskinput::stop_scanning_input();
        // The screens build the configuration window from loaded groups,
        // in a data folder of this test's own.
        std::string t = (std::filesystem::temp_directory_path() / "vd_draw_hook_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        config::detail::reset_registry();
        register_tabs();
        config::finalize();
        // As the program does before the screens: the base styles take the
        // family at their first build, for every later test too.
        font_before = {get_primary_font_file(), get_primary_font_family()};
        register_primary_font("Exo2.ttf", "Exo 2");
        init_ui_screens();
        // Player 1's controller profile: A accepts, B goes back, the left
        // shoulder is Tab Left and Start toggles the menu.
        profile = veskinput::add_profile("draw-hook-test", "Draw hook test", veskinput::InputDevice::Controller, true);
        veskinput::set_player_profile_index(0, profile, veskinput::InputDevice::Controller);
        for (uint32_t input = uint32_t(GameInput::TOGGLE_MENU); input <= uint32_t(GameInput::TAB_RIGHT_MENU); ++input)
            veskinput::clear_input_bindings(profile, GameInput(input));
        const auto bind = [&](GameInput input, int button) {
            veskinput::set_binding(profile, input, 0, {veskinput::InputType::ControllerButton, button});
        };
        bind(GameInput::ACCEPT_MENU, SDL_CONTROLLER_BUTTON_A);
        bind(GameInput::BACK_MENU, SDL_CONTROLLER_BUTTON_B);
        bind(GameInput::TAB_LEFT_MENU, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        bind(GameInput::TOGGLE_MENU, SDL_CONTROLLER_BUTTON_START);
        get_launcher_context().get_document()->AddEventListener("keydown", &keys);
    }
    void TearDown() override {
        // The profile and player choices, and a capture ended here, go with
        // the test.
        veskinput::detail::reset_input_state();
        nuvoline::set_time_source(nullptr);
        vesk::game_status.store(0);
        UiTest::TearDown();
        config::detail::reset_registry();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        set_file_dialogs_backend(std::move(dialogs_before));
        register_primary_font(font_before.first, font_before.second);
    }
    // The settings groups built before they are loaded.
    virtual void register_tabs() {}
    void frame(int64_t at_ms) {
        fake_nanos = at_ms * ms;
        draw_hook(nullptr, &framebuffer);
    }
    static void axis(uint8_t which, float value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = which;
        e.caxis.value = Sint16(value * 32767.0f);
        queue_event(e);
    }
    static void button(uint32_t type, uint8_t which) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.button = which;
        queue_event(e);
    }
    static void key_down(SDL_Scancode scancode, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        queue_event(e);
    }
    static void mouse_to(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        queue_event(e);
    }
    static void click() {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        queue_event(e);
    }
    UiState& state() { return *get_ui_state(); }

    int32_t profile = -1;
    FakeFramebuffer framebuffer;
    KeyRecorder keys;
    std::filesystem::path dir;
    std::filesystem::path previous_dir;
    std::unique_ptr<FileDialogsBackend> dialogs_before;
    std::pair<std::string, std::string> font_before;
};

constexpr int kRight = Rml::Input::KI_RIGHT, kUp = Rml::Input::KI_UP;

TEST_F(DrawHook, LauncherIsShownInTheFirstFrameOnlyBeforeAGame) {
    EXPECT_FALSE(is_context_shown(get_launcher_context()));
    frame(0);
    EXPECT_TRUE(is_context_shown(get_launcher_context()));
    EXPECT_TRUE(any_shown_context_captures_input());
    hide_context(get_launcher_context());
    vesk::game_status.store(1);
    frame(16);
    EXPECT_FALSE(any_shown_context_captures_input());
}

// ---- The left stick, from a virtual pad through the event loop --------------

class DrawHookStick : public DrawHook {
protected:
    void SetUp() override {
        DrawHook::SetUp();
        pads.emplace();
        if (!pads->ok()) {
            GTEST_SKIP() << "no game controllers: " << SDL_GetError();
        }
        pad = pads->plug("Stick pad");
        ASSERT_NE(pad, nullptr);
    }
    void TearDown() override {
        pads.reset();
        DrawHook::TearDown();
    }
    // The event loop reads the general settings, as in the program; the
    // launcher offers its rows for a game (any will do).
    void register_tabs() override {
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        static const bool registered = [] {
            vesk::GameEntry entry;
            entry.game_id = "zz.stick.game";  // after other tests' games: the launcher offers the first
            entry.internal_name = "STICKGAME";
            entry.display_name = "Stick Game";
            vesk::register_game(entry);
            return true;
        }();
        (void)registered;
    }
    // The stick at a fraction of its full travel, as SDL reports it.
    void stick(SDL_GameControllerAxis which, float fraction) {
        fwtest::VirtualPads::axis(pad, which, int16_t(std::lround(fraction * 32767.0f)));
    }
    void stick_raw(SDL_GameControllerAxis which, int16_t value) { fwtest::VirtualPads::axis(pad, which, value); }

    std::optional<fwtest::VirtualPads> pads;
    SDL_GameController* pad = nullptr;
};

constexpr int kLeft = Rml::Input::KI_LEFT, kDown = Rml::Input::KI_DOWN;

TEST_F(DrawHookStick, StickPastHalfGivesAnArrowThenRepeatsAt500AndEvery50Ms) {
    frame(0);
    stick(SDL_CONTROLLER_AXIS_LEFTX, 0.3f);  // between 0.15 and 0.5: nothing
    frame(10);
    EXPECT_TRUE(keys.take().empty());
    stick(SDL_CONTROLLER_AXIS_LEFTX, 0.6f);
    frame(20);
    EXPECT_EQ(keys.take(), std::vector<int>{kRight});
    EXPECT_TRUE(state().controller_active);
    stick(SDL_CONTROLLER_AXIS_LEFTX, 0.7f);  // still held: no second press
    frame(519);
    EXPECT_TRUE(keys.take().empty());
    frame(520);
    EXPECT_EQ(keys.take(), std::vector<int>{kRight});
    frame(569);
    EXPECT_TRUE(keys.take().empty());
    frame(570);
    EXPECT_EQ(keys.take(), std::vector<int>{kRight});
    frame(5000);  // late frame: at most one repeat
    EXPECT_EQ(keys.take(), std::vector<int>{kRight});
    stick(SDL_CONTROLLER_AXIS_LEFTX, 0.1f);
    frame(5001);
    frame(9000);
    EXPECT_TRUE(keys.take().empty());
    EXPECT_FALSE(state().stick_x_held);
}

// Let go, a stick comes to rest at 0 or a little to either side of it: the
// repeat of the arrow it gave stops wherever it rests.
TEST_F(DrawHookStick, StickLetGoStopsItsRepeatWhereverItComesToRest) {
    struct Direction {
        const char* name;
        SDL_GameControllerAxis axis;
        int16_t full;
        int key;
    };
    const Direction directions[] = {
        {"up", SDL_CONTROLLER_AXIS_LEFTY, -32768, kUp},
        {"down", SDL_CONTROLLER_AXIS_LEFTY, 32767, kDown},
        {"left", SDL_CONTROLLER_AXIS_LEFTX, -32768, kLeft},
        {"right", SDL_CONTROLLER_AXIS_LEFTX, 32767, kRight},
    };
    struct Rest {
        const char* name;
        int16_t toward_push;  // signed toward the push; 0.09 of the travel
    };
    const Rest rests[] = {{"at 0", 0}, {"a little on the same side", 3000}, {"a little on the other side", -3000}};
    frame(0);
    int64_t t = 1000;
    for (const Direction& d : directions) {
        for (const Rest& r : rests) {
            SCOPED_TRACE(std::string(d.name) + ", let go " + r.name);
            // Each case on its own: nothing runs on from the last one.
            reset_draw_hook_state();
            state().stick_x_held = state().stick_y_held = false;
            keys.take();
            stick_raw(d.axis, d.full);
            frame(t);
            EXPECT_EQ(keys.take(), std::vector<int>{d.key});
            const int16_t rest = int16_t(d.full < 0 ? -r.toward_push : r.toward_push);
            stick_raw(d.axis, rest);
            frame(t + 150);
            for (int64_t at : {600, 1000, 2000, 3000}) {
                frame(t + at);
            }
            EXPECT_TRUE(keys.take().empty()) << "the arrow repeats after the stick was let go";
            EXPECT_FALSE(d.axis == SDL_CONTROLLER_AXIS_LEFTX ? state().stick_x_held : state().stick_y_held);
            stick_raw(d.axis, 0);
            frame(t + 3001);
            t += 10000;
        }
    }
}

// A stick swept from one side to the other between two reports never reads
// as let go: the new side is a new push, with its own arrow and repeat.
TEST_F(DrawHookStick, AStickSweptThroughTheCentreInOneReportGoesTheNewWay) {
    struct Sweep {
        const char* name;
        SDL_GameControllerAxis axis;
        int16_t from, to;
        int first, then;
    };
    const Sweep sweeps[] = {
        {"left to right", SDL_CONTROLLER_AXIS_LEFTX, -32768, 32767, kLeft, kRight},
        {"right to left", SDL_CONTROLLER_AXIS_LEFTX, 32767, -32768, kRight, kLeft},
        {"up to down", SDL_CONTROLLER_AXIS_LEFTY, -32768, 32767, kUp, kDown},
        {"down to up", SDL_CONTROLLER_AXIS_LEFTY, 32767, -32768, kDown, kUp},
    };
    frame(0);
    int64_t t = 1000;
    for (const Sweep& s : sweeps) {
        SCOPED_TRACE(s.name);
        stick_raw(s.axis, s.from);
        frame(t);
        EXPECT_EQ(keys.take(), std::vector<int>{s.first});
        stick_raw(s.axis, s.to);
        frame(t + 150);
        EXPECT_EQ(keys.take(), std::vector<int>{s.then}) << "the sweep is a push the other way";
        frame(t + 649);
        EXPECT_TRUE(keys.take().empty());
        frame(t + 650);
        frame(t + 700);
        EXPECT_EQ(keys.take(), (std::vector<int>{s.then, s.then})) << "and repeats that way";
        stick_raw(s.axis, 0);
        frame(t + 701);
        frame(t + 3000);
        EXPECT_TRUE(keys.take().empty());
        t += 10000;
    }
}

// The stick ends only the repeat of the arrow it gave: with the d-pad held,
// the stick pushed and let go (on either axis), or let go after the d-pad
// took over, leaves the d-pad's arrow repeating until the d-pad is let go.
TEST_F(DrawHookStick, TheSticksLetGoLeavesAHeldDpadArrowRepeating) {
    struct Case {
        const char* name;
        SDL_GameControllerAxis axis;
        int16_t push;
        bool stick_first;
        int stick_key;
    };
    const Case cases[] = {
        {"stick left and back under the held d-pad", SDL_CONTROLLER_AXIS_LEFTX, -26000, false, kLeft},
        {"stick right and back under the held d-pad", SDL_CONTROLLER_AXIS_LEFTX, 26000, false, kRight},
        {"a bump down on the other axis", SDL_CONTROLLER_AXIS_LEFTY, 26000, false, kDown},
        {"stick held left, then the d-pad, then the stick let go", SDL_CONTROLLER_AXIS_LEFTX, -26000, true, kLeft},
    };
    frame(0);
    int64_t t = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stick_first) {
            stick_raw(c.axis, c.push);
            frame(t);
            EXPECT_EQ(keys.take(), std::vector<int>{c.stick_key});
        }
        fwtest::VirtualPads::button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        frame(t + 10);
        EXPECT_EQ(keys.take(), std::vector<int>{kRight});
        if (!c.stick_first) {
            stick_raw(c.axis, c.push);
            frame(t + 100);
            EXPECT_EQ(keys.take(), std::vector<int>{c.stick_key});
        }
        stick_raw(c.axis, 0);
        frame(t + 200);
        EXPECT_TRUE(keys.take().empty());
        for (int64_t at : {1000, 2000, 3000}) {
            frame(t + at);
            EXPECT_EQ(keys.take(), std::vector<int>{kRight}) << "the held d-pad repeats, " << at << " ms on";
        }
        fwtest::VirtualPads::button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
        frame(t + 3001);
        frame(t + 6000);
        EXPECT_TRUE(keys.take().empty()) << "letting the d-pad go ends it";
        t += 10000;
    }
}

// The launcher as shown: one push up and let go moves the focus one row,
// and there it stays.
TEST_F(DrawHookStick, OnePushUpOnTheLauncherMovesTheFocusOnceAndItStays) {
    frame(0);
    key_down(SDL_SCANCODE_DOWN, SDLK_DOWN);  // into navigation: the first row takes the focus
    frame(16);
    keys.take();
    Rml::Element* before = engine->GetFocusElement();
    ASSERT_NE(before, nullptr);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    frame(100);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTY, 0);
    frame(250);
    EXPECT_EQ(keys.take(), std::vector<int>{kUp});
    Rml::Element* moved = engine->GetFocusElement();
    EXPECT_NE(moved, before) << "the push moves the focus";
    for (int64_t at = 266; at <= 3250; at += 16) {
        frame(at);
    }
    EXPECT_TRUE(keys.take().empty());
    EXPECT_EQ(engine->GetFocusElement(), moved);
}

// A slider with the focus: one flick left and let go is one step down.
TEST_F(DrawHookStick, OneFlickLeftStepsAFocusedSliderOnce) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    auto* slider = ctx.create_element<Slider>(ctx.get_root_element(), SliderType::Percent);
    slider->set_min(0.0);
    slider->set_max(100.0);
    slider->set_step(1.0);
    slider->set_value(26.0);
    ctx.close();
    frame(0);
    show_context(ctx);
    key_down(SDL_SCANCODE_UP, SDLK_UP);  // into navigation
    frame(16);
    ctx.open();
    ASSERT_TRUE(slider->focus());
    ctx.close();
    frame(32);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    frame(100);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame(250);
    EXPECT_EQ(slider->get_value(), 25.0);
    for (int64_t at = 266; at <= 3250; at += 16) {
        frame(at);
    }
    EXPECT_EQ(slider->get_value(), 25.0);
    hide_context(ctx);
}

// A focused slider, the stick pushed left, then swept right and held: the
// value goes down one step, then up, and keeps going up.
TEST_F(DrawHookStick, AStickSweptRightOnAFocusedSliderRaisesIt) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    auto* slider = ctx.create_element<Slider>(ctx.get_root_element(), SliderType::Percent);
    slider->set_min(0.0);
    slider->set_max(100.0);
    slider->set_step(1.0);
    slider->set_value(25.0);
    ctx.close();
    frame(0);
    show_context(ctx);
    key_down(SDL_SCANCODE_UP, SDLK_UP);  // into navigation
    frame(16);
    ctx.open();
    ASSERT_TRUE(slider->focus());
    ctx.close();
    frame(32);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    frame(100);
    EXPECT_EQ(slider->get_value(), 24.0);
    stick_raw(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    frame(250);
    EXPECT_EQ(slider->get_value(), 25.0);
    double last = slider->get_value();
    for (int64_t at = 266; at <= 1250; at += 16) {
        frame(at);
        EXPECT_GE(slider->get_value(), last) << "at " << at << " ms";
        last = slider->get_value();
    }
    EXPECT_GT(slider->get_value(), 25.0) << "held right, it repeats upwards";
    stick_raw(SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame(1300);
    hide_context(ctx);
}

TEST_F(DrawHook, DpadFallsBackToArrowsAndReleaseStopsTheRepeat) {
    frame(0);
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP);
    frame(1);
    EXPECT_EQ(keys.take(), std::vector<int>{kUp});
    frame(501);
    EXPECT_EQ(keys.take(), std::vector<int>{kUp});
    button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_UP);
    frame(600);
    frame(2000);
    EXPECT_TRUE(keys.take().empty());
}

TEST_F(DrawHook, MenuButtonsSendTheirKeys) {
    frame(0);
    struct Case {
        uint8_t button;
        int key;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, 72},
                 {SDL_CONTROLLER_BUTTON_B, 121},
                 {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 122},
                 {SDL_CONTROLLER_BUTTON_X, -2}};
    int64_t t = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        button(SDL_CONTROLLERBUTTONDOWN, c.button);
        frame(t++);
        const std::vector<int> got = keys.take();
        if (c.key == -2) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_EQ(got, std::vector<int>{c.key});
        }
        button(SDL_CONTROLLERBUTTONUP, c.button);
        frame(t++);
    }
}

TEST_F(DrawHook, MouseMotionSwitchesModeFrom100Pixels) {
    frame(0);
    key_down(SDL_SCANCODE_A, SDLK_a);
    frame(1);
    EXPECT_FALSE(state().mouse_active);
    EXPECT_TRUE(state().input_mode_known);
    mouse_to(99, 0);
    frame(2);
    EXPECT_FALSE(state().mouse_active);
    EXPECT_FALSE(is_mouse_input_active());
    mouse_to(100, 0);
    frame(3);
    EXPECT_TRUE(state().mouse_active);
    EXPECT_TRUE(is_mouse_input_active());
    Rml::Element* window = get_launcher_context().get_document()->GetElementById("window");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasAttribute("mouse-active"));

    // After a controller, motion alone does not return to the mouse; a click does.
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X);
    frame(4);
    EXPECT_FALSE(state().mouse_active);
    EXPECT_FALSE(window->HasAttribute("mouse-active"));
    mouse_to(400, 400);
    frame(5);
    EXPECT_FALSE(state().mouse_active);
    click();
    frame(6);
    EXPECT_TRUE(state().mouse_active);
}

TEST_F(DrawHook, MouseAndKeysInOneFrameGiveNavigation) {
    frame(0);
    mouse_to(300, 300);
    frame(1);
    ASSERT_TRUE(state().mouse_active);
    click();
    key_down(SDL_SCANCODE_DOWN, SDLK_DOWN);
    frame(2);
    EXPECT_FALSE(state().mouse_active);
    EXPECT_TRUE(state().mode_changed);
    frame(3);
    EXPECT_FALSE(state().mode_changed) << "only the frame of the flip";
}

// After pointing with the mouse the focus is gone; the first Return presses
// the element under the pointer instead of being lost.
TEST_F(DrawHook, ReturnAfterTheMousePressesTheHoveredElement) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    std::vector<fwtest::Probe*> probes;
    for (int i = 0; i < 2; ++i) {
        auto* p = ctx.create_element<fwtest::Probe>(ctx.get_root_element(),
                                                    events(EventType::Click, EventType::Focus, EventType::Hover));
        p->enable_focus();
        p->set_width(400.0f);
        p->set_height(50.0f);
        probes.push_back(p);
    }
    ctx.close();
    show_context(ctx);
    frame(0);
    mouse_to(150, 50);  // over the second (50 dp rows at 720/1080 px per dp)
    frame(1);
    ASSERT_TRUE(state().mouse_active);
    ASSERT_EQ(probes[1]->count(EventType::Hover), 1u);
    EXPECT_EQ(engine->GetFocusElement(), ctx.get_document()) << "nothing has focus in mouse mode";
    key_down(SDL_SCANCODE_RETURN, SDLK_RETURN);
    frame(2);
    EXPECT_EQ(probes[1]->count(EventType::Click), 1u);
    EXPECT_EQ(probes[0]->count(EventType::Click), 0u);
    EXPECT_EQ(engine->GetFocusElement(), probes[1]->get_rml_element());
    hide_context(ctx);
}

TEST_F(DrawHook, EscapeOpensTheModalOnlyOnceAGameRuns) {
    frame(0);
    key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    frame(1);
    EXPECT_FALSE(is_context_shown(config::get_modal_context()));
    EXPECT_FALSE(state().input_mode_known) << "Escape sets no input flag";
    EXPECT_EQ(keys.take(), std::vector<int>{Rml::Input::KI_ESCAPE});
    vesk::game_status.store(1);
    key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    frame(2);
    EXPECT_TRUE(is_context_shown(config::get_modal_context()));
    const size_t with_modal = state().shown.size();
    // Already shown: the next Escape is the window's own "Close" (its
    // document has the focus) and does not open it a second time.
    key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    frame(3);
    EXPECT_FALSE(is_context_shown(config::get_modal_context()));
    EXPECT_EQ(state().shown.size(), with_modal - 1);
    key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    frame(4);
    EXPECT_TRUE(is_context_shown(config::get_modal_context()));
    EXPECT_EQ(state().shown.size(), with_modal);
}

TEST_F(DrawHook, CaptureKeepsEventsFromTheEngineButReleasesStillClearTheHeldKey) {
    frame(0);
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP);
    frame(1);
    EXPECT_EQ(keys.take(), std::vector<int>{kUp});
    veskinput::start_scanning_input(0, GameInput::A, 0, 0);
    key_down(SDL_SCANCODE_A, SDLK_a);
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
    button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_UP);
    frame(2);
    frame(3000);
    EXPECT_TRUE(keys.take().empty());
    veskinput::stop_scanning_input();
    key_down(SDL_SCANCODE_A, SDLK_a);
    frame(3001);
    EXPECT_EQ(keys.take(), std::vector<int>{Rml::Input::KI_A});
}

TEST_F(DrawHook, PixelRatioFollowsTheFrameHeight) {
    framebuffer.w = 1280;
    framebuffer.h = 720;
    frame(0);
    EXPECT_FLOAT_EQ(engine->GetDensityIndependentPixelRatio(), 720.0f / 1080.0f);
    EXPECT_EQ(engine->GetDimensions(), Rml::Vector2i(1280, 720));
    framebuffer.w = 1920;
    framebuffer.h = 1080;
    frame(1);
    EXPECT_EQ(engine->GetDensityIndependentPixelRatio(), 1.0f);
    EXPECT_EQ(engine->GetDimensions(), Rml::Vector2i(1920, 1080));
}

TEST_F(DrawHook, PixelRatioOfANarrowFrameFollowsItsWidth) {
    // The screens are laid out for 1920 x 1080 dp: a frame narrower than
    // 16:9 scales by its width, so rows that fit at that size still fit.
    struct Case {
        uint32_t w, h;
        float ratio;
    };
    int n = 0;
    for (const Case& c : {Case{700, 900, 700.0f / 1920.0f}, Case{1440, 1080, 0.75f}, Case{2560, 1080, 1.0f},
                          Case{1920, 2160, 1.0f}}) {
        framebuffer.w = c.w;
        framebuffer.h = c.h;
        frame(n++);
        EXPECT_FLOAT_EQ(engine->GetDensityIndependentPixelRatio(), c.ratio) << c.w << "x" << c.h;
    }
}

TEST_F(DrawHook, NothingShownMeansNoEngineUpdate) {
    vesk::game_status.store(1);
    engine->SetDimensions({10, 10});
    frame(0);
    EXPECT_EQ(engine->GetDimensions(), Rml::Vector2i(10, 10));
}

// ---- Shown contexts and focus ------------------------------------------------

class ShownContexts : public fwtest::UiTest {
protected:
    // A context of two focusable probes; the second has autofocus when asked.
    ContextId make(bool autofocus_second, fwtest::Probe** first = nullptr, fwtest::Probe** second = nullptr) {
        ContextId ctx = create_context_with_document();
        ctx.open();
        Document* root = ctx.get_root_element();
        auto* a = ctx.create_element<fwtest::Probe>(root, events(EventType::Focus));
        auto* b = ctx.create_element<fwtest::Probe>(root, events(EventType::Focus));
        a->enable_focus();
        b->enable_focus();
        if (autofocus_second) ctx.set_autofocus_element(b);
        ctx.close();
        if (first) *first = a;
        if (second) *second = b;
        return ctx;
    }
};

TEST_F(ShownContexts, ShowingFocusesTheAutofocusElementOnlyInNavigationMode) {
    fwtest::Probe* b = nullptr;
    ContextId ctx = make(true, nullptr, &b);
    EXPECT_FALSE(is_context_shown(ctx));
    EXPECT_FALSE(any_shown_context_captures_input());
    show_context(ctx);
    engine->Update();
    EXPECT_TRUE(is_context_shown(ctx));
    EXPECT_TRUE(any_shown_context_captures_input());
    EXPECT_TRUE(any_shown_context_captures_mouse());
    EXPECT_EQ(engine->GetFocusElement(), b->get_rml_element());
    hide_context(ctx);
    get_ui_state()->mouse_active = true;
    if (Rml::Element* f = engine->GetFocusElement()) f->Blur();
    show_context(ctx);
    EXPECT_NE(engine->GetFocusElement(), b->get_rml_element());
    hide_all_contexts();
    EXPECT_FALSE(is_context_shown(ctx));
}

TEST_F(ShownContexts, HidingTheTopRestoresFocusBelow) {
    fwtest::Probe *a = nullptr, *b = nullptr;
    ContextId below = make(true, &a, &b);
    ContextId top = make(true);
    show_context(below);
    engine->Update();
    ASSERT_TRUE(a->focus());
    below.open();
    below.process_updates();  // records a as the last focused element
    below.close();
    show_context(top);
    engine->Update();
    EXPECT_NE(engine->GetFocusElement(), a->get_rml_element());
    hide_context(top);
    EXPECT_EQ(engine->GetFocusElement(), a->get_rml_element());

    // Without a usable last focus the autofocus element takes it.
    show_context(top);
    a->set_enabled(false);
    hide_context(top);
    EXPECT_EQ(engine->GetFocusElement(), b->get_rml_element());
}

TEST_F(ShownContexts, NavigationFocusesTheFirstFocusableWhenNothingIs) {
    fwtest::Probe* a = nullptr;
    ContextId ctx = make(false, &a);
    show_context(ctx);
    engine->Update();
    EXPECT_EQ(engine->GetFocusElement(), ctx.get_document());
    std::lock_guard lock(ui_lock());
    set_input_mode(*get_ui_state(), false, true);
    update_focus(*get_ui_state(), true);
    EXPECT_EQ(engine->GetFocusElement(), a->get_rml_element());
    // Into mouse mode: the focus goes.
    set_input_mode(*get_ui_state(), true, false);
    update_focus(*get_ui_state(), false);
    EXPECT_NE(engine->GetFocusElement(), a->get_rml_element());
    EXPECT_EQ(find_first_focusable(nullptr), nullptr);
}

} // namespace
