// The mod menu over a few folder mods in the run's registry.
#include "../framework/fixture.h"
#include "../framework/mod_saves.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "framework/ui_containers.h"
#include "framework/ui_radio.h"
#include "framework/ui_slider.h"
#include "framework/ui_text_input.h"
#include "framework/ui_toggle.h"
#include "screens/ui_config_option.h"
#include "screens/ui_options_page.h"
#include "nuvoline/time.h"
#include "screens/ui_mod_details.h"
#include "screens/ui_mod_menu.h"
#include "screens/ui_prompt.h"
#include "framework/ui_buttons.h"
#include "framework/ui_modal.h"
#include "framework/ui_shown_contexts.h"
#include "renderer/ilvo_context.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"
#include "vesk_test_paths.h"

using namespace veskui;
namespace fs = std::filesystem;

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

class ModMenuTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string t = (std::filesystem::temp_directory_path() / "vd_mod_menu_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        fs::create_directories(dir / "mods");
        fs::create_directories(dir / "mod_config");
        auto& r = vesk::mods::registry();
        vesk::mods::clear_mod_list();
        r.add_game("vd");
        r.set_mods_json_path(dir / "mods.json");
        r.set_mod_config_folder(dir / "mod_config");
        fake_now = 0;
        nuvoline::set_time_source(&fake_clock);
        update_game_mod_id("vd");
        ctx = create_context_with_document();
        ctx.open();
    }
    void TearDown() override {
        try_close_current_context();
        nuvoline::set_time_source(nullptr);
        update_game_mod_id("");
        fwtest::leave_mod_list();
        vesk::mods::clear_mod_list();
        UiTest::TearDown();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void add_mod(const std::string& id) {
        fs::create_directories(dir / "mods" / id);
        std::ofstream(dir / "mods" / id / "mod.json")
            << R"({"game_id":"vd","id":")" << id << R"(","display_name":")" << id
            << R"( name","version":"1.0.0","authors":["A"],"minimum_vesk_version":"0.0.0"})";
    }
    void scan() {
        testing::internal::CaptureStdout();
        vesk::mods::registry().scan_folder(dir / "mods");
        vesk::mods::registry().apply_mods_json();
        testing::internal::GetCapturedStdout();
    }
    void add_mod_with_options(const std::string& id) {
        fs::create_directories(dir / "mods" / id);
        std::ofstream(dir / "mods" / id / "mod.json")
            << R"({"game_id":"vd","id":")" << id << R"(","display_name":")" << id
            << R"( name","version":"1.0.0","authors":["A"],"minimum_vesk_version":"0.0.0",)"
            << R"("config_schema":{"options":[{"id":"fast","name":"Fast","type":"Bool","default":false}]}})";
    }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        for (const auto& m : vesk::mods::mod_summaries_for_game("vd")) ids.push_back(m.mod_id);
        return ids;
    }
    ModMenu* menu() { return ctx.create_element<ModMenu>(ctx.get_root_element()); }
    static bool hidden(Element* e) {
        const Rml::Property* p = e->get_rml_element()->GetLocalProperty(Rml::PropertyId::Display);
        return p && p->value.Get<int>() == 0;
    }

    fs::path dir, previous_dir;
    ContextId ctx;
};

TEST(ModMenuDrop, NearestEntryKeepsTheEarlierOnTies) {
    struct Case {
        float p;
        std::vector<float> tops;
        uint32_t k;
    };
    for (const Case& c : {Case{0, {}, 0}, Case{10, {0, 20}, 0}, Case{15, {0, 20, 40}, 1}, Case{100, {0, 20, 40}, 2},
                          Case{NAN, {0, 20}, 0}, Case{-5, {0, 20}, 0}}) {
        EXPECT_EQ(nearest_entry(c.p, c.tops), c.k) << c.p;
    }
    // Gaps: a drop below the dragged entry opens the spacer after the target.
    EXPECT_EQ(drop_spacer_index(2, 0), 3u);
    EXPECT_EQ(drop_spacer_index(0, 2), 0u);
    EXPECT_EQ(drop_spacer_index(1, 1), 1u);
}

