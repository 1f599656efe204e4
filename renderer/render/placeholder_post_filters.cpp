#include "render/placeholder_post_filters.h"

#include <atomic>

namespace Ilvo {

namespace {
std::atomic<uint32_t> crt_mode{0};
std::atomic<uint32_t> glow_level{0};
} // namespace

void PostFilters::setCrtMode(uint32_t mode) { crt_mode.store(mode, std::memory_order_relaxed); }
void PostFilters::setGlowLevel(uint32_t level) { glow_level.store(level <= 2 ? level : 0, std::memory_order_relaxed); }
uint32_t PostFilters::crtMode() { return crt_mode.load(std::memory_order_relaxed); }
uint32_t PostFilters::glowLevel() { return glow_level.load(std::memory_order_relaxed); }

} // namespace Ilvo
