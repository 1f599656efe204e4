// The mod menu over a few folder mods in the run's registry.
#include "../framework/fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/ui_containers.h"
#include "framework/ui_toggle.h"
#include "nuvoline/time.h"
#include "screens/ui_mod_details.h"
#include "screens/ui_mod_menu.h"
#include "framework/ui_buttons.h"
#include "framework/ui_modal.h"
#include "framework/ui_shown_contexts.h"
#include "renderer/ilvo_context.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"

using namespace veskui;
namespace fs = std::filesystem;

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

class ModMenuTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        char t[] = "/tmp/vd_mod_menu_XXXXXX";
        dir = mkdtemp(t);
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

TEST_F(ModMenuTest, DraggingReorders) {
    struct Case {
        uint32_t from, to;
        std::vector<std::string> order;
    };
    for (const Case& c : {Case{0, 2, {"b", "c", "a"}}, Case{2, 0, {"c", "a", "b"}}, Case{1, 1, {"a", "b", "c"}}}) {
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

} // namespace
