#include <gtest/gtest.h>

#include <string>

#include "framework/ui_program.h"
#include "nuvoline/error.h"
#include "port_assets.h"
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

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A note the runtime shows reaches standard error once, whether a box shows
// it, the window's prompt waits for it, or boxes are off.
TEST(PortErrors, EachMessageReachesStandardErrorOnce) {
    veskui::programconfig::set_program_name("vdvesk test");
    nuvoline::install_error_callbacks({vd::show_error_box});
    struct Case {
        const char* what;
        bool boxes;
        bool box_works;
    } cases[] = {{"a box shows it", true, true}, {"no box can show", true, false}, {"boxes off", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vd::set_message_boxes_enabled(c.boxes);
        veskui::set_error_box_presenter([&](const std::string&, const std::string&) { return c.box_works; });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        nuvoline::show_error_message("u_new.vkm was not installed.");
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(count_of(err, "u_new.vkm was not installed."), 1u) << err;
        veskui::discard_window_error_messages();
    }
    vd::set_message_boxes_enabled(true);
    veskui::set_error_box_presenter(nullptr);
    nuvoline::install_error_callbacks({});
}

TEST(PortErrors, ExitErrorTellsStandardErrorOnce) {
    vd::set_message_boxes_enabled(false);
    EXPECT_EXIT(vd::exit_error("Failed to create window: %s", "no display"), testing::ExitedWithCode(1),
                "^Failed to create window: no display\nExiting with exit status");
    vd::set_message_boxes_enabled(true);
}

TEST(PortErrors, ExitErrorEndsWithStatusOne) {
    EXPECT_EXIT(vd::exit_error("Failed to create window: %s", "no display"), testing::ExitedWithCode(1),
                "Failed to create window: no display");
}

} // namespace

namespace {

// The start's own check prints its note, and a box that cannot show it
// prints it no second time.
TEST(PortErrors, AMissingFontReachesStandardErrorOnce) {
    veskui::programconfig::set_program_name("vdvesk test");
    const struct {
        const char* what;
        bool boxes;
        bool box_works;
    } cases[] = {{"a box shows it", true, true}, {"no box can show", true, false}, {"boxes off", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vd::set_message_boxes_enabled(c.boxes);
        veskui::set_error_box_presenter([&](const std::string&, const std::string&) { return c.box_works; });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool found = vd::check_assets("no_such_font_for_this_test.ttf");
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(found);
        EXPECT_EQ(count_of(err, "is missing"), 1u) << err;
        veskui::discard_window_error_messages();
    }
    vd::set_message_boxes_enabled(true);
    veskui::set_error_box_presenter(nullptr);
}

} // namespace