TEST_F(ModMenuTest, EmptyGameModIdThrows) {
    update_game_mod_id("");
    const size_t children_before = ctx.get_root_element()->get_children().size();
    EXPECT_THROW(menu(), std::runtime_error);
    EXPECT_EQ(get_mod_menu(), nullptr);
    // The half-made menu is gone from its parent's list.
    EXPECT_EQ(ctx.get_root_element()->get_children().size(), children_before);
}

TEST_F(ModMenuTest, NoModsShowsTheNoticeAndARefreshFindsThem) {
    ModMenu* m = menu();
    EXPECT_EQ(get_mod_menu(), m);
    EXPECT_TRUE(hidden(m->get_body()));
    EXPECT_FALSE(hidden(m->get_empty_notice()));
    EXPECT_EQ(m->get_selected_index(), -1);
    EXPECT_EQ(m->get_spacers().size(), 2u);
    for (const char* id : {"a", "b", "c"}) add_mod(id);
    scan();
    // Two requests before one update: one refresh, the later rescan flag wins.
    m->request_refresh(true);
    m->request_refresh(false);
    EXPECT_EQ(m->get_entries().size(), 0u); // nothing until the update
    m->handle_event(Event::update());
    EXPECT_EQ(m->get_entries().size(), 3u);
    EXPECT_EQ(m->get_spacers().size(), 5u);
    EXPECT_EQ(m->get_selected_index(), 0);
    EXPECT_FALSE(hidden(m->get_body()));
    EXPECT_TRUE(hidden(m->get_empty_notice()));
    EXPECT_TRUE(m->get_entries()[0]->get_view()->is_style_enabled("checked"));
}

// Descriptions from a manifest: the list's short one keeps one line, as the
// name does; the details panel's long one keeps its line breaks and tabs;
// every other control character shows as its escape, as in the messages.
TEST_F(ModMenuTest, DescriptionsShowTheirControlCharactersAsEscapes) {
    struct Case {
        const char* short_json;
        const char* long_json;
        std::string list;
        std::string details;
    };
    const Case cases[] = {
        {R"(Two\nLines)", R"(\u0001\u0007)", R"(Two\nLines)", R"(\x01\x07)"},
        {R"(A\r\nB\tC)", R"(First\r\nSecond\tTabbed\rThird)", R"(A\r\nB\tC)", "First<br/>Second\tTabbed<br/>Third"},
        {R"(Bell\u0007\u007F)", R"(Bell\u0007 \u001B[31mred\u007F\u0085next\u2028sep\u0080)", R"(Bell\x07\x7F)",
         R"(Bell\x07 \x1B[31mred\x7F<br/>next<br/>sep\u0080)"},
        {R"(x < y & \u00e9)", R"(Kept: \u00e9 \u20ac <b>)", "x &lt; y &amp; \xC3\xA9", "Kept: \xC3\xA9 \xE2\x82\xAC &lt;b&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.long_json);
        vesk::mods::clear_mod_list();
        fs::remove_all(dir / "mods" / "d");
        fs::create_directories(dir / "mods" / "d");
        std::ofstream(dir / "mods" / "d" / "mod.json")
            << R"({"game_id":"vd","id":"d","display_name":"D","version":"1.0.0","authors":["A"],)"
            << R"("minimum_vesk_version":"0.0.0","short_description":")" << c.short_json << R"(","description":")"
            << c.long_json << R"("})";
        scan();
        ASSERT_TRUE(vesk::mods::mod_summary("d").has_value());
        ModMenu* m = menu();
        ASSERT_EQ(m->get_entries().size(), 1u);
        ctx.process_updates();
        EXPECT_EQ(m->get_entries()[0]->get_view()->get_description_label()->get_rml_element()->GetInnerRML(), c.list);
        EXPECT_EQ(m->get_details_panel()->get_description_label()->get_rml_element()->GetInnerRML(), c.details);
        ctx.get_root_element()->clear_children();
    }
}

