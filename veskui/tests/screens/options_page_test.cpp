// The options page over one settings group: the Apply footer, refreshes and
// descriptions.
#include "../framework/fixture.h"

#include <unistd.h>

#include <filesystem>

#include "framework/ui_config_page.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_radio.h"
#include "framework/ui_shown_contexts.h"
#include "screens/ui_options_page.h"
#include "vesk/runtime.h"

using namespace veskui;
using vesk::config::Config;
using vesk::config::OptionValue;

namespace {

class OptionsPage : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string t = (std::filesystem::temp_directory_path() / "vd_options_page_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        context = create_context_with_document();
    }
    void TearDown() override {
        UiTest::TearDown();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void fill(Config& group) {
        group.define_enum_option("mode", "Mode", "Picks the <b>mode</b> & more.",
                                 {{0, "A", "A"}, {1, "B", "B"}}, 0);
        group.define_percent_option("level", "Level", "How much.", 50.0);
        group.define_bool_option("flag", "Flag", "A flag.", false);
    }
    ConfigPageOptionsMenu* page(Config& group, bool markup) {
        context.open();
        auto* p = context.create_element<ConfigPageOptionsMenu>(context.get_root_element(), &group, markup);
        context.close();
        return p;
    }
    std::string inner(Element* e) {
        context.open();
        context.process_updates();
        std::string text = e->get_rml_element()->GetInnerRML();
        context.close();
        return text;
    }
    void event(ConfigPageOptionsMenu* p, const Event& e) {
        context.open();
        p->process_event(e);
        context.close();
    }
    std::filesystem::path dir;
    std::filesystem::path previous_dir;
    ContextId context;
};

TEST_F(OptionsPage, OneElementPerOptionInSchemaOrder) {
    Config group("Test", "test", false);
    fill(group);
    ConfigPageOptionsMenu* p = page(group, true);
    EXPECT_EQ(p->get_type_name(), "ConfigPageOptionsMenu");
    EXPECT_EQ(p->get_events_mask(), 1160u);
    ASSERT_EQ(p->get_option_elements().size(), 3u);
    EXPECT_EQ(p->get_option_elements()[0]->get_type_name(), "ConfigOptionEnum");
    EXPECT_EQ(p->get_option_elements()[1]->get_type_name(), "ConfigOptionNumber");
    EXPECT_EQ(p->get_option_elements()[2]->get_type_name(), "ConfigOptionBool");
    EXPECT_EQ(p->get_apply_button(), nullptr) << "applied at once: no footer";
    EXPECT_EQ(p->footer->get_display(), Display::None);
    p->on_option_set_value("level", OptionValue(70.0));
    EXPECT_EQ(std::get<double>(group.current_value("level")), 70.0);
}

// Down through a page taller than its window: each focused control is
// inside the option list's visible box afterwards.
TEST_F(OptionsPage, KeyboardFocusStaysInsideTheScrolledList) {
    engine->SetDimensions({800, 300});
    Config group("Test", "test", false);
    for (int i = 0; i < 30; ++i) {
        std::string id = "mode" + std::to_string(i);
        group.define_enum_option(id, "Mode " + std::to_string(i), "Picks.", {{0, "A", "A"}, {1, "B", "B"}}, 0);
    }
    ConfigPageOptionsMenu* p = page(group, false);
    show_context(context);
    engine->Update();
    Rml::Element* list = p->get_option_elements()[0]->get_rml_element()->GetParentNode();
    ASSERT_GT(list->GetScrollHeight(), 2 * list->GetClientHeight()) << "the page is taller than its window";
    ASSERT_GE(p->get_option_elements()[0]->get_children().size(), 2u);
    auto* first = dynamic_cast<Radio*>(p->get_option_elements()[0]->get_children()[1]->get_children().at(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->get_options()[0]->focus());
    for (int step = 1; step < 30; ++step) {
        engine->ProcessKeyDown(Rml::Input::KI_DOWN, 0);
        engine->Update();
        Rml::Element* focused = engine->GetFocusElement();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(p->get_option_elements()[step]->get_rml_element()->IsAncestorOf(focused)) << step;
        const float top = list->GetAbsoluteTop() + list->GetClientTop();
        const float bottom = top + list->GetClientHeight();
        EXPECT_GE(focused->GetAbsoluteTop(), top - 0.5f) << step;
        EXPECT_LE(focused->GetAbsoluteTop() + focused->GetOffsetHeight(), bottom + 0.5f) << step;
    }
    EXPECT_GT(list->GetScrollTop(), 0.0f);
    hide_context(context);
}

TEST_F(OptionsPage, ApplyIsEnabledExactlyWhileEditsArePending) {
    Config group("Test", "test", true);
    fill(group);
    ConfigPageOptionsMenu* p = page(group, true);
    Button* apply = p->get_apply_button();
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(p->footer->get_display(), Display::Flex);
    EXPECT_FALSE(apply->is_enabled());
    p->on_option_set_value("mode", OptionValue(uint32_t{0}));
    EXPECT_FALSE(apply->is_enabled()) << "same as the applied value";
    p->on_option_set_value("mode", OptionValue(uint32_t{1}));
    EXPECT_TRUE(apply->is_enabled());
    event(p, Event::click(0, 0));  // not the button: nothing
    context.open();
    apply->process_event(Event::click(0, 0));
    context.close();
    EXPECT_FALSE(apply->is_enabled());
    EXPECT_EQ(std::get<uint32_t>(group.current_value("mode")), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "test.json"));

    // The Apply menu action commits; the button follows on the next update.
    group.assign_value("flag", OptionValue(true));
    event(p, Event::update());
    EXPECT_TRUE(apply->is_enabled());
    event(p, Event::menu_action(MenuAction::Apply));
    EXPECT_FALSE(group.has_pending_edits());
    event(p, Event::update());
    EXPECT_FALSE(apply->is_enabled());
}

TEST_F(OptionsPage, RefreshesApplyInOrderAndEmptyTheQueue) {
    Config group("Test", "test", false);
    fill(group);
    ConfigPageOptionsMenu* p = page(group, true);
    auto* mode = dynamic_cast<ConfigOptionEnum*>(p->get_option_elements()[0]);
    ASSERT_NE(mode, nullptr);
    const size_t index = group.index_of("mode");
    group.ui_updates.clear();
    group.set_option_note("mode", "first");
    group.set_option_greyed("mode", true);
    group.assign_value("mode", OptionValue(uint32_t{1}));
    group.queue_ui_refresh(index, 4);
    ASSERT_EQ(group.ui_updates.size(), 1u);
    EXPECT_EQ(group.ui_updates[0].kinds, (std::vector<int32_t>{2, 0, 4}));
    ASSERT_FALSE(group.ui_updates.empty());
    EXPECT_EQ(group.ui_updates[0].option_index, index);
    event(p, Event::update());
    EXPECT_TRUE(group.ui_updates.empty());
    EXPECT_EQ(inner(mode->get_note_label()), "first");
    EXPECT_EQ(mode->get_radio()->get_selected_index(), 1u);
    for (auto* choice : mode->get_radio()->get_options()) EXPECT_FALSE(choice->is_enabled());

    // The note changes twice in one frame: the later text wins.
    group.set_option_note("mode", "second");
    group.set_option_note("mode", "third");
    group.queue_ui_refresh(index, 2);
    event(p, Event::update());
    EXPECT_EQ(inner(mode->get_note_label()), "third");

    // An option without an element is reported and dropped with the rest.
    vesk::config::OptionDef late;
    late.id = "late";
    late.name = "Late";
    late.kind = vesk::config::OptionKind::Bool;
    late.data = vesk::config::BoolOptionDef{};
    group.push_option(late);
    group.queue_ui_refresh(group.index_of("late"), 4);
    testing::internal::CaptureStdout();
    event(p, Event::update());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to update conf option: 'late'\n");
    EXPECT_TRUE(group.ui_updates.empty());
}

TEST_F(OptionsPage, DescriptionsAreMarkupOnlyOnTheWindowsOwnPages) {
    for (bool markup : {true, false}) {
        Config group("Test", "test", false);
        fill(group);
        ConfigPageOptionsMenu* p = page(group, markup);
        EXPECT_EQ(inner(p->get_description_label()), "");
        context.open();
        p->on_option_hovered("mode");
        context.close();
        EXPECT_EQ(inner(p->get_description_label()),
                  markup ? "Picks the <b>mode</b> &amp; more." : "Picks the &lt;b&gt;mode&lt;/b&gt; &amp; more.")
            << markup;
        // The pointer leaves: cleared, but a new description of that option shows again.
        event(p, Event::hover(false));
        EXPECT_EQ(inner(p->get_description_label()), "");
        EXPECT_EQ(p->get_hovered_option_id(), "mode");
        group.replace_description("mode", "New text.");
        event(p, Event::update());
        EXPECT_EQ(inner(p->get_description_label()), "New text.");
    }
}

} // namespace
