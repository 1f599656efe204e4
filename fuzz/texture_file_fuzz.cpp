// A pack replacement or a mod's thumbnail: a PNG (or DDS) file's bytes made
// into a texture on an in-memory device, under the limits a pack gives it.
// The first four bytes choose the limits: the replaced texture's width and
// height (0: not known) and one of a few memory budgets. Whatever the file's
// data inflates to, the decoder asks for no block past a few times the budget
// (run under -malloc_limit_mb as well, as the seed test does).
#include <cstring>
#include <string>

#include "fake_render_device.h"
#include "fuzz_support.h"
#include "textures/ilvo_texture.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t choice = vesk_fuzz::take_u32(data, size);
    // Small budgets, so that a run never needs more memory than the fuzzer allows.
    static constexpr uint64_t budgets[4] = {64ull << 20, 4ull << 20, 256ull << 10, 4ull << 10};
    Ilvo::ReplacementLimits limits;
    limits.replacedWidth = choice & 0xFF;
    limits.replacedHeight = (choice >> 8) & 0xFF;
    limits.memoryBudget = budgets[(choice >> 16) & 3];

    Ilvo::test::FakeDevice device;
    Ilvo::test::FakeCommandList list;
    std::unique_ptr<cresk::RenderBuffer> upload;
    std::string refusal;
    (void)Ilvo::takeLargestDecodeRequest();
    std::unique_ptr<Ilvo::Texture> texture =
        Ilvo::Texture::fromFileBytes(&device, &list, data, size, upload, nullptr, nullptr, &limits, &refusal);
    // The gathered data (at most twice the file), the inflated rows and the
    // pixels (16-bit ones at most twice the budget, their rows a little more).
    if (Ilvo::takeLargestDecodeRequest() > 4 * limits.memoryBudget + 2 * uint64_t(size) + (128u << 10)) {
        __builtin_trap();
    }
    if (texture == nullptr) {
        if (refusal.empty()) {
            __builtin_trap(); // a refused file is named with why
        }
        return 0;
    }
    // What was made keeps to the limits, and a PNG keeps the size its header gives.
    const uint64_t texels = uint64_t(texture->width) * texture->height;
    const uint64_t replaced = uint64_t(limits.replacedWidth) * limits.replacedHeight;
    if (texture->texture == nullptr || upload == nullptr || !refusal.empty() || texels == 0 ||
        texture->memorySize > limits.memoryBudget ||
        (replaced != 0 && texels > replaced * Ilvo::maxReplacementTexelFactor)) {
        __builtin_trap();
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 24 && std::memcmp(data, signature, 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
        (texture->width != be32(data + 16) || texture->height != be32(data + 20) ||
         texture->memorySize < uint64_t(texture->width) * 4 * texture->height)) {
        __builtin_trap();
    }
    return 0;
}
