#pragma once
// The console's video-interface registers, sampled once per field, and what the
// renderer derives from them to present: framebuffer, output size, crop,
// aspect and gamma.

#include <cstdint>

namespace Ilvo {

// Output size in pixels; all zero when nothing is visible.
struct VIRect {
    int32_t width = 0, height = 0, x = 0, y = 0;
    friend bool operator==(const VIRect&, const VIRect&) = default;
};

// Normalised output rectangle: offsets and scales.
struct VIOutputRect {
    float x = 0.0f, y = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    friend bool operator==(const VIOutputRect&, const VIOutputRect&) = default;
};

struct VI {
    // Console register order.
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t interrupt = 0;
    uint32_t currentLine = 0;
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hVideo = 0;
    uint32_t vVideo = 0;
    uint32_t vBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;

    uint32_t colorType() const { return status & 0x3; }
    bool serrate() const { return (status & 0x40) != 0; }

    VIRect rect() const;
    VIOutputRect outputRect() const;
    static VIOutputRect identityScale() { return VIOutputRect{0.0f, 0.0f, 1.0f, 1.0f}; }
    float horizontalScale() const;
    float gamma() const;
    bool isVisible() const;
    uint8_t pixelSizeOfType() const;
    uint32_t framebufferAddress() const;
    bool differs(const VI& other) const;
    bool sameOutputGeometry(const VI& other) const;
    float xScaleInverse() const;
    float yScaleInverse() const;
    float xOffset() const;
    float yOffset() const;

    friend bool operator==(const VI&, const VI&) = default;
};

// The last three VI states and frame lengths, from which the game's frame rate
// is estimated.
struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t width = 0;
    };

    Entry entries[3] = {};
    uint32_t frameLengths[3] = {};
    int32_t entryIndex = 0;
    int32_t frameLengthIndex = 0;

    VIHistory() = default;
    void push(const VI& vi, uint32_t width);
    const Entry& latest() const { return entries[entryIndex]; }
    void pushFrameLength(uint32_t fields);
    uint32_t frameRate() const;
};

} // namespace Ilvo
