#pragma once
// The runtime's graphics settings turned into the renderer's settings.

#include <cstdint>

#include "core/ilvo_user_configuration.h"

namespace Ilvo {

// The fields of the runtime's graphics settings record, in its order and
// numbering, so that the renderer does not depend on the runtime's headers.
struct RuntimeGraphicsSettings {
    uint8_t developer_mode = 0;
    int32_t res_option = 2;      // 0 Original, 1 Original 2x, 2 Auto
    int32_t wm_option = 0;       // 0 Windowed, 1 Fullscreen
    int32_t hr_option = 0;       // 0 Original, 1 16:9, 2 Expand
    int32_t api_option = 0;      // 0 Auto, 1 D3D12, 2 Vulkan, 3 Metal
    int32_t ar_option = 0;       // 0 Original, 1 Expand
    int32_t msaa_option = 0;     // 0 None, 1 2x, 2 4x, 3 8x
    int32_t rr_option = 0;       // 0 Original, 1 Display, 2 Manual
    int32_t hpfb_option = 0;     // 0 Auto, 1 On, 2 Off
    int32_t rr_manual_value = 60;
    int32_t ds_option = 0;       // 0 Off, 2, 4

    friend bool operator==(const RuntimeGraphicsSettings&, const RuntimeGraphicsSettings&) = default;
};

// Every field but the API and developer mode, which take effect at the next
// start only. Display buffering is always triple.
void applyGraphicsSettings(const RuntimeGraphicsSettings& settings, UserConfiguration& config);

// True when the change needs the render targets rebuilt.
bool resolutionSettingsChanged(const RuntimeGraphicsSettings& before, const RuntimeGraphicsSettings& after);

// The runtime's API numbering and the renderer's, both ways. The reverse
// mapping returns -1 for a value outside the renderer's enumeration.
UserConfiguration::GraphicsAPI graphicsAPIFromRuntime(int32_t apiOption);
int32_t runtimeGraphicsAPI(UserConfiguration::GraphicsAPI api);

} // namespace Ilvo
