#include "framework/ui_program.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <SDL2/SDL_messagebox.h>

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

// The XDG data folder; a relative $XDG_DATA_HOME is ignored, as the XDG rules say.
std::filesystem::path user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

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
    // Throws the file-system error for "exists" on anything but "not found".
    if (std::filesystem::exists("portable.txt")) {
        return std::filesystem::current_path();
    }
    std::filesystem::path base = user_data_folder();
    if (base.empty()) {
        return {};
    }
    return base / programconfig::get_program_id();
}

std::filesystem::path get_asset_path(const char* name) { return std::filesystem::path("assets") / name; }

void show_error_message(const std::string& text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, programconfig::get_program_name().c_str(), text.c_str(), nullptr) != 0) {
        // No box could be shown (no display, no dialog service): standard
        // error is then the only place the user can still read it.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    std::printf("[ERROR] %s\n", text.c_str());
    // A fatal exit may follow at once: the line must not wait in a buffer.
    std::fflush(stdout);
}

} // namespace veskui
