#include "framework/ui_program.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <SDL2/SDL_messagebox.h>

#include "framework/ui_state.h"
#include "nuvoline/error.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"
#include "vesk/window_system.h"

namespace veskui {

namespace {

struct ProgramFacts {
    std::mutex mutex;
    std::string name;
    std::string id;
};

ProgramFacts& facts() {
    static ProgramFacts* f = new ProgramFacts; // lives until the process ends
    return *f;
}

std::string read_locked(const std::string& value) {
    std::lock_guard lock(facts().mutex);
    return value;
}

// The XDG data folder; a relative $XDG_DATA_HOME is ignored, as the XDG rules
// say. A relative $HOME counts as none: it would put the settings and saves
// wherever the program happens to be started.
std::filesystem::path user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

// A folder holds the assets when the style sheet is there.
constexpr const char* asset_marker = "vesk.rcss";

#ifndef VESKUI_ASSETS_ENV
#define VESKUI_ASSETS_ENV "VDVESK_ASSETS"
#endif
#ifndef VESKUI_INSTALLED_ASSETS
#define VESKUI_INSTALLED_ASSETS ""
#endif
#ifndef VESKUI_INSTALLED_ASSETS_FROM_BIN
#define VESKUI_INSTALLED_ASSETS_FROM_BIN ""
#endif

} // namespace

namespace programconfig {

void set_program_name(const std::string& name) {
    std::lock_guard lock(facts().mutex);
    facts().name = name;
}

void set_program_id(const std::string& id) {
    std::lock_guard lock(facts().mutex);
    facts().id = id;
}

std::string get_program_name() {
    std::string name = read_locked(facts().name);
    if (name.empty()) {
        throw std::runtime_error("Program name has not been set. Run veskui::programconfig::set_program_name(...) first.");
    }
    return name;
}

std::string get_program_id() {
    std::string id = read_locked(facts().id);
    if (id.empty()) {
        throw std::runtime_error("Program ID has not been set. Run veskui::programconfig::set_program_id(...) first.");
    }
    return id;
}

} // namespace programconfig

std::filesystem::path get_app_folder_path() {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status("portable.txt", ec);
    if (std::filesystem::status_known(status)) {
        ec.clear(); // "not found" is an answer, not a failure
    }
    const bool portable = !ec && std::filesystem::is_regular_file(status);
    if (ec) {
        // A link loop, or a folder that may not be searched: not a portable
        // start, and the user is told why.
        const std::string text = "portable.txt in the working folder cannot be read (" + ec.message() +
                                 "); the settings and saves are kept in the user's data folder instead.";
        nuvoline::show_error_message(text.c_str());
    } else if (std::filesystem::exists(status) && !portable) {
        // Only a file marks a portable start; a folder or a pipe of that name
        // is something else of the user's.
        const std::string text = "portable.txt in the working folder " + vesk::is_not_a_file("portable.txt") +
                                 "; the settings and saves are kept in the user's data folder instead.";
        nuvoline::show_error_message(text.c_str());
    } else if (portable) {
        std::error_code cwd_error;
        std::filesystem::path here = std::filesystem::current_path(cwd_error);
        if (!cwd_error) {
            return here;
        }
    }
    std::filesystem::path base = user_data_folder();
    if (base.empty()) {
        return {};
    }
    return base / programconfig::get_program_id();
}

AssetSearchResult find_asset_folder(const AssetSearchInputs& in) {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    const auto add = [&](const fs::path& folder) {
        if (folder.empty()) {
            return;
        }
        // A relative folder is taken from the working folder, as a relative path would be.
        fs::path full = folder.is_absolute() || in.working_folder.empty() ? folder : in.working_folder / folder;
        full = full.lexically_normal();
        if (!full.has_filename() && full.has_parent_path()) {
            full = full.parent_path(); // "a/b/" and "a/b" are one folder
        }
        for (const fs::path& seen : candidates) {
            if (seen == full) {
                return;
            }
        }
        candidates.push_back(full);
    };
    add(in.env_folder);
    const fs::path program_folder = in.program_file.parent_path();
    if (!program_folder.empty()) {
        add(program_folder / "assets");
        if (!in.installed_from_program.empty()) {
            add(program_folder / in.installed_from_program);
        }
    }
    add(in.installed_folder);
    if (!in.working_folder.empty()) {
        add(in.working_folder / "assets");
    } else {
        add("assets");
    }

    AssetSearchResult result;
    result.looked_in = candidates;
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(folder / asset_marker, ec)) {
            result.folder = folder;
            break;
        }
    }
    return result;
}

