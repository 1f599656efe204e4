#include "core/ilvo_user_configuration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk/config/config.h"

namespace Ilvo {

using json = nlohmann::json;

namespace {

using UC = UserConfiguration;

constexpr std::array<std::string_view, 4> graphicsAPINames = {"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr std::array<std::string_view, 3> resolutionNames = {"Original", "WindowIntegerScale", "Manual"};
constexpr std::array<std::string_view, 4> antialiasingNames = {"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr std::array<std::string_view, 3> filteringNames = {"Nearest", "Linear", "AntiAliasedPixelScaling"};
constexpr std::array<std::string_view, 3> aspectRatioNames = {"Original", "Expand", "Manual"};
constexpr std::array<std::string_view, 3> upscale2DNames = {"Original", "ScaledOnly", "All"};
constexpr std::array<std::string_view, 3> refreshRateNames = {"Original", "Display", "Manual"};
constexpr std::array<std::string_view, 3> internalColorFormatNames = {"Standard", "High", "Automatic"};
constexpr std::array<std::string_view, 3> hardwareResolveNames = {"Disabled", "Enabled", "Automatic"};

template <typename E> E clampEnum(E v, int32_t lo, int32_t hi) {
    return static_cast<E>(std::clamp(static_cast<int32_t>(v), lo, hi));
}

double clampDouble(double v, double lo, double hi, double fallback) {
    if (std::isnan(v)) {
        return fallback;
    }
    return std::clamp(v, lo, hi);
}

// Out-of-table values are written as the table's first string.
template <typename E, size_t N> std::string enumString(E v, const std::array<std::string_view, N>& names) {
    const auto i = static_cast<int32_t>(v);
    return std::string(i >= 0 && static_cast<size_t>(i) < N ? names[static_cast<size_t>(i)] : names[0]);
}

// Any string outside the table, and any value that is not a string, reads as
// the table's first value.
template <typename E, size_t N>
void readEnum(const json& j, const char* key, E& out, const std::array<std::string_view, N>& names) {
    const auto it = j.find(key);
    if (it == j.end()) {
        return;
    }
    out = static_cast<E>(0);
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        for (size_t i = 0; i < N; i++) {
            if (s == names[i]) {
                out = static_cast<E>(static_cast<int32_t>(i));
                return;
            }
        }
    }
}

[[noreturn]] void wrongKind(const char* key, const char* wanted, const json& value) {
    throw std::runtime_error(std::string("type must be ") + wanted + ", but is " + value.type_name() + " (key \"" +
                             key + "\")");
}

// Any JSON number; a fraction is truncated toward zero and out-of-range values
// saturate instead of wrapping.
void readInt(const json& j, const char* key, int32_t& out) {
    const auto it = j.find(key);
    if (it == j.end()) {
        return;
    }
    constexpr auto lo = std::numeric_limits<int32_t>::min();
    constexpr auto hi = std::numeric_limits<int32_t>::max();
    if (it->is_number_unsigned()) {
        out = static_cast<int32_t>(std::min<uint64_t>(it->get<uint64_t>(), static_cast<uint64_t>(hi)));
    } else if (it->is_number_integer()) {
        out = static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), lo, hi));
    } else if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        out = static_cast<int32_t>(std::clamp(d, static_cast<double>(lo), static_cast<double>(hi)));
    } else {
        wrongKind(key, "number", *it);
    }
}

void readDouble(const json& j, const char* key, double& out) {
    const auto it = j.find(key);
    if (it == j.end()) {
        return;
    }
    if (!it->is_number()) {
        wrongKind(key, "number", *it);
    }
    out = it->get<double>();
}

void readBool(const json& j, const char* key, bool& out) {
    const auto it = j.find(key);
    if (it == j.end()) {
        return;
    }
    if (!it->is_boolean()) {
        wrongKind(key, "boolean", *it);
    }
    out = it->get<bool>();
}

} // namespace

void UserConfiguration::validate() {
    const UserConfiguration defaults;
    graphicsAPI = clampEnum(graphicsAPI, 0, 3);
    resolution = clampEnum(resolution, 0, 2);
    displayBuffering = clampEnum(displayBuffering, 0, 1);
    antialiasing = clampEnum(antialiasing, 0, 3);
    aspectRatio = clampEnum(aspectRatio, 0, 2);
    extAspectRatio = clampEnum(extAspectRatio, 0, 2);
    upscale2D = clampEnum(upscale2D, 0, 2);
    resolutionMultiplier = clampDouble(resolutionMultiplier, 0.0, 32.0, defaults.resolutionMultiplier);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, 32);
    filtering = clampEnum(filtering, 0, 2);
    aspectTarget = clampDouble(aspectTarget, MinAspectTarget, 100.0, defaults.aspectTarget);
    extAspectTarget = clampDouble(extAspectTarget, MinAspectTarget, 100.0, defaults.extAspectTarget);
    refreshRate = clampEnum(refreshRate, 0, 2);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    internalColorFormat = clampEnum(internalColorFormat, 0, 2);
    hardwareResolve = clampEnum(hardwareResolve, 0, 2);
    if (graphicsAPI == GraphicsAPI::Metal) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
}

uint32_t UserConfiguration::msaaSampleCountOf(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X:
        return 2;
    case Antialiasing::MSAA4X:
        return 4;
    case Antialiasing::MSAA8X:
        return 8;
    default:
        return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }

UserConfiguration::Host UserConfiguration::currentHost() {
    // This build has no Direct3D 12 back end, and Wine only matters where the
    // program would ask Windows for one.
    return Host{false, false};
}

UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPIFor(GraphicsAPI api, const Host& host) {
    if (!host.hasD3D12) {
        if (api == GraphicsAPI::Automatic || api == GraphicsAPI::D3D12) {
            return GraphicsAPI::Vulkan;
        }
        return api;
    }
    if (api == GraphicsAPI::Automatic) {
        return host.underWine ? GraphicsAPI::Vulkan : GraphicsAPI::D3D12;
    }
    return api;
}

UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    static const Host host = currentHost();
    return resolveGraphicsAPIFor(api, host);
}

const char* UserConfiguration::graphicsAPINote(GraphicsAPI requested) {
    const GraphicsAPI resolved = resolveGraphicsAPI(requested);
    if (requested == GraphicsAPI::D3D12 && resolved == GraphicsAPI::Vulkan) {
        return "Direct3D 12 is not available on this platform: Vulkan is used instead.";
    }
    if (requested == GraphicsAPI::Metal) {
        return "Metal is not available on this platform: the API is chosen automatically.";
    }
    return nullptr;
}

const char* toString(UserConfiguration::GraphicsAPI v) {
    const auto i = static_cast<int32_t>(v);
    return (i >= 0 && i < 4 ? graphicsAPINames[static_cast<size_t>(i)] : graphicsAPINames[0]).data();
}

void to_json(json& j, const UserConfiguration& c) {
    j = json::object();
    j["graphicsAPI"] = enumString(c.graphicsAPI, graphicsAPINames);
    j["resolution"] = enumString(c.resolution, resolutionNames);
    j["displayBuffering"] = static_cast<int32_t>(c.displayBuffering);
    j["antialiasing"] = enumString(c.antialiasing, antialiasingNames);
    j["resolutionMultiplier"] = c.resolutionMultiplier;
    j["downsampleMultiplier"] = c.downsampleMultiplier;
    j["filtering"] = enumString(c.filtering, filteringNames);
    j["aspectRatio"] = enumString(c.aspectRatio, aspectRatioNames);
    j["aspectTarget"] = c.aspectTarget;
    j["extAspectRatio"] = enumString(c.extAspectRatio, aspectRatioNames);
    j["extAspectTarget"] = c.extAspectTarget;
    j["upscale2D"] = enumString(c.upscale2D, upscale2DNames);
    j["threePointFiltering"] = c.threePointFiltering;
    j["refreshRate"] = enumString(c.refreshRate, refreshRateNames);
    j["refreshRateTarget"] = c.refreshRateTarget;
    j["internalColorFormat"] = enumString(c.internalColorFormat, internalColorFormatNames);
    j["hardwareResolve"] = enumString(c.hardwareResolve, hardwareResolveNames);
    j["idleWorkActive"] = c.idleWorkActive;
    j["developerMode"] = c.developerMode;
}

void from_json(const json& j, UserConfiguration& c) {
    if (!j.is_object()) {
        throw std::runtime_error(std::string("\"configuration\" must be an object, but is ") + j.type_name());
    }
    c = UserConfiguration();
    readEnum(j, "graphicsAPI", c.graphicsAPI, graphicsAPINames);
    readEnum(j, "resolution", c.resolution, resolutionNames);
    int32_t buffering = static_cast<int32_t>(c.displayBuffering);
    readInt(j, "displayBuffering", buffering);
    c.displayBuffering = static_cast<UC::DisplayBuffering>(buffering);
    readEnum(j, "antialiasing", c.antialiasing, antialiasingNames);
    readDouble(j, "resolutionMultiplier", c.resolutionMultiplier);
    readInt(j, "downsampleMultiplier", c.downsampleMultiplier);
    readEnum(j, "filtering", c.filtering, filteringNames);
    readEnum(j, "aspectRatio", c.aspectRatio, aspectRatioNames);
    readDouble(j, "aspectTarget", c.aspectTarget);
    readEnum(j, "extAspectRatio", c.extAspectRatio, aspectRatioNames);
    readDouble(j, "extAspectTarget", c.extAspectTarget);
    readEnum(j, "upscale2D", c.upscale2D, upscale2DNames);
    readBool(j, "threePointFiltering", c.threePointFiltering);
    readEnum(j, "refreshRate", c.refreshRate, refreshRateNames);
    readInt(j, "refreshRateTarget", c.refreshRateTarget);
    readEnum(j, "internalColorFormat", c.internalColorFormat, internalColorFormatNames);
    readEnum(j, "hardwareResolve", c.hardwareResolve, hardwareResolveNames);
    readBool(j, "idleWorkActive", c.idleWorkActive);
    readBool(j, "developerMode", c.developerMode);
}

bool ConfigurationJSON::read(UserConfiguration& config, std::istream& stream) {
    UserConfiguration result;
    try {
        // Bounded as every settings file is: no nesting that would take the
        // stack, and a parse error tells only an excerpt of what it met.
        // What follows the value is not read.
        json root;
        vesk::config::JsonParseFailure failure;
        if (!vesk::config::parse_json_bounded(stream, root, vesk::config::max_settings_file_size, false, &failure)) {
            throw std::runtime_error(failure.message);
        }
        if (!root.is_object()) {
            throw std::runtime_error(std::string("the root must be an object, but is ") + root.type_name());
        }
        const auto it = root.find("configuration");
        if (it != root.end()) {
            from_json(*it, result);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        config = UserConfiguration();
        return false;
    }
    config = result;
    return !stream.bad();
}

bool ConfigurationJSON::write(const UserConfiguration& config, std::ostream& stream) {
    json root = json::object();
    to_json(root["configuration"], config);
    stream << root.dump(4) << '\n';
    stream.flush();
    // A stream that never opened is a failure too, not only a hard write error.
    return !stream.fail();
}

} // namespace Ilvo