TEST_F(ModMenuTest, DraggingReorders) {
    struct Case {
        uint32_t from, to;
        std::vector<std::string> order;
    };
    for (const Case& c : {Case{0, 2, {"b", "c", "a"}}, Case{2, 0, {"c", "a", "b"}}, Case{1, 1, {"a", "b", "c"}}}) {
        vesk::mods::registry().flush_saves();  // the last case's order, before its file goes
        vesk::mods::clear_mod_list();
        fs::remove(dir / "mods.json");
        for (const char* id : {"a", "b", "c"}) add_mod(id);
        scan();
        ModMenu* m = menu();
        engine->Update();
        std::vector<float> tops;
        for (auto* e : m->get_entries()) tops.push_back(e->get_offset_top());
        ASSERT_GT(tops[1], tops[0]);
        m->mod_dragged(c.from, {0, 0, DragPhase::Start});
        EXPECT_TRUE(hidden(m->get_entries()[c.from]));
        EXPECT_FALSE(hidden(m->get_drag_view()));
        EXPECT_EQ(m->get_spacers()[c.from]->get_current_height(), 128.0f);
        m->mod_dragged(c.from, {0, tops[c.to] - tops[c.from], DragPhase::Move});
        EXPECT_EQ(m->get_drop_index(), c.to);
        EXPECT_EQ(m->get_spacers()[drop_spacer_index(c.to, c.from)]->get_target_height(), 128.0f);
        m->mod_dragged(c.from, {0, tops[c.to] - tops[c.from], DragPhase::End});
        EXPECT_EQ(order(), c.order) << c.from << "->" << c.to;
        EXPECT_EQ(m->get_selected_index(), static_cast<int32_t>(c.to));
        EXPECT_TRUE(hidden(m->get_drag_view()));
        EXPECT_EQ(m->get_spacers().back()->get_current_height(), 0.0f);
        EXPECT_EQ(m->get_mods()[c.to].mod_id, c.order[c.to]);
        ctx.get_root_element()->clear_children();
    }
}

TEST_F(ModMenuTest, SpacerOpensAtAThousandDpPerSecond) {
    auto* s = ctx.create_element<ModEntrySpacer>(ctx.get_root_element());
    s->animate_to(128.0f);
    EXPECT_EQ(s->get_current_height(), 0.0f);
    fake_now = 64'000'000;
    s->handle_event(Event::update());
    EXPECT_FLOAT_EQ(s->get_current_height(), 64.0f);
    fake_now = 128'000'000;
    s->handle_event(Event::update());
    EXPECT_EQ(s->get_current_height(), 128.0f);
    s->animate_to(128.0f); // already there: settles at once
    EXPECT_EQ(s->get_current_height(), 128.0f);
}

TEST_F(ModMenuTest, ToggleChangesOpacityAndTheDetails) {
    for (const char* id : {"a", "b"}) add_mod(id);
    scan();
    ModMenu* m = menu();
    auto opacity = [&](size_t i) {
        const Rml::Property* p = m->get_entries()[i]->get_view()->get_rml_element()->GetLocalProperty(Rml::PropertyId::Opacity);
        return p ? p->value.Get<float>() : -1.0f;
    };
    EXPECT_EQ(opacity(0), 1.0f);
    ModDetailsPanel* panel = m->get_details_panel();
    EXPECT_TRUE(panel->get_enable_toggle()->is_checked());
    EXPECT_EQ(panel->get_mod().mod_id, "a");
    panel->get_enable_toggle()->handle_event(Event::click(0, 0));
    EXPECT_FALSE(vesk::mods::mod_is_enabled("a"));
    EXPECT_EQ(opacity(0), 0.5f);
    EXPECT_EQ(opacity(1), 1.0f);
    // Focus selects.
    m->get_entries()[1]->handle_event(Event::focus(true));
    EXPECT_EQ(m->get_selected_index(), 1);
    EXPECT_EQ(panel->get_mod().mod_id, "b");
    EXPECT_FALSE(m->get_entries()[0]->get_view()->is_style_enabled("checked"));
}

