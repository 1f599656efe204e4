// SDL events into the engine: the key table, modifiers, buttons, the wheel,
// window events and cursor names.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "fixture.h"
#include "framework/ui_system_interface.h"

namespace {

using veskui::convert_sdl_key;
namespace KI = Rml::Input;

TEST(SdlKeys, TableAndRanges) {
    struct Case {
        uint32_t sdl;
        int rml;
    } cases[] = {
        {'a', 12},        {'m', 24},        {'z', 37},        {'0', 2},         {'9', 11},
        {0x4000003A, 107}, {0x40000045, 118}, {0x40000068, 119}, {0x40000069, 120}, {0x4000006A, 121},
        {0x4000006B, 0},  {0x40000073, 0},  {0x40000059, 52}, {0x40000061, 60}, {0x40000062, 51},
        {0x08, 69},       {0x09, 70},       {0x0D, 72},       {0x1B, 81},       {0x20, 1},
        {0x22, 48},       {0x2B, 39},       {0x2C, 40},       {0x2D, 41},       {0x2E, 42},
        {0x2F, 43},       {0x3B, 38},       {0x5B, 45},       {0x5C, 46},       {0x5D, 47},
        {0x60, 44},       {0x7F, 99},       {0x40000039, 74}, {0x40000047, 132}, {0x40000048, 73},
        {0x40000049, 98}, {0x4000004A, 89}, {0x4000004B, 86}, {0x4000004D, 88}, {0x4000004E, 87},
        {0x4000004F, 92}, {0x40000050, 90}, {0x40000051, 93}, {0x40000052, 91}, {0x40000053, 131},
        {0x40000054, 67}, {0x40000055, 62}, {0x40000056, 65}, {0x40000057, 63}, {0x40000058, 61},
        {0x40000063, 66}, {0x40000067, 68}, {0x40000075, 100}, {0x4000009C, 71}, {0x400000E0, 140},
        {0x400000E1, 138}, {0x400000E2, 142}, {0x400000E3, 175}, {0x400000E4, 141}, {0x400000E5, 139},
        {0x400000E6, 143}, {0x400000E7, 176},
        // Not in the table.
        {0x27, 0},        {0x3D, 0},        {0x40000046, 0},  {0x40000065, 0},  {'A', 0},
    };
    for (const Case& c : cases) EXPECT_EQ(int(convert_sdl_key(c.sdl)), c.rml) << std::hex << c.sdl;
}

TEST(SdlKeys, ModifiersAndButtons) {
    struct Mod {
        uint32_t sdl;
        int rml;
    } mods[] = {{0x0040, 1}, {0x0080, 1}, {0x0001, 2}, {0x0002, 2}, {0x0100, 4}, {0x0200, 4},
                {0x2000, 16}, {0x1000, 32}, {0x0400 | 0x0800, 0}, {0x8000, 0}, {0x00C3 | 0x2000, 1 | 2 | 16}};
    for (const Mod& m : mods) EXPECT_EQ(veskui::convert_key_modifiers(m.sdl), m.rml) << std::hex << m.sdl;
    struct Button {
        uint32_t sdl;
        int rml;
    } buttons[] = {{1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 3}};
    for (const Button& b : buttons) EXPECT_EQ(veskui::convert_mouse_button(b.sdl), b.rml) << b.sdl;
}

// Records what reaches the document.
class Recorder : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        seen.push_back({event.GetType(), event.GetParameters()});
    }
    struct Seen {
        std::string type;
        Rml::Dictionary params;
    };
    std::vector<Seen> seen;
};

class SdlEvents : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        document = engine->LoadDocumentFromMemory(
            "<body style=\"width: 800px; height: 600px;\"><div id=\"box\" style=\"display: block; width: 400px; "
            "height: 400px; tab-index: auto;\">x</div></body>");
        document->Show();
        for (const char* type : {"keydown", "keyup", "textinput", "mousedown", "mouseup", "mousescroll", "mousemove"})
            document->AddEventListener(type, &recorder);
        engine->Update();
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        UiTest::TearDown();
    }
    void send(const SDL_Event& e) { veskui::process_sdl_event_for_rml(engine, e); }
    static SDL_Event key(uint32_t type, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event button(uint32_t type) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        return e;
    }

    Rml::ElementDocument* document = nullptr;
    Recorder recorder;
};

TEST_F(SdlEvents, ReturnAndKeypadEnterAlsoTypeANewline) {
    document->GetElementById("box")->Focus();
    recorder.seen.clear();
    send(key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LSHIFT));
    send(key(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_LSHIFT));
    send(key(SDL_KEYUP, SDLK_a, KMOD_LSHIFT));
    ASSERT_EQ(recorder.seen.size(), 5u);
    EXPECT_EQ(recorder.seen[0].type, "keydown");
    EXPECT_EQ(recorder.seen[0].params["key_identifier"].Get<int>(), 72);
    EXPECT_TRUE(recorder.seen[0].params["shift_key"].Get<bool>());
    EXPECT_EQ(recorder.seen[1].type, "textinput");
    EXPECT_EQ(recorder.seen[1].params["text"].Get<std::string>(), "\n");
    EXPECT_EQ(recorder.seen[2].params["key_identifier"].Get<int>(), 61);
    EXPECT_EQ(recorder.seen[3].params["text"].Get<std::string>(), "\n");
    EXPECT_EQ(recorder.seen[4].type, "keyup");
    EXPECT_EQ(recorder.seen[4].params["key_identifier"].Get<int>(), 12);
}

