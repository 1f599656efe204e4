#pragma once
// Settings that are never stored: how faithfully some console behaviours are
// reproduced, and fixes that depart from the console.

#include <cstdint>

namespace Ilvo {

struct EmulatorConfiguration {
    struct Dither {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
        friend bool operator==(const Dither&, const Dither&) = default;
    } dither;

    struct Framebuffer {
        bool renderToRAM = true;
        bool copyWithGPU = true;
        friend bool operator==(const Framebuffer&, const Framebuffer&) = default;
    } framebuffer;

    EmulatorConfiguration() = default;
    friend bool operator==(const EmulatorConfiguration&, const EmulatorConfiguration&) = default;
};

struct EnhancementConfiguration {
    enum class PresentationMode : int32_t { Console, SkipBuffering, PresentEarly };
    // The inspector's labels, in value order.
    static constexpr const char* PresentationModeLabels[3] = {"Console", "Skip Buffering", "Present Early"};

    struct Framebuffer {
        bool reinterpretationFixULS = true;
        friend bool operator==(const Framebuffer&, const Framebuffer&) = default;
    } framebuffer;

    struct Presentation {
        PresentationMode mode = PresentationMode::SkipBuffering;
        bool removeBlackBorders = true;
        friend bool operator==(const Presentation&, const Presentation&) = default;
    } presentation;

    struct Rect {
        bool fixRectLR = true;
        friend bool operator==(const Rect&, const Rect&) = default;
    } rect;

    struct F3DEX {
        bool forceBranch = false;
        friend bool operator==(const F3DEX&, const F3DEX&) = default;
    } f3dex;

    struct S2DEX {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
        friend bool operator==(const S2DEX&, const S2DEX&) = default;
    } s2dex;

    struct Textures {
        bool scaleLOD = false;
        friend bool operator==(const Textures&, const Textures&) = default;
    } textures;

    EnhancementConfiguration() = default;
    friend bool operator==(const EnhancementConfiguration&, const EnhancementConfiguration&) = default;
};

} // namespace Ilvo
