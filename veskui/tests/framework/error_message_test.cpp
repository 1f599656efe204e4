// The UI's error box when no box can be shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/ui_program.h"

namespace {

// Takes the display away for one test and gives it back after.
class NoDisplay {
public:
    NoDisplay() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~NoDisplay() {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// What waits for the window's prompt, oldest first; nothing is left after.
std::vector<std::string> take_all_waiting() {
    std::vector<std::string> texts;
    while (std::optional<std::string> text = veskui::take_window_error_message()) texts.push_back(*text);
    return texts;
}

TEST(ErrorMessage, WithoutABoxTheTextGoesToStandardErrorAndWaitsForTheWindow) {
    veskui::programconfig::set_program_name("vdvesk test");
    veskui::set_error_box_presenter(nullptr); // SDL's own box
    take_all_waiting();
    NoDisplay no_display;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    veskui::show_error_message("The ROM is not a supported version.");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The ROM is not a supported version.\n"), std::string::npos) << err;
    EXPECT_EQ(out, "[ERROR] The ROM is not a supported version.\n");
    EXPECT_EQ(take_all_waiting(), std::vector<std::string>{"The ROM is not a supported version."});
    veskui::set_error_box_presenter(nullptr);
}

// A box that cannot be shown is tried once; the messages after it go to the
// window at once, in order, and a flood keeps its first few. A box that is
// shown leaves nothing waiting and nothing on standard error.
TEST(ErrorMessage, AfterOneBoxFailedTheWindowGetsTheMessagesWithoutAnotherTry) {
    veskui::programconfig::set_program_name("vdvesk test");
    take_all_waiting();
    struct Case {
        bool box_works;
        int messages;
        int tries;                 // of the box
        size_t waiting;            // for the window
    } cases[] = {{false, 1, 1, 1}, {false, 3, 1, 3}, {false, 40, 1, 16}, {true, 3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.messages) + (c.box_works ? " shown" : " not shown"));
        int tries = 0;
        veskui::set_error_box_presenter([&](const std::string& title, const std::string&) {
            EXPECT_EQ(title, "vdvesk test");
            ++tries;
            return c.box_works;
        });
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        for (int i = 0; i < c.messages; ++i) veskui::show_error_message("Message " + std::to_string(i));
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tries, c.tries);
        const std::vector<std::string> waiting = take_all_waiting();
        ASSERT_EQ(waiting.size(), c.waiting);
        for (size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(waiting[i], "Message " + std::to_string(i));
        EXPECT_EQ(err.empty(), c.box_works) << err;
        if (!c.box_works) {
            EXPECT_NE(err.find("Message " + std::to_string(c.messages - 1) + "\n"), std::string::npos);
        }
    }
    veskui::set_error_box_presenter(nullptr);
}

TEST(ErrorMessage, WithBoxesOffNothingWaitsEvenUnderADisplay) {
    veskui::programconfig::set_program_name("vdvesk test");
    ASSERT_TRUE(veskui::error_boxes_enabled()) << "boxes are on unless switched off";
    veskui::set_error_boxes_enabled(false);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    veskui::show_error_message("Unable to open the mods folder.");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    veskui::set_error_boxes_enabled(true);
    EXPECT_EQ(err, "Unable to open the mods folder.\n");
    EXPECT_EQ(out, "[ERROR] Unable to open the mods folder.\n");
    EXPECT_TRUE(take_all_waiting().empty()) << "a run nobody watches shows no prompt either";
}

} // namespace
