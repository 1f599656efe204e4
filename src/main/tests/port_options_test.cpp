#include <gtest/gtest.h>

#include "port_options.h"
#include "vesk/config/config.h"

namespace {

using vesk::config::Config;
using vesk::config::OptionValue;

class PortOptions : public ::testing::Test {
protected:
    void SetUp() override { vd::reset_port_options(); }
    void TearDown() override { vd::reset_port_options(); }
};

TEST_F(PortOptions, FixedAnswersBeforeDefinition) {
    for (uint32_t channel = 0; channel < 4; channel++) {
        EXPECT_EQ(vd::accessory_for_channel(channel), 2u); // None, not the defaults
    }
    EXPECT_FALSE(vd::local_multiplayer_enabled());
    EXPECT_EQ(vd::screen_filter_mode(), 0u);
    EXPECT_FALSE(vd::screen_filter_menus_only());
    EXPECT_EQ(vd::bloom_level(), 0u);
    EXPECT_FALSE(vd::texture_filter_sharp());
    EXPECT_FALSE(vd::hud_filter_sharp());
}

TEST_F(PortOptions, DefaultsAndOrder) {
    Config general("General", "general", false);
    vd::add_general_options(general);
    EXPECT_EQ(vd::accessory_for_channel(0), 0u); // player 1: Controller Pak
    EXPECT_EQ(vd::accessory_for_channel(1), 1u); // the others: Rumble Pak
    EXPECT_EQ(vd::accessory_for_channel(3), 1u);
    ASSERT_EQ(general.schema().options.size(), 3u);
    EXPECT_EQ(general.option_at(0).id, "p1_accessory");
    EXPECT_EQ(general.option_at(1).id, "other_accessory");
    EXPECT_EQ(general.option_at(2).id, "local_multiplayer");

    Config graphics("Graphics", "graphics", true);
    vd::add_graphics_options(graphics);
    const char* ids[] = {"screen_filter", "screen_filter_menus_only", "bloom", "texture_filter", "hud_filter"};
    ASSERT_EQ(graphics.schema().options.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(graphics.option_at(i).id, ids[i]);
    }
}

TEST_F(PortOptions, MenusOnlyIsGreyedWhileNoFilterIsChosen) {
    Config graphics("Graphics", "graphics", false);
    vd::add_graphics_options(graphics);
    const size_t menus_only = graphics.index_of("screen_filter_menus_only");
    graphics.reevaluate_dependents(graphics.index_of("screen_filter")); // as loading does
    EXPECT_TRUE(graphics.option_greyed(menus_only));
    graphics.assign_value("screen_filter", OptionValue(uint32_t{1}));
    EXPECT_FALSE(graphics.option_greyed(menus_only));
    graphics.assign_value("screen_filter", OptionValue(uint32_t{0}));
    EXPECT_TRUE(graphics.option_greyed(menus_only));
}

TEST_F(PortOptions, GettersFollowAppliedValuesOnly) {
    Config graphics("Graphics", "graphics", true); // changes wait for confirmation
    vd::add_graphics_options(graphics);
    graphics.assign_value("texture_filter", OptionValue(uint32_t{1}));
    graphics.assign_value("bloom", OptionValue(uint32_t{2}));
    EXPECT_FALSE(vd::texture_filter_sharp()); // still pending
    EXPECT_EQ(vd::bloom_level(), 0u);
    graphics.commit_option_id("texture_filter");
    graphics.commit_option_id("bloom");
    EXPECT_TRUE(vd::texture_filter_sharp());
    EXPECT_FALSE(vd::hud_filter_sharp());
    EXPECT_EQ(vd::bloom_level(), 2u);

    Config general("General", "general", false); // changes apply at once
    vd::add_general_options(general);
    general.assign_value("p1_accessory", OptionValue(uint32_t{2}));
    general.assign_value("local_multiplayer", OptionValue(true));
    EXPECT_EQ(vd::accessory_for_channel(0), 2u);
    EXPECT_TRUE(vd::local_multiplayer_enabled());
}

} // namespace
