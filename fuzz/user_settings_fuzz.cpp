// The renderer's user settings file "ilvo.json" as a start reads it, beside
// the copy "ilvo.json.bak" the last save kept and the "ilvo.json.bad" a read
// before may have left. The input's first byte says what stands at each name:
// the input's own text, nothing, a folder, or a file the program itself
// saved (twice: the older save becomes the copy), cut short where the input
// says; then come two sets of settings for those saves, then the texts of
// the settings file and its copy, split at the first NUL.
//
// After the load: what was read is what the first readable file holds
// (validated), else the defaults when a file was there but unreadable, else
// (nothing, or a folder, which is not opened) the settings are left as they
// were; a file that could not be read is
// kept whole as ".bad" before anything may write over it; the files read are
// not changed; what was loaded is valid, and saved and loaded again it comes
// back the same.
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "core/ilvo_application_paths.h"
#include "core/ilvo_user_configuration.h"
#include "fuzz_support.h"
#include "vesk/files/backed_up_file.h"

namespace {

namespace fs = std::filesystem;
using UC = Ilvo::UserConfiguration;

#define check(rule) VESK_FUZZ_CHECK(rule)

// What stands at a path as a plain file.
const auto contents = vesk_fuzz::plain_file_text;

double take_double(const uint8_t*& data, size_t& size) {
    const uint64_t bits = uint64_t{vesk_fuzz::take_u32(data, size)} | uint64_t{vesk_fuzz::take_u32(data, size)} << 32;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Settings as the program holds them: any values, then held to their ranges.
UC take_settings(const uint8_t*& data, size_t& size) {
    const auto i32 = [&] { return static_cast<int32_t>(vesk_fuzz::take_u32(data, size)); };
    UC c;
    c.graphicsAPI = static_cast<UC::GraphicsAPI>(i32() % 5);
    c.resolution = static_cast<UC::Resolution>(i32() % 4);
    c.displayBuffering = static_cast<UC::DisplayBuffering>(i32() % 3);
    c.antialiasing = static_cast<UC::Antialiasing>(i32() % 5);
    c.resolutionMultiplier = take_double(data, size);
    c.downsampleMultiplier = i32();
    c.filtering = static_cast<UC::Filtering>(i32() % 4);
    c.aspectRatio = static_cast<UC::AspectRatio>(i32() % 4);
    c.aspectTarget = take_double(data, size);
    c.extAspectRatio = static_cast<UC::AspectRatio>(i32() % 4);
    c.extAspectTarget = take_double(data, size);
    c.upscale2D = static_cast<UC::Upscale2D>(i32() % 4);
    const uint32_t flags = vesk_fuzz::take_u32(data, size);
    c.threePointFiltering = flags & 1;
    c.idleWorkActive = flags & 2;
    c.developerMode = flags & 4;
    c.refreshRate = static_cast<UC::RefreshRate>(i32() % 4);
    c.refreshRateTarget = i32();
    c.internalColorFormat = static_cast<UC::InternalColorFormat>(i32() % 4);
    c.hardwareResolve = static_cast<UC::HardwareResolve>(i32() % 4);
    c.validate();
    return c;
}

UC validated(UC c) {
    c.validate();
    return c;
}

// What ConfigurationJSON::read makes of a file, when it reads it.
std::optional<UC> read_alone(const fs::path& path) {
    const std::optional<std::string> text = contents(path);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream in(*text);
    UC c;
    if (!Ilvo::ConfigurationJSON::read(c, in)) {
        return std::nullopt;
    }
    return validated(c);
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Settings no file holds: a load that reads nothing leaves them so.
UC untouched() {
    UC c;
    c.refreshRateTarget = 123;
    c.developerMode = true;
    c.aspectRatio = UC::AspectRatio::Manual;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path folder = vesk_fuzz::scratch_dir() / "settings";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const fs::path path = folder / Ilvo::ApplicationPaths::UserConfigName;
    const fs::path bak = vesk::backup_path_for(path);
    // Where an unreadable file goes: the first of these nothing stands at.
    const fs::path broken = fs::path(path.string() + ".broken");
    const fs::path broken_2 = fs::path(path.string() + ".broken.2");
    if (size < 1) {
        return 0;
    }
    const uint8_t layout = *data++;
    size--;
    const size_t cut = vesk_fuzz::take_u32(data, size);
    const UC older = take_settings(data, size);
    const UC newer = take_settings(data, size);
    const std::string rest(reinterpret_cast<const char*>(data), size);
    const size_t nul = rest.find('\0');
    const std::string file_text = rest.substr(0, nul);
    const std::string bak_text = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    // The program's own saves: the older one ends up as the copy.
    const unsigned file_kind = layout & 3;   // 0 none, 1 the input's, 2 a folder, 3 saved then cut
    const unsigned bak_kind = layout >> 2 & 3; // 0 none, 1 the input's, 2 the older save, 3 a folder
    if (file_kind == 3 || bak_kind == 2) {
        check(Ilvo::ConfigurationFile::save(path, older));
        check(Ilvo::ConfigurationFile::save(path, newer));
        check(read_alone(bak) == older);
        check(read_alone(path) == newer);
    }
    if (file_kind == 3) {
        const std::string saved = *contents(path);
        fs::resize_file(path, cut % (saved.size() + 1));
    } else {
        fs::remove(path, ec);
        if (file_kind == 1) write_file(path, file_text);
        if (file_kind == 2) fs::create_directories(path / "inside");
    }
    if (bak_kind != 2) {
        fs::remove(bak, ec);
        if (bak_kind == 1) write_file(bak, bak_text);
        if (bak_kind == 3) fs::create_directories(bak / "inside");
    }
    // What the user put at the first name is theirs: the file goes to the next.
    if (layout & 16) fs::create_directories(broken / "inside");
    if (layout & 32) write_file(broken, "kept by an earlier read");
    const bool first_taken = (layout & 48) != 0;

    const std::optional<std::string> file_before = contents(path);
    const std::optional<std::string> bak_before = contents(bak);
    const std::optional<std::string> broken_before = contents(broken);
    const bool broken_was_folder = fs::is_directory(broken);
    const std::optional<UC> from_file = read_alone(path);
    const std::optional<UC> from_bak = read_alone(bak);
    const bool opened = fs::is_regular_file(path); // only a file is read: a folder there is not opened

    UC config = untouched();
    const Ilvo::ConfigurationFile::LoadResult result = Ilvo::ConfigurationFile::load(path, config);

    using Result = Ilvo::ConfigurationFile::LoadResult;
    if (from_file) {
        check(result == Result::Loaded && config == *from_file);
    } else if (from_bak) {
        check(result == Result::Loaded && config == *from_bak);
    } else if (opened) {
        check(result == Result::Invalid && config == validated(UC()));
    } else {
        check(result == Result::Missing && config == untouched());
    }
    // What stood at the first free name before is left as it was.
    check(fs::is_directory(broken) == broken_was_folder);
    if (!broken_was_folder && (first_taken || from_file || !file_before)) {
        check(contents(broken) == broken_before);
    }
    if (!from_file && file_before) {
        // Moved whole out of the way of the next save, which would otherwise
        // copy it over the kept copy.
        check(contents(first_taken ? broken_2 : broken) == file_before);
        check(!fs::exists(fs::symlink_status(path)));
    } else {
        // A file read, a folder or nothing at the name: nothing moved.
        check(!fs::exists(fs::symlink_status(broken_2)));
        check(contents(path) == file_before);
        if (!first_taken) {
            check(!fs::exists(fs::symlink_status(broken)));
        }
    }
    if (file_kind == 3 && from_file) {
        check(config == newer); // the whole last save
    }
    if (file_kind == 3 && !from_file && bak_kind == 2) {
        check(config == older); // the last save cut short: the one before it
    }
    check(contents(bak) == bak_before);

    // What was loaded is held to its ranges, and it survives a save.
    check(validated(config) == config);
    if (result == Result::Loaded) {
        const fs::path again = folder / "again" / "ilvo.json";
        check(Ilvo::ConfigurationFile::save(again, config));
        UC back = untouched();
        check(Ilvo::ConfigurationFile::load(again, back) == Result::Loaded && back == config);
    }
    fs::remove_all(folder, ec);
    return 0;
}
