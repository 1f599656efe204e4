// The configuration window drawn on lavapipe through the UI hooks: opened
// over the launcher, it shows the general tab's options page; what it keeps
// when the program ends with it open. And the launcher's native boxes: clicks
// made behind them are dropped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <condition_variable>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../framework/blank_png.h"
#include "../framework/draw_hook_frame.h"
#include "../framework/fixture.h"
#include "../framework/drawn_pixels.h"
#include "../framework/mod_saves.h"
#include "forwarding_files.h"
#include "install_support.h"
#include "refused_images.h"
#include "internal_state.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_game_option.h"
#include "framework/ui_images.h"
#include "framework/ui_modal.h"
#include "framework/ui_program.h"
#include "screens/ui_launcher.h"
#include "rml/controls.h"
#include "screens/ui_drop_files.h"
#include "screens/ui_mod_details.h"
#include "screens/ui_mod_menu.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface_impl.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_slider.h"
#include "framework/ui_text_input.h"
#include "framework/ui_toggle.h"
#include "framework/ui_radio.h"
#include "framework/ui_typography.h"
#include "screens/ui_config.h"
#include "screens/ui_config_option.h"
#include "textures/ilvo_texture.h"
#include "screens/ui_options_page.h"
#include "screens/ui_prompt.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"
#include "vesk_test_paths.h"
#include "veskinput/events.h"
#include "vulkan_fixture.h"

namespace {

using namespace cresk;

class ConfigWindowDraw : public test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(VESKUI_ASSETS_DIR).parent_path());
        std::string t = (std::filesystem::temp_directory_path() / "vd_config_draw_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        veskui::programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        SDL_Event drained;
        while (veskui::try_deque_event(drained)) {
        }
        veskui::discard_window_error_messages();  // what earlier tests' failed boxes left
        register_and_load();
    }
    // What the program's start does with the settings: every tab, then the files.
    void register_and_load() {
        veskui::config::detail::reset_registry();
        veskui::config::GeneralTabOptions rows;
        rows.rumble_strength = true;
        veskui::config::create_general_tab(rows, "General");
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::create_controls_tab("Controls");
        veskui::config::create_sound_tab("Sound");
        veskui::config::create_mods_tab("Mods");
        veskui::config::finalize();
    }
    void TearDown() override {
        if (veskui::get_ui_state() != nullptr) veskui::deinit_hook();
        veskui::register_primary_font("", "");
        if (!previous.empty()) std::filesystem::current_path(previous);
        std::error_code ec;
        if (!dir.empty()) {
            vesk::set_app_data_dir(previous_dir);
            std::filesystem::remove_all(dir, ec);
        }
        VulkanTest::TearDown();
    }
    std::filesystem::path previous;
    std::filesystem::path dir;
    std::filesystem::path previous_dir;
};

TEST_F(ConfigWindowDraw, TheOpenedWindowShowsTheGeneralTab) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());

    constexpr uint32_t w = 480, h = 270;
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    const auto draw_frame = [&] { return hook_frame.draw(); };
    const auto launcher = draw_frame();
    veskui::config::open_modal();
    draw_frame();  // the tab's page is built on the modal's first update
    const auto shown = draw_frame();

    veskui::TabbedModal* modal = veskui::config::get_modal();
    EXPECT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_EQ(modal->get_built_tab(), 0);
    ASSERT_EQ(modal->get_body()->get_children().size(), 1u);
    auto* page = dynamic_cast<veskui::ConfigPageOptionsMenu*>(modal->get_body()->get_children()[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->get_option_elements().size(), 4u) << "debug_mode, rumble, deadzone, background input";
    EXPECT_EQ(page->get_option_elements()[0]->get_display(), veskui::Display::None) << "debug_mode is hidden";

    // The window covers the launcher: most pixels changed, and the page's
    // text draws light pixels inside the frame.
    size_t changed = 0;
    size_t light = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        changed += shown[i] != launcher[i];
        light += ((shown[i] >> 8) & 0xFF) > 0xA0 && (shown[i] & 0xFF) > 0xA0;
    }
    EXPECT_GT(changed, shown.size() / 2);
    EXPECT_GT(light, 100u);
}

// The modal's tab bar as laid out: each tab's label box and the header's
// right-hand icons.
struct TabBar {
    float height = 0;
    std::vector<std::pair<float, float>> labels;  // left, right
    float icons_left = 1e9f;
};

TabBar read_tab_bar(veskui::TabbedModal* modal) {
    TabBar bar;
    bar.height = modal->get_header()->get_rml_element()->GetOffsetHeight();
    for (veskui::Tab* tab : modal->get_tab_set()->get_tabs()) {
        Rml::Element* label = tab->get_children().at(0)->get_rml_element();
        bar.labels.emplace_back(label->GetAbsoluteLeft(), label->GetAbsoluteLeft() + label->GetOffsetWidth());
    }
    for (veskui::Element* icon : modal->get_header()->right->get_children()) {
        Rml::Element* e = icon->get_rml_element();
        if (e->GetOffsetWidth() > 0) bar.icons_left = std::min(bar.icons_left, e->GetAbsoluteLeft());
    }
    return bar;
}

void select(const char* id) {
    veskui::ContextId c = veskui::config::get_modal_context();
    c.open();
    veskui::config::select_tab(id);
    c.close();
}

TEST_F(ConfigWindowDraw, TheTabBarKeepsItsHeightFromTabToTab) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    // A short window: every page but the first overflows the body.
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 640, 360);
    hook_frame.draw();
    veskui::config::open_modal();
    veskui::TabbedModal* modal = veskui::config::get_modal();
    std::vector<float> heights;
    for (const char* id : {"general", "graphics", "controls", "general"}) {
        select(id);
        hook_frame.draw();  // the page is built on the next update
        hook_frame.draw();
        heights.push_back(read_tab_bar(modal).height);
        // The page scrolls inside the window rather than running out of it.
        Rml::Element* body = modal->get_body()->get_rml_element();
        Rml::Element* frame = modal->get_frame()->get_rml_element();
        EXPECT_LE(body->GetAbsoluteTop() + body->GetOffsetHeight(), frame->GetAbsoluteTop() + frame->GetOffsetHeight() + 0.5f)
            << id;
    }
    EXPECT_GT(heights[0], 15.0f);
    for (size_t i = 1; i < heights.size(); ++i) EXPECT_FLOAT_EQ(heights[i], heights[0]) << i;
}

TEST_F(ConfigWindowDraw, NoTabLabelOverlapsInANarrowWindow) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{700, 900}, {1280, 720}, {480, 640}, {960, 540}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
        hook_frame.draw();
        if (!veskui::is_context_shown(veskui::config::get_modal_context())) veskui::config::open_modal();
        hook_frame.draw();
        hook_frame.draw();
        const TabBar bar = read_tab_bar(veskui::config::get_modal());
        ASSERT_GE(bar.labels.size(), 5u);
        for (size_t i = 0; i + 1 < bar.labels.size(); ++i) {
            EXPECT_GT(bar.labels[i].second, bar.labels[i].first) << i;
            EXPECT_LE(bar.labels[i].second, bar.labels[i + 1].first + 0.5f) << "label " << i << " runs into the next";
        }
        EXPECT_LE(bar.labels.back().second, bar.icons_left + 0.5f) << "the last label runs into the icons";
        EXPECT_LE(bar.icons_left, float(w));
    }
}

// A whole click as the window gets it.
void click_at(int x, int y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    veskui::queue_event(motion);
    for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
        SDL_Event b{};
        b.type = type;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = x;
        b.button.y = y;
        veskui::queue_event(b);
    }
}

// At a share of the element's width, half way down.
void click(Rml::Element* e, float across) {
    click_at(int(e->GetAbsoluteLeft() + e->GetOffsetWidth() * across), int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2));
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program ends with the window open: the renderer's end runs the deinit
// hook. The sound tab's new volume is kept; a graphics edit nobody applied is
// not, and no question is left waiting.
TEST_F(ConfigWindowDraw, EndingWithTheWindowOpenKeepsWhatApplyAtOnceAndDropsUnappliedGraphics) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    const std::string graphics_before = read_file(dir / "graphics.json");
    ASSERT_FALSE(graphics_before.empty());
    for (const char* tab : {"sound", "graphics"}) {
        SCOPED_TRACE(tab);
        veskui::init_hook(renderInterface.get(), device.get());
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
        hook_frame.draw();
        veskui::config::open_modal();
        hook_frame.draw();
        veskui::TabbedModal* modal = veskui::config::get_modal();
        const int index = tab == std::string("sound") ? 3 : 1;
        click(modal->get_tab_set()->get_tabs().at(index)->get_rml_element(), 0.5f);
        hook_frame.draw();
        hook_frame.draw();
        ASSERT_EQ(modal->get_current_tab(), index);
        auto* page = dynamic_cast<veskui::ConfigPageOptionsMenu*>(modal->get_body()->get_children().at(0));
        ASSERT_NE(page, nullptr);
        if (index == 3) {
            auto* volume = dynamic_cast<veskui::ConfigOptionNumber*>(page->get_option_elements().at(0));
            ASSERT_NE(volume, nullptr);
            click(volume->get_slider()->get_track()->get_rml_element(), 0.29f);
            hook_frame.draw();
            const double set = veskui::config::get_main_volume();
            EXPECT_NEAR(set, 29.0, 2.0);
            veskui::deinit_hook();
            register_and_load();
            EXPECT_EQ(veskui::config::get_main_volume(), set) << "the volume was lost at the end";
        } else {
            // Resolution "Original": an edit waiting for Apply.
            auto* resolution = dynamic_cast<veskui::ConfigOptionEnum*>(page->get_option_elements().at(1));
            ASSERT_NE(resolution, nullptr);
            click(resolution->get_radio()->get_options().at(0)->get_rml_element(), 0.5f);
            hook_frame.draw();
            ASSERT_TRUE(veskui::config::get_graphics_config().has_pending_edits());
            veskui::deinit_hook();
            EXPECT_EQ(read_file(dir / "graphics.json"), graphics_before);
            register_and_load();
            EXPECT_EQ(std::get<uint32_t>(veskui::config::get_graphics_config().current_value("res_option")), 2u);
        }
    }
}

// The launcher over a game (any will do: the chosen file is no ROM at all).
class HeldWindowDraw : public ConfigWindowDraw {
protected:
    void SetUp() override {
        ConfigWindowDraw::SetUp();
        if (IsSkipped()) return;
        static const bool registered = [] {
            vesk::GameEntry entry;
            entry.game_id = "zz.held.window.game";  // after other tests' games: the launcher offers the first
            entry.internal_name = "HELDWINDOW";
            entry.display_name = "Held Window";
            vesk::register_game(entry);
            return true;
        }();
        (void)registered;
        file = dir / "not_a_rom.z64";
        std::ofstream(file, std::ios::binary) << "no ROM here";
        boxes_were = veskui::error_boxes_enabled();
        vesk::exit_requested.store(false);
    }
    void TearDown() override {
        veskui::set_file_dialogs_backend(nullptr);
        veskui::set_error_box_presenter(nullptr);
        veskui::set_error_boxes_enabled(boxes_were);
        // Exit asked for the end, which also cancels any game start.
        vesk::exit_requested.store(false);
        vesk::game_status.store(0);
        ConfigWindowDraw::TearDown();
    }

    // Answers with the file; while it is open the user clicks on the rows
    // of the launcher behind it.
    class ClickingChooser : public veskui::FileDialogsBackend {
    public:
        ClickingChooser(std::filesystem::path answer_, std::vector<std::pair<int, int>> clicks_, int* calls_)
            : answer(std::move(answer_)), clicks(std::move(clicks_)), calls(calls_) {}
        std::optional<std::filesystem::path> open_one() override {
            // Only the first time: each further chooser would click again.
            if (++*calls == 1) {
                for (auto [x, y] : clicks) click_at(x, y);
            }
            return answer;
        }
        std::optional<std::vector<std::filesystem::path>> open_many() override { return std::nullopt; }
        std::filesystem::path answer;
        std::vector<std::pair<int, int>> clicks;
        int* calls;
    };

    std::filesystem::path file;
    bool boxes_were = true;
};

