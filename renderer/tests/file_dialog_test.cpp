#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>

#include "core/ilvo_file_dialog.h"
#include "scripted_file_dialog.h"
#include "temp_dir.h"

#if ILVO_HAVE_GTK3
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "../../rhi/tests/helper_process.h"
#endif

using Ilvo::FileDialog;
using Ilvo::FileDialogFilter;
using ilvo_test::ScriptedFileDialog;

namespace {

class IlvoFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<ScriptedFileDialog>();
        script = owned.get();
        previous = FileDialog::setBackend(std::move(owned));
    }
    void TearDown() override { FileDialog::setBackend(std::move(previous)); }

    ScriptedFileDialog* script = nullptr;
    std::unique_ptr<Ilvo::FileDialogBackend> previous;
};

TEST_F(IlvoFileDialog, CancelCallsBackWithAnEmptyPathAndClearsTheFlag) {
    bool called = false;
    bool openDuringCallback = false;
    FileDialog::openFile({FileDialogFilter("ILZ Files", "ilz")}, [&](const std::filesystem::path& p) {
        called = true;
        openDuringCallback = FileDialog::isOpen.load();
        EXPECT_TRUE(p.empty());
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(openDuringCallback);
    EXPECT_FALSE(FileDialog::isOpen.load());
    ASSERT_EQ(script->calls.size(), 1u);
    EXPECT_TRUE(script->calls[0].openFlagWasSet);
}

TEST_F(IlvoFileDialog, ChosenPathsAndFiltersPassThrough) {
    script->answers = {"/packs/a.ilz", "/out/b.ilz", "/folders/c"};
    std::vector<std::filesystem::path> got;
    const auto record = [&](const std::filesystem::path& p) { got.push_back(p); };
    const std::vector<FileDialogFilter> filters = {FileDialogFilter("ILZ Files", "ilz"),
                                                   FileDialogFilter("Bilder \xC3\xBC", "png")};
    FileDialog::openFile(filters, record);
    FileDialog::saveFile(filters, record);
    FileDialog::openFolder(record);
    EXPECT_EQ(got, (std::vector<std::filesystem::path>{"/packs/a.ilz", "/out/b.ilz", "/folders/c"}));

    ASSERT_EQ(script->calls.size(), 3u);
    EXPECT_EQ(script->calls[0].kind, ScriptedFileDialog::Kind::OpenFile);
    EXPECT_EQ(script->calls[1].kind, ScriptedFileDialog::Kind::SaveFile);
    EXPECT_EQ(script->calls[2].kind, ScriptedFileDialog::Kind::OpenFolder);
    ASSERT_EQ(script->calls[1].filters.size(), 2u);
    EXPECT_EQ(script->calls[1].filters[0].name, u"ILZ Files");
    EXPECT_EQ(script->calls[1].filters[0].spec, u"ilz");
    EXPECT_EQ(script->calls[1].filters[1].name, u"Bilder \u00FC");
    EXPECT_TRUE(script->calls[2].filters.empty());
}

TEST_F(IlvoFileDialog, EmptyCallbackThrowsAndStillClearsTheFlag) {
    EXPECT_THROW(FileDialog::openFolder(Ilvo::FileDialogCallback{}), std::bad_function_call);
    EXPECT_FALSE(FileDialog::isOpen.load());
}

TEST_F(IlvoFileDialog, InitializeAndFinishReachTheBackend) {
    FileDialog::initialize();
    FileDialog::finish();
    EXPECT_EQ(script->initializeCount, 1);
    EXPECT_EQ(script->finishCount, 1);
}

TEST(IlvoUtf16, ConversionCases) {
    EXPECT_EQ(Ilvo::utf8ToUtf16("ilz"), u"ilz");
    EXPECT_EQ(Ilvo::utf8ToUtf16("\xE2\x82\xAC"), u"\u20AC");
    EXPECT_EQ(Ilvo::utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    // Broken sequences become replacement characters, never lost text after them.
    EXPECT_EQ(Ilvo::utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Ilvo::utf8ToUtf16("a\xE2\x82"), u"a\uFFFD");
    EXPECT_EQ(Ilvo::utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(Ilvo::utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");   // surrogate
    for (const char* text : {"", "plain", "Bilder \xC3\xBC", "\xF0\x9F\x98\x80 x \xE2\x82\xAC"}) {
        EXPECT_EQ(Ilvo::utf16ToUtf8(Ilvo::utf8ToUtf16(text)), text);
    }
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Ilvo::utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
}

// GTK can only be set up once per process, so each native-dialog case runs in
// a child process of its own.
class IlvoNativeFileDialog : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void exitWith(bool ok) { std::_Exit(ok ? 0 : 1); }

TEST_F(IlvoNativeFileDialog, WithoutADisplayEveryDialogIsCancelled) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("GDK_BACKEND", "x11", 1);
            FileDialog::setBackend(Ilvo::makeNativeFileDialogBackend());
            FileDialog::initialize();
            int empty = 0;
            const auto count = [&](const std::filesystem::path& p) { empty += p.empty() ? 1 : 0; };
            FileDialog::openFile({FileDialogFilter("ILZ Files", "ilz")}, count);
            FileDialog::saveFile({}, count);
            FileDialog::openFolder(count);
            FileDialog::finish();
            exitWith(empty == 3 && !FileDialog::isOpen.load());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IlvoNativeFileDialog, AnyThreadMayOpenDialogs) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("GDK_BACKEND", "x11", 1);
            FileDialog::setBackend(Ilvo::makeNativeFileDialogBackend());
            FileDialog::initialize();
            int answered = 0;
            const auto open = [&] {
                FileDialog::openFolder([&](const std::filesystem::path& p) { answered += p.empty() ? 1 : 0; });
            };
            std::thread first(open);
            first.join();
            std::thread second(open);
            second.join();
            open();
            bool ran = false;
            const bool ready = Ilvo::runOnDialogThread([&] { ran = true; });
            std::fprintf(stderr, "answered %d\n", answered);
            exitWith(answered == 3 && !ready && !ran);
        },
        ::testing::ExitedWithCode(0), "answered 3");
}

#if ILVO_HAVE_GTK3

// Drives the chooser that the backend shows: sets a file name until the
// chooser reports it, then accepts; or cancels straight away.
struct Driver {
    std::string folder;
    std::string name; // empty: cancel
    std::string expected;
    int attempts = 0;
};

GtkFileChooser* findChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            found = GTK_FILE_CHOOSER(w->data);
        }
    }
    g_list_free(windows);
    return found;
}

