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

TEST(ErrorMessage, WithoutABoxTheTextGoesToStandardError) {
    veskui::programconfig::set_program_name("vdvesk test");
    NoDisplay no_display;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    veskui::show_error_message("The ROM is not a supported version.");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The ROM is not a supported version.\n"), std::string::npos) << err;
    EXPECT_EQ(out, "[ERROR] The ROM is not a supported version.\n");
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
}

} // namespace
