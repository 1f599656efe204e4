#pragma once
// The renderer's persistent user settings, their defaults, the ranges they are
// held to and the file "ilvo.json" that can store them.

#include <cstdint>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace Ilvo {

struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12, Vulkan, Metal, Automatic };
    enum class Resolution : int32_t { Original, WindowIntegerScale, Manual };
    enum class DisplayBuffering : int32_t { Double, Triple };
    enum class Antialiasing : int32_t { None, MSAA2X, MSAA4X, MSAA8X };
    enum class Filtering : int32_t { Nearest, Linear, AntiAliasedPixelScaling };
    enum class AspectRatio : int32_t { Original, Expand, Manual };
    enum class Upscale2D : int32_t { Original, ScaledOnly, All };
    enum class RefreshRate : int32_t { Original, Display, Manual };
    enum class InternalColorFormat : int32_t { Standard, High, Automatic };
    enum class HardwareResolve : int32_t { Disabled, Enabled, Automatic };

    // 16/9 and 0.1 computed in single precision, then widened.
    static constexpr double DefaultAspectTarget = static_cast<double>(16.0f / 9.0f);
    static constexpr double MinAspectTarget = static_cast<double>(0.1f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    UserConfiguration() = default;

    // Clamps every field to its range; Metal, which no supported platform has,
    // becomes Automatic.
    void validate();

    uint32_t msaaSampleCount() const { return msaaSampleCountOf(antialiasing); }
    static uint32_t msaaSampleCountOf(Antialiasing antialiasing);

    static bool isGraphicsAPISupported(GraphicsAPI api);
    // The back end set-up actually uses for a requested API. Where Direct3D 12
    // does not exist (every non-Windows build) both Automatic and Direct3D 12
    // give Vulkan.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);

    // What decides the resolution, so that it can be checked for any host.
    struct Host {
        bool hasD3D12 = false;
        bool underWine = false;
    };
    static Host currentHost();
    static GraphicsAPI resolveGraphicsAPIFor(GraphicsAPI api, const Host& host);

    // A note for wherever the settings are shown when the request cannot be
    // honoured on this host, or null when it is used as asked.
    static const char* graphicsAPINote(GraphicsAPI requested);

    friend bool operator==(const UserConfiguration&, const UserConfiguration&) = default;
};

const char* toString(UserConfiguration::GraphicsAPI v);

void to_json(nlohmann::json& j, const UserConfiguration& config);
void from_json(const nlohmann::json& j, UserConfiguration& config);

struct ConfigurationJSON {
    // Reads one JSON value from the stream; anything after it is not read. On
    // any JSON error prints "JSON parsing error: ..." and leaves the defaults.
    static bool read(UserConfiguration& config, std::istream& stream);
    // The whole file, four-space indented, with a final newline.
    static bool write(const UserConfiguration& config, std::ostream& stream);
};

} // namespace Ilvo
