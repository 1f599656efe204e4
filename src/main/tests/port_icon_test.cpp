#include <gtest/gtest.h>

#include <vector>

#include "port_icon.h"

namespace {

TEST(PortIcon, EmbeddedIconIs128SquareRgba) {
    vd::IconPixels icon;
    ASSERT_TRUE(vd::decode_icon_png(vd::window_icon_png, vd::window_icon_png_size, icon));
    EXPECT_EQ(icon.width, 128);
    EXPECT_EQ(icon.height, 128);
    ASSERT_EQ(icon.rgba.size(), 128u * 128u * 4u);
    // Transparent corners, an opaque middle.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(64 * 128 + 64) * 4 + 3], 255);
}

TEST(PortIcon, BadDataIsRefused) {
    vd::IconPixels icon;
    EXPECT_FALSE(vd::decode_icon_png(nullptr, 0, icon));
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(vd::decode_icon_png(junk, sizeof(junk), icon));
    // A truncated copy of the real icon.
    EXPECT_FALSE(vd::decode_icon_png(vd::window_icon_png, 40, icon));
    // A header that claims a huge image is refused before any decoding.
    std::vector<uint8_t> big(vd::window_icon_png, vd::window_icon_png + vd::window_icon_png_size);
    big[16] = 0x00, big[17] = 0x01, big[18] = 0x00, big[19] = 0x00; // width 65536
    EXPECT_FALSE(vd::decode_icon_png(big.data(), big.size(), icon));
    EXPECT_EQ(icon.width, 0);
}

} // namespace
