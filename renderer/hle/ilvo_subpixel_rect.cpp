#include "hle/ilvo_subpixel_rect.h"

#include <algorithm>
#include <cmath>

namespace Ilvo {

void SubpixelRect::merge(const SubpixelRect& other) {
    ulx = std::min(ulx, other.ulx);
    uly = std::min(uly, other.uly);
    lrx = std::max(lrx, other.lrx);
    lry = std::max(lry, other.lry);
}

SubpixelRect SubpixelRect::intersection(const SubpixelRect& other) const {
    if (isNull() || other.isNull()) {
        return SubpixelRect();
    }
    return SubpixelRect(std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx),
                        std::min(lry, other.lry));
}

bool SubpixelRect::contains(const SubpixelRect& other) const {
    return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
}

bool SubpixelRect::containsPoint(int32_t x, int32_t y) const {
    if (isNull()) {
        return false;
    }
    return x >= ulx && x <= lrx && y >= uly && y <= lry;
}

namespace {
// Saturating, NaN to 0: a scaled edge out of range must not be undefined.
int32_t toEdge(double v) {
    if (!(v == v)) {
        return 0;
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<int32_t>::min() / 4);
    constexpr double hi = static_cast<double>(std::numeric_limits<int32_t>::max() / 4);
    return static_cast<int32_t>(std::clamp(v, lo, hi)) * 4;
}
} // namespace

SubpixelRect scaleRect(const SubpixelRect& rect, float scaleX, float scaleY) {
    const float left = std::floor(static_cast<float>(SubpixelRect::toPixel(rect.ulx, false)) * scaleX);
    const float top = std::floor(static_cast<float>(SubpixelRect::toPixel(rect.uly, false)) * scaleY);
    const float right = std::ceil(static_cast<float>(SubpixelRect::toPixel(rect.lrx, true)) * scaleX);
    const float bottom = std::ceil(static_cast<float>(SubpixelRect::toPixel(rect.lry, true)) * scaleY);
    return SubpixelRect(toEdge(left), toEdge(top), toEdge(right), toEdge(bottom));
}

void mergeClampedX(SubpixelRect& rect, const SubpixelRect& other, int32_t maxX) {
    const int32_t left = std::clamp(other.ulx, 0, std::max(maxX, 0));
    const int32_t right = std::clamp(other.lrx, 0, std::max(maxX, 0));
    if (right > left) {
        rect.merge(SubpixelRect(left, other.uly, right, other.lry));
    } else if (rect.isNull()) {
        rect.merge(other);
    }
}

} // namespace Ilvo