// The repro: a file that is no ROM, a click (and Return) where Exit lies behind
// the error box, then OK. Clicks on Load ROM behind the chooser open no second one.
TEST_F(HeldWindowDraw, ClicksMadeWhileABoxOrChooserIsUpAreDroppedWhenItCloses) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
    hook_frame.draw();
    hook_frame.draw();
    ASSERT_TRUE(veskui::is_context_shown(veskui::get_launcher_context()));
    veskui::GameOptionsMenu* menu = veskui::get_launcher_menu()->get_game_options_menu();
    ASSERT_NE(menu, nullptr);
    veskui::GameOption* exit_row = menu->get_options().back();
    ASSERT_EQ(exit_row->get_text(), "Exit");
    // Where a row is drawn: the menu is moved left by half its width.
    const auto drawn_centre = [&](veskui::GameOption* row) {
        Rml::Element* e = row->get_rml_element();
        const float shift = menu->get_rml_element()->GetOffsetWidth() / 2;
        return std::pair<int, int>{int(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2 - shift),
                                   int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2)};
    };
    const auto load = drawn_centre(menu->get_start_option());
    const auto exit_at = drawn_centre(exit_row);

    int choosers = 0;
    veskui::set_file_dialogs_backend(std::make_unique<ClickingChooser>(file, std::vector<std::pair<int, int>>{load, load}, &choosers));
    std::vector<std::string> boxes;
    veskui::set_error_boxes_enabled(true);
    veskui::set_error_box_presenter([&](const std::string&, const std::string& text) {
        boxes.push_back(text);
        click_at(exit_at.first, exit_at.second);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = SDL_SCANCODE_RETURN;
        key.key.keysym.sym = SDLK_RETURN;
        veskui::queue_event(key);
        return true;
    });
    testing::internal::CaptureStdout();
    click_at(load.first, load.second);
    for (int i = 0; i < 4; ++i) hook_frame.draw();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes, std::vector<std::string>{"This is not a valid ROM file."});
    EXPECT_EQ(choosers, 1) << "clicks on Load ROM behind the chooser opened another";
    EXPECT_FALSE(vesk::exit_requested.load()) << "the click behind the box reached Exit";

    // What the user does after the box acts.
    click_at(exit_at.first, exit_at.second);
    hook_frame.draw();
    EXPECT_TRUE(vesk::exit_requested.load());
}


// Sets environment variables for a while and puts them back after.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        const char* before = std::getenv(name);
        saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Where no native box can be shown (SDL finds no dialog program; a box that
// fails), Load ROM with a file that is no ROM tells why in the window's own
// prompt; OK gives the launcher back, and the next refusal is shown there
// again without another try at a box.
TEST_F(HeldWindowDraw, ARefusedRomIsToldInTheWindowWhenNoBoxCanBeShown) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    const std::filesystem::path no_programs = dir / "empty_bin";
    std::filesystem::create_directories(no_programs);
    struct Way {
        const char* name;
        bool sdl;
    } ways[] = {{"SDL with no dialog program", true}, {"a box that cannot be shown", false}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        veskui::init_hook(renderInterface.get(), device.get());
        constexpr uint32_t w = 1280, h = 720;
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
        hook_frame.draw();
        const std::vector<uint32_t> launcher = hook_frame.draw();
        veskui::GameOptionsMenu* menu = veskui::get_launcher_menu()->get_game_options_menu();
        ASSERT_NE(menu, nullptr);
        Rml::Element* load = menu->get_start_option()->get_rml_element();
        const float shift = menu->get_rml_element()->GetOffsetWidth() / 2;  // the menu is drawn moved left
        const auto click_load = [&] {
            click_at(int(load->GetAbsoluteLeft() + load->GetOffsetWidth() / 2 - shift),
                     int(load->GetAbsoluteTop() + load->GetOffsetHeight() / 2));
        };

        int choosers = 0;
        veskui::set_file_dialogs_backend(std::make_unique<ClickingChooser>(file, std::vector<std::pair<int, int>>{}, &choosers));
        veskui::set_error_boxes_enabled(true);
        int tries = 0;
        ScopedEnvironment environment;
        if (way.sdl) {
            // SDL looks for its dialog program on the PATH; with no display
            // either, no box of any kind can come up and wait for a click.
            veskui::set_error_box_presenter(nullptr);
            environment.set("PATH", no_programs.c_str());
            environment.set("DISPLAY", nullptr);
            environment.set("WAYLAND_DISPLAY", nullptr);
        } else {
            veskui::set_error_box_presenter([&](const std::string&, const std::string&) {
                ++tries;
                return false;
            });
        }

        const veskui::PromptParts prompt = veskui::get_prompt_parts();
        const auto prompt_text = [&](veskui::Element* e) {
            veskui::ContextId context = prompt.context;
            context.open();
            context.process_updates();
            std::string text = e->get_rml_element()->GetInnerRML();
            context.close();
            return text;
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("refusal " + std::to_string(round + 1));
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            click_load();
            hook_frame.draw();
            hook_frame.draw();
            const std::vector<uint32_t> told = hook_frame.draw();
            testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("This is not a valid ROM file.\n"), std::string::npos) << "standard error has it too";
            EXPECT_EQ(choosers, round + 1);
            ASSERT_TRUE(veskui::is_context_shown(prompt.context));
            EXPECT_EQ(prompt_text(prompt.header), "vdvesk test");
            EXPECT_EQ(prompt_text(prompt.content), "This is not a valid ROM file.");
            EXPECT_EQ(prompt_text(prompt.cancel->get_label()), "OK");
            size_t changed = 0;
            for (size_t i = 0; i < told.size(); ++i) changed += told[i] != launcher[i];
            EXPECT_GT(changed, told.size() / 3) << "the prompt is drawn over the launcher";

            Rml::Element* ok = prompt.cancel->get_rml_element();
            click_at(int(ok->GetAbsoluteLeft() + ok->GetOffsetWidth() / 2), int(ok->GetAbsoluteTop() + ok->GetOffsetHeight() / 2));
            hook_frame.draw();
            hook_frame.draw();
            EXPECT_FALSE(veskui::is_context_shown(prompt.context)) << "OK closes it";
            EXPECT_TRUE(veskui::is_context_shown(veskui::get_launcher_context()));
            EXPECT_FALSE(vesk::exit_requested.load());
        }
        if (!way.sdl) {
            EXPECT_EQ(tries, 1) << "a box that failed is not tried for each message";
        }
        EXPECT_FALSE(veskui::take_window_error_message().has_value());
        veskui::set_error_box_presenter(nullptr);
        veskui::deinit_hook();
        register_and_load();  // the next round builds the window again
    }
}

// A chooser that has no keyboard focus: what the user types for it goes to
// the program's window and is read by the main loop, on a thread of its own,
// while the chooser holds the UI. The first key is read at once; the rest
// wait in the window system until the main loop reads again.
class TypingChooser : public veskui::FileDialogsBackend {
public:
    explicit TypingChooser(std::filesystem::path answer_) : answer(std::move(answer_)) {}
    ~TypingChooser() override {
        if (main_loop.joinable()) main_loop.join();
    }
    std::optional<std::filesystem::path> open_one() override {
        main_loop = std::thread([this] {
            push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
            veskinput::poll_sdl_events();
            type("l", KMOD_LCTRL);
            push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
            type("/tmp/rom.txt", KMOD_NONE);
            push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
            push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
            veskinput::poll_sdl_events();
            std::lock_guard lock(mutex);
            typed = true;
            changed.notify_all();
        });
        // The user then clicks into the chooser and picks the file; a main
        // loop that cannot read the keys meanwhile is waited for a while only
        // (long enough for one that can, on a loaded machine).
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [this] { return typed; });
        return answer;
    }
    std::optional<std::vector<std::filesystem::path>> open_many() override { return std::nullopt; }
    void wait_for_the_main_loop() {
        if (main_loop.joinable()) main_loop.join();
    }

private:
    static void push_key(SDL_Keycode sym, SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void type(const std::string& text, uint16_t mod) {
        for (char c : text) {
            const SDL_Keycode sym = SDL_Keycode(c);
            const SDL_Scancode scancode = SDL_GetScancodeFromKey(sym);
            push_key(sym, scancode, true, mod);
            if (mod == KMOD_NONE) {
                SDL_Event t{};
                t.type = SDL_TEXTINPUT;
                t.text.text[0] = c;
                SDL_PushEvent(&t);
            }
            push_key(sym, scancode, false, mod);
        }
    }

    std::filesystem::path answer;
    std::thread main_loop;
    std::mutex mutex;
    std::condition_variable changed;
    bool typed = false;
};

