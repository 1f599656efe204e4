// The native file dialogs: a GTK 3 chooser. GTK belongs to one thread per
// process, so every dialog runs on a thread of its own ("Ilvo Dialogs") and
// the caller, on whichever thread it is, waits for the answer. Without a
// display, or in a build without GTK, every dialog reports "cancelled".

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/ilvo_file_dialog.h"
#include "core/ilvo_render_worker.h"
#include "vesk/window_system.h"

#if ILVO_HAVE_GTK3
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#endif

namespace Ilvo {

namespace {

#if ILVO_HAVE_GTK3

// GTK is process-wide and can be initialised once only, so the state is too.
// Only the dialog thread touches it.
enum class GtkInit { Untried, Ready, Unavailable };
GtkInit g_init = GtkInit::Untried;

// Opens the display only when a dialog is first wanted. Dialog thread only.
bool ensureGtk() {
    if (g_init == GtkInit::Untried) {
        void (*started)(void*) = FileDialog::afterToolkitStart.load();
#ifdef GDK_WINDOWING_X11
        // GDK puts its X error handlers in place as its X display's class is
        // first used, and its handler for a lost display ends the process
        // there and then. The program's go back before the display is opened:
        // a loss while it opens is theirs.
        g_type_class_unref(g_type_class_ref(GDK_TYPE_X11_DISPLAY));
        if (started != nullptr) {
            started(nullptr);
        }
#endif
        // The process's locale is not GTK's to change: number formatting elsewhere depends on it.
        gtk_disable_setlocale();
        g_init = gtk_init_check(nullptr, nullptr) ? GtkInit::Ready : GtkInit::Unavailable;
        if (started != nullptr) {
            GdkDisplay* display = g_init == GtkInit::Ready ? gdk_display_get_default() : nullptr;
            const bool x11 = display != nullptr && GDK_IS_X11_DISPLAY(display);
            started(x11 ? gdk_x11_display_get_xdisplay(display) : nullptr);
        }
        if (g_init == GtkInit::Unavailable) {
            std::fprintf(stderr, "No display for file dialogs; treating them as cancelled.\n");
        }
    }
    return g_init == GtkInit::Ready;
}

// The one thread GTK runs on. Started at the first task; it lives to the end
// of the process, as GTK cannot be shut down and started again. Never
// destroyed: a thread that left GTK (leave) stays where it is to the end.
class DialogThread {
public:
    static DialogThread& get() {
        static DialogThread* thread = new DialogThread();
        return *thread;
    }

    // Runs the task there and waits for it. False when the thread has left
    // GTK: the task then did not run, or not to its end, and never goes on.
    bool run(const std::function<void()>& task) {
        if (isCurrent()) {
            task();
            return true;
        }
        auto job = std::make_shared<Job>();
        job->task = task;
        std::unique_lock lock(mutex);
        if (left) {
            return false;
        }
        jobs.push_back(job);
        wake.notify_one();
        answered.wait(lock, [&] { return job->finished || left; });
        if (!job->finished) {
            return false;
        }
        if (job->error) {
            std::rethrow_exception(job->error);
        }
        return true;
    }

    // On this thread: it never returns into GTK, and those who wait go on.
    [[noreturn]] void leave() {
        {
            std::lock_guard lock(mutex);
            left = true;
            jobs.clear();
        }
        answered.notify_all();
        FileDialog::isOpen.store(false);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }

    static bool isCurrent() { return std::this_thread::get_id() == workerId.load(); }

private:
    struct Job {
        std::function<void()> task;
        bool finished = false;
        std::exception_ptr error;
    };

    DialogThread() : worker([this] { loop(); }) {
        workerId.store(worker.get_id());
        worker.detach();
    }

    void loop() {
        setThreadName("Ilvo Dialogs");
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job->task();
            } catch (...) {
                job->error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                job->finished = true;
            }
            answered.notify_all();
        }
    }

    static inline std::atomic<std::thread::id> workerId{};
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable answered;
    std::deque<std::shared_ptr<Job>> jobs;
    bool left = false;
    std::thread worker;
};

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

bool cancelWantedNow() {
    if (FileDialog::cancelOpenAsked.load()) {
        return true;
    }
    bool (*wanted)() = FileDialog::cancelWanted.load();
    return wanted != nullptr && wanted();
}

gboolean cancelIfWanted(gpointer dialog) {
    if (cancelWantedNow()) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_CONTINUE;
}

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
    if (runNativeDialog(dialog) == GTK_RESPONSE_ACCEPT) {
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
    closeNativeDialog(dialog);
    return chosen;
}

std::filesystem::path chooseOnDialogThread(GtkFileChooserAction action, const char* title, const char* acceptLabel,
                                           const std::vector<FileDialogFilter>& filters) {
    std::filesystem::path chosen;
    // After the display's loss no chooser comes up: nobody can see it.
    const bool answered = DialogThread::get().run([&] {
        if (!vesk::window_system_lost() && ensureGtk()) {
            chosen = showChooser(action, title, acceptLabel, filters);
        }
    });
    return answered ? chosen : std::filesystem::path();
}

class GtkFileDialogBackend final : public FileDialogBackend {
public:
    void finish() override {
        DialogThread::get().run([] {
            if (g_init == GtkInit::Ready && !vesk::window_system_lost()) {
                drainEvents();
            }
        });
    }

    std::filesystem::path openFile(const std::vector<FileDialogFilter>& filters) override {
        return chooseOnDialogThread(GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open", filters);
    }

    std::filesystem::path saveFile(const std::vector<FileDialogFilter>& filters) override {
        return chooseOnDialogThread(GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save", filters);
    }

    std::filesystem::path openFolder() override {
        return chooseOnDialogThread(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", "_Select", {});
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

bool FileDialog::onDialogThread() {
#if ILVO_HAVE_GTK3
    return DialogThread::isCurrent();
#else
    return false;
#endif
}

void FileDialog::leaveDialogThread() {
#if ILVO_HAVE_GTK3
    DialogThread::get().leave();
#else
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
#endif
}

bool runOnDialogThread(const std::function<void()>& task) {
#if ILVO_HAVE_GTK3
    bool ready = false;
    const bool answered = DialogThread::get().run([&] {
        ready = !vesk::window_system_lost() && ensureGtk();
        if (ready) {
            task();
        }
    });
    return answered && ready;
#else
    (void)task;
    return false;
#endif
}

int runNativeDialog(void* dialog) {
#if ILVO_HAVE_GTK3
    // A dialog left open would hold the program's end for as long as it stays.
    if (cancelWantedNow() || vesk::window_system_lost()) {
        FileDialog::cancelOpenAsked.store(false);
        return GTK_RESPONSE_CANCEL;
    }
    const guint watch = g_timeout_add(100, cancelIfWanted, dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_source_remove(watch);
    FileDialog::cancelOpenAsked.store(false);  // it was for this dialog
    return response;
#else
    (void)dialog;
    return 0;
#endif
}

void closeNativeDialog(void* dialog) {
#if ILVO_HAVE_GTK3
    if (vesk::window_system_lost()) {
        return;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    drainEvents();
#else
    (void)dialog;
#endif
}

std::unique_ptr<FileDialogBackend> makeNativeFileDialogBackend() {
#if ILVO_HAVE_GTK3
    return std::make_unique<GtkFileDialogBackend>();
#else
    return std::make_unique<CancellingFileDialogBackend>();
#endif
}

} // namespace Ilvo