// The pointer as the app feeds it: moves, presses and releases through the
// engine context over a shown document.
TEST_F(ModMenuTest, ClickingAnEntrySelectsItAndHoverLightsIt) {
    for (const char* id : {"a", "b", "c"}) add_mod(id);
    scan();
    ModMenu* m = menu();
    ctx.close();
    show_context(ctx);
    engine->Update();
    auto centre = [&](size_t i) {
        Rml::Element* e = m->get_entries()[i]->get_rml_element();
        return Rml::Vector2i{static_cast<int>(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2),
                             static_cast<int>(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2)};
    };
    ASSERT_EQ(m->get_selected_index(), 0);
    for (size_t i : {1u, 2u, 0u, 1u}) {
        Rml::Vector2i p = centre(i);
        ASSERT_GT(m->get_entries()[i]->get_rml_element()->GetOffsetHeight(), 0.0f);
        engine->ProcessMouseMove(p.x, p.y, 0);
        EXPECT_TRUE(m->get_entries()[i]->get_view()->is_style_enabled("hover")) << i;
        for (size_t j = 0; j < 3; ++j) {
            if (j != i) { EXPECT_FALSE(m->get_entries()[j]->get_view()->is_style_enabled("hover")) << i << " " << j; }
        }
        engine->ProcessMouseButtonDown(0, 0);
        engine->ProcessMouseButtonUp(0, 0);
        engine->Update();
        EXPECT_EQ(m->get_selected_index(), static_cast<int32_t>(i));
        EXPECT_EQ(m->get_details_panel()->get_mod().mod_id, std::string(1, static_cast<char>('a' + i)));
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(m->get_entries()[j]->get_view()->is_style_enabled("checked"), j == i) << i << " " << j;
        }
    }
    hide_context(ctx);
    ctx.open();
}