// Keys typed for a chooser that had no keyboard focus (Ctrl+L, a path,
// Return) are dropped with the chooser: the refusal of the file picked after
// them is shown in the window and stays there until the user answers it.
TEST_F(HeldWindowDraw, KeysTypedWhileTheChooserIsUpDoNotAnswerTheRefusal) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
    hook_frame.draw();
    hook_frame.draw();
    veskui::GameOptionsMenu* menu = veskui::get_launcher_menu()->get_game_options_menu();
    ASSERT_NE(menu, nullptr);
    Rml::Element* load = menu->get_start_option()->get_rml_element();
    const float shift = menu->get_rml_element()->GetOffsetWidth() / 2;  // the menu is drawn moved left

    auto chooser = std::make_unique<TypingChooser>(file);
    TypingChooser* typing = chooser.get();
    veskui::set_file_dialogs_backend(std::move(chooser));
    veskui::set_error_boxes_enabled(true);
    veskui::set_error_box_presenter([](const std::string&, const std::string&) { return false; });  // no box can show
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    click_at(int(load->GetAbsoluteLeft() + load->GetOffsetWidth() / 2 - shift),
             int(load->GetAbsoluteTop() + load->GetOffsetHeight() / 2));
    hook_frame.draw();
    typing->wait_for_the_main_loop();
    for (int i = 0; i < 4; ++i) hook_frame.draw();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("This is not a valid ROM file."), std::string::npos);

    const veskui::PromptParts prompt = veskui::get_prompt_parts();
    ASSERT_TRUE(veskui::is_context_shown(prompt.context)) << "the refusal never stayed on the window";
    veskui::ContextId context = prompt.context;
    context.open();
    context.process_updates();
    EXPECT_EQ(prompt.content->get_rml_element()->GetInnerRML(), "This is not a valid ROM file.");
    Rml::Element* ok = prompt.cancel->get_rml_element();
    const int ok_x = int(ok->GetAbsoluteLeft() + ok->GetOffsetWidth() / 2);
    const int ok_y = int(ok->GetAbsoluteTop() + ok->GetOffsetHeight() / 2);
    context.close();
    EXPECT_FALSE(veskui::take_window_error_message().has_value());

    click_at(ok_x, ok_y);
    hook_frame.draw();
    hook_frame.draw();
    EXPECT_FALSE(veskui::is_context_shown(prompt.context)) << "OK closes it";
    EXPECT_TRUE(veskui::is_context_shown(veskui::get_launcher_context()));
    veskui::set_error_box_presenter(nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A key pressed and let go, into SDL's queue as the window hands it over.
// The modifiers travel in the event only; SDL's own modifier state is never
// touched by pushed events.
void push_key(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

// A key as the window gets it: into SDL's queue, then through the input
// layer's event handling into the UI's queue.
void press_key(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    ASSERT_NO_FATAL_FAILURE(push_key(sym, scancode, mod));
    veskinput::poll_sdl_events();
}

// Files dropped on the window, into SDL's queue as it reports them to the
// main loop.
void push_drop(const std::vector<std::filesystem::path>& files) {
    std::vector<uint32_t> types = {SDL_DROPBEGIN};
    types.insert(types.end(), files.size(), SDL_DROPFILE);
    types.push_back(SDL_DROPCOMPLETE);
    size_t next = 0;
    for (uint32_t type : types) {
        SDL_Event e{};
        e.type = type;
        e.drop.file = type == SDL_DROPFILE ? SDL_strdup(files[next++].c_str()) : nullptr;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

// The same drop taken by the input layer's event handling; what the
// installer prints is not shown.
void drop_on_window(const std::vector<std::filesystem::path>& files) {
    ASSERT_NO_FATAL_FAILURE(push_drop(files));
    testing::internal::CaptureStdout();
    veskinput::poll_sdl_events();
    testing::internal::GetCapturedStdout();
}

// Tab and Shift+Tab from a tab of the window, typed quickly: the Shift is
// let go before the UI handles the events, as it is by the time the next
// frame runs.
TEST_F(ConfigWindowDraw, ShiftTabMovesTheFocusBackEvenWhenShiftIsAlreadyUp) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
    hook_frame.draw();
    veskui::config::open_modal();
    hook_frame.draw();
    veskui::TabbedModal* modal = veskui::config::get_modal();
    const std::vector<veskui::Tab*>& tabs = modal->get_tab_set()->get_tabs();
    ASSERT_GE(tabs.size(), 3u);
    struct Case {
        int from;
        uint16_t mod;
        int to;
    } cases[] = {
        {1, KMOD_LSHIFT, 0}, {1, KMOD_NONE, 2}, {2, KMOD_RSHIFT, 1}, {1, KMOD_LSHIFT | KMOD_NUM, 0}, {0, KMOD_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from tab " + std::to_string(c.from) + " mod " + std::to_string(c.mod));
        veskui::ContextId context = veskui::config::get_modal_context();
        context.open();
        ASSERT_TRUE(tabs.at(size_t(c.from))->focus());
        context.close();
        hook_frame.draw();
        press_key(SDLK_TAB, SDL_SCANCODE_TAB, c.mod);
        hook_frame.draw();
        hook_frame.draw();
        ASSERT_EQ(SDL_GetModState(), KMOD_NONE);
        context.open();
        veskui::Element* focused = context.get_focused_element();
        context.close();
        EXPECT_EQ(focused, tabs.at(size_t(c.to)));
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}


// A tab with one option of each kind twice: free, and greyed by a switch
// that is off from the start (as a mod's options are greyed by another).
class GreyedOptionsDraw : public ConfigWindowDraw {
protected:
    void SetUp() override {
        ConfigWindowDraw::SetUp();
        if (IsSkipped()) return;
        veskui::config::detail::reset_registry();
        veskui::config::create_general_tab({}, "General");
        vesk::config::Config& group = veskui::config::create_config_tab("Test", "test", false);
        group.define_bool_option("unlock", "Unlock", "", false);
        const std::vector<vesk::config::EnumChoice> choices = {{0, "Low", "Low"}, {1, "High", "High"}};
        for (const char* state : {"Free", "Held"}) {
            const std::string s = state;
            group.define_string_option("text_" + s, "Text " + s, "", "typed words");
            group.define_bool_option("flag_" + s, "Flag " + s, "", true);
            group.define_percent_option("level_" + s, "Level " + s, "", 50.0);
            group.define_enum_option("mode_" + s, "Mode " + s, "", choices, 0);
        }
        for (const char* id : {"text_Held", "flag_Held", "level_Held", "mode_Held"}) {
            group.grey_when(id, "unlock", {vesk::config::OptionValue(false)});
        }
        veskui::config::finalize();
    }
};

// The brightest channel of any pixel inside an element's box.
uint32_t brightest(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, Rml::Element* e) {
    uint32_t best = 0;
    fwtest::each_pixel(pixels, w, h, e,
                       [&](uint32_t p) { best = std::max({best, p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}); });
    return best;
}

// A greyed option is drawn dim as a whole: its name, and its control
// whatever its kind (a text field too), beside the same option left free.
TEST_F(GreyedOptionsDraw, AGreyedOptionsNameAndControlAreDrawnDimForEveryKind) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    constexpr uint32_t w = 1280, h = 2400;
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    veskui::config::open_modal();
    select("test");
    hook_frame.draw();
    hook_frame.draw();
    const std::vector<uint32_t> pixels = hook_frame.draw();

    veskui::TabbedModal* modal = veskui::config::get_modal();
    auto* page = dynamic_cast<veskui::ConfigPageOptionsMenu*>(modal->get_body()->get_children().at(0));
    ASSERT_NE(page, nullptr);
    const auto& options = page->get_option_elements();
    ASSERT_EQ(options.size(), 9u);
    const auto control_of = [](veskui::ConfigOptionElement* o) -> Rml::Element* {
        if (auto* t = dynamic_cast<veskui::ConfigOptionString*>(o)) return t->get_text_input()->get_rml_element();
        if (auto* b = dynamic_cast<veskui::ConfigOptionBool*>(o)) return b->get_toggle()->get_rml_element();
        if (auto* n = dynamic_cast<veskui::ConfigOptionNumber*>(o)) return n->get_slider()->get_rml_element();
        if (auto* e = dynamic_cast<veskui::ConfigOptionEnum*>(o)) return e->get_radio()->get_rml_element();
        return nullptr;
    };
    Rml::Element* list = options[0]->get_rml_element()->GetParentNode();
    for (size_t i = 1; i <= 4; ++i) {
        veskui::ConfigOptionElement* free = options[i];
        veskui::ConfigOptionElement* held = options[i + 4];
        SCOPED_TRACE(free->get_option_id());
        ASSERT_EQ(free->get_type_name(), held->get_type_name());
        // Both are inside the list's visible box.
        EXPECT_LE(held->get_rml_element()->GetAbsoluteTop() + held->get_rml_element()->GetOffsetHeight(),
                  list->GetAbsoluteTop() + list->GetOffsetHeight());
        const uint32_t free_name = brightest(pixels, w, h, free->get_name_label()->get_rml_element());
        const uint32_t held_name = brightest(pixels, w, h, held->get_name_label()->get_rml_element());
        const uint32_t free_control = brightest(pixels, w, h, control_of(free));
        const uint32_t held_control = brightest(pixels, w, h, control_of(held));
        EXPECT_GT(free_name, 0xA0u);
        EXPECT_LT(held_name * 4, free_name * 3) << "name " << held_name << " beside " << free_name;
        EXPECT_GT(free_control, 0x60u);
        EXPECT_LT(held_control * 4, free_control * 3) << "control " << held_control << " beside " << free_control;
    }

    // Unlocked by its switch, each is drawn as bright as its free twin.
    auto* unlock = dynamic_cast<veskui::ConfigOptionBool*>(options[0]);
    ASSERT_NE(unlock, nullptr);
    click(unlock->get_toggle()->get_rml_element(), 0.5f);
    hook_frame.draw();
    hook_frame.draw();
    ASSERT_TRUE(std::get<bool>(veskui::config::get_config("test").current_value("unlock")));
    const std::vector<uint32_t> unlocked = hook_frame.draw();
    for (size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(options[i + 4]->get_option_id());
        EXPECT_EQ(brightest(unlocked, w, h, options[i + 4]->get_name_label()->get_rml_element()),
                  brightest(unlocked, w, h, options[i]->get_name_label()->get_rml_element()));
        EXPECT_GT(brightest(unlocked, w, h, control_of(options[i + 4])) * 4,
                  brightest(unlocked, w, h, control_of(options[i])) * 3);
    }
}


// The four settings the console's threads read (rumble on the VI thread, the
// dead zone on the controller thread, the volume on the audio thread, mouse
// sensitivity on the main loop) while the user moves their sliders.
class SettingsAcrossThreads : public ConfigWindowDraw {
protected:
    void SetUp() override {
        ConfigWindowDraw::SetUp();
        if (IsSkipped()) return;
        // Stored values from an earlier run, read when the groups load.
        std::ofstream(dir / "general.json")
            << R"({"rumble_strength": 60, "mouse_sensitivity": 30, "joystick_deadzone": 12, "debug_mode": false,)"
            << R"( "background_input_mode": "On"})";
        std::ofstream(dir / "sound.json") << R"({"main_volume": 40})";
        veskui::config::detail::reset_registry();
        veskui::config::GeneralTabOptions rows;
        rows.rumble_strength = true;
        rows.mouse_sensitivity = true;
        veskui::config::create_general_tab(rows, "General");
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::create_controls_tab("Controls");
        veskui::config::create_sound_tab("Sound");
        veskui::config::finalize();
    }
};

struct FourSettings {
    double rumble, mouse, deadzone, volume;
    bool operator==(const FourSettings&) const = default;
};

FourSettings read_four() {
    EXPECT_TRUE(veskui::config::has_rumble_strength());
    EXPECT_TRUE(veskui::config::has_mouse_sensitivity());
    return {veskui::config::get_rumble_strength(), veskui::config::get_mouse_sensitivity(),
            veskui::config::get_joystick_deadzone(), veskui::config::get_main_volume()};
}

TEST_F(SettingsAcrossThreads, ConsoleThreadsReadWhatTheSlidersApplyWhileTheyMove) {
    EXPECT_EQ(read_four(), (FourSettings{60, 30, 12, 40})) << "the stored values";
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
    hook_frame.draw();
    veskui::config::open_modal();
    hook_frame.draw();

    // A console thread reads all the time; every value it sees is one a
    // slider can set (a whole percentage).
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> odd{0};
    std::thread console([&] {
        while (!stop.load()) {
            for (double v : {veskui::config::get_rumble_strength(), veskui::config::get_mouse_sensitivity(),
                             veskui::config::get_joystick_deadzone(), veskui::config::get_main_volume()}) {
                odd += !(v >= 0.0 && v <= 100.0 && v == double(int(v)));
            }
            odd += !veskui::config::has_rumble_strength();
            ++reads;
        }
    });

    veskui::TabbedModal* modal = veskui::config::get_modal();
    const auto page = [&] {
        return dynamic_cast<veskui::ConfigPageOptionsMenu*>(modal->get_body()->get_children().at(0));
    };
    const auto slider_of = [&](size_t option) {
        auto* number = dynamic_cast<veskui::ConfigOptionNumber*>(page()->get_option_elements().at(option));
        EXPECT_NE(number, nullptr);
        return number->get_slider()->get_track()->get_rml_element();
    };
    struct Move {
        int tab;        // 0 General, 3 Sound
        size_t option;  // on its page
        float across;   // of the slider's track
    } moves[] = {{0, 1, 0.9f}, {0, 2, 0.2f}, {0, 3, 0.5f}, {0, 1, 0.1f}, {3, 0, 0.75f}, {3, 0, 0.3f}};
    int tab = 0;
    for (const Move& m : moves) {
        if (m.tab != tab) {
            click(modal->get_tab_set()->get_tabs().at(size_t(m.tab))->get_rml_element(), 0.5f);
            hook_frame.draw();
            hook_frame.draw();
            tab = m.tab;
        }
        click(slider_of(m.option), m.across);
        hook_frame.draw();
        hook_frame.draw();
    }
    // The reader saw each applied value at least once by now.
    const int seen = reads.load();
    while (reads.load() < seen + 10) std::this_thread::yield();
    stop.store(true);
    console.join();
    EXPECT_EQ(odd.load(), 0);

    // What the threads read now is what the groups hold.
    const auto held = [](const char* group, const char* id) {
        return std::get<double>(veskui::config::get_config(group).current_value(id));
    };
    const FourSettings applied{held("general", "rumble_strength"), held("general", "mouse_sensitivity"),
                               held("general", "joystick_deadzone"), held("sound", "main_volume")};
    EXPECT_EQ(read_four(), applied);
    EXPECT_NEAR(applied.rumble, 10.0, 2.0);
    EXPECT_NEAR(applied.mouse, 20.0, 2.0);
    EXPECT_NEAR(applied.deadzone, 50.0, 2.0);
    EXPECT_NEAR(applied.volume, 30.0, 2.0);
}


// An installed mod, and its next version to drop on the launcher.
class OverwriteQuestionDraw : public ConfigWindowDraw {
protected:
    void SetUp() override {
        ConfigWindowDraw::SetUp();
        if (IsSkipped()) return;
        auto& r = vesk::mods::registry();
        vesk::mods::clear_mod_list();
        r.add_game("vd");
        std::filesystem::create_directories(dir / "mods");
        std::filesystem::create_directories(dir / "mod_config");
        std::filesystem::create_directories(dir / "drops");
        r.set_mods_json_path(dir / "mods.json");
        r.set_mod_config_folder(dir / "mod_config");
        veskui::update_game_mod_id("vd");
        update = dir / "drops" / "a.vkm";
        installtest::write_zip(update, {{"mod.json", installtest::manifest("a", "Mod A", "1.1.0")}, {"data.bin", "new"}});
    }
    void TearDown() override {
        fwtest::leave_mod_list();
        vesk::mods::clear_mod_list();
        veskui::update_game_mod_id("");
        ConfigWindowDraw::TearDown();
    }
    void install_first_version() {
        installtest::write_zip(dir / "mods" / "a.vkm",
                               {{"mod.json", installtest::manifest("a", "Mod A", "1.0.0")}, {"data.bin", "old"}});
        testing::internal::CaptureStdout();
        vesk::mods::rescan_mod_folder();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(vesk::mods::mod_summary("a").has_value());
    }
    std::filesystem::path update;
};

// Light pixels (red and green both high: the ring's warm light colour, unlike
// the buttons' red and green outlines and the dark box) in a band a few
// pixels wide just outside an element's box.
size_t ring_pixels(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, Rml::Element* e) {
    const int x0 = int(e->GetAbsoluteLeft()), y0 = int(e->GetAbsoluteTop());
    const int x1 = x0 + int(e->GetOffsetWidth()), y1 = y0 + int(e->GetOffsetHeight());
    size_t count = 0;
    for (int y = std::max(0, y0 - 8); y < std::min(int(h), y1 + 8); ++y) {
        for (int x = std::max(0, x0 - 8); x < std::min(int(w), x1 + 8); ++x) {
            if (x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1) continue;  // the button itself
            const uint32_t p = pixels[size_t(y) * w + size_t(x)];
            count += ((p >> 16) & 0xFF) > 140 && ((p >> 8) & 0xFF) > 110;
        }
    }
    return count;
}

// The overwrite question opens with its focus on "Cancel", and the focus is
// drawn at once, whether the pointer or a key was used last; Return answers
// "Cancel" and the installed version stays.
TEST_F(OverwriteQuestionDraw, TheQuestionsFocusOnCancelIsDrawnWhenItOpens) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    for (const char* last_used : {"pointer", "keys"}) {
        SCOPED_TRACE(std::string(last_used) + " used last");
        install_first_version();
        const std::string installed = installtest::read_file(dir / "mods" / "a.vkm");
        veskui::init_hook(renderInterface.get(), device.get());
        veskui::update_game_mod_id("vd");  // the launcher's game, as the program registers it
        constexpr uint32_t w = 1280, h = 720;
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
        hook_frame.draw();
        hook_frame.draw();
        if (last_used == std::string("pointer")) {
            for (int x : {300, 500}) {
                SDL_Event motion{};
                motion.type = SDL_MOUSEMOTION;
                motion.motion.x = x;
                motion.motion.y = 650;
                ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
            }
            veskinput::poll_sdl_events();
        } else {
            press_key(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE);
        }
        hook_frame.draw();
        ASSERT_EQ(veskui::is_mouse_input_active(), last_used == std::string("pointer"));

        ASSERT_NO_FATAL_FAILURE(drop_on_window({update}));
        hook_frame.draw();
        hook_frame.draw();
        const std::vector<uint32_t> pixels = hook_frame.draw();

        const veskui::PromptParts prompt = veskui::get_prompt_parts();
        ASSERT_TRUE(veskui::is_context_shown(prompt.context));
        veskui::ContextId context = prompt.context;
        context.open();
        EXPECT_EQ(prompt.header->get_rml_element()->GetInnerRML(), "Overwrite Mods?");
        EXPECT_EQ(context.get_focused_element(), prompt.cancel);
        EXPECT_TRUE(prompt.cancel->is_style_enabled("focus"));
        EXPECT_FALSE(prompt.confirm->is_style_enabled("focus"));
        Rml::Element* cancel = prompt.cancel->get_rml_element();
        Rml::Element* confirm = prompt.confirm->get_rml_element();
        const size_t around_cancel = ring_pixels(pixels, w, h, cancel);
        const size_t around_confirm = ring_pixels(pixels, w, h, confirm);
        context.close();
        EXPECT_GT(around_cancel, 100u) << "no ring is drawn around Cancel";
        EXPECT_LT(around_confirm, 10u);

        if (last_used == std::string("keys")) {
            // The pointer moved away, over the dimmed window: the ring goes,
            // and the next key gives the focus back to Cancel.
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.x = 640;
            motion.motion.y = 150;
            ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
            veskinput::poll_sdl_events();
            hook_frame.draw();
            ASSERT_TRUE(veskui::is_mouse_input_active());
            EXPECT_FALSE(prompt.cancel->is_style_enabled("focus"));
        }
        press_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
        hook_frame.draw();
        hook_frame.draw();
        EXPECT_FALSE(veskui::is_context_shown(prompt.context));
        EXPECT_EQ(installtest::read_file(dir / "mods" / "a.vkm"), installed) << "Return overwrote the mod";
        EXPECT_FALSE(std::filesystem::exists(dir / "mods" / "a.vkm.new"));
        veskui::deinit_hook();
        register_and_load();
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// "Overwrite" clicked, and the installed mod cannot be put in place: its
// staged copy was taken away meanwhile, its back-up name is a folder that
// cannot be removed, or the installed file was made immutable. The window
// says so, with why, as it says every refusal, the installed version is kept,
// and the other mod of the drop is installed.
TEST_F(OverwriteQuestionDraw, AnOverwriteThatCannotRenameIsToldAndKeepsTheInstalledMod) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path fresh = dir / "drops" / "fresh.vkm";
    installtest::write_zip(fresh, {{"mod.json", installtest::manifest("fresh", "Fresh", "1.0.0")}});
    struct Case {
        const char* what;
        bool (*spoil)(const std::filesystem::path& mods); // false: not on this file system
        std::string said;
    } cases[] = {
        {"the staged copy taken away",
         [](const std::filesystem::path& m) { return std::filesystem::remove(m / "a.vkm.new"); },
         "Unable to rename a.vkm: No such file or directory."},
        {"the installed file made immutable",
         [](const std::filesystem::path& m) { return installtest::set_immutable(m / "a.vkm", true); },
         "Unable to rename a.vkm: Operation not permitted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(mods / "fresh.vkm", ec);
        std::filesystem::remove_all(mods / "a.vkm.old", ec);
        install_first_version();
        const std::string installed = installtest::read_file(mods / "a.vkm");
        veskui::init_hook(renderInterface.get(), device.get());
        veskui::update_game_mod_id("vd");
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280,
                                         720);
        hook_frame.draw();
        ASSERT_NO_FATAL_FAILURE(drop_on_window({update, fresh}));
        hook_frame.draw();
        hook_frame.draw();
        const veskui::PromptParts prompt = veskui::get_prompt_parts();
        ASSERT_TRUE(veskui::is_context_shown(prompt.context));
        ASSERT_EQ(prompt.header->get_rml_element()->GetInnerRML(), "Overwrite Mods?");

        if (!c.spoil(mods)) {
            std::printf("skipped \"%s\": this file system cannot do it here\n", c.what);
            veskui::deinit_hook();
            register_and_load();
            continue;
        }
        click(prompt.confirm->get_rml_element(), 0.5f);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) hook_frame.draw();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(veskui::is_context_shown(prompt.context)) << "the failure was not told";
        EXPECT_EQ(prompt.header->get_rml_element()->GetInnerRML(), "Error Installing Mods");
        EXPECT_EQ(prompt.content->get_rml_element()->GetInnerRML(), c.said);
        installtest::set_immutable(mods / "a.vkm", false);
        EXPECT_EQ(prompt.cancel->get_label()->get_rml_element()->GetInnerRML(), "OK");
        EXPECT_EQ(installtest::read_file(mods / "a.vkm"), installed) << "the installed mod was lost";
        EXPECT_FALSE(std::filesystem::exists(mods / "a.vkm.new"));
        EXPECT_EQ(installtest::read_file(mods / "fresh.vkm"), installtest::read_file(fresh));

        press_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
        hook_frame.draw();
        hook_frame.draw();
        EXPECT_FALSE(veskui::is_context_shown(prompt.context));
        veskui::deinit_hook();
        register_and_load();
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace

namespace {

// Folder mods in the data folder, for the game the launcher offers.
class FolderModsDraw : public ConfigWindowDraw {
protected:
    void SetUp() override {
        ConfigWindowDraw::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        events_started = true;
        std::filesystem::create_directories(dir / "drops");
        auto& r = vesk::mods::registry();
        vesk::mods::clear_mod_list();
        r.add_game("vd");
        r.set_mods_json_path(dir / "mods.json");
        r.set_mod_config_folder(dir / "mod_config");
        veskui::update_game_mod_id("vd");
    }
    void TearDown() override {
        veskui::update_game_mod_id("");
        fwtest::leave_mod_list();
        vesk::mods::clear_mod_list();
        if (events_started) SDL_QuitSubSystem(SDL_INIT_EVENTS);
        ConfigWindowDraw::TearDown();
    }
    // more: further members of the manifest, each followed by a comma.
    void add_mod(const std::string& id, const std::vector<char>& thumb, const std::string& more = "",
                 const char* thumb_file = "thumb.png") {
        const std::filesystem::path folder = dir / "mods" / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "mod.json") << R"({"game_id":"vd","id":")" << id << R"(","display_name":")" << id
                                           << R"(",)" << more
                                           << R"("version":"1.0.0","authors":["A"],"minimum_vesk_version":"0.0.0"})";
        if (!thumb.empty()) {
            std::ofstream(folder / thumb_file, std::ios::binary).write(thumb.data(), std::streamsize(thumb.size()));
        }
    }
    void scan() {
        testing::internal::CaptureStdout();
        vesk::mods::registry().scan_folder(dir / "mods");
        vesk::mods::registry().apply_mods_json();
        testing::internal::GetCapturedStdout();
    }
    // The window opened over the launcher, its Mods tab chosen with the pointer, drawn.
    std::unique_ptr<fwtest::DrawHookFrame> open_mods_tab() {
        veskui::register_primary_font("Exo2.ttf", "Exo 2");
        veskui::init_hook(renderInterface.get(), device.get());
        veskui::update_game_mod_id("vd");  // the launcher's game, as the program registers it
        auto frame = std::make_unique<fwtest::DrawHookFrame>(
            device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 1280, 720);
        frame->draw();
        veskui::config::open_modal();
        frame->draw();
        click(veskui::config::get_modal()->get_tab_set()->get_tabs().at(4)->get_rml_element(), 0.5f);
        for (int i = 0; i < 3; ++i) frame->draw();
        return frame;
    }
    bool events_started = false;
};

// One with a thumbnail that claims a gigabyte once decoded (a 16384 x 16384
// one-bit PNG of a few hundred kilobytes).
class ModThumbnailsDraw : public FolderModsDraw {
protected:
    // The Mods tab with `count` entries, each chosen with the pointer in turn.
    std::unique_ptr<fwtest::DrawHookFrame> choose_each_entry(size_t count) {
        std::unique_ptr<fwtest::DrawHookFrame> frame = open_mods_tab();
        veskui::ModMenu* menu = veskui::get_mod_menu();
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr) return frame;
        EXPECT_EQ(menu->get_entries().size(), count);
        for (veskui::ModEntryButton* entry : menu->get_entries()) {
            click(entry->get_rml_element(), 0.5f);
            frame->draw();
            frame->draw();
        }
        return frame;
    }
    // Only the mod named has its thumbnail drawn; the others keep the placeholder.
    static void expect_thumbnail_only_for(const std::string& drawn) {
        veskui::ModMenu* menu = veskui::get_mod_menu();
        ASSERT_NE(menu, nullptr);
        for (veskui::ModEntryButton* entry : menu->get_entries()) {
            const std::string id = menu->get_mods().at(entry->get_index()).mod_id;
            SCOPED_TRACE(id);
            auto* image = dynamic_cast<Rml::ElementImage*>(entry->get_view()->get_thumbnail()->get_rml_element());
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetTexture() == 0, id != drawn);
        }
    }
};

// A 16 x 16 thumbnail of about two kilobytes whose data is a few megabytes of
// deflated zeros: refused while it is inflated, before the decoder takes
// memory for it, and named; the other mod's thumbnail shows.
TEST_F(ModThumbnailsDraw, AThumbnailWhoseDataInflatesPastItsImageIsRefusedUndecoded) {
    const std::vector<char> bomb = fwtest::blank_png(16, 16, 8, uint64_t(4) << 20);
    ASSERT_LT(bomb.size(), 8192u);
    add_mod("bomb", bomb);
    add_mod("small", fwtest::blank_png(64, 64, 8));
    testing::internal::CaptureStdout();
    vesk::mods::registry().scan_folder(dir / "mods");
    vesk::mods::registry().apply_mods_json();
    testing::internal::GetCapturedStdout();

    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    veskui::update_game_mod_id("vd");
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 800, 600);
    hook_frame.draw();
    veskui::config::open_modal();
    (void)Ilvo::takeLargestDecodeRequest();
    testing::internal::CaptureStderr();
    select("mods");
    for (int i = 0; i < 4; ++i) hook_frame.draw();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Mod \"bomb\": thumb.png refused: its image data inflates past the 272 bytes of a 16 x 16 "
                        "image.\n"),
              std::string::npos)
        << said;
    // The 64 x 64 thumbnail's own blocks, a few kilobytes each, were the largest.
    EXPECT_LE(Ilvo::takeLargestDecodeRequest(), uint64_t(64) << 10);

    veskui::ModMenu* menu = veskui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->get_entries().size(), 2u);
    for (veskui::ModEntryButton* entry : menu->get_entries()) {
        const std::string id = menu->get_mods().at(entry->get_index()).mod_id;
        SCOPED_TRACE(id);
        auto* image = dynamic_cast<Rml::ElementImage*>(entry->get_view()->get_thumbnail()->get_rml_element());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetTexture() == 0, id == "bomb");
    }
}