// Each key event brings the modifiers it was made with; SDL's state when the
// queued event is handled may be another. Pointer events follow the last
// key event before them.
TEST_F(SdlEvents, ModifiersComeFromTheEventNotFromSdlsStateAtHandlingTime) {
    document->GetElementById("box")->Focus();
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 100;
    send(move);
    struct Step {
        SDL_Event event;
        uint16_t sdl_state; // SDL's state when the event is handled
        const char* type;
        bool shift;
        bool ctrl;
    } steps[] = {
        {key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), KMOD_NONE, "keydown", true, false},
        {key(SDL_KEYDOWN, SDLK_TAB, KMOD_LSHIFT), KMOD_NONE, "keydown", true, false},
        {button(SDL_MOUSEBUTTONDOWN), KMOD_NONE, "mousedown", true, false},
        {key(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE), KMOD_LSHIFT, "keyup", false, false},
        {button(SDL_MOUSEBUTTONDOWN), KMOD_LSHIFT, "mousedown", false, false},
        {key(SDL_KEYDOWN, SDLK_a, KMOD_RCTRL | KMOD_LSHIFT), KMOD_NONE, "keydown", true, true},
        {button(SDL_MOUSEBUTTONDOWN), KMOD_NONE, "mousedown", true, true},
        {key(SDL_KEYUP, SDLK_a, KMOD_NONE), KMOD_CTRL, "keyup", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type + std::string(" sym ") + std::to_string(step.event.key.keysym.sym));
        SDL_SetModState(SDL_Keymod(step.sdl_state));
        recorder.seen.clear();
        send(step.event);
        if (step.event.type == SDL_MOUSEBUTTONDOWN) send(button(SDL_MOUSEBUTTONUP));
        ASSERT_FALSE(recorder.seen.empty());
        EXPECT_EQ(recorder.seen[0].type, step.type);
        EXPECT_EQ(recorder.seen[0].params["shift_key"].Get<bool>(), step.shift);
        EXPECT_EQ(recorder.seen[0].params["ctrl_key"].Get<bool>(), step.ctrl);
    }
}

TEST_F(SdlEvents, MouseButtonsAndTheWheelSign) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 100;
    send(move);
    EXPECT_EQ(engine->GetMousePosition(), Rml::Vector2i(100, 100));
    recorder.seen.clear();
    for (uint8_t button : {SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1}) {
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = button;
        send(down);
        SDL_Event up = down;
        up.type = SDL_MOUSEBUTTONUP;
        send(up);
    }
    std::vector<int> downs;
    for (auto& s : recorder.seen)
        if (s.type == "mousedown") downs.push_back(s.params["button"].Get<int>());
    EXPECT_EQ(downs, (std::vector<int>{1, 2, 3}));
    recorder.seen.clear();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.x = 5;
    send(wheel);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].params["wheel_delta"].Get<float>(), -1.0f);
}

TEST_F(SdlEvents, WindowSizeChangeResizesTheContextAtOnce) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 1920;
    e.window.data2 = 1080;
    EXPECT_TRUE(veskui::process_sdl_event_for_rml(engine, e));
    EXPECT_EQ(engine->GetDimensions(), Rml::Vector2i(1920, 1080));
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = 5;
    EXPECT_TRUE(veskui::process_sdl_event_for_rml(engine, e));
    EXPECT_EQ(engine->GetDimensions(), Rml::Vector2i(1920, 1080));
    SDL_Event other{};
    other.type = SDL_JOYAXISMOTION;
    EXPECT_TRUE(veskui::process_sdl_event_for_rml(engine, other));
}

TEST(SdlSystemInterface, CursorNames) {
    SystemInterface_SDL system;
    struct Name {
        const char* name;
        int cursor;
    } names[] = {{"", SDL_SYSTEM_CURSOR_ARROW},           {"arrow", SDL_SYSTEM_CURSOR_ARROW},
                 {"move", SDL_SYSTEM_CURSOR_SIZEALL},     {"rmlui-scroll-up", SDL_SYSTEM_CURSOR_SIZEALL},
                 {"rmlui-scroll", SDL_SYSTEM_CURSOR_SIZEALL}, {"pointer", SDL_SYSTEM_CURSOR_HAND},
                 {"resize", SDL_SYSTEM_CURSOR_SIZENWSE},  {"cross", SDL_SYSTEM_CURSOR_CROSSHAIR},
                 {"text", SDL_SYSTEM_CURSOR_IBEAM},       {"unavailable", SDL_SYSTEM_CURSOR_NO},
                 {"help", -1},                            {"scroll", -1}};
    for (const Name& n : names) EXPECT_EQ(SystemInterface_SDL::cursor_for(n.name), n.cursor) << n.name;
    const double a = system.GetElapsedTime();
    const double b = system.GetElapsedTime();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
}

} // namespace