// "Open Mods Folder" with the opener missing, failing and working, found on
// PATH as the program finds it.
TEST_F(ModMenuTest, OpenModsFolderSaysWhyWhenNoOpenerWorks) {
    ctx.close();
    init_prompt_context();
    ctx.open();
    struct PathGuard {
        std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
    } path_guard;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    setenv("PATH", bin.c_str(), 1);
    auto prompt_text = [] {
        PromptParts parts = get_prompt_parts();
        if (!is_context_shown(parts.context)) return std::string();
        ContextId previous = try_close_current_context();
        parts.context.open();
        parts.context.process_updates();
        std::string text = parts.content->get_rml_element()->GetInnerRML();
        parts.context.close();
        if (previous != ContextId::null()) previous.open();
        return text;
    };
    auto write_opener = [&](const std::string& body) {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    };
    const std::string mods = vesk::mods::mods_directory().string();

    open_mods_folder();
    std::string text = prompt_text();
    EXPECT_NE(text.find("xdg-open is not installed"), std::string::npos) << text;
    EXPECT_NE(text.find(mods), std::string::npos) << text;
    close_prompt();

    write_opener("exit 4");
    open_mods_folder();
    text = prompt_text();
    EXPECT_NE(text.find("could not open it"), std::string::npos) << text;
    close_prompt();

    write_opener("printf '%s' \"$1\" > '" + (dir / "opened").string() + "'");
    open_mods_folder();
    EXPECT_EQ(prompt_text(), "") << "no message when the folder opened";
    std::ifstream opened(dir / "opened");
    std::string argument((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    EXPECT_EQ(argument, mods);
}

// A broken package in the folder is left out of the list and says why in
// the window, not only on standard output; a rescan without it clears that.
TEST_F(ModMenuTest, AModThatCannotBeOpenedSaysWhyInTheWindow) {
    add_mod("a");
    fs::create_directories(dir / "mods" / "broken");
    std::ofstream(dir / "mods" / "broken" / "mod.json") << "{\"game_id\": \"vd\",";
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    ModMenu* m = menu();
    ASSERT_EQ(m->get_entries().size(), 1u);
    auto notice_text = [&] {
        ctx.process_updates();
        return m->get_failure_notice()->get_rml_element()->GetInnerRML();
    };
    EXPECT_FALSE(hidden(m->get_failure_notice()));
    const std::string text = notice_text();
    EXPECT_NE(text.find("Could not open broken: Failed to parse mod's mod.json"), std::string::npos) << text;

    fs::remove_all(dir / "mods" / "broken");
    vesk::mods::clear_mod_list();
    testing::internal::CaptureStdout();
    m->refresh_mods(true);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hidden(m->get_failure_notice()));
    EXPECT_EQ(m->get_entries().size(), 1u);
}

// A manifest's text that a terminal would act on (a NUL, a line feed, an
// escape sequence) reaches neither the scan's output nor the window as it
// is: both show its escapes, on the mod's one line.
TEST_F(ModMenuTest, AManifestsTextShowsItsEscapesInTheWindowAndTheOutput) {
    fs::create_directories(dir / "mods" / "odd\x1b[1m");
    std::ofstream(dir / "mods" / "odd\x1b[1m" / "mod.json")
        << R"({"game_id":"vd","id":"odd","display_name":"Odd","version":"1.0.0","authors":["A"],)"
        << R"("minimum_vesk_version":"0.0.0","dependencies":["a\u0000b\ncd\u001b[31m"]})";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vesk::mods::rescan_mod_folder();
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    for (const char c : {'\0', '\x1b'}) {
        EXPECT_EQ(out.find(c), std::string::npos) << out;
    }
    EXPECT_NE(out.find("odd\\x1B[1m: Invalid dependency string in mod.json (a\\x00b\\ncd\\x1B[31m)\n"), std::string::npos)
        << out;
    ModMenu* m = menu();
    ctx.process_updates();
    EXPECT_EQ(m->get_failure_notice()->get_rml_element()->GetInnerRML(),
              "Could not open odd\\x1B[1m: Invalid dependency string in mod.json (a\\x00b\\ncd\\x1B[31m)");
}

// A user's own folder mod named as the installer names its copies is left
// out of the list, and the window says which and what to do.
TEST_F(ModMenuTest, AFolderNamedLikeTheInstallersCopiesSaysWhyItIsNotOpened) {
    add_mod("a");
    fs::create_directories(dir / "mods" / "u_x.vkm.new");
    std::ofstream(dir / "mods" / "u_x.vkm.new" / "mod.json")
        << R"({"game_id":"vd","id":"u_x","display_name":"U","version":"1.0.0","authors":["A"],)"
           R"("minimum_vesk_version":"0.0.0"})";
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    ModMenu* m = menu();
    ASSERT_EQ(m->get_entries().size(), 1u);
    ctx.process_updates();
    EXPECT_FALSE(hidden(m->get_failure_notice()));
    EXPECT_EQ(m->get_failure_notice()->get_rml_element()->GetInnerRML(),
              "Could not open u_x.vkm.new: Named as the mod installer names its copies (the installer "
              "stages u_x.vkm under this name; rename the folder to open it)");
}

TEST_F(ModMenuTest, OnceAGameStartedInstallRefreshAndCodeTogglesLock) {
    add_mod("a");
    scan();
    ModMenu* m = menu();
    EXPECT_TRUE(m->get_install_button()->is_enabled());
    EXPECT_TRUE(m->get_details_panel()->get_enable_toggle()->is_enabled());
    bool toggleable = m->get_mods()[0].runtime_toggleable;
    vesk::game_status = 1;
    m->handle_event(Event::update());
    vesk::game_status = 0;
    EXPECT_FALSE(m->get_install_button()->is_enabled());
    EXPECT_FALSE(m->get_refresh_button()->is_enabled());
    EXPECT_EQ(m->get_details_panel()->get_enable_toggle()->is_enabled(), toggleable);
}

TEST_F(ModMenuTest, OnlyTheTexturePackOptionIsHandled) {
    add_mod("a");
    scan();
    ModMenu* m = menu();
    vesk::config::OptionDef pack;
    pack.id = renderer::texture_pack_option_id;
    pack.kind = vesk::config::OptionKind::Bool;
    pack.data = vesk::config::BoolOptionDef{};
    EXPECT_TRUE(m->apply_texture_pack_option(pack, true));
    EXPECT_TRUE(m->apply_texture_pack_option(pack, std::string("other kind: no switch")));
    vesk::config::OptionDef other = pack;
    other.id = "volume";
    EXPECT_FALSE(m->apply_texture_pack_option(other, true));
}

TEST_F(ModMenuTest, ConfigureShowsTheModsOptionsAndClosingSavesThem) {
    add_mod_with_options("a");
    scan();
    ModMenu* m = menu();
    Button* configure = m->get_details_panel()->get_configure_button();
    ASSERT_TRUE(configure->is_enabled());
    // The button's own click handler, with the menu's context open as it is
    // when the engine delivers the click.
    configure->handle_event(Event::click(0, 0));
    EXPECT_EQ(get_current_context(), ctx) << "the menu's context is open again";
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->is_open());
    ContextId modal_context = modal->get_context();
    EXPECT_TRUE(is_context_shown(modal_context));
    ASSERT_EQ(modal->get_body()->get_children().size(), 1u);
    EXPECT_EQ(modal->get_body()->get_children()[0]->get_type_name(), "ConfigPageOptionsMenu");
    const Rml::Property* frame = modal->get_frame()->get_rml_element()->GetLocalProperty(Rml::PropertyId::BackgroundColor);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->value.Get<Rml::Colourb>().alpha, 255) << "the mod menu does not show through the options";
    ctx.close();
    modal_context.open();
    Element* focused = modal_context.get_focused_element();
    modal_context.close();
    ctx.open();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->get_type_name(), "Button") << "Back has the focus";

    // Escape's menu action closes it; closing writes the mod's settings.
    modal->handle_event(Event::menu_action(MenuAction::Toggle));
    EXPECT_FALSE(modal->is_open());
    EXPECT_FALSE(is_context_shown(modal_context));
    EXPECT_TRUE(fs::exists(dir / "mod_config" / "a.json"));

    // A second "Configure" rebuilds the same modal.
    configure->handle_event(Event::click(0, 0));
    EXPECT_TRUE(modal->is_open());
    EXPECT_EQ(get_mod_config_modal(), modal);
    modal->handle_event(Event::menu_action(MenuAction::Toggle));
}