TEST_F(ModThumbnailsDraw, AThumbnailPastItsBudgetKeepsThePlaceholderAndIsNamed) {
    add_mod("huge", fwtest::blank_png(16384, 16384));
    add_mod("small", fwtest::blank_png(64, 64, 8));
    scan();

    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    // The launcher takes the first registered game's id, which earlier tests
    // in this process may have registered without one.
    veskui::update_game_mod_id("vd");
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 800, 600);
    hook_frame.draw();
    veskui::config::open_modal();
    testing::internal::CaptureStderr();
    select("mods");
    for (int i = 0; i < 4; ++i) hook_frame.draw();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Mod \"huge\": thumb.png refused: a 16384 x 16384 image takes 1073741824 bytes, more than "
                        "the thumbnail budget of 16777216.\n"),
              std::string::npos)
        << said;

    veskui::ModMenu* menu = veskui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->get_entries().size(), 2u);
    for (veskui::ModEntryButton* entry : menu->get_entries()) {
        const std::string id = menu->get_mods().at(entry->get_index()).mod_id;
        SCOPED_TRACE(id);
        auto* image = dynamic_cast<Rml::ElementImage*>(entry->get_view()->get_thumbnail()->get_rml_element());
        ASSERT_NE(image, nullptr);
        // The refused one keeps no texture: the entry's placeholder shows.
        EXPECT_EQ(image->GetTexture() == 0, id == "huge");
    }
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The list is built again and again (the refresh button, each entry chosen
// shows its thumbnail in the details, a drop): each refused file is told
// once, a second mod's copy of it once more.
TEST_F(ModThumbnailsDraw, ARefusedThumbnailIsToldOncePerFileHoweverOftenTheListIsBuilt) {
    const std::vector<char> huge = fwtest::blank_png(16384, 16384);
    add_mod("huge", huge);
    add_mod("twin", huge);
    add_mod("small", fwtest::blank_png(64, 64, 8));
    scan();
    const std::filesystem::path dropped = dir / "drops" / "late.vkm";
    installtest::write_zip(dropped, {{"mod.json", installtest::manifest("late", "Late", "1.0.0")}});

    const auto use_the_list = [&] {
        std::unique_ptr<fwtest::DrawHookFrame> frame = open_mods_tab();
        fwtest::DrawHookFrame& hook_frame = *frame;
        veskui::ModMenu* menu = veskui::get_mod_menu();
        ASSERT_NE(menu, nullptr);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(menu->get_entries().size(), 3u + size_t(round));
            for (veskui::ModEntryButton* entry : menu->get_entries()) {
                click(entry->get_rml_element(), 0.5f);
                hook_frame.draw();
                hook_frame.draw();
            }
            for (int press = 0; press < 2; ++press) {
                click(menu->get_refresh_button()->get_rml_element(), 0.5f);
                for (int i = 0; i < 3; ++i) hook_frame.draw();
            }
            if (round == 0) {
                drop_on_window({dropped});
                for (int i = 0; i < 3; ++i) hook_frame.draw();
            }
        }
    };
    testing::internal::CaptureStderr();
    use_the_list();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string refusal = ": thumb.png refused: a 16384 x 16384 image takes 1073741824 bytes";
    EXPECT_EQ(count_of(said, "Mod \"huge\"" + refusal), 1u) << said;
    EXPECT_EQ(count_of(said, "Mod \"twin\"" + refusal), 1u) << said;
    EXPECT_EQ(count_of(said, "refused"), 2u) << said;
}

