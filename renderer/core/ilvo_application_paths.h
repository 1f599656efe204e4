#pragma once
// The renderer's data folder and the files below it.

#include <filesystem>

namespace Ilvo {

struct UserConfiguration;

// What the renderer's owner asks of the application about its files.
struct ApplicationConfiguration {
    std::filesystem::path appId = "ilvo";
    std::filesystem::path dataPath;
    bool detectDataPath = true;
    bool useConfigurationFile = false;
};

struct ApplicationPaths {
    static const std::filesystem::path GamesName;      // "games"
    static const std::filesystem::path UserConfigName; // "ilvo.json"
    static const std::filesystem::path ImGuiName;      // "ilvo-imgui.ini"
    static const std::filesystem::path LogName;        // "ilvo.log"

    std::filesystem::path dataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path userConfigPath;
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // The local application-data folder ($XDG_DATA_HOME when it is an absolute
    // path, else ~/.local/share) joined with appId; empty when there is none.
    static std::filesystem::path appDataPath(const std::filesystem::path& appId);
    void setDataPath(const std::filesystem::path& path);
    bool isEmpty() const { return dataPath.empty(); }
};

// The configuration file on disk. A file that cannot be read is moved aside
// to "<name>.broken" (else the first free "<name>.broken.N") before anyone
// saves, and the settings come from the copy "<name>.bak" that the last
// save kept. A save writes a
// temporary file, flushes it to the disk and only then puts it in place, so
// a failed write leaves the old file whole.
struct ConfigurationFile {
    enum class LoadResult { Loaded, Missing, Invalid };

    // Reads and then validates (also after a failed read); Loaded also when
    // only the backup could be read.
    static LoadResult load(const std::filesystem::path& path, UserConfiguration& config);
    static bool save(const std::filesystem::path& path, const UserConfiguration& config);
};

} // namespace Ilvo