gboolean drive(gpointer data) {
    auto* d = static_cast<Driver*>(data);
    GtkFileChooser* chooser = findChooser();
    if (chooser == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    if (d->name.empty() || ++d->attempts > 200) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
    gchar* current = gtk_file_chooser_get_filename(chooser);
    const bool ready = current != nullptr && d->expected == current;
    g_free(current);
    if (ready) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
    }
    gtk_file_chooser_set_current_folder(chooser, d->folder.c_str());
    gtk_file_chooser_set_current_name(chooser, d->name.c_str());
    return G_SOURCE_CONTINUE;
}

[[noreturn]] void chooserAnswers(const std::string& folder) {
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    FileDialog::setBackend(Ilvo::makeNativeFileDialogBackend());
    FileDialog::initialize();

    Driver cancel{folder, "", "", 0};
    g_timeout_add(20, drive, &cancel);
    std::filesystem::path cancelled = "unset";
    FileDialog::openFile({FileDialogFilter("ILZ Files", "ilz")},
                         [&](const std::filesystem::path& p) { cancelled = p; });

    // A saved name without an extension takes the chosen filter's.
    Driver save{folder, "pack", folder + "/pack", 0};
    g_timeout_add(20, drive, &save);
    std::filesystem::path saved;
    FileDialog::saveFile({FileDialogFilter("ILZ Files", "ilz")}, [&](const std::filesystem::path& p) { saved = p; });
    FileDialog::finish();
    exitWith(cancelled.empty() && saved == std::filesystem::path(folder) / "pack.ilz" && !FileDialog::isOpen.load());
}

