#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "vesk/config/config.h"

using namespace vesk::config;

namespace {

TEST(FollowAppliedValue, TakesTheValueAtOnceAndEveryAppliedChangeButNoPendingEdit) {
    // A tab whose edits wait for confirmation: assigning is a pending edit,
    // committing applies it.
    Config config("Graphics", "graphics", true);
    config.define_percent_option("volume", "Volume", "How loud.", 50.0);
    std::vector<double> seen;
    config.follow_applied_value("volume", [&](const OptionValue& value) { seen.push_back(std::get<double>(value)); });
    EXPECT_EQ(seen, (std::vector<double>{50.0}));

    config.assign_value("volume", 70.0);
    EXPECT_EQ(seen, (std::vector<double>{50.0})) << "a pending edit";
    config.discard_pending();
    EXPECT_EQ(seen, (std::vector<double>{50.0})) << "a discarded edit";

    config.assign_value("volume", 80.0);
    config.commit_option_id("volume");
    EXPECT_EQ(seen, (std::vector<double>{50.0, 80.0}));

    // A load hands on what was read.
    config.fire_change_callbacks("volume", 20.0, 80.0, OptionChangeContext::Loaded);
    EXPECT_EQ(seen, (std::vector<double>{50.0, 80.0, 20.0}));
}

TEST(FollowAppliedValue, OnATabWithoutConfirmationEveryChangeIsApplied) {
    Config config("General", "general", false);
    config.define_bool_option("rumble", "Rumble", "Shakes.", true);
    std::vector<bool> seen;
    config.follow_applied_value("rumble", [&](const OptionValue& value) { seen.push_back(std::get<bool>(value)); });
    config.assign_value("rumble", false);
    config.assign_value("rumble", true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

} // namespace
