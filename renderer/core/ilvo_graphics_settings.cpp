#include "core/ilvo_graphics_settings.h"

namespace Ilvo {

using UC = UserConfiguration;

void applyGraphicsSettings(const RuntimeGraphicsSettings& s, UserConfiguration& c) {
    // The runtime's downsampling choices are Off, 2 and 4; a factor above 4
    // would size the targets past what a device holds, so it counts as Off.
    const int32_t factor = s.ds_option >= 2 && s.ds_option <= 4 ? s.ds_option : 1;
    switch (s.res_option) {
    case 0:
        c.resolution = UC::Resolution::Manual;
        c.resolutionMultiplier = factor;
        c.downsampleMultiplier = factor;
        break;
    case 1:
        c.resolution = UC::Resolution::Manual;
        c.resolutionMultiplier = 2.0 * factor;
        c.downsampleMultiplier = factor;
        break;
    default:
        c.resolution = UC::Resolution::WindowIntegerScale;
        c.downsampleMultiplier = 1;
        break;
    }

    switch (s.hr_option) {
    case 1:
        c.extAspectRatio = UC::AspectRatio::Manual;
        c.extAspectTarget = 16.0 / 9.0;
        break;
    case 2:
        c.extAspectRatio = UC::AspectRatio::Expand;
        break;
    default:
        c.extAspectRatio = UC::AspectRatio::Original;
        break;
    }

    c.aspectRatio = static_cast<UC::AspectRatio>(s.ar_option);
    c.antialiasing = static_cast<UC::Antialiasing>(s.msaa_option);
    c.refreshRate = static_cast<UC::RefreshRate>(s.rr_option);
    c.refreshRateTarget = s.rr_manual_value;
    switch (s.hpfb_option) {
    case 1:
        c.internalColorFormat = UC::InternalColorFormat::High;
        break;
    case 2:
        c.internalColorFormat = UC::InternalColorFormat::Standard;
        break;
    default:
        c.internalColorFormat = UC::InternalColorFormat::Automatic;
        break;
    }
    c.displayBuffering = UC::DisplayBuffering::Triple;
}

bool resolutionSettingsChanged(const RuntimeGraphicsSettings& a, const RuntimeGraphicsSettings& b) {
    return a.res_option != b.res_option || a.ar_option != b.ar_option || a.msaa_option != b.msaa_option ||
           a.ds_option != b.ds_option;
}

UC::GraphicsAPI graphicsAPIFromRuntime(int32_t apiOption) {
    switch (apiOption) {
    case 1:
        return UC::GraphicsAPI::D3D12;
    case 2:
        return UC::GraphicsAPI::Vulkan;
    case 3:
        return UC::GraphicsAPI::Metal;
    default:
        return UC::GraphicsAPI::Automatic;
    }
}

int32_t runtimeGraphicsAPI(UC::GraphicsAPI api) {
    static constexpr int32_t table[4] = {1, 2, 3, 0};
    const auto i = static_cast<int32_t>(api);
    return i >= 0 && i < 4 ? table[i] : -1;
}

} // namespace Ilvo
