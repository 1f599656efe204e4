#pragma once
// Process-wide program facts the UI offers to the program around it: the
// display name and id, the application folder, error boxes and the primary
// font. Least forms until the UI framework proper lands.

#include <filesystem>
#include <string>

namespace veskui {

namespace programconfig {
void set_program_name(const std::string& name);
void set_program_id(const std::string& id);
// Both throw std::runtime_error while unset.
std::string get_program_name();
std::string get_program_id();
} // namespace programconfig

// The current folder when "portable.txt" exists there, else the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share) plus the program id; empty when
// neither can be found. Computed on every call; nothing is created.
std::filesystem::path get_app_folder_path();

// "assets" joined with the name: relative, so looked up in the working folder.
std::filesystem::path get_asset_path(const char* name);

// An SDL error box titled with the program name, then "[ERROR] %s\n" on
// standard output. Returns when the user closes the box.
void show_error_message(const std::string& text);

void register_primary_font(const std::string& file_name, const std::string& family);
std::string get_primary_font_file();
std::string get_primary_font_family();

} // namespace veskui
