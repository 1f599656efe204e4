// The one message a start shows of what it put right, as a user meets it:
// a record of the installs the program ended during laid out in the data
// folder, the start's recovery and its message, shown in the window's own
// prompt (no native box can be shown) and drawn; then read through with the
// wheel, the keys and a game controller, and closed. At every window size,
// however many notes: the box stays inside the window, its heading and OK
// stay in view, and all of the text passes through view.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../framework/app_folders.h"
#include "../framework/draw_hook_frame.h"
#include "../framework/virtual_pads.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "rml/context.h"
#include "rml/element.h"
#include "screens/ui_config.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"
#include "vesk/start_notes.h"
#include "vesk_test_paths.h"
#include "veskinput/events.h"
#include "vulkan_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace veskui;

struct Size {
    uint32_t w, h;
};

struct Rect {
    float left, top, right, bottom;
};
Rect rect_of(Rml::Element* e) {
    const float left = e->GetAbsoluteLeft(), top = e->GetAbsoluteTop();
    return {left, top, left + e->GetOffsetWidth(), top + e->GetOffsetHeight()};
}
bool inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left - 0.5f && inner.top >= outer.top - 0.5f && inner.right <= outer.right + 0.5f &&
           inner.bottom <= outer.bottom + 0.5f;
}

class StartMessageDraw : public cresk::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        pads.emplace();
        if (!pads->ok()) {
            GTEST_SKIP() << "no game controllers: " << SDL_GetError();
        }
        dir = folders.enter("vd_start_message");
        fs::create_directories(dir / "mods");
        programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        SDL_Event drained;
        while (try_deque_event(drained)) {
        }
        discard_window_error_messages();
        load_settings();
        boxes_were = error_boxes_enabled();
        set_error_boxes_enabled(true);
        // No native box can come up: the window's own prompt shows the message.
        set_error_box_presenter([](const std::string&, const std::string&) { return false; });
        pad = pads->plug("First pad");
        ASSERT_NE(pad, nullptr);
        pump();
    }
    void TearDown() override {
        set_error_box_presenter(nullptr);
        set_error_boxes_enabled(boxes_were);
        discard_window_error_messages();
        pads.reset();
        if (get_ui_state() != nullptr) deinit_hook();
        register_primary_font("", "");
        vesk::mods::clear_mod_list();
        config::detail::reset_registry();
        folders.leave();
        VulkanTest::TearDown();
    }

    // The tabs the window is built of, their settings read as a start does.
    static void load_settings() {
        config::detail::reset_registry();
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        config::create_controls_tab("Controls");
        config::create_mods_tab("Mods");
        config::finalize();
    }
    // What the main loop does on each pass: SDL's events read and queued for the UI.
    static void pump() { fwtest::VirtualPads::Pads::pump(); }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    // A start's record of one install the program ended during while its
    // `count` mods were staged, each copy marked: the start removes each and
    // tells each, in the program's own words.
    void lay_record(int count) {
        std::vector<fs::path> names;
        for (int i = 0; i < count; i++) names.push_back("m" + std::to_string(1000 + i) + ".vkm");
        uint64_t id = 0;
        ASSERT_EQ(vesk::mods::record_staging(dir / "mods", id, names), "");
        for (const fs::path& name : names) {
            std::ofstream(dir / "mods" / (name.string() + ".new"), std::ios::binary) << "staged";
        }
        ASSERT_EQ(vesk::mods::mark_staged(dir / "mods", id, names), "");
    }

    // The start: what the record left is put right, and its one message goes
    // where a message goes when no native box can be shown. The message.
    std::string start() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string message = vesk::start_notes_message(vesk::mods::open_mods_folder_at_start(), dir);
        show_error_message(message);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return message;
    }

    static std::string text_of(Element* e) {
        ContextId c = get_prompt_parts().context;
        c.open();
        std::string text = e->get_rml_element()->GetInnerRML();
        c.close();
        return text;
    }

    std::optional<fwtest::VirtualPads> pads;
    SDL_GameController* pad = nullptr;
    fwtest::AppFolders folders;
    fs::path dir;
    bool boxes_were = true;
};

// One way to read on: it sends what moves the text once (or to its start).
struct Way {
    const char* name;
    std::function<void(const Rect& text, const Rect& window)> down;
    std::function<void()> up; // moves it back once (or to its start); null: read only downwards
};

