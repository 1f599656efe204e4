#include "core/ilvo_vi.h"

#include <bit>
#include <cmath>

namespace Ilvo {

namespace {
int32_t hStart(const VI& vi) { return static_cast<int32_t>((vi.hVideo >> 16) & 0x3FF); }
int32_t hEnd(const VI& vi) { return static_cast<int32_t>(vi.hVideo & 0x3FF); }
int32_t vStart(const VI& vi) { return static_cast<int32_t>((vi.vVideo >> 16) & 0x3FF); }
int32_t vEnd(const VI& vi) { return static_cast<int32_t>(vi.vVideo & 0x3FF); }
} // namespace

VIRect VI::rect() const {
    const uint32_t fullWidth = width;
    uint32_t w = width;
    if (serrate()) {
        const float xs = static_cast<float>(xScale & 0xFFF);
        const float visibleWidth = static_cast<float>(hEnd(*this) - hStart(*this)) / (1024.0f / xs);
        // Both fields side by side in one framebuffer.
        if (static_cast<float>(fullWidth) / 1.875f > visibleWidth) {
            w >>= 1;
        }
    }
    if (w == 0) {
        return VIRect{};
    }
    const float ys = static_cast<float>(yScale & 0xFFF);
    const float lines = static_cast<float>(vEnd(*this) - vStart(*this));
    const long h = lroundf(lines / (2.0f * (1024.0f / ys) * (static_cast<float>(w) / static_cast<float>(fullWidth))));
    // An end line before the start line shows nothing; it must not become a
    // huge unsigned height.
    if (h <= 0) {
        return VIRect{};
    }
    const uint32_t padded = static_cast<uint32_t>(h) + 2;
    const int32_t height = 4 * static_cast<int32_t>(lroundf(static_cast<float>(padded) * 0.25f));
    return VIRect{static_cast<int32_t>(w), height, 0, 0};
}

VIOutputRect VI::outputRect() const {
    const VIRect r = rect();
    if (r.width == 640 && r.height == 240 && width == 640) {
        // The inner 608 x 224 of the 640 x 240 modes fills the output.
        return VIOutputRect{std::bit_cast<float>(0xBCD79436u), std::bit_cast<float>(0xBD124925u),
                            std::bit_cast<float>(0x3F86BCA2u), std::bit_cast<float>(0x3F892492u)};
    }
    return identityScale();
}

float VI::horizontalScale() const {
    const uint32_t xs = xScale & 0xFFF;
    const uint32_t ys = yScale & 0xFFF;
    const int32_t w = rect().width;
    if (xs == 0 || ys == 0 || w == 0 || width == 0) {
        return 1.0f;
    }
    const float r = (0.5f * (1024.0f / static_cast<float>(xs))) /
                    ((static_cast<float>(w) / static_cast<float>(width)) * (1024.0f / static_cast<float>(ys)));
    return (r > 0.1f && r < 10.0f) ? r : 1.0f;
}

float VI::gamma() const { return (status & 0x8) ? std::bit_cast<float>(0x3EE8BA2Eu) : 1.0f; }

bool VI::isVisible() const { return vStart(*this) != 0 && colorType() != 0; }

uint8_t VI::pixelSizeOfType() const { return static_cast<uint8_t>(0x03020000u >> (colorType() * 8)); }

uint32_t VI::framebufferAddress() const {
    if ((status & 0x2) == 0) {
        return origin;
    }
    uint32_t line = width << (colorType() - 1);
    if (serrate() && (currentLine & 1)) {
        line <<= 1;
    }
    return origin < line ? origin : origin - line;
}

bool VI::differs(const VI& other) const { return !(*this == other); }

bool VI::sameOutputGeometry(const VI& other) const {
    return width == other.width && (hVideo & 0x3FF03FF) == (other.hVideo & 0x3FF03FF) &&
           (vVideo & 0x3FF03FF) == (other.vVideo & 0x3FF03FF) && (xScale & 0xFFF0FFF) == (other.xScale & 0xFFF0FFF) &&
           (yScale & 0xFFF0FFF) == (other.yScale & 0xFFF0FFF);
}

float VI::xScaleInverse() const { return 1024.0f / static_cast<float>(xScale & 0xFFF); }
float VI::yScaleInverse() const { return 1024.0f / static_cast<float>(yScale & 0xFFF); }
float VI::xOffset() const { return static_cast<float>((xScale >> 16) & 0xFFF) * 0.0009765625f; }
float VI::yOffset() const { return static_cast<float>((yScale >> 16) & 0xFFF) * 0.0009765625f; }

void VIHistory::push(const VI& vi, uint32_t width) {
    entryIndex = (entryIndex + 1) % 3;
    entries[entryIndex] = Entry{vi, width};
}

void VIHistory::pushFrameLength(uint32_t fields) {
    frameLengthIndex = (frameLengthIndex + 1) % 3;
    frameLengths[frameLengthIndex] = fields;
}

uint32_t VIHistory::frameRate() const {
    const uint32_t length = frameLengths[0];
    if (length == 0 || frameLengths[1] != length || frameLengths[2] != length) {
        return 0;
    }
    return 60 / length;
}

} // namespace Ilvo