// A JPEG saved as thumb.png, and a PNG whose data stops before its zlib
// checksum (it inflates within its image, and the decoder then refuses it):
// each is named once with why, however often the list is built, and keeps
// the placeholder; the good one shows.
TEST_F(ModThumbnailsDraw, AThumbnailTheDecoderCannotReadIsNamedOnceWithWhy) {
    const std::string jpeg = Ilvo::test::jpegFile();
    const std::string cut = Ilvo::test::pngWithoutChecksum(16);
    add_mod("jpeg", {jpeg.begin(), jpeg.end()});
    add_mod("cut", {cut.begin(), cut.end()});
    add_mod("small", fwtest::blank_png(64, 64, 8));
    scan();

    testing::internal::CaptureStderr();
    std::unique_ptr<fwtest::DrawHookFrame> frame = choose_each_entry(3);
    veskui::ModMenu* menu = veskui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    click(menu->get_refresh_button()->get_rml_element(), 0.5f);
    for (int i = 0; i < 3; ++i) frame->draw();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(said, "Mod \"jpeg\": thumb.png refused: it is a JPEG image, and only PNG and DDS images are "
                             "read.\n"),
              1u)
        << said;
    EXPECT_EQ(count_of(said, "Mod \"cut\": thumb.png refused: its image data ends before its compressed stream does ("),
              1u)
        << said;
    EXPECT_EQ(count_of(said, "refused"), 2u) << said;

    ASSERT_EQ(menu->get_entries().size(), 3u);
    expect_thumbnail_only_for("small");
}

// A thumb.dds whose bytes are no DDS file is named as the file it is, also
// where a thumb.png beside it would have been good; a PNG saved as thumb.dds
// is drawn.
TEST_F(ModThumbnailsDraw, ARefusedThumbDdsIsNamedAsItselfWhateverItsBytesAre) {
    const std::string jpeg = Ilvo::test::jpegFile();
    const std::string gif = "GIF89a";
    add_mod("jpeg", {jpeg.begin(), jpeg.end()}, "", "thumb.dds");
    add_mod("gif", {gif.begin(), gif.end()}, "", "thumb.dds");
    add_mod("both", {gif.begin(), gif.end()}, "", "thumb.dds");
    const std::vector<char> good = fwtest::blank_png(64, 64, 8);
    std::ofstream(dir / "mods" / "both" / "thumb.png", std::ios::binary)
        .write(good.data(), std::streamsize(good.size()));
    add_mod("png", good, "", "thumb.dds");
    scan();

    testing::internal::CaptureStderr();
    std::unique_ptr<fwtest::DrawHookFrame> frame = choose_each_entry(4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(said, "Mod \"jpeg\": thumb.dds refused: it is a JPEG image, and only PNG and DDS images are "
                             "read.\n"),
              1u)
        << said;
    EXPECT_EQ(count_of(said, "Mod \"gif\": thumb.dds refused: it is neither a PNG nor a DDS image.\n"), 1u) << said;
    EXPECT_EQ(count_of(said, "Mod \"both\": thumb.dds refused: it is neither a PNG nor a DDS image.\n"), 1u) << said;
    EXPECT_EQ(count_of(said, "refused"), 3u) << said;
    expect_thumbnail_only_for("png");
}

} // namespace

namespace {

// The text of a laid-out element as it is drawn: one string a line, top to
// bottom, each the runs of text at that height joined left to right.
std::vector<std::string> drawn_lines(Rml::Element* e) {
    std::map<int, std::map<float, std::string>> rows;
    std::vector<Rml::Element*> stack{e};
    while (!stack.empty()) {
        Rml::Element* at = stack.back();
        stack.pop_back();
        for (const Rml::TextLine& line : at->text_lines_) {
            // A line's place is kept from its own text run's box.
            rows[int(std::lround(at->GetAbsoluteTop() + line.position.y))][at->GetAbsoluteLeft() + line.position.x] +=
                line.text;
        }
        for (int i = 0; i < at->GetNumChildren(); ++i) stack.push_back(at->GetChild(i));
    }
    std::vector<std::string> out;
    for (const auto& [y, runs] : rows) {
        std::string text;
        for (const auto& [x, run] : runs) text += run;
        out.push_back(text);
    }
    return out;
}

// A long path without spaces in the window's prompt (a refusal naming the
// mods folder) breaks inside the prompt at 800x600: every drawn line stays
// within the prompt's text, and all of the text is drawn.
TEST_F(ConfigWindowDraw, ALongPathInThePromptWrapsInsideIt) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 800, 600);
    hook_frame.draw();
    std::string folder = "/home/someone";
    for (int i = 0; i < 12; ++i) folder += "/a_rather_long_folder_name_" + std::to_string(i);
    const std::string text = "Unable to install a.vkm to mod directory: a file named a.vkm.new is in the way in " +
                             folder + "/mods; move or rename it.";
    veskui::open_info_prompt("Error Installing Mods", text, "OK", [] {}, veskui::ButtonStyle::Primary);
    hook_frame.draw();
    hook_frame.draw();
    const veskui::PromptParts prompt = veskui::get_prompt_parts();
    ASSERT_TRUE(veskui::is_context_shown(prompt.context));
    Rml::Element* content = prompt.content->get_rml_element();
    const float left = content->GetAbsoluteLeft(), right = left + content->GetOffsetWidth();
    ASSERT_GT(right - left, 100.0f);
    EXPECT_LE(right, 800.0f);
    std::string drawn;
    std::vector<Rml::Element*> stack{content};
    while (!stack.empty()) {
        Rml::Element* at = stack.back();
        stack.pop_back();
        for (const Rml::TextLine& line : at->text_lines_) {
            const float x = at->GetAbsoluteLeft() + line.position.x;
            EXPECT_GE(x, left - 0.5f) << line.text;
            EXPECT_LE(x + line.width, right + 0.5f) << line.text;
            drawn += line.text;
        }
        for (int i = 0; i < at->GetNumChildren(); ++i) stack.push_back(at->GetChild(i));
    }
    std::string letters;
    for (char c : text) if (c != ' ') letters += c;
    drawn.erase(std::remove(drawn.begin(), drawn.end(), ' '), drawn.end());
    EXPECT_EQ(drawn, letters);
    veskui::close_prompt();
    hook_frame.draw();
    veskui::deinit_hook();
}

