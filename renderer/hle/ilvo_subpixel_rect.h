#pragma once
// Rectangles in the console's 10.2 fixed-point screen units (quarter pixels).

#include <cstdint>
#include <limits>

namespace Ilvo {

struct SubpixelRect {
    int32_t ulx, uly, lrx, lry;

    // The null rectangle: merging anything into it yields the merged rectangle.
    constexpr SubpixelRect()
        : ulx(std::numeric_limits<int32_t>::max()), uly(std::numeric_limits<int32_t>::max()),
          lrx(std::numeric_limits<int32_t>::min()), lry(std::numeric_limits<int32_t>::min()) {}
    constexpr SubpixelRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry)
        : ulx(ulx), uly(uly), lrx(lrx), lry(lry) {}

    constexpr void reset() { resetTo(*this); }
    static constexpr void resetTo(SubpixelRect& out) { out = SubpixelRect(); }

    // Inverted. Every null rectangle is empty; a zero-width one is empty, not null.
    constexpr bool isNull() const { return ulx > lrx || uly > lry; }
    constexpr bool isEmpty() const { return lrx <= ulx || lry <= uly; }

    void merge(const SubpixelRect& other);
    SubpixelRect intersection(const SubpixelRect& other) const;
    bool contains(const SubpixelRect& other) const;
    bool containsPoint(int32_t x, int32_t y) const;

    // Whole-pixel edges: ceil false rounds down, true rounds up.
    constexpr int32_t left(bool ceil) const { return toPixel(ulx, ceil); }
    constexpr int32_t top(bool ceil) const { return toPixel(uly, ceil); }
    constexpr int32_t right(bool ceil) const { return toPixel(lrx, ceil); }
    constexpr int32_t bottom(bool ceil) const { return toPixel(lry, ceil); }
    constexpr int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    constexpr int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }

    // Flooring shift, widened so the null rectangle's edges cannot overflow.
    static constexpr int32_t toPixel(int32_t v, bool ceil) {
        return static_cast<int32_t>((static_cast<int64_t>(v) + (ceil ? 3 : 0)) >> 2);
    }

    friend constexpr bool operator==(const SubpixelRect&, const SubpixelRect&) = default;
};

// Upper-left edges round down, lower-right edges up, before and after scaling.
SubpixelRect scaleRect(const SubpixelRect& rect, float scaleX, float scaleY);

// Merges other with its x edges clamped to [0, maxX]. A rectangle wholly outside
// that range still leaves a null destination non-null.
void mergeClampedX(SubpixelRect& rect, const SubpixelRect& other, int32_t maxX);

} // namespace Ilvo