// A mod giving an id twice, a number and then a text: its options window
// shows one control, the text the value belongs to, and a change is saved.
TEST_F(ModMenuTest, AnOptionIdGivenTwiceShowsOneControlOfItsNewestKind) {
    fs::create_directories(dir / "mods" / "t");
    std::ofstream(dir / "mods" / "t" / "mod.json")
        << R"({"game_id":"vd","id":"t","display_name":"t","version":"1.0.0","authors":["A"],)"
        << R"("minimum_vesk_version":"0.0.0","config_schema":{"options":[)"
        << R"({"id":"speed","name":"Speed","type":"Number","min":0,"max":10,"step":1,"default":5},)"
        << R"({"id":"flag","name":"Flag","type":"Bool","default":true},)"
        << R"({"id":"speed","name":"Label","type":"String","default":"abc"}]}})";
    scan();
    engine->SetDimensions({800, 1000});
    ASSERT_TRUE(Rml::LoadFontFace(std::string(VESKUI_ASSETS_DIR) + "/Exo2.ttf", true));
    menu()->get_details_panel()->get_configure_button()->handle_event(Event::click(0, 0));
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_EQ(modal->get_body()->get_children().size(), 1u);
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(modal->get_body()->get_children()[0]);
    ASSERT_NE(page, nullptr);
    const auto& options = page->get_option_elements();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_NE(dynamic_cast<ConfigOptionBool*>(options[0]), nullptr);
    auto* label = dynamic_cast<ConfigOptionString*>(options[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_text_input()->get_text(), "abc");
    vesk::config::Config* group = vesk::mods::mod_config("t");
    ASSERT_NE(group, nullptr);
    group->assign_value("speed", std::string("fast"));
    ASSERT_TRUE(group->commit_and_write());
    std::ifstream saved(dir / "mod_config" / "t.json");
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"speed\": \"fast\""), std::string::npos) << text;
    modal->handle_event(Event::menu_action(MenuAction::Toggle));
}