// 1, 12, 20 and 200 notes at three window sizes, each read through with the
// wheel (over the text, and over the dimmed window beside the box), the
// arrow and page keys, and the controller's d-pad and stick: the box lies
// inside the window with its heading and OK inside it; the text the box
// holds is the start's whole message; each move goes on by no more than the
// box shows, until the end of the text is in view; and OK, taken with
// Return, closes it.
TEST_F(StartMessageDraw, TheMessageFitsTheWindowAndAllOfItIsReachedAndClosed) {
    register_primary_font("Exo2.ttf", "Exo 2");
    const auto key = [](SDL_Scancode scancode, SDL_Keycode sym) {
        for (const uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = sym;
            push(e);
        }
        pump();
    };
    const auto wheel_at = [](float x, float y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = int(x);
        motion.motion.y = int(y);
        push(motion);
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.y = -1;
        push(w);
        pump();
    };
    SDL_GameController* const controller = pad;
    const Way ways[] = {
        {"the wheel over the text",
         [&](const Rect& text, const Rect&) { wheel_at((text.left + text.right) / 2, (text.top + text.bottom) / 2); },
         nullptr},
        {"the wheel beside the box", [&](const Rect&, const Rect& window) { wheel_at(window.left + 4, window.bottom / 2); },
         nullptr},
        {"the down arrow", [&](const Rect&, const Rect&) { key(SDL_SCANCODE_DOWN, SDLK_DOWN); },
         [&] { key(SDL_SCANCODE_HOME, SDLK_HOME); }},
        {"page down", [&](const Rect&, const Rect&) { key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN); },
         [&] { key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP); }},
        {"the controller's d-pad",
         [&](const Rect&, const Rect&) { fwtest::VirtualPads::press(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN); },
         [&] { fwtest::VirtualPads::press(controller, SDL_CONTROLLER_BUTTON_DPAD_UP); }},
        {"the controller's stick",
         [&](const Rect&, const Rect&) {
             fwtest::VirtualPads::axis(controller, SDL_CONTROLLER_AXIS_LEFTY, 32000);
             fwtest::VirtualPads::axis(controller, SDL_CONTROLLER_AXIS_LEFTY, 0);
         },
         nullptr},
    };
    for (const Size size : {Size{800, 600}, Size{1280, 720}, Size{1920, 1080}}) {
        init_hook(renderInterface.get(), device.get());
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](cresk::RenderCommandList* l) { execute(l); },
                                         size.w, size.h);
        hook_frame.draw_unread();
        const Rect window{0, 0, float(size.w), float(size.h)};
        for (const int count : {1, 12, 20, 200}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + ", " + std::to_string(count) +
                         " notes");
            lay_record(count);
            const std::string message = start();
            ASSERT_FALSE(message.empty());
            const PromptParts prompt = get_prompt_parts();
            for (int i = 0; i < 10 && !is_context_shown(prompt.context); i++) hook_frame.draw_unread();
            hook_frame.draw_unread();
            ASSERT_TRUE(is_context_shown(prompt.context)) << "the message was not shown";
            std::string as_marked = message;
            for (size_t at = as_marked.find('\n'); at != std::string::npos; at = as_marked.find('\n', at)) {
                as_marked.replace(at, 1, "<br/>");
            }
            EXPECT_EQ(text_of(prompt.content), as_marked)
                << "the box holds the whole message, nothing more";
            if (count > 20) {
                EXPECT_NE(message.find((dir / "start_notes.txt").string()), std::string::npos);
            }

            Rml::Element* box = prompt.text_box->get_rml_element();
            Rml::Element* frame = box->GetParentNode();
            const Rect drawn = rect_of(frame);
            EXPECT_TRUE(inside(drawn, window)) << "the box, " << drawn.top << " to " << drawn.bottom;
            EXPECT_TRUE(inside(rect_of(prompt.header->get_rml_element()), drawn)) << "the heading";
            EXPECT_TRUE(inside(rect_of(prompt.cancel->get_rml_element()), drawn))
                << "OK, " << rect_of(prompt.cancel->get_rml_element()).top << " to "
                << rect_of(prompt.cancel->get_rml_element()).bottom << ", in the box " << drawn.top << " to "
                << drawn.bottom;
            const Rect text = rect_of(box);
            EXPECT_TRUE(inside(text, drawn)) << "the text's box";
            const float shown = box->GetClientHeight();
            const float end = box->GetScrollHeight() - shown;
            EXPECT_GE(box->GetScrollHeight() + 0.5f, rect_of(prompt.content->get_rml_element()).bottom -
                                                        rect_of(prompt.content->get_rml_element()).top)
                << "the text's box holds all of it";

            for (const Way& way : ways) {
                SCOPED_TRACE(way.name);
                if (box->GetScrollTop() != 0.0f) {  // the way before left it further down
                    box->SetScrollTop(0.0f);
                    hook_frame.draw_unread();
                }
                float at = box->GetScrollTop();
                ASSERT_EQ(at, 0.0f);
                int moves = 0;
                while (at < end - 0.5f && moves < 400) {
                    way.down(text, window);
                    hook_frame.draw_unread();
                    const float now = box->GetScrollTop();
                    ASSERT_GT(now, at) << "a move did not go on, at " << at << " of " << end;
                    ASSERT_LE(now - at, shown + 0.5f) << "a move went past what the box shows";
                    at = now;
                    ++moves;
                }
                EXPECT_GE(at, end - 0.5f) << "the end of the text was not reached";
                if (end <= 0.5f) {
                    way.down(text, window);
                    hook_frame.draw_unread();
                    EXPECT_EQ(box->GetScrollTop(), 0.0f) << "a text that fits does not move";
                }
                if (way.up) {
                    for (int back = 0; back < 400 && box->GetScrollTop() > 0.0f; back++) {
                        way.up();
                        hook_frame.draw_unread();
                    }
                    EXPECT_EQ(box->GetScrollTop(), 0.0f) << "back to its start";
                }
                EXPECT_TRUE(inside(rect_of(prompt.header->get_rml_element()), window)) << "the heading stays";
                EXPECT_TRUE(inside(rect_of(prompt.cancel->get_rml_element()), window)) << "OK stays";
            }
            key(SDL_SCANCODE_RETURN, SDLK_RETURN);
            hook_frame.draw_unread();
            EXPECT_FALSE(is_context_shown(prompt.context)) << "OK closed it";
        }
        deinit_hook();
        load_settings(); // the next size builds the window again
    }
}

} // namespace
