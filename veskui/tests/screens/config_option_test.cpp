// Option elements over a small configuration group.
#include "../framework/fixture.h"

#include "framework/ui_containers.h"
#include "framework/ui_radio.h"
#include "framework/ui_slider.h"
#include "framework/ui_text_input.h"
#include "framework/ui_toggle.h"
#include "screens/ui_config_option.h"
#include "vesk/config/config.h"

using namespace veskui;
using vesk::config::OptionValue;
using P = Rml::PropertyId;

namespace {

class ConfigOptionTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ctx = create_context_with_document();
        ctx.open();
        root = ctx.get_root_element();
        group.define_enum_option("quality", "Quality", "",
                                 {{0, "low", "Low"}, {5, "high", "High"}, {7, "ultra", "Ultra"}}, 0);
        group.define_number_option("volume", "Volume", "", 0, 100, 1, 0, true, 42);
        group.define_number_option("scale", "", "", 0, 4, 0.01, 2, false, 1.5);
        group.define_string_option("name", "Name", "", "pilot");
        group.define_bool_option("invert", "Invert", "", false);
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    std::string shown(Element* e) {
        ctx.process_updates();
        return e->get_rml_element()->GetInnerRML();
    }
    template <typename T>
    T* make(const std::string& id) {
        return ctx.create_element<T>(root, id, group.index_of(id), &group,
                                     [this](const std::string& option, OptionValue v) { changes.emplace_back(option, v); },
                                     [this](const std::string& option) { focused.push_back(option); });
    }
    static bool display_none(Element* e) {
        const Rml::Property* p = e->get_rml_element()->GetLocalProperty(P::Display);
        return p && p->value.Get<int>() == 0;
    }

    ContextId ctx;
    Document* root = nullptr;
    vesk::config::Config group{"Test", "test", false};
    std::vector<std::pair<std::string, OptionValue>> changes;
    std::vector<std::string> focused;
};

TEST(EnumKeys, FindByKey) {
    std::vector<vesk::config::EnumChoice> choices{{0, "low", "Low"}, {1, "HIGH", "High"}};
    struct Case {
        const char* key;
        ptrdiff_t found; // -1 for none
    };
    for (Case c : {Case{"high", 1}, Case{"hig", -1}, Case{"LOW", 0}, Case{"", -1}}) {
        auto it = vesk::config::find_enum_key(choices, c.key);
        EXPECT_EQ(it == choices.end() ? -1 : it - choices.begin(), c.found) << c.key;
    }
}

TEST_F(ConfigOptionTest, EnumSendsTheValueNotThePosition) {
    auto* e = make<ConfigOptionEnum>("quality");
    EXPECT_EQ(e->get_type_name(), "ConfigOptionEnum");
    ASSERT_EQ(e->get_radio()->get_options().size(), 3u);
    EXPECT_EQ(e->get_radio()->get_selected_index(), 0u);
    e->get_radio()->get_options()[1]->handle_event(Event::click(0, 0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, "quality");
    EXPECT_EQ(std::get<uint32_t>(changes[0].second), 5u);
}

TEST_F(ConfigOptionTest, EnumWithAStoredValueOutsideItsChoicesSelectsNone) {
    group.current_values["quality"] = uint32_t{3};
    auto* e = make<ConfigOptionEnum>("quality");
    EXPECT_EQ(e->get_radio()->get_selected_index(), 3u);
    group.current_values["quality"] = uint32_t{7};
    e->update_value();
    EXPECT_EQ(e->get_radio()->get_selected_index(), 2u);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ConfigOptionTest, EnumGreyingAndNotes) {
    auto* e = make<ConfigOptionEnum>("quality");
    group.set_enum_value_greyed("quality", 5, true);
    e->update_disabled_values();
    const auto& opts = e->get_radio()->get_options();
    EXPECT_TRUE(opts[0]->is_enabled());
    EXPECT_FALSE(opts[1]->is_enabled());
    EXPECT_TRUE(opts[2]->is_enabled());
    group.set_option_greyed("quality", true);
    e->update_disabled();
    for (auto* o : opts) EXPECT_FALSE(o->is_enabled());
    // Still reports itself.
    e->handle_event(Event::hover(true));
    EXPECT_EQ(focused, (std::vector<std::string>{"quality"}));

    group.set_option_note("quality", "Needs a restart");
    e->update_note();
    EXPECT_EQ(shown(e->get_note_label()), "Needs a restart");
    group.set_option_note("quality", "");
    e->update_note();
    EXPECT_EQ(shown(e->get_note_label()), "");
}

TEST_F(ConfigOptionTest, NumberTexts) {
    auto* percent = make<ConfigOptionNumber>("volume");
    EXPECT_EQ(shown(percent->get_slider()->get_value_label()), "42%");
    auto* decimal = make<ConfigOptionNumber>("scale");
    EXPECT_EQ(shown(decimal->get_slider()->get_value_label()), "1.50");
    EXPECT_EQ(decimal->get_slider()->get_precision(), 2);
    EXPECT_EQ(decimal->get_slider()->get_max(), 4.0);
    // An empty name: no text and no top padding.
    EXPECT_EQ(shown(decimal->get_name_label()), "");
    const Rml::Property* pad = decimal->get_rml_element()->GetLocalProperty(P::PaddingTop);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->value.Get<float>(), 0.0f);
    EXPECT_EQ(shown(percent->get_name_label()), "Volume");
}