AssetSearchInputs current_asset_search_inputs() {
    AssetSearchInputs in;
    const char* env = std::getenv(VESKUI_ASSETS_ENV);
    if (env && env[0] != '\0') {
        in.env_folder = env;
    }
    std::error_code ec;
    in.program_file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        in.program_file.clear();
    }
    in.installed_from_program = VESKUI_INSTALLED_ASSETS_FROM_BIN;
    in.installed_folder = VESKUI_INSTALLED_ASSETS;
    in.working_folder = std::filesystem::current_path(ec);
    if (ec) {
        in.working_folder.clear();
    }
    return in;
}

std::string missing_assets_message(const AssetSearchResult& result) {
    std::string text = "The program's assets (style sheet, fonts and icons) were not found. It looked for ";
    text += asset_marker;
    text += " in:";
    for (const std::filesystem::path& folder : result.looked_in) {
        text += "\n  " + folder.string();
    }
    text += "\nInstall the program (cmake --install), or set " VESKUI_ASSETS_ENV " to the assets folder.";
    return text;
}

std::filesystem::path get_asset_path(const char* name) {
    const AssetSearchResult found = find_asset_folder(current_asset_search_inputs());
    const std::filesystem::path folder = found.folder.empty() ? std::filesystem::path("assets") : found.folder;
    return folder / name;
}

namespace {
std::atomic<bool> error_boxes{true};
// Set when a native box could not be shown (no dialog program, no display):
// later messages go straight to the window, without a try that cannot work.
std::atomic<bool> native_boxes_failed{false};

// Messages for the program's own prompt, shown by the UI's frame one at a
// time. A few are enough to read; a flood keeps the first ones.
constexpr size_t max_window_messages = 16;
std::mutex window_messages_mutex;
std::deque<std::string>& window_messages() {
    static auto* messages = new std::deque<std::string>; // used until the process ends
    return *messages;
}

void keep_for_window(const std::string& text) {
    std::lock_guard lock(window_messages_mutex);
    if (window_messages().size() < max_window_messages) {
        window_messages().push_back(text);
    }
}

std::mutex presenter_mutex;
ErrorBoxPresenter& presenter_slot() {
    static auto* slot = new ErrorBoxPresenter; // used until the process ends
    return *slot;
}

bool show_box(const std::string& title, const std::string& text) {
    ErrorBoxPresenter presenter;
    {
        std::lock_guard lock(presenter_mutex);
        presenter = presenter_slot();
    }
    // Clicks made on the window behind the box must not act once it closes.
    NativeWindowHold hold;
    if (presenter) {
        return presenter(title, text);
    }
    // SDL's box lets go of the pointer and shows the cursor on the window's
    // display first, and puts them back after: none of that once it is lost.
    const vesk::WindowSystemCall call;
    return call && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}
} // namespace

void set_error_boxes_enabled(bool enabled) { error_boxes.store(enabled); }
bool error_boxes_enabled() { return error_boxes.load(); }

ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter presenter) {
    std::lock_guard lock(presenter_mutex);
    std::swap(presenter_slot(), presenter);
    native_boxes_failed.store(false);
    return presenter;
}

bool show_error_message(const std::string& given, bool on_standard_error_already) {
    // Whatever a message quotes from a file that its builder did not make
    // printable never reaches the terminal or the box as it is.
    const std::string text = vesk::printable_lines(given);
    bool shown = false;
    if (error_boxes_enabled()) {
        if (!native_boxes_failed.load()) {
            shown = show_box(programconfig::get_program_name(), text);
            if (!shown) {
                native_boxes_failed.store(true);
            }
        }
        if (!shown) {
            // The window's own prompt shows it once the UI draws (from any
            // thread: nothing here waits for the UI or takes its lock).
            keep_for_window(text);
        }
    }
    if (!shown && !on_standard_error_already) {
        // Standard error too: before there is a window (a second start) it is
        // the only place the user can read it, and with boxes off the place.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    std::printf("[ERROR] %s\n", text.c_str());
    // A fatal exit may follow at once: the line must not wait in a buffer.
    std::fflush(stdout);
    return shown;
}

std::optional<std::string> take_window_error_message() {
    std::lock_guard lock(window_messages_mutex);
    if (window_messages().empty()) {
        return std::nullopt;
    }
    std::string text = std::move(window_messages().front());
    window_messages().pop_front();
    return text;
}

void discard_window_error_messages() {
    std::lock_guard lock(window_messages_mutex);
    window_messages().clear();
}

} // namespace veskui