// Speed, Label, Fast and Mode are greyed while Turbo is off, and Turbo is off
// from the start: the options window opens with all four disabled.
TEST_F(ModMenuTest, OptionsGreyedByTheirConditionFromTheStartIgnoreClicks) {
    fs::create_directories(dir / "mods" / "g");
    std::ofstream(dir / "mods" / "g" / "mod.json")
        << R"({"game_id":"vd","id":"g","display_name":"g","version":"1.0.0","authors":["A"],)"
        << R"("minimum_vesk_version":"0.0.0","config_schema":{"options":[)"
        << R"({"id":"turbo","name":"Turbo","type":"Bool","default":false},)"
        << R"({"id":"speed","name":"Speed","type":"Number","min":0,"max":10,"step":1,"default":5,)"
        << R"("disabled_from":{"id":"turbo","matches":false}},)"
        << R"({"id":"label","name":"Label","type":"String","default":"abc","disabled_from":{"id":"turbo","matches":false}},)"
        << R"({"id":"fast","name":"Fast","type":"Bool","default":false,"disabled_from":{"id":"turbo","matches":false}},)"
        << R"({"id":"mode","name":"Mode","type":"Enum","options":["Slow","Quick"],"default":"Slow",)"
        << R"("disabled_from":{"id":"turbo","matches":false}}]}})";
    scan();
    // Tall enough for every option above the hints bar; the choices' labels
    // get their width from the font.
    engine->SetDimensions({800, 1000});
    ASSERT_TRUE(Rml::LoadFontFace(std::string(VESKUI_ASSETS_DIR) + "/Exo2.ttf", true));
    ModMenu* m = menu();
    m->get_details_panel()->get_configure_button()->handle_event(Event::click(0, 0));
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_EQ(modal->get_body()->get_children().size(), 1u);
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(modal->get_body()->get_children()[0]);
    ASSERT_NE(page, nullptr);
    const auto& options = page->get_option_elements();
    ASSERT_EQ(options.size(), 5u);
    auto* turbo = dynamic_cast<ConfigOptionBool*>(options[0])->get_toggle();
    auto* speed = dynamic_cast<ConfigOptionNumber*>(options[1])->get_slider();
    auto* label = dynamic_cast<ConfigOptionString*>(options[2])->get_text_input();
    auto* fast = dynamic_cast<ConfigOptionBool*>(options[3])->get_toggle();
    RadioOption* quick = dynamic_cast<ConfigOptionEnum*>(options[4])->get_radio()->get_options().at(1);
    vesk::config::Config* group = vesk::mods::mod_config("g");
    ASSERT_NE(group, nullptr);
    ctx.close();
    // The texts set on the elements reach the engine.
    modal->get_context().open();
    modal->get_context().process_updates();
    modal->get_context().close();

    const auto click = [&](Element* e, float across) {
        engine->Update();
        Rml::Element* r = e->get_rml_element();
        const int x = static_cast<int>(r->GetAbsoluteLeft() + r->GetOffsetWidth() * across);
        const int y = static_cast<int>(r->GetAbsoluteTop() + r->GetOffsetHeight() / 2);
        engine->ProcessMouseMove(x, y, 0);
        engine->ProcessMouseButtonDown(0, 0);
        engine->ProcessMouseButtonUp(0, 0);
        engine->Update();
    };
    // A click on each control, and text typed into the text field.
    const auto use_every_control = [&] {
        click(speed->get_track(), 0.9f);
        click(label, 0.5f);
        engine->ProcessTextInput("x");
        click(fast, 0.5f);
        click(quick, 0.5f);
    };
    const auto values = [&] {
        return std::make_tuple(std::get<double>(group->current_value("speed")),
                               std::get<std::string>(group->current_value("label")),
                               std::get<bool>(group->current_value("fast")),
                               std::get<uint32_t>(group->current_value("mode")));
    };
    const auto fresh = std::make_tuple(5.0, std::string("abc"), false, uint32_t{0});

    for (Element* control : std::initializer_list<Element*>{speed, label, fast, quick}) {
        EXPECT_FALSE(control->is_enabled()) << control->get_type_name();
    }
    use_every_control();
    EXPECT_EQ(values(), fresh) << "a greyed option took the click";

    // The same clicks act once Turbo is on.
    click(turbo, 0.5f);
    ASSERT_TRUE(std::get<bool>(group->current_value("turbo")));
    modal->get_context().open();
    page->process_event(Event::update());
    modal->get_context().close();
    for (Element* control : std::initializer_list<Element*>{speed, label, fast, quick}) {
        EXPECT_TRUE(control->is_enabled()) << control->get_type_name();
    }
    use_every_control();
    EXPECT_EQ(std::get<double>(group->current_value("speed")), 9.0);
    EXPECT_NE(std::get<std::string>(group->current_value("label")), "abc");
    EXPECT_TRUE(std::get<bool>(group->current_value("fast")));
    EXPECT_EQ(std::get<uint32_t>(group->current_value("mode")), 1u);

    modal->get_context().open();
    modal->close();
    modal->get_context().close();
    ctx.open();
}