// A mod's option description holds the controls a manifest can carry: in the
// mod's options window it is drawn as the mod's details panel draws the
// mod's own description, with CR, LF and U+2028 as line breaks, a tab as a
// space and the other controls as their escapes, as the messages show them.
TEST_F(FolderModsDraw, AModsOptionDescriptionIsDrawnAsItsDetailsAreWithItsControlsShownAsEscapes) {
    const std::string text_json = R"(TAB[\t] CR[\r] LF[\n] SOH[\u0001] BEL[\u0007] LS[\u2028] DEL[\u007f] end)";
    const std::vector<std::string> lines = {"TAB[ ] CR[", "] LF[", R"(] SOH[\x01] BEL[\x07] LS[)", R"(] DEL[\x7F] end)"};
    add_mod("d", {},
            R"("description":")" + text_json + R"(","config_schema":{"options":[{"id":"fast","name":"Fast",)" +
                R"("description":")" + text_json + R"(","type":"Bool","default":false}]},)");
    scan();
    ASSERT_TRUE(vesk::mods::mod_summary("d").has_value());
    std::unique_ptr<fwtest::DrawHookFrame> frame = open_mods_tab();
    fwtest::DrawHookFrame& hook_frame = *frame;
    veskui::ModMenu* menu = veskui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->get_entries().size(), 1u);
    EXPECT_EQ(drawn_lines(menu->get_details_panel()->get_description_label()->get_rml_element()), lines);

    click(menu->get_details_panel()->get_configure_button()->get_rml_element(), 0.5f);
    hook_frame.draw();
    hook_frame.draw();
    veskui::Modal* options_window = veskui::get_mod_config_modal();
    ASSERT_NE(options_window, nullptr);
    ASSERT_TRUE(veskui::is_context_shown(options_window->get_context()));
    auto* page = dynamic_cast<veskui::ConfigPageOptionsMenu*>(options_window->get_body()->get_children().at(0));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->get_option_elements().size(), 1u);
    // The pointer comes to rest on the option.
    Rml::Element* option = page->get_option_elements()[0]->get_rml_element();
    for (int dx : {0, 8}) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = int(option->GetAbsoluteLeft() + option->GetOffsetWidth() / 4) + dx;
        motion.motion.y = int(option->GetAbsoluteTop() + option->GetOffsetHeight() / 2);
        veskui::queue_event(motion);
    }
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    EXPECT_EQ(drawn_lines(page->get_description_label()->get_rml_element()), lines);
}

// Mods dropped on the launcher after the window was opened and closed: the
// window opens on the Mods tab, and that tab is the one drawn selected, as
// when the launcher's own entries open it.
class DroppedModsDraw : public FolderModsDraw {
protected:
    void SetUp() override {
        FolderModsDraw::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (int i = 0; i < 9; ++i) {
            const std::string id = "m" + std::to_string(i);
            drops.push_back(dir / "drops" / (id + ".vkm"));
            installtest::write_zip(drops.back(), {{"mod.json", installtest::manifest(id, "Mod " + id, "1.0.0")}});
        }
    }
    // The launcher's entries for this game, in place of the first registered one's.
    static veskui::GameOptionsMenu* offer_game() {
        veskui::ContextId c = veskui::get_launcher_context();
        c.open();
        veskui::GameOptionsMenu* options = veskui::get_launcher_menu()->add_game_options_menu(
            "vd.dropped.game", "vd", "Dropped", {}, veskui::GameOptionsMenuLayout::Center);
        options->add_default_options();
        c.close();
        return options;
    }
    std::vector<std::filesystem::path> drops;
};

TEST_F(DroppedModsDraw, TheTabShownAfterADropIsTheOneDrawnSelected) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    struct Case {
        const char* path;
        std::vector<size_t> tabs;  // clicked after Settings opened the window
        bool escape_and_drop;
    } cases[] = {
        {"Settings, Mods", {4}, false},
        {"Settings, Mods, Graphics, Escape, drop", {4, 1}, true},
        {"Settings, Escape, drop", {}, true},
    };
    constexpr uint32_t w = 1280, h = 720;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        vesk::mods::clear_mod_list();
        std::filesystem::remove_all(dir / "mods");
        std::filesystem::create_directories(dir / "mods");
        veskui::init_hook(renderInterface.get(), device.get());
        veskui::GameOptionsMenu* launcher = offer_game();
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
        hook_frame.draw();
        hook_frame.draw();
        ASSERT_EQ(launcher->get_options().at(2)->get_text(), "Settings");
        // Near its left end: the entries' column is shifted by a transform.
        click(launcher->get_options()[2]->get_rml_element(), 0.05f);
        hook_frame.draw();
        hook_frame.draw();
        veskui::TabbedModal* modal = veskui::config::get_modal();
        ASSERT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
        for (size_t tab : c.tabs) {
            click(modal->get_tab_set()->get_tabs().at(tab)->get_rml_element(), 0.5f);
            hook_frame.draw();
            hook_frame.draw();
        }
        if (c.escape_and_drop) {
            press_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
            hook_frame.draw();
            hook_frame.draw();
            ASSERT_FALSE(veskui::is_context_shown(veskui::config::get_modal_context()));
            ASSERT_TRUE(veskui::is_context_shown(veskui::get_launcher_context()));
            drop_on_window(drops);
            for (int i = 0; i < 3; ++i) hook_frame.draw();
            ASSERT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
            ASSERT_NE(veskui::get_mod_menu(), nullptr);
            EXPECT_EQ(veskui::get_mod_menu()->get_entries().size(), 9u);
        }
        const std::vector<uint32_t> pixels = hook_frame.draw();
        EXPECT_EQ(modal->get_current_tab(), 4);
        EXPECT_EQ(modal->get_built_tab(), 4);
        const std::vector<veskui::Tab*>& tabs = modal->get_tab_set()->get_tabs();
        for (size_t i = 0; i < tabs.size(); ++i) {
            const size_t warm = fwtest::warm_pixels(pixels, w, h, tabs[i]->label->get_rml_element());
            if (i == 4) {
                EXPECT_GT(warm, 30u) << "the shown tab is not drawn selected";
                EXPECT_TRUE(tabs[i]->is_style_enabled("checked"));
            } else {
                EXPECT_EQ(warm, 0u) << "tab " << i << " is drawn selected";
                EXPECT_FALSE(tabs[i]->is_style_enabled("checked")) << i;
            }
        }
        veskui::ContextId context = veskui::config::get_modal_context();
        context.open();
        EXPECT_EQ(context.get_focused_element(), tabs[4]);
        context.close();
        veskui::deinit_hook();
        register_and_load();
    }
}

} // namespace


namespace {

// The program's own threads: a main loop that reads SDL's queue every
// millisecond, as the runtime's does, while the test draws the UI's frames;
// what the user does reaches SDL's queue as the window system hands it over.
class ProgramLoopDraw : public DroppedModsDraw {
protected:
    void SetUp() override {
        DroppedModsDraw::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vesk::exit_requested.store(false);
        std::filesystem::create_directories(dir / "mods");
        veskui::register_primary_font("Exo2.ttf", "Exo 2");
        veskui::init_hook(renderInterface.get(), device.get());
        launcher = offer_game();
        loop = std::thread([this] {
            while (!stop_loop.load() && !vesk::exit_requested.load()) {
                veskinput::poll_sdl_events();
                passes.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void TearDown() override {
        stop_loop.store(true);
        if (loop.joinable()) loop.join();
        veskinput::finish_held_ui_work();  // nothing may wait into the next test
        veskui::finish_waiting_drops_at_exit();
        // What the program's end told the user with no box to show it in
        // waits for a window no later start of this process should show.
        veskui::discard_window_error_messages();
        veskinput::detail::reset_events();  // a quit the loop ended on stops its event reading
        veskui::set_file_dialogs_backend(nullptr);
        vesk::exit_requested.store(false);
        vesk::game_status.store(0);
        DroppedModsDraw::TearDown();
    }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void push_click(int x, int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = x;
        motion.motion.y = y;
        push(motion);
        for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event b{};
            b.type = type;
            b.button.button = SDL_BUTTON_LEFT;
            b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            b.button.x = x;
            b.button.y = y;
            push(b);
        }
    }
    // Near its left end: the launcher's column is shifted by a transform.
    static void push_click(Rml::Element* e, float across) {
        push_click(int(e->GetAbsoluteLeft() + e->GetOffsetWidth() * across), int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2));
    }
    // Until the main loop has gone round a few more times: what it read has
    // been handled as far as it goes without the UI.
    void wait_for_passes(int more = 5) {
        const int until = passes.load() + more;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (passes.load() < until && !vesk::exit_requested.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (passes.load() < until && !vesk::exit_requested.load()) {
            ADD_FAILURE() << "the program loop made no " << more << " passes in 60 seconds";
        }
    }
    bool all_installed() const {
        return std::all_of(drops.begin(), drops.end(), [&](const std::filesystem::path& p) {
            return std::filesystem::exists(dir / "mods" / p.filename());
        });
    }
    // Frames until the condition holds after one; false when it has not
    // within a minute (what other threads do first takes longer on a
    // loaded machine).
    template <typename Done> bool draw_until(fwtest::DrawHookFrame& frame, Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            frame.draw();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Which tabs the frame draws with the focus pulse's warm colour.
    static std::vector<size_t> lit_tabs(veskui::TabbedModal* modal, const std::vector<uint32_t>& pixels) {
        std::vector<size_t> lit;
        const std::vector<veskui::Tab*>& tabs = modal->get_tab_set()->get_tabs();
        for (size_t i = 0; i < tabs.size(); ++i) {
            if (fwtest::warm_pixels(pixels, w, h, tabs[i]->label->get_rml_element()) > 30) lit.push_back(i);
        }
        return lit;
    }
    static veskui::Element* focused_in(veskui::ContextId context) {
        const bool opened = context.open_if_not_already();
        veskui::Element* focused = context.get_focused_element();
        if (opened) context.close();
        return focused;
    }

    static constexpr uint32_t w = 1280, h = 720;
    veskui::GameOptionsMenu* launcher = nullptr;
    std::thread loop;
    std::atomic<bool> stop_loop{false};
    std::atomic<int> passes{0};
};

// A chooser that stays up while the main loop goes round, then is cancelled;
// it notes what the window showed when it came up.
class SlowCancelledChooser : public veskui::FileDialogsBackend {
public:
    explicit SlowCancelledChooser(std::function<void()> while_up_) : while_up(std::move(while_up_)) {}
    std::optional<std::filesystem::path> open_one() override {
        ++shown;
        window_was_open = veskui::is_context_shown(veskui::config::get_modal_context());
        while_up();
        return std::nullopt;
    }
    std::optional<std::vector<std::filesystem::path>> open_many() override { return std::nullopt; }
    std::function<void()> while_up;
    int shown = 0;
    bool window_was_open = false;
};

// "Load ROM" clicked, then F11 and nine mods dropped before the UI thread has
// drawn again (it is slow, or its frame is long): the chooser comes up first,
// the F11 and the drop wait for it and then both happen; the Mods tab the
// drop opens is the one drawn selected.
TEST_F(ProgramLoopDraw, AClickOnLoadRomAndADropThatFollowsBothHappenInTheirOrder) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    ASSERT_EQ(launcher->get_options().at(0)->get_text(), "Load ROM");
    const std::string windowed = read_file(dir / "graphics.json");
    bool installed_while_up = true;
    bool fullscreen_while_up = true;
    auto chooser_owned = std::make_unique<SlowCancelledChooser>([&] {
        wait_for_passes(50);
        installed_while_up = std::filesystem::exists(dir / "mods" / "m0.vkm");
        fullscreen_while_up = read_file(dir / "graphics.json") != windowed;
    });
    SlowCancelledChooser* chooser = chooser_owned.get();
    veskui::set_file_dialogs_backend(std::move(chooser_owned));

    push_click(launcher->get_options()[0]->get_rml_element(), 0.05f);
    push_key(SDLK_F11, SDL_SCANCODE_F11);
    push_drop(drops);
    wait_for_passes();
    veskui::TabbedModal* modal = veskui::config::get_modal();
    const bool done = draw_until(hook_frame, [&] {
        return all_installed() && !veskui::is_context_shown(veskui::get_prompt_parts().context);
    });
    EXPECT_EQ(chooser->shown, 1) << "the click on Load ROM was forgotten";
    EXPECT_FALSE(chooser->window_was_open) << "the drop went before the click";
    EXPECT_FALSE(installed_while_up) << "the drop did not wait for the chooser";
    EXPECT_FALSE(fullscreen_while_up) << "the F11 did not wait for the chooser";
    ASSERT_TRUE(done) << "the drop did not install its mods after the chooser";
    EXPECT_NE(read_file(dir / "graphics.json"), windowed) << "the F11 was lost";
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    ASSERT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
    EXPECT_EQ(modal->get_current_tab(), 4);
    EXPECT_EQ(lit_tabs(modal, hook_frame.draw()), std::vector<size_t>{4}) << "the Mods tab shown is not the one drawn selected";
    EXPECT_EQ(focused_in(veskui::config::get_modal_context()), modal->get_tab_set()->get_tabs()[4]);
}

// Settings, Escape, then nine mods dropped on the launcher: the window opens
// at the Mods tab, its notice is drawn over it while the main loop stages the
// files and goes, and then the Mods tab is the one drawn selected, with the
// focus; Tab goes on from it as from the Mods tab clicked in the window.
// Whether a frame falls while the files stage is the machine's
// timing: the path is walked again, with new mods, until one did.
TEST_F(ProgramLoopDraw, AfterADropWhoseNoticeWasDrawnTheModsTabIsDrawnSelected) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    veskui::TabbedModal* modal = veskui::config::get_modal();
    const veskui::ContextId window = veskui::config::get_modal_context();
    const veskui::ContextId notice = veskui::get_prompt_parts().context;
    const auto tab_after_a_tab_press = [&] {
        push_key(SDLK_TAB, SDL_SCANCODE_TAB);
        wait_for_passes();
        for (int i = 0; i < 3; ++i) hook_frame.draw();
        return lit_tabs(modal, hook_frame.draw());
    };
    const auto close_window = [&] {
        push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(draw_until(hook_frame, [&] { return !veskui::is_context_shown(window); }));
        hook_frame.draw();
    };
    ASSERT_EQ(launcher->get_options().at(2)->get_text(), "Settings");
    // Packages of a few megabytes: their copies take a few frames' time.
    const std::string payload(size_t(6) << 20, 'p');
    bool notice_drawn = false;
    size_t listed = 0;
    for (int attempt = 0; attempt < 8 && !notice_drawn; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        drops.clear();
        for (int i = 0; i < 9; ++i) {
            const std::string id = "a" + std::to_string(attempt) + "_" + std::to_string(i);
            drops.push_back(dir / "drops" / (id + ".vkm"));
            installtest::write_zip(drops.back(), {{"mod.json", installtest::manifest(id, "Mod " + id, "1.0.0")},
                                                  {"data.bin", payload}});
        }
        push_click(launcher->get_options()[2]->get_rml_element(), 0.05f);
        ASSERT_TRUE(draw_until(hook_frame, [&] { return veskui::is_context_shown(window); }));
        hook_frame.draw();
        close_window();
        if (HasFatalFailure()) return;

        push_drop(drops);
        const bool done = draw_until(hook_frame, [&] {
            const bool up = veskui::is_context_shown(notice);
            notice_drawn = notice_drawn || up;
            return !up && all_installed() && veskui::is_context_shown(window);
        });
        ASSERT_TRUE(done);
        listed += drops.size();
        if (!notice_drawn) {
            close_window();
            if (HasFatalFailure()) return;
        }
    }
    ASSERT_TRUE(notice_drawn) << "no frame fell while the files staged: not the path under test";
    // The loop takes the notice down before it asks the menu to list what
    // it installed: the list follows on a later pass.
    EXPECT_TRUE(draw_until(hook_frame, [&] {
        return veskui::get_mod_menu() != nullptr && veskui::get_mod_menu()->get_entries().size() == listed;
    })) << (veskui::get_mod_menu() == nullptr ? size_t(0) : veskui::get_mod_menu()->get_entries().size())
        << " mods listed of " << listed;
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    EXPECT_EQ(modal->get_current_tab(), 4);
    EXPECT_EQ(lit_tabs(modal, hook_frame.draw()), std::vector<size_t>{4}) << "the Mods tab shown is not the one drawn selected";
    EXPECT_EQ(focused_in(window), modal->get_tab_set()->get_tabs()[4]);
    const std::vector<size_t> after_drop = tab_after_a_tab_press();
    EXPECT_EQ(modal->get_current_tab(), 4);

    // The same from the Mods tab clicked in the window Settings opens.
    close_window();
    if (HasFatalFailure()) return;
    push_click(launcher->get_options()[2]->get_rml_element(), 0.05f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return veskui::is_context_shown(window); }));
    hook_frame.draw();
    push_click(modal->get_tab_set()->get_tabs().at(4)->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return modal->get_built_tab() == 4; }));
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    ASSERT_EQ(lit_tabs(modal, hook_frame.draw()), std::vector<size_t>{4});
    const std::vector<size_t> from_entry = tab_after_a_tab_press();
    EXPECT_EQ(after_drop, from_entry);
    EXPECT_EQ(std::count(after_drop.begin(), after_drop.end(), size_t{0}), 0) << "Tab lit General";
}

