// The open-file dialogs of the UI. One file goes through the renderer's
// chooser; several files need a chooser with multiple selection, shown here
// on the renderer's GTK thread.

#include <mutex>

#include <SDL2/SDL_gamecontroller.h>

#include "core/ilvo_file_dialog.h"
#include "framework/ui_program.h"
#include "framework/ui_state.h"

#if VESKUI_HAVE_GTK3
#include <gtk/gtk.h>
#endif

namespace veskui {

namespace {

class NativeFileDialogs final : public FileDialogsBackend {
public:
    std::optional<std::filesystem::path> open_one() override {
        std::filesystem::path chosen;
        Ilvo::FileDialog::openFile({}, [&](const std::filesystem::path& path) { chosen = path; });
        if (chosen.empty()) {
            return std::nullopt;
        }
        return chosen;
    }

    std::optional<std::vector<std::filesystem::path>> open_many() override {
#if VESKUI_HAVE_GTK3
        std::optional<std::vector<std::filesystem::path>> chosen;
        Ilvo::runOnDialogThread([&] {
            GtkWidget* dialog = gtk_file_chooser_dialog_new("Open Files", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                            GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_select_multiple(chooser, TRUE);
            Ilvo::FileDialog::isOpen.store(true);
            if (Ilvo::runNativeDialog(dialog) == GTK_RESPONSE_ACCEPT) {
                chosen.emplace();
                GSList* names = gtk_file_chooser_get_filenames(chooser);
                for (GSList* item = names; item; item = item->next) {
                    // An item without a local file name is skipped.
                    if (item->data) {
                        chosen->emplace_back(static_cast<const char*>(item->data));
                        g_free(item->data);
                    }
                }
                g_slist_free(names);
            }
            Ilvo::FileDialog::isOpen.store(false);
            Ilvo::closeNativeDialog(dialog);
        });
        return chosen;
#else
        return std::nullopt;
#endif
    }
};

std::mutex backend_mutex;
std::unique_ptr<FileDialogsBackend> installed;

FileDialogsBackend& backend() {
    std::lock_guard lock(backend_mutex);
    if (!installed) {
        installed = std::make_unique<NativeFileDialogs>();
    }
    return *installed;
}

} // namespace

std::unique_ptr<FileDialogsBackend> set_file_dialogs_backend(std::unique_ptr<FileDialogsBackend> next) {
    std::lock_guard lock(backend_mutex);
    std::unique_ptr<FileDialogsBackend> previous = std::move(installed);
    installed = std::move(next);
    return previous;
}

bool file_dialog_takes_controller_button(uint8_t button) {
    if (!Ilvo::FileDialog::isOpen.load()) {
        return false;
    }
    // The chooser knows nothing of game controllers: B and Back close it.
    if (button == SDL_CONTROLLER_BUTTON_B || button == SDL_CONTROLLER_BUTTON_BACK) {
        Ilvo::FileDialog::cancelOpen();
    }
    return true;
}

void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback) {
    std::optional<std::filesystem::path> chosen;
    {
        // Clicks on the window behind the chooser must not act once it closes.
        NativeWindowHold hold;
        chosen = backend().open_one();
    }
    bool ok = chosen.has_value();
    callback(ok, ok ? std::move(*chosen) : std::filesystem::path());
}

void open_file_dialog_multiple(std::function<void(bool, std::vector<std::filesystem::path>)> callback) {
    std::optional<std::vector<std::filesystem::path>> chosen;
    {
        NativeWindowHold hold;
        chosen = backend().open_many();
    }
    bool ok = chosen.has_value();
    callback(ok, ok ? std::move(*chosen) : std::vector<std::filesystem::path>());
}

} // namespace veskui
