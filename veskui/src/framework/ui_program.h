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

// The current folder when a file "portable.txt" is there (a link to a file
// counts), else the user's data folder ($XDG_DATA_HOME, else ~/.local/share;
// each only when absolute) plus the program id; empty when neither can be
// found. Computed on every call; nothing is created. A portable.txt that is
// not a file (a folder, a pipe) or whose status cannot be read (a link loop)
// counts as absent, and the user is told.
std::filesystem::path get_app_folder_path();

// Where the assets folder is looked for. A folder counts when it holds the
// style sheet "vesk.rcss"; the first one that does wins, in this order:
//   1. env_folder (the VDVESK_ASSETS variable; empty when unset), for development;
//   2. "assets" beside the program file (the build links it there);
//   3. the installed data folder: installed_from_program taken from the
//      program's folder (an install with another --prefix, or a moved one),
//      then installed_folder (from the install prefix of the build);
//   4. "assets" in the working folder.
struct AssetSearchInputs {
    std::filesystem::path env_folder;
    std::filesystem::path program_file;
    std::filesystem::path installed_from_program;
    std::filesystem::path installed_folder;
    std::filesystem::path working_folder;
};

struct AssetSearchResult {
    std::filesystem::path folder;                  // empty when none was found
    std::vector<std::filesystem::path> looked_in;  // in search order, each once
};

AssetSearchResult find_asset_folder(const AssetSearchInputs& inputs);

// The inputs of this process: $VDVESK_ASSETS, /proc/self/exe, the folders the
// build was configured with, the current folder.
AssetSearchInputs current_asset_search_inputs();

// The text that tells the user no assets folder was found, naming the folders.
std::string missing_assets_message(const AssetSearchResult& result);

// The name inside the assets folder found with this process's inputs; the
// relative "assets" joined with the name when none was found. Searched on
// every call (a few file tests).
std::filesystem::path get_asset_path(const char* name);

// An SDL error box titled with the program name, then "[ERROR] %s\n" on
// standard output. Returns when the user closes the box. When no box can be
// shown (no dialog program or display) the text goes to standard error and
// waits for the program's own prompt in the window, which the UI's frame
// opens (take_window_error_message); after one such failure no native box is
// tried again. Any thread may call it. True when a box showed it. A caller that wrote the text to
// standard error itself says so, and it is not written there again.
bool show_error_message(const std::string& text, bool on_standard_error_already = false);

// The oldest message that waits for the window's prompt, if any.
std::optional<std::string> take_window_error_message();
// Forgets the waiting messages (tests).
void discard_window_error_messages();

// With boxes off (runs nobody watches, tests that end the process) the text
// goes to standard error instead and nothing waits for a click. On by default.
void set_error_boxes_enabled(bool enabled);
bool error_boxes_enabled();

// Shows the box and returns once it is closed; false when none could be shown.
using ErrorBoxPresenter = std::function<bool(const std::string& title, const std::string& text)>;
// Installs what shows the boxes (tests put a fake in) and returns the previous
// one; an empty one restores SDL's box. Native boxes are tried again after.
ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter presenter);

// Native open dialogs; they block the calling thread. The callback runs once,
// with false and an empty path or list when the user cancels or the dialog
// cannot be shown.
void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback);
// A controller button pressed while a file chooser is up (main thread): B
// and Back close the chooser as cancelled. True when a chooser is up: the
// press was for it, not for the window behind.
bool file_dialog_takes_controller_button(uint8_t button);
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