TEST_F(ConfigOptionTest, RefreshesMakeNoChangeCallback) {
    auto* en = make<ConfigOptionEnum>("quality");
    auto* num = make<ConfigOptionNumber>("volume");
    auto* flag = make<ConfigOptionBool>("invert");
    group.current_values["quality"] = uint32_t{5};
    group.current_values["volume"] = 80.0;
    group.current_values["invert"] = true;
    for (ConfigOptionElement* e : {static_cast<ConfigOptionElement*>(en), static_cast<ConfigOptionElement*>(num),
                                   static_cast<ConfigOptionElement*>(flag)}) {
        e->update_value();
    }
    EXPECT_EQ(en->get_radio()->get_selected_index(), 1u);
    EXPECT_EQ(num->get_slider()->get_value(), 80.0);
    EXPECT_TRUE(flag->get_toggle()->is_checked());
    EXPECT_TRUE(changes.empty());
}

TEST_F(ConfigOptionTest, PendingValueIsShownWhenTheGroupConfirms) {
    group.requires_confirmation = true;
    group.pending_values = group.current_values;
    group.assign_value("name", std::string("edited"));
    auto* s = make<ConfigOptionString>("name");
    EXPECT_EQ(s->get_text_input()->get_text(), "edited");
    EXPECT_EQ(std::get<std::string>(group.current_value("name")), "pilot");
    auto* b = make<ConfigOptionBool>("invert");
    group.assign_value("invert", true);
    b->update_value();
    EXPECT_TRUE(b->get_toggle()->is_checked());
}

TEST_F(ConfigOptionTest, HiddenOptionsAndFocusReports) {
    auto* b = make<ConfigOptionBool>("invert");
    EXPECT_FALSE(display_none(b));
    group.concealed.insert(group.index_of("invert"));
    b->update_hidden();
    EXPECT_TRUE(display_none(b));
    EXPECT_FALSE(b->is_enabled());
    group.concealed.clear();
    b->update_hidden();
    EXPECT_FALSE(display_none(b));
    EXPECT_TRUE(b->is_enabled());

    b->handle_event(Event::focus(true));
    b->handle_event(Event::focus(false));
    b->handle_event(Event::hover(false));
    EXPECT_EQ(focused, (std::vector<std::string>{"invert"}));
    b->get_toggle()->handle_event(Event::click(0, 0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(std::get<bool>(changes[0].second));

    auto* s = make<ConfigOptionString>("name");
    s->get_text_input()->handle_event(Event::focus(true));
    EXPECT_EQ(focused.back(), "name");
    group.set_option_greyed("name", true);
    s->update_disabled();
    EXPECT_FALSE(s->get_text_input()->is_enabled());
}

// Greyed stays greyed when the page refreshes the hidden state (as it does
// after every build) and when a hidden option shows again; so do greyed values.
TEST_F(ConfigOptionTest, GreyedControlsStayGreyedThroughHideAndShow) {
    group.set_option_greyed("volume", true);
    group.set_option_greyed("name", true);
    group.set_option_greyed("invert", true);
    group.set_enum_value_greyed("quality", 5, true);
    auto* number = make<ConfigOptionNumber>("volume");
    auto* text = make<ConfigOptionString>("name");
    auto* flag = make<ConfigOptionBool>("invert");
    auto* choice = make<ConfigOptionEnum>("quality");
    const std::vector<std::pair<ConfigOptionElement*, Element*>> controls = {
        {number, number->get_slider()}, {text, text->get_text_input()}, {flag, flag->get_toggle()},
        {choice, choice->get_radio()->get_options()[1]}};
    for (int round = 0; round < 2; ++round) {
        for (auto [option, control] : controls) {
            SCOPED_TRACE(std::string(option->get_type_name()) + " round " + std::to_string(round));
            option->update_disabled();
            option->update_hidden();
            EXPECT_TRUE(option->is_enabled()) << "the option itself is shown";
            EXPECT_FALSE(control->is_enabled());
        }
        EXPECT_TRUE(choice->get_radio()->get_options()[0]->is_enabled());
        // Hidden, then shown again.
        for (auto [option, control] : controls) group.concealed.insert(option->get_option_index());
        for (auto [option, control] : controls) option->update_hidden();
        group.concealed.clear();
    }
    EXPECT_TRUE(changes.empty());
}

} // namespace
