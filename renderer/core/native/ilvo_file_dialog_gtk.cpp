// The native file dialogs: a GTK 3 chooser, shown on the one thread that owns
// GTK in this process. Without a display, or in a build without GTK, every
// dialog reports "cancelled".

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/ilvo_file_dialog.h"

#if ILVO_HAVE_GTK3
#include <gtk/gtk.h>
#endif

namespace Ilvo {

namespace {

#if ILVO_HAVE_GTK3

// GTK is process-wide and can be initialised once only, so the state is too.
struct GtkState {
    std::mutex mutex;
    bool ownerSet = false;
    std::thread::id owner;
    enum class Init { Untried, Ready, Unavailable } init = Init::Untried;
};

GtkState& gtkState() {
    static GtkState state;
    return state;
}

bool claimThread() {
    GtkState& state = gtkState();
    std::lock_guard lock(state.mutex);
    const auto self = std::this_thread::get_id();
    if (!state.ownerSet) {
        state.owner = self;
        state.ownerSet = true;
    }
    if (state.owner != self) {
        std::fprintf(stderr, "File dialogs can only be opened on the thread that first used them.\n");
        return false;
    }
    return true;
}

// Opens the display only when a dialog is first wanted.
bool ensureGtk() {
    if (!claimThread()) {
        return false;
    }
    GtkState& state = gtkState();
    if (state.init == GtkState::Init::Untried) {
        // The process's locale is not GTK's to change: number formatting elsewhere depends on it.
        gtk_disable_setlocale();
        state.init = gtk_init_check(nullptr, nullptr) ? GtkState::Init::Ready : GtkState::Init::Unavailable;
        if (state.init == GtkState::Init::Unavailable) {
            std::fprintf(stderr, "No display for file dialogs; treating them as cancelled.\n");
        }
    }
    return state.init == GtkState::Init::Ready;
}

void drainEvents() {
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

// "*.ilz" matching any letter case.
std::string caseInsensitivePattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            pattern += '[';
            pattern += static_cast<char>(u | 0x20);
            pattern += static_cast<char>(u & ~0x20);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

constexpr const char* filterSpecKey = "ilvo-filter-spec";

std::filesystem::path showChooser(GtkFileChooserAction action, const char* title, const char* acceptLabel,
                                  const std::vector<FileDialogFilter>& filters) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, acceptLabel,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    for (const FileDialogFilter& filter : filters) {
        const std::string name = utf16ToUtf8(filter.name);
        const std::string spec = utf16ToUtf8(filter.spec);
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, (name + " (*." + spec + ")").c_str());
        gtk_file_filter_add_pattern(gtkFilter, caseInsensitivePattern(spec).c_str());
        g_object_set_data_full(G_OBJECT(gtkFilter), filterSpecKey, g_strdup(spec.c_str()), g_free);
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }

    std::filesystem::path chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        if (name != nullptr) {
            chosen = name;
            g_free(name);
        }
        // A saved file gets the chosen filter's extension when it has none.
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !chosen.empty() && !chosen.has_extension()) {
            if (GtkFileFilter* current = gtk_file_chooser_get_filter(chooser)) {
                const auto* spec = static_cast<const char*>(g_object_get_data(G_OBJECT(current), filterSpecKey));
                if (spec != nullptr && spec[0] != '\0') {
                    chosen += ".";
                    chosen += spec;
                }
            }
        }
    }
    gtk_widget_destroy(dialog);
    drainEvents();
    return chosen;
}

class GtkFileDialogBackend final : public FileDialogBackend {
public:
    void initialize() override { claimThread(); }

    void finish() override {
        if (gtkState().init == GtkState::Init::Ready && claimThread()) {
            drainEvents();
        }
    }

    std::filesystem::path openFile(const std::vector<FileDialogFilter>& filters) override {
        if (!ensureGtk()) {
            return {};
        }
        return showChooser(GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open", filters);
    }

    std::filesystem::path saveFile(const std::vector<FileDialogFilter>& filters) override {
        if (!ensureGtk()) {
            return {};
        }
        return showChooser(GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save", filters);
    }

    std::filesystem::path openFolder() override {
        if (!ensureGtk()) {
            return {};
        }
        return showChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", "_Select", {});
    }
};

#else

class CancellingFileDialogBackend final : public FileDialogBackend {
public:
    std::filesystem::path openFile(const std::vector<FileDialogFilter>&) override { return {}; }
    std::filesystem::path saveFile(const std::vector<FileDialogFilter>&) override { return {}; }
    std::filesystem::path openFolder() override { return {}; }
};

#endif

} // namespace

std::unique_ptr<FileDialogBackend> makeNativeFileDialogBackend() {
#if ILVO_HAVE_GTK3
    return std::make_unique<GtkFileDialogBackend>();
#else
    return std::make_unique<CancellingFileDialogBackend>();
#endif
}

} // namespace Ilvo