// Line breaks, tabs and other control characters in a manifest's names are
// shown as their escapes, as the messages show them, in the list, the
// details and the option labels.
TEST_F(ModMenuTest, ControlCharactersInNamesShowAsEscapes) {
    fs::create_directories(dir / "mods" / "n");
    std::ofstream(dir / "mods" / "n" / "mod.json")
        << R"({"game_id":"vd","id":"n","display_name":"Two\nLines\tName","version":"1.0.0","authors":["A\rB"],)"
        << R"("minimum_vesk_version":"0.0.0","config_schema":{"options":[)"
        << R"({"id":"o","name":"Bell\u0007Option","type":"Enum","options":["One\nChoice"]}]}})";
    scan();
    ModMenu* m = menu();
    const auto text = [&](Element* e) {
        ctx.process_updates();
        return e->get_rml_element()->GetInnerRML();
    };
    EXPECT_EQ(text(m->get_entries().at(0)->get_view()->get_name_label()), R"(Two\nLines\tName)");
    EXPECT_EQ(text(m->get_details_panel()->get_title_label()), R"(Two\nLines\tName)");
    EXPECT_EQ(text(m->get_details_panel()->get_authors_label()), R"(Authors: A\rB)");

    m->get_details_panel()->get_configure_button()->handle_event(Event::click(0, 0));
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(modal->get_body()->get_children().at(0));
    ASSERT_NE(page, nullptr);
    auto* option = dynamic_cast<ConfigOptionEnum*>(page->get_option_elements().at(0));
    ASSERT_NE(option, nullptr);
    ctx.close();
    ContextId modal_context = modal->get_context();
    modal_context.open();
    modal_context.process_updates();
    EXPECT_EQ(option->get_name_label()->get_rml_element()->GetInnerRML(), R"(Bell\x07Option)");
    EXPECT_EQ(option->get_radio()->get_options().at(0)->get_rml_element()->GetInnerRML(), R"(One\nChoice)");
    modal->close();
    modal_context.close();
    ctx.open();
}

} // namespace
