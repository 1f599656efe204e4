#pragma once
// Modal native file dialogs for the inspector, behind a small backend
// interface: the native one shows a GTK 3 chooser where a display can be
// opened and reports "cancelled" otherwise; tests install a scripted one.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Ilvo {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

struct FileDialogFilter {
    std::u16string name;
    std::u16string spec; // one extension, without its dot

    FileDialogFilter(std::string_view nameUtf8, std::string_view specUtf8)
        : name(utf8ToUtf16(nameUtf8)), spec(utf8ToUtf16(specUtf8)) {}
};

using FileDialogCallback = std::function<void(const std::filesystem::path&)>;

// One dialog at a time, on one thread; an empty path means cancelled.
class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    virtual void initialize() {}
    virtual void finish() {}
    virtual std::filesystem::path openFile(const std::vector<FileDialogFilter>& filters) = 0;
    virtual std::filesystem::path saveFile(const std::vector<FileDialogFilter>& filters) = 0;
    virtual std::filesystem::path openFolder() = 0;
};

// The GTK 3 chooser (or, in a build without GTK, a backend that always
// cancels). Callable from any thread: the dialogs run on GTK's own thread.
std::unique_ptr<FileDialogBackend> makeNativeFileDialogBackend();

// Runs task on GTK's thread once GTK is up, and waits for it; false (task not
// run) when there is no display or no GTK, and when the thread left GTK
// (FileDialog::leaveDialogThread) before the task ended. For other GTK
// choosers.
bool runOnDialogThread(const std::function<void()>& task);

// On GTK's thread: runs a GTK dialog (a GtkDialog*) until it is answered, or
// cancelled as FileDialog::cancelWanted asks; returns its response.
int runNativeDialog(void* dialog);
// On GTK's thread: destroys a dialog runNativeDialog ran, and lets GTK finish
// with it. After the display's loss it stays as it is: GTK's requests would
// go to a lost connection, and the process ends.
void closeNativeDialog(void* dialog);

struct FileDialog {
    // Set while a dialog is shown, so that input filters leave the inspector alone.
    static std::atomic<bool> isOpen;
    // Called on the dialog thread each time the native toolkit has put X
    // error handlers of its own in place of the program's, which may want
    // theirs back (and hand the toolkit's display on to the toolkit's): as it
    // starts, before it opens its display, with null; once it has started,
    // with the toolkit's own X display (an Xlib Display*), null when it has
    // none.
    static std::atomic<void (*)(void*)> afterToolkitStart;
    // Whether the calling thread is the one the native dialogs run on. Any
    // thread.
    static bool onDialogThread();
    // On the dialog thread, once the toolkit's display is lost: the toolkit
    // would go on building and drawing its dialog on a connection that takes
    // no more requests, so the thread never returns into it. Whoever waits for
    // a dialog goes on as after a cancelled one, and none is shown any more.
    [[noreturn]] static void leaveDialogThread();
    // Asked a few times a second while a native dialog is up: true closes it
    // as cancelled. The program's end waits for the thread that shows it.
    static std::atomic<bool (*)()> cancelWanted;
    // Closes the native dialog that is up as cancelled, for controls that
    // cannot reach it (a game controller); nothing when none is up. Any thread.
    static void cancelOpen();
    static std::atomic<bool> cancelOpenAsked;

    static void initialize();
    static void finish();
    // The callback always runs, with an empty path when nothing was chosen; an
    // empty callback throws std::bad_function_call.
    static void openFile(const std::vector<FileDialogFilter>& filters, const FileDialogCallback& callback);
    static void saveFile(const std::vector<FileDialogFilter>& filters, const FileDialogCallback& callback);
    static void openFolder(const FileDialogCallback& callback);

    // Installs a backend and returns the previous one; null goes back to the
    // native backend.
    static std::unique_ptr<FileDialogBackend> setBackend(std::unique_ptr<FileDialogBackend> backend);
};

} // namespace Ilvo