// What the prompt shows: its header, and its text.
std::pair<std::string, std::string> prompt_shown() {
    const veskui::PromptParts prompt = veskui::get_prompt_parts();
    if (!veskui::is_context_shown(prompt.context)) return {};
    return {prompt.header->get_rml_element()->GetInnerRML(), prompt.content->get_rml_element()->GetInnerRML()};
}

// Mod A's next version, 2.0.0, among the drops.
std::filesystem::path mod_a_update(const std::filesystem::path& dir) {
    const std::filesystem::path update = dir / "drops" / "a.vkm";
    installtest::write_zip(update, {{"mod.json", installtest::manifest("a", "Mod A", "2.0.0")}});
    return update;
}

// No staged copy is left in the mods folder.
void expect_nothing_staged(const std::filesystem::path& mods) {
    for (const auto& entry : std::filesystem::directory_iterator(mods)) {
        EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
}

// A second drop while the first one's question or message waits for the
// user: the question, with its staged file, stays until it is answered, the
// message until its OK; then the second drop takes its turn and installs,
// and nothing staged is left. All through SDL's queue and the main loop, the
// answer clicked with the pointer.
TEST_F(ProgramLoopDraw, ADropWhileAQuestionOrAMessageWaitsTakesItsTurnOnceItIsAnswered) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path update = dir / "drops" / "a.vkm";
    installtest::write_zip(update, {{"mod.json", installtest::manifest("a", "Mod A", "2.0.0")}, {"data.bin", "new"}});
    const std::filesystem::path broken = dir / "drops" / "broken.vkm";
    installtest::write_file(broken, "not a zip");
    struct Case {
        const char* what;
        std::filesystem::path first;
        const char* header;
        bool overwrite;  // the answer clicked: Overwrite, else Cancel (or OK)
    } cases[] = {
        {"the overwrite question, cancelled", update, "Overwrite Mods?", false},
        {"the overwrite question, answered Overwrite", update, "Overwrite Mods?", true},
        {"a refusal's message", broken, "Error Installing Mods", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(mods / "m1.vkm", ec);
        installtest::write_zip(mods / "a.vkm", {{"mod.json", installtest::manifest("a", "Mod A", "1.0.0")}, {"data.bin", "old"}});
        const std::string installed = installtest::read_file(mods / "a.vkm");
        testing::internal::CaptureStdout();
        vesk::mods::rescan_mod_folder();
        testing::internal::GetCapturedStdout();

        push_drop({c.first});
        ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == c.header; }));
        const std::pair<std::string, std::string> asked = prompt_shown();
        push_drop({drops[1]});
        wait_for_passes(30);
        for (int i = 0; i < 5; ++i) hook_frame.draw();
        wait_for_passes(10);
        for (int i = 0; i < 3; ++i) hook_frame.draw();
        EXPECT_EQ(prompt_shown(), asked) << "the second drop took the window before the answer";
        EXPECT_EQ(std::filesystem::exists(mods / "a.vkm.new"), c.first == update) << "the staged copy went unanswered";
        EXPECT_FALSE(std::filesystem::exists(mods / "m1.vkm"));

        const veskui::PromptParts prompt = veskui::get_prompt_parts();
        push_click((c.overwrite ? prompt.confirm : prompt.cancel)->get_rml_element(), 0.5f);
        ASSERT_TRUE(draw_until(hook_frame, [&] {
            return std::filesystem::exists(mods / "m1.vkm") && prompt_shown().first.empty();
        })) << "the second drop did not install after the answer; shown: " << prompt_shown().first;
        EXPECT_EQ(installtest::read_file(mods / "a.vkm"), c.overwrite ? installtest::read_file(update) : installed);
        expect_nothing_staged(mods);
        veskui::ContextId window = veskui::config::get_modal_context();
        push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(draw_until(hook_frame, [&] { return !veskui::is_context_shown(window); }));
    }
}

// A game under way (started from the command line) and the window closed
// while a message from before waits for its OK: the quit question comes
// once the message is answered, not over it.
TEST_F(ProgramLoopDraw, TheQuitQuestionWaitsForAMessageUpBeforeIt) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path broken = dir / "drops" / "broken.vkm";
    installtest::write_file(broken, "not a zip");
    push_drop({broken});
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Error Installing Mods"; }));
    const std::pair<std::string, std::string> message = prompt_shown();
    vesk::game_status.store(1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    wait_for_passes(30);
    for (int i = 0; i < 5; ++i) hook_frame.draw();
    EXPECT_EQ(prompt_shown(), message) << "the quit question hid the message";

    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Are you sure you want to quit?"; }))
        << "the quit question was lost; shown: " << prompt_shown().first;
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first.empty(); }));
    EXPECT_FALSE(vesk::exit_requested.load());
    // Asked again, the question comes again.
    push(quit);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Are you sure you want to quit?"; }));
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first.empty(); }));
}

// The program ended (its window closed) while a drop waited for the answer
// to the question before it: at its end the waiting drop is installed, as a
// drop that waited for the chooser is, and the unanswered one leaves nothing
// staged.
TEST_F(ProgramLoopDraw, ADropWaitingForAnAnswerWhenTheProgramEndsIsInstalledThen) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    installtest::write_zip(mods / "a.vkm", {{"mod.json", installtest::manifest("a", "Mod A", "1.0.0")}});
    const std::string installed = installtest::read_file(mods / "a.vkm");
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    const std::filesystem::path update = mod_a_update(dir);
    push_drop({update});
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    push_drop({drops[2]});
    wait_for_passes(30);
    hook_frame.draw();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    loop.join();
    EXPECT_TRUE(vesk::exit_requested.load());
    EXPECT_FALSE(std::filesystem::exists(mods / "m2.vkm"));
    // The program's end, as its entry makes it.
    veskui::deinit_hook();
    veskinput::finish_held_ui_work();
    veskui::end_mod_work_at_exit();
    EXPECT_EQ(installtest::read_file(mods / "m2.vkm"), installtest::read_file(drops[2])) << "the waiting drop was lost";
    EXPECT_EQ(installtest::read_file(mods / "a.vkm"), installed);
    EXPECT_FALSE(std::filesystem::exists(mods / "a.vkm.new"));
}

// An installed mod and a question about its next version, up over the
// window through SDL's queue and the main loop.
void ask_to_overwrite(const std::filesystem::path& mods, const std::filesystem::path& update, const std::string& id,
                      const std::string& name) {
    installtest::write_zip(mods / update.filename(), {{"mod.json", installtest::manifest(id, name, "1.0.0")}});
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    ASSERT_NO_FATAL_FAILURE(push_drop({update}));
}

// Nine new mods wait behind the overwrite question; its answer clicked:
// they are staged and committed on the main loop's thread, as a direct drop
// is, not inside the frame that took the click.
TEST_F(ProgramLoopDraw, AWaitingDropIsInstalledOnTheMainLoopsThread) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path update = mod_a_update(dir);
    std::mutex committed_mutex;
    std::vector<std::thread::id> committed_on;
    veskui::set_commit_step_hook([&](veskui::CommitStep step, const std::filesystem::path& target) {
        if (step == veskui::CommitStep::PutInPlace && target.filename().string().rfind("m", 0) == 0) {
            std::lock_guard lock(committed_mutex);
            committed_on.push_back(std::this_thread::get_id());
        }
    });
    struct NoHook {
        ~NoHook() { veskui::set_commit_step_hook(nullptr); }
    } no_hook;
    ASSERT_NO_FATAL_FAILURE(ask_to_overwrite(mods, update, "a", "Mod A"));
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    push_drop(drops);
    wait_for_passes(30);
    hook_frame.draw();
    ASSERT_EQ(prompt_shown().first, "Overwrite Mods?");
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] {
        return all_installed() && !veskui::is_context_shown(veskui::get_prompt_parts().context);
    })) << "the waiting drop was not installed; shown: " << prompt_shown().first;
    std::lock_guard lock(committed_mutex);
    EXPECT_EQ(committed_on, std::vector<std::thread::id>(drops.size(), loop.get_id()))
        << "not committed on the main loop's thread";
    EXPECT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
}

