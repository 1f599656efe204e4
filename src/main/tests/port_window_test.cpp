#include <gtest/gtest.h>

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
