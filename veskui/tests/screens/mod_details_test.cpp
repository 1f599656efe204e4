// The mod details panel: texts, toggle state and the note.
#include "../framework/fixture.h"

#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_images.h"
#include "framework/ui_toggle.h"
#include "screens/ui_mod_details.h"

using namespace veskui;
using P = Rml::PropertyId;

namespace {

class ModDetailsTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ctx = create_context_with_document();
        ctx.open();
        panel = ctx.create_element<ModDetailsPanel>(ctx.get_root_element());
        panel->set_mod_toggled_callback([this](bool on) { toggles.push_back(on); });
        panel->set_configure_callback([this] { ++configures; });
        mod.mod_id = "m";
        mod.display_name = "Big <Mod>";
        mod.description = "Long text";
        mod.short_description = "Short";
        mod.version = {1, 2, 3, ""};
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    std::string shown(Element* e) {
        ctx.process_updates();
        return e->get_rml_element()->GetInnerRML();
    }
    bool note_shown() {
        const Rml::Property* p = panel->get_note_label()->get_rml_element()->GetLocalProperty(P::Display);
        return p && p->value.Get<int>() != 0;
    }

    ContextId ctx;
    ModDetailsPanel* panel = nullptr;
    vesk::mods::ModSummary mod;
    std::vector<bool> toggles;
    int configures = 0;
};

TEST(ModAuthors, Text) {
    EXPECT_EQ(mod_authors_text({}), "Authors:");
    EXPECT_EQ(mod_authors_text({"A"}), "Authors: A");
    EXPECT_EQ(mod_authors_text({"A", "B", "C"}), "Authors: A, B, C");
}

TEST_F(ModDetailsTest, TextsAreEscapedAndVersionCarriesItsSuffix) {
    mod.authors = {"A", "B"};
    panel->set_mod_details(mod, "?/mods/m/thumb", true, true, false, true, 0);
    EXPECT_EQ(shown(panel->get_title_label()), "Big &lt;Mod&gt;");
    EXPECT_EQ(shown(panel->get_version_label()), "1.2.3");
    EXPECT_EQ(shown(panel->get_authors_label()), "Authors: A, B");
    EXPECT_EQ(shown(panel->get_description_label()), "Long text");
    EXPECT_EQ(panel->get_thumbnail()->get_rml_element()->GetAttribute<std::string>("src", ""), "?/mods/m/thumb");
    mod.version.suffix = "-beta";
    panel->set_mod_details(mod, "", true, true, false, true, 0);
    EXPECT_EQ(shown(panel->get_version_label()), "1.2.3-beta");
}

TEST_F(ModDetailsTest, NoteAndToggleStates) {
    struct Case {
        bool checked, toggle_enabled, note_visible;
        uint32_t reason;
        const char* note; // expected when visible
    };
    for (Case c : {Case{true, false, true, 0, "A currently enabled mod requires this mod"},
                   Case{false, false, true, 2, "This version of the mod is known to cause issues. Please update it"},
                   Case{true, true, false, 0, nullptr}}) {
        panel->set_mod_details(mod, "", c.checked, c.toggle_enabled, c.note_visible, false, c.reason);
        EXPECT_EQ(panel->get_enable_toggle()->is_checked(), c.checked);
        EXPECT_EQ(panel->get_enable_toggle()->is_enabled(), c.toggle_enabled);
        EXPECT_EQ(note_shown(), c.note_visible);
        if (c.note) {
            EXPECT_EQ(shown(panel->get_note_label()), c.note);
        }
        EXPECT_FALSE(panel->get_configure_button()->is_enabled());
    }
    EXPECT_TRUE(toggles.empty());
    panel->disable_toggle();
    EXPECT_FALSE(panel->get_enable_toggle()->is_enabled());
}

TEST_F(ModDetailsTest, CallbacksRunOnlyFromTheUser) {
    panel->set_mod_details(mod, "", false, true, false, true, 0);
    panel->get_enable_toggle()->handle_event(Event::click(0, 0));
    EXPECT_EQ(toggles, (std::vector<bool>{true}));
    panel->get_configure_button()->handle_event(Event::click(0, 0));
    EXPECT_EQ(configures, 1);
    panel->set_mod_toggled_callback({});
    panel->set_configure_callback({});
    panel->get_enable_toggle()->handle_event(Event::click(0, 0));
    panel->get_configure_button()->handle_event(Event::click(0, 0));
    EXPECT_EQ(toggles.size(), 1u);
    EXPECT_EQ(configures, 1);
}

} // namespace
