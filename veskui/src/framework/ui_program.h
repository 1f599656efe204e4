#pragma once
// What the UI offers the program around it: the display name and id, the
// application folder, asset paths, the error box and the open-file dialogs.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Native open dialogs; they block the calling thread. The callback runs once,
// with false and an empty path or list when the user cancels or the dialog
// cannot be shown.
void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback);
void open_file_dialog_multiple(std::function<void(bool, std::vector<std::filesystem::path>)> callback);

// Where the dialogs come from; tests install a scripted one. An empty
// optional is a cancel.
class FileDialogsBackend {
public:
    virtual ~FileDialogsBackend() = default;
    virtual std::optional<std::filesystem::path> open_one() = 0;
    virtual std::optional<std::vector<std::filesystem::path>> open_many() = 0;
};
// Installs a backend and returns the previous one; null restores the native one.
std::unique_ptr<FileDialogsBackend> set_file_dialogs_backend(std::unique_ptr<FileDialogsBackend> backend);

} // namespace veskui