TEST_F(IlvoNativeFileDialog, WithADisplayTheChooserAnswers) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DISPLAY")[0] == '\0') {
        GTEST_SKIP() << "no display";
    }
    ilvo_test::TempDir temp;
    EXPECT_EXIT(chooserAnswers(temp.path().string()), ::testing::ExitedWithCode(0), "");
}

// The display lost under the chooser as it is built, with a program's loss
// handler as the port's: on the dialog thread it leaves GTK for good.
std::atomic<pid_t> g_server{-1};

// Idempotent; safe in a signal handler.
void endServer() {
    const pid_t server = g_server.exchange(-1);
    if (server > 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
}
std::atomic<int> g_losses_on_dialog_thread{0};
std::atomic<int> g_losses_elsewhere{0};
// What stood as the IO error handler at each start call: GDK's before its
// display opened (null display), the program's once it had.
std::atomic<bool> g_toolkit_handler_before_open{false};
std::atomic<bool> g_own_handler_after_open{false};

int onLostDisplay(Display*) {
    if (FileDialog::onDialogThread()) {
        g_losses_on_dialog_thread.fetch_add(1);
        FileDialog::leaveDialogThread();
    }
    g_losses_elsewhere.fetch_add(1);
    endServer();
    std::_Exit(3);
}

void claimAndEndServer(void* display) {
    const XIOErrorHandler previous = XSetIOErrorHandler(onLostDisplay);
    if (display == nullptr) {
        g_toolkit_handler_before_open.store(previous != nullptr && previous != onLostDisplay);
        return;
    }
    g_own_handler_after_open.store(previous == onLostDisplay);
    // The server goes before the chooser is built on it.
    endServer();
}

[[noreturn]] void chooserBuiltOnALostDisplay() {
    // A wait that never ends fails the case, and leaves no server behind.
    signal(SIGALRM, [](int) {
        endServer();
        std::_Exit(4);
    });
    alarm(30);
    std::string display;
    g_server.store(vesk_test::start_xvfb("1024x768x24", display));
    if (g_server.load() < 0) {
        std::fprintf(stderr, "no Xvfb\n");
        std::_Exit(2);
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    XInitThreads();
    XSetIOErrorHandler(onLostDisplay);
    FileDialog::afterToolkitStart.store(claimAndEndServer);
    FileDialog::setBackend(Ilvo::makeNativeFileDialogBackend());
    FileDialog::initialize();

    std::filesystem::path first = "unset";
    FileDialog::openFile({FileDialogFilter("ILZ Files", "ilz")}, [&](const std::filesystem::path& p) { first = p; });
    // From then on no dialog is shown, and none is waited for.
    std::filesystem::path second = "unset";
    FileDialog::openFolder([&](const std::filesystem::path& p) { second = p; });
    bool ran = false;
    const bool ready = Ilvo::runOnDialogThread([&] { ran = true; });
    FileDialog::finish();
    std::fprintf(stderr, "losses on the dialog thread %d, elsewhere %d; handlers %d %d; answers \"%s\" \"%s\"; %d %d\n",
                 g_losses_on_dialog_thread.load(), g_losses_elsewhere.load(), g_toolkit_handler_before_open.load(),
                 g_own_handler_after_open.load(), first.c_str(), second.c_str(), ready, ran);
    endServer();
    exitWith(g_losses_on_dialog_thread.load() == 1 && g_losses_elsewhere.load() == 0 &&
             g_toolkit_handler_before_open.load() && g_own_handler_after_open.load() && first.empty() &&
             second.empty() && !ready && !ran && !FileDialog::isOpen.load());
}

TEST_F(IlvoNativeFileDialog, ADisplayLostAsTheChooserIsBuiltEndsTheWaitAsACancel) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Xvfb";
    }
    EXPECT_EXIT(chooserBuiltOnALostDisplay(), ::testing::ExitedWithCode(0), "");
}

#endif

} // namespace
