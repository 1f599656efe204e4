#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "port_window.h"

namespace {

struct AspectCase {
    int32_t ar_option;
    int32_t width;
    int32_t height;
    float expected;
};

TEST(PortWindow, AspectScale) {
    const AspectCase cases[] = {
        {1, 1920, 1080, 1.3333334f}, // 16:9 over 4:3
        {1, 1024, 768, 1.0f},        // 4:3 itself
        {1, 0, 0, 1.0f},             // minimised
        {1, 1920, 0, 1.0f},
        {1, -5, 720, 1.0f},
        {1, 640, 960, 1.0f},         // taller than 4:3 never narrows
        {1, 2560, 1080, 1.7777778f}, // 21:9
        {0, 1920, 1080, 1.0f},       // original aspect ratio
        {2, 1920, 1080, 1.0f},
    };
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ar_option << " " << c.width << "x" << c.height);
        EXPECT_FLOAT_EQ(vd::compute_aspect_scale(c.ar_option, c.width, c.height), c.expected);
    }
    // The 16:9 value exactly as single-precision division gives it.
    EXPECT_EQ(vd::compute_aspect_scale(1, 1920, 1080), (1920.0f / 1080.0f) / 1.3333334f);
}

TEST(PortWindow, ScreenFilterFollowsModuleWhenMenusOnly) {
    // Front end (0) shows the filter; missions, the pause screen and the time
    // before the first module (-1) do not.
    EXPECT_EQ(vd::crt_mode_for(true, 0, 1), 1u);
    EXPECT_EQ(vd::crt_mode_for(true, 1, 1), 0u);
    EXPECT_EQ(vd::crt_mode_for(true, 2, 3), 0u);
    EXPECT_EQ(vd::crt_mode_for(true, -1, 2), 0u);
    EXPECT_EQ(vd::crt_mode_for(false, 1, 2), 2u);
    EXPECT_EQ(vd::crt_mode_for(false, -1, 3), 3u);
}

} // namespace

namespace {

// Started with no display (none named, or one named that is not there): the
// program says so and names the display, rather than what SDL's stand-in
// driver without a screen lacks. Each start in a process of its own, as SDL
// picks its driver once.
TEST(PortWindowDeathTest, WithoutADisplayTheProblemIsTheDisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        const char* x_display;  // null: not set
        const char* wayland_display;
        const char* said;       // a regular expression over standard error
    } cases[] = {
        {"none named", nullptr, nullptr,
         "No display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display that is not there", ":9731", nullptr,
         "No display could be opened: the X display \":9731\" \\(DISPLAY\\) could not be opened"},
        {"both named, neither there", ":9731", "vdvesk-no-such-wayland",
         "No display could be opened: neither the X display \":9731\" \\(DISPLAY\\) nor the Wayland display "
         "\"vdvesk-no-such-wayland\" \\(WAYLAND_DISPLAY\\) could be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                c.x_display != nullptr ? setenv("DISPLAY", c.x_display, 1) : unsetenv("DISPLAY");
                c.wayland_display != nullptr ? setenv("WAYLAND_DISPLAY", c.wayland_display, 1)
                                             : unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
                std::fprintf(stderr, "%s\n", vd::window_problem().c_str());
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), c.said);
    }
}

} // namespace
