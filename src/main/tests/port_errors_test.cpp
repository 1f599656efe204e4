#include <gtest/gtest.h>

#include "framework/ui_program.h"
#include "port_errors.h"

namespace {

TEST(PortErrors, NoMessageBoxesFlag) {
    char prog[] = "vdvesk", flag[] = "--no-message-boxes", game[] = "--game", vd[] = "vd";
    char* with[] = {prog, game, vd, flag, nullptr};
    char* without[] = {prog, game, vd, nullptr};
    char* as_program_name[] = {flag, nullptr}; // argv[0] is never a switch
    EXPECT_TRUE(vd::wants_no_message_boxes(4, with));
    EXPECT_FALSE(vd::wants_no_message_boxes(3, without));
    EXPECT_FALSE(vd::wants_no_message_boxes(1, as_program_name));
}

TEST(PortErrors, WithoutBoxesTheErrorIsTextOnly) {
    vd::set_message_boxes_enabled(false);
    testing::internal::CaptureStdout();
    vd::show_error_box("Something went wrong");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] Something went wrong\n");
    vd::show_crash_box("title", "text"); // shows nothing, returns at once
    EXPECT_FALSE(veskui::error_boxes_enabled()) << "the UI's own boxes follow the switch";
    vd::set_message_boxes_enabled(true);
    EXPECT_TRUE(veskui::error_boxes_enabled());
}

TEST(PortErrors, ExitErrorEndsWithStatusOne) {
    EXPECT_EXIT(vd::exit_error("Failed to create window: %s", "no display"), testing::ExitedWithCode(1),
                "Failed to create window: no display");
}

} // namespace
