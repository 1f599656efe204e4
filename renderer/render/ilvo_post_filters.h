#pragma once
// The picture filters between the game's finished image and the window: the
// glow (six compute passes into two small blurred textures) and the
// video-interface draw that scales the image into the window with the
// console's gamma, an optional screen imitation and the glow on top.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/ilvo_vi.h"
#include "cresk/rhi.h"
#include "shaders/ilvo_descriptor_sets.h"

namespace Ilvo {

struct BuiltinShaders;

// What the present thread hands both record operations for one frame.
struct VideoOutputPass {
    cresk::RenderDevice* device = nullptr;
    cresk::RenderCommandList* commandList = nullptr;
    cresk::RenderTexture* sourceTexture = nullptr;
    cresk::RenderSwapChain* swapChain = nullptr;
    const BuiltinShaders* builtinShaders = nullptr;
    float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t downsample = 1;
    uint32_t sourceSize[2] = {0, 0};
    uint32_t filtering = 1;
    VI vi;
    uint8_t cropBorders = 0;
    // The format of the image target the source came from.
    cresk::RenderFormat sourceFormat = cresk::RenderFormat::UNKNOWN;
    // The size of the framebuffer drawn into when there is no swap chain
    // (offscreen passes).
    uint32_t outputSize[2] = {0, 0};
};

struct VideoInterfaceCB {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
    uint32_t screenFilter;
    float sourceResolution[2];
    float bloomStrength;
    // A 16-bit image's target holds the image's words (alpha 1 or 0, each
    // channel five bits shifted up three) as memory reads them, shown at the
    // full range of five bits; drawn pixels (alpha their coverage) and other
    // images as they are. 1 for a 16-bit image seen through its nearest
    // texel; 2 for one the sampler filters, whose texels are each widened
    // before they are weighed; 0 for other images.
    uint32_t imageWords;
};
static_assert(sizeof(VideoInterfaceCB) == 40, "the video-interface constants are 40 bytes");

struct BloomCB {
    int32_t InputSize[2];
    int32_t OutputSize[2];
    uint32_t Mode;
    // 1 when the extraction reads a 16-bit image: its words at the full range
    // of their five bits, as the window shows them.
    uint32_t ImageWords;
};
static_assert(sizeof(BloomCB) == 24, "the glow constants are 24 bytes");

// Sizes of the two glow texture pairs.
struct GlowSizes {
    uint32_t smallWidth = 1, smallHeight = 1;
    uint32_t largeWidth = 1, largeHeight = 1;
};

enum class VideoInterfaceProgram { Nearest, Linear, PixelScaling };

class PostFilters {
public:
    // Set from the main thread on every pass; read once per frame.
    static void setCrtMode(int32_t mode);
    static void setGlowLevel(int32_t level);
    static int32_t crtMode();
    static int32_t glowLevel();

    PostFilters() = default;
    ~PostFilters();
    PostFilters(const PostFilters&) = delete;
    PostFilters& operator=(const PostFilters&) = delete;

    // Outside any render pass, before the swap chain's pass.
    void recordBloom(const VideoOutputPass& pass);
    // With the output framebuffer bound.
    void recordVideoInterface(const VideoOutputPass& pass);

    static void outputRect(const cresk::RenderSwapChain* swapChain, const VI& vi, const float* resolutionScale,
                           uint32_t downsample, bool cropBorders, cresk::RenderViewport& viewport,
                           cresk::RenderRect& scissor);
    static void outputRect(uint32_t windowWidth, uint32_t windowHeight, const VI& vi, const float* resolutionScale,
                           uint32_t downsample, bool cropBorders, cresk::RenderViewport& viewport,
                           cresk::RenderRect& scissor);

    // 0.6 for glow level 1, 1.2 for 2, else 0.
    static float glowStrengthFor(int32_t level);
    // The part of the source that holds the picture.
    static void viewSize(const VIRect& viRect, const float* resolutionScale, uint32_t downsample,
                         const uint32_t* sourceSize, uint32_t& width, uint32_t& height);
    static GlowSizes glowSizes(uint32_t viewWidth, uint32_t viewHeight, float strength);
    static VideoInterfaceProgram programFor(uint32_t filtering);
    static VideoInterfaceCB videoInterfaceConstants(const VideoOutputPass& pass, int32_t crtMode, float strength);

    // Read by tests and the inspector.
    const cresk::RenderTexture* smallGlow() const { return bloomSmall.get(); }
    const cresk::RenderTexture* largeGlow() const { return bloomLarge.get(); }
    GlowSizes currentGlowSizes() const {
        return GlowSizes{bloomSmallWidth, bloomSmallHeight, bloomLargeWidth, bloomLargeHeight};
    }
    float currentGlowStrength() const { return glowStrength; }

private:
    void createPair(cresk::RenderDevice* device, std::unique_ptr<cresk::RenderTexture>& main,
                    std::unique_ptr<cresk::RenderTexture>& temp, uint32_t width, uint32_t height);

    std::unique_ptr<VideoInterfaceDescriptorSet> videoInterfaceSet;
    const cresk::RenderSampler* videoInterfaceSampler = nullptr;
    std::unique_ptr<cresk::RenderTexture> bloomSmall;
    std::unique_ptr<cresk::RenderTexture> bloomSmallTemp;
    uint32_t bloomSmallWidth = 0, bloomSmallHeight = 0;
    std::unique_ptr<cresk::RenderTexture> bloomLarge;
    std::unique_ptr<cresk::RenderTexture> bloomLargeTemp;
    uint32_t bloomLargeWidth = 0, bloomLargeHeight = 0;
    std::unique_ptr<FilterDescriptorSet> bloomPassSets[6];
    float glowStrength = 0.0f;
};

} // namespace Ilvo