// The installer's open of one dropped file held by `hold`, then failed as a
// read error would.
class HeldOpen final : public vesk::test::ForwardingFiles {
public:
    HeldOpen(InstallFiles& inner, std::filesystem::path held, std::function<void()> hold)
        : ForwardingFiles(inner), held(std::move(held)), hold(std::move(hold)) {}
    std::error_code open_read(const std::filesystem::path& path, int& file) override {
        if (path != held) {
            return inner.open_read(path, file);
        }
        hold();
        return std::make_error_code(std::errc::io_error);
    }

private:
    std::filesystem::path held;
    std::function<void()> hold;
};

// A waiting drop whose first file is slow to open (a disk that answers only
// when the test lets it): once the question is answered the frames go on,
// drawing the "Installing Mods" notice while the main loop waits for the
// file. Should the frame itself stage (and so wait), the open gives up after
// a while, so that the test ends and fails.
TEST_F(ProgramLoopDraw, TheNoticeIsDrawnWhileAWaitingDropStages) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path update = mod_a_update(dir);
    const std::filesystem::path slow = dir / "drops" / "slow.vkm";
    installtest::write_zip(slow, {{"mod.json", installtest::manifest("slow", "Slow Mod", "1.0.0")}});
    // The installer's open of the drop waits until let go, or 8 s; then it
    // fails as a read error would.
    std::atomic<bool> let_go{false};
    std::atomic<bool> released{false};
    std::atomic<int> holding{0};
    HeldOpen held(vesk::mods::install_files(), slow, [&] {
        holding++;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!let_go.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        released.store(true);
        holding--;
    });
    vesk::mods::set_install_files(&held);
    struct Join {
        std::atomic<bool>& let_go;
        std::atomic<int>& holding;
        ~Join() {
            // No stager may be left inside the held open once it is gone.
            let_go.store(true);
            while (holding.load() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            vesk::mods::set_install_files(nullptr);
        }
    } join{let_go, holding};

    ASSERT_NO_FATAL_FAILURE(ask_to_overwrite(mods, update, "a", "Mod A"));
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    push_drop({slow, drops[0]});
    wait_for_passes(30);
    hook_frame.draw();
    ASSERT_EQ(prompt_shown().first, "Overwrite Mods?");
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    // Once the answer has removed the question's staged copy, and while the
    // file is held, a prompt shown is the notice; shown before a frame and
    // after it, that frame drew it.
    const veskui::ContextId notice = veskui::get_prompt_parts().context;
    const auto notice_up = [&] {
        return !released.load() && veskui::is_context_shown(notice) && !std::filesystem::exists(mods / "a.vkm.new");
    };
    int frames_with_notice = 0;
    for (int frame = 0; frame < 200 && frames_with_notice < 3 && !let_go.load(); ++frame) {
        const bool up_before = notice_up();
        hook_frame.draw();
        frames_with_notice += up_before && notice_up();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(frames_with_notice, 3) << "no frame was drawn while the drop staged";
    EXPECT_EQ(prompt_shown().first, "Installing Mods");
    let_go.store(true);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Error Installing Mods"; }))
        << "shown: " << prompt_shown().first;
    // The file is opened once, for its check and its copy: its read error is
    // told as any unreadable file's.
    EXPECT_EQ(prompt_shown().second, "slow.vkm could not be read (" +
                                         std::make_error_code(std::errc::io_error).message() +
                                         "); it cannot be installed.");
    EXPECT_FALSE(std::filesystem::exists(mods / "m0.vkm"));
    expect_nothing_staged(mods);
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first.empty(); }));
}

// v2 of an installed mod dropped, v3 dropped while its question is up, then
// Overwrite: the next question names the 2.0.0 now installed.
TEST_F(ProgramLoopDraw, TheNextQuestionNamesTheVersionTheAnswerInstalled) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    std::vector<std::filesystem::path> versions;
    for (const char* version : {"2.0.0", "3.0.0"}) {
        const std::filesystem::path folder = dir / "drops" / (std::string("v") + version);
        std::filesystem::create_directories(folder);
        versions.push_back(folder / "u_over.vkm");
        installtest::write_zip(versions.back(), {{"mod.json", installtest::manifest("u_over", "U u_over", version)}});
    }
    ASSERT_NO_FATAL_FAILURE(ask_to_overwrite(mods, versions[0], "u_over", "U u_over"));
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    EXPECT_EQ(prompt_shown().second, "U u_over (1.0.0 -&gt; 2.0.0)");
    push_drop({versions[1]});
    wait_for_passes(30);
    hook_frame.draw();
    testing::internal::CaptureStdout();
    push_click(veskui::get_prompt_parts().confirm->get_rml_element(), 0.5f);
    // The texts are laid out by a frame: the question is the next one once
    // the first answer's version is in place.
    const bool asked_again = draw_until(hook_frame, [&] {
        return installtest::read_file(mods / "u_over.vkm") == installtest::read_file(versions[0]) &&
               prompt_shown().first == "Overwrite Mods?" && prompt_shown().second != "U u_over (1.0.0 -&gt; 2.0.0)";
    });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(asked_again) << "shown: " << prompt_shown().first << ": " << prompt_shown().second;
    EXPECT_EQ(prompt_shown().second, "U u_over (2.0.0 -&gt; 3.0.0)");
    push_click(veskui::get_prompt_parts().confirm->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] {
        return prompt_shown().first.empty() &&
               installtest::read_file(mods / "u_over.vkm") == installtest::read_file(versions[1]);
    }));
}

// A game started (from the command line) while a drop waited behind the
// question: whatever the answer, the waiting drop is not installed, the
// window does not open for it, and the window then names its files.
TEST_F(ProgramLoopDraw, ADropWaitingWhenAGameStartsIsNotInstalledAndItsFilesAreNamed) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path update = mod_a_update(dir);
    ASSERT_NO_FATAL_FAILURE(ask_to_overwrite(mods, update, "a", "Mod A"));
    const std::string installed = installtest::read_file(mods / "a.vkm");
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    push_drop({drops[1], drops[2]});
    wait_for_passes(30);
    vesk::game_status.store(1);
    wait_for_passes(30);
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    ASSERT_EQ(prompt_shown().first, "Overwrite Mods?");
    // The window the question is over, closed: a drop that took the window
    // would show it again, over the game.
    const veskui::ContextId window = veskui::config::get_modal_context();
    {
        std::lock_guard lock(veskui::ui_lock());
        veskui::hide_context(window);
    }

    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Mods Not Installed"; }))
        << "shown: " << prompt_shown().first;
    EXPECT_EQ(prompt_shown().second, "A game was started before these dropped files could be installed:<br/>m1.vkm<br/>m2.vkm");
    wait_for_passes(30);
    for (int i = 0; i < 3; ++i) hook_frame.draw();
    EXPECT_FALSE(veskui::is_context_shown(window)) << "the configuration window opened over the game";
    EXPECT_FALSE(std::filesystem::exists(mods / "m1.vkm"));
    EXPECT_FALSE(std::filesystem::exists(mods / "m2.vkm"));
    EXPECT_EQ(installtest::read_file(mods / "a.vkm"), installed);
    expect_nothing_staged(mods);
    push_click(veskui::get_prompt_parts().cancel->get_rml_element(), 0.5f);
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first.empty(); }));
}

// The window closed, boxes on, with the question up and two drops waiting
// behind it: one box names every file of both, and nothing is installed
// over the mods that are.
TEST_F(ProgramLoopDraw, DropsWaitingWhenTheWindowClosesAreNamedInOneBox) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::filesystem::path mods = dir / "mods";
    const std::filesystem::path update = mod_a_update(dir);
    const std::filesystem::path newer = dir / "drops" / "v3" / "a.vkm";
    std::filesystem::create_directories(newer.parent_path());
    installtest::write_zip(newer, {{"mod.json", installtest::manifest("a", "Mod A", "3.0.0")}});
    const std::filesystem::path junk = dir / "drops" / "junk.vkm";
    installtest::write_file(junk, "not a zip");
    ASSERT_NO_FATAL_FAILURE(ask_to_overwrite(mods, update, "a", "Mod A"));
    const std::string installed = installtest::read_file(mods / "a.vkm");
    ASSERT_TRUE(draw_until(hook_frame, [&] { return prompt_shown().first == "Overwrite Mods?"; }));
    push_drop({newer});
    push_drop({drops[3], junk});
    wait_for_passes(30);
    hook_frame.draw();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    loop.join();
    ASSERT_TRUE(vesk::exit_requested.load());

    std::vector<std::string> boxes;
    {
        fwtest::CaughtErrorBoxes caught;
        // The program's end, as its entry makes it.
        testing::internal::CaptureStdout();
        veskui::deinit_hook();
        veskinput::finish_held_ui_work();
        veskui::end_mod_work_at_exit();
        testing::internal::GetCapturedStdout();
        boxes = caught.texts;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "The mods dropped before the program ended were not installed:\na.vkm\n\nThey would replace installed "
              "mods, and the program ended before it could ask whether to overwrite them:\nMod A (1.0.0 -> 3.0.0)\n\n"
              "The mods dropped before the program ended were not installed:\nm3.vkm\njunk.vkm\n\njunk.vkm is not a "
              "valid zip or mod.");
    EXPECT_EQ(installtest::read_file(mods / "a.vkm"), installed);
    EXPECT_FALSE(std::filesystem::exists(mods / "m3.vkm"));
    expect_nothing_staged(mods);
}

// A chooser left up until the program ends, as the desktop's is cancelled
// when the program is asked to end.
class ChooserUpToTheEnd : public veskui::FileDialogsBackend {
public:
    std::optional<std::filesystem::path> open_one() override {
        shown.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!vesk::exit_requested.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    std::optional<std::vector<std::filesystem::path>> open_many() override { return std::nullopt; }
    std::atomic<bool> shown{false};
};

// With the "Load ROM" chooser up, F11 and a drop wait; the window is closed
// (or SIGTERM, which SDL hands over as the same quit): the program ends, and
// at its end the F11 is saved and the dropped mod installed, not forgotten.
TEST_F(ProgramLoopDraw, WhatWaitsForTheChooserIsDoneWhenTheProgramEndsFirst) {
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    hook_frame.draw();
    hook_frame.draw();
    const std::string windowed = read_file(dir / "graphics.json");
    ASSERT_EQ(windowed.find("\"wm_option\": \"Fullscreen\""), std::string::npos);
    auto chooser_owned = std::make_unique<ChooserUpToTheEnd>();
    ChooserUpToTheEnd* chooser = chooser_owned.get();
    veskui::set_file_dialogs_backend(std::move(chooser_owned));
    // The UI thread: frames until the renderer ends with the program.
    std::atomic<bool> drawing{true};
    std::thread ui([&] {
        while (drawing.load()) {
            hook_frame.draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    push_click(launcher->get_options().at(0)->get_rml_element(), 0.05f);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!chooser->shown.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(chooser->shown.load());
    push_key(SDLK_F11, SDL_SCANCODE_F11);
    push_drop({drops[0]});
    wait_for_passes(50);
    EXPECT_FALSE(std::filesystem::exists(dir / "mods" / "m0.vkm")) << "the drop did not wait for the chooser";
    EXPECT_EQ(read_file(dir / "graphics.json"), windowed) << "the F11 did not wait for the chooser";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    loop.join();  // the main loop ends with the exit it was asked for
    EXPECT_TRUE(vesk::exit_requested.load());
    drawing.store(false);
    ui.join();
    // The program's end: the renderer's, then what the entry does last.
    veskui::deinit_hook();
    veskinput::finish_held_ui_work();
    EXPECT_TRUE(std::filesystem::exists(dir / "mods" / "m0.vkm")) << "the drop was lost";
    EXPECT_NE(read_file(dir / "graphics.json").find("\"wm_option\": \"Fullscreen\""), std::string::npos)
        << "the F11 was lost";
    EXPECT_FALSE(std::filesystem::exists(dir / "mods" / "m0.vkm.new"));
}

} // namespace
