#include "core/ilvo_application_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "core/ilvo_user_configuration.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"

namespace Ilvo {

namespace fs = std::filesystem;

const fs::path ApplicationPaths::GamesName = "games";
const fs::path ApplicationPaths::UserConfigName = "ilvo.json";
const fs::path ApplicationPaths::ImGuiName = "ilvo-imgui.ini";
const fs::path ApplicationPaths::LogName = "ilvo.log";

namespace {

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return fs::path(home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return fs::path(result->pw_dir);
    }
    return {};
}

} // namespace

fs::path ApplicationPaths::appDataPath(const fs::path& appId) {
    // Relative values of the variable are to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return fs::path(dataHome) / appId;
    }
    const fs::path home = homeFolder();
    if (home.empty()) {
        return {};
    }
    return home / ".local" / "share" / appId;
}

void ApplicationPaths::setDataPath(const fs::path& path) {
    dataPath = path;
    if (dataPath.empty()) {
        gamesPath.clear();
        userConfigPath.clear();
        imguiPath.clear();
        logPath.clear();
        return;
    }
    gamesPath = dataPath / GamesName;
    userConfigPath = dataPath / UserConfigName;
    imguiPath = dataPath / ImGuiName;
    logPath = dataPath / LogName;
}

namespace {

bool readFile(const fs::path& path, UserConfiguration& config, bool& opened) {
    // Only a regular file: a FIFO at the name would hold the renderer's start.
    vesk::RegularFileStream stream;
    const vesk::FileOpen found = stream.open(path);
    opened = found == vesk::FileOpen::Opened;
    std::error_code ec;
    if (found == vesk::FileOpen::NotAFile ||
        (found == vesk::FileOpen::Absent && fs::is_symlink(fs::symlink_status(path, ec)))) {
        std::fprintf(stderr, "The settings file %s was not read: it %s\n", vesk::printable(path.string()).c_str(),
                     vesk::is_not_a_file(path).c_str());
    }
    if (!opened) {
        return false;
    }
    UserConfiguration read;
    const bool ok = ConfigurationJSON::read(read, stream);
    if (ok) {
        config = read;
    }
    return ok;
}

} // namespace

ConfigurationFile::LoadResult ConfigurationFile::load(const fs::path& path, UserConfiguration& config) {
    bool opened = false;
    if (readFile(path, config, opened)) {
        config.validate();
        return LoadResult::Loaded;
    }
    if (opened) {
        // Moved out of the way of the next save, which would otherwise copy
        // it over the kept copy; nothing at the name it goes to is replaced.
        std::error_code why;
        const fs::path kept = vesk::keep_aside(path, &why);
        if (kept.empty()) {
            std::fprintf(stderr,
                         "The unreadable settings file %s could not be moved aside (%s) and was left where it is: "
                         "the settings cannot be saved until it is moved out of the way.\n",
                         vesk::printable(path.string()).c_str(), vesk::keep_aside_failure_text(why).c_str());
        } else {
            std::fprintf(stderr, "The unreadable settings were kept as %s\n", vesk::printable(kept.string()).c_str());
        }
    }
    // The copy the last save kept.
    bool backupOpened = false;
    if (readFile(vesk::backup_to_read(path), config, backupOpened)) {
        config.validate();
        std::fprintf(stderr, "The settings were read from %s\n",
                     vesk::printable(vesk::backup_to_read(path).string()).c_str());
        return LoadResult::Loaded;
    }
    if (!opened) {
        return LoadResult::Missing; // nothing read: the settings stay as they are
    }
    config = UserConfiguration();
    config.validate();
    return LoadResult::Invalid;
}

bool ConfigurationFile::save(const fs::path& path, const UserConfiguration& config) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    // The new file reaches the disk before it replaces the old one, which is
    // kept as "<name>.bak".
    bool ok;
    {
        std::ofstream stream;
        vesk::open_output_temp(stream, path);
        ok = stream.is_open() && ConfigurationJSON::write(config, stream);
        stream.close();
        ok = ok && !stream.fail();
    }
    std::error_code failure;
    ok = ok && vesk::commit_output_temp(path, true, &failure);
    if (!ok) {
        // What is no file at the name (a FIFO, a folder, a link loop) is never written over.
        const std::string too_long = vesk::write_failure_text(path, failure);
        const std::string why = vesk::no_file_stands_at(path) ? ": it " + vesk::is_not_a_file(path) +
                                                                    "; it was left where it is"
                                : !too_long.empty() ? ": " + too_long
                                                    : std::string();
        std::fprintf(stderr, "Could not write %s%s\n", vesk::printable(path.string()).c_str(), why.c_str());
        vesk::discard_output_temp(path); // the write's own file only
    }
    return ok;
}

} // namespace Ilvo
