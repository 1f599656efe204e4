// Installing files dropped on the window or picked in the mod menu: stage
// them while a notice shows, report every problem, ask before replacing
// installed mods, then commit or discard the whole drop.
#include "screens/ui_drop_files.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "framework/ui_context.h"
#include "framework/ui_element.h"
#include "framework/ui_program.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "screens/ui_config.h"
#include "screens/ui_mod_installer.h"
#include "screens/ui_mod_menu.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/printable_text.h"

namespace veskui {

namespace {

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

void refresh_mod_menu() {
    ContextId previous = try_close_current_context();
    request_mod_menu_refresh(true);
    if (!(previous == ContextId::null())) {
        previous.open();
    }
}

// Commits the drop; a file that could not be put in place (its previous file,
// if any, stays) is told as the other refusals are.
void commit_and_report(const ModInstallBatch& batch) {
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    messages.insert(messages.begin(), batch.notes.begin(), batch.notes.end());
    refresh_mod_menu();
    if (!messages.empty()) {
        open_info_prompt("Error Installing Mods", join_lines(messages), "OK", nullptr, ButtonStyle::Tertiary);
    }
}

} // namespace

// The names come from manifests: each is shown printable on one line, so
// that every mod keeps one line of the question.
std::string overwrite_line(const ModOverwrite& overwrite) {
    const std::string old_name = vesk::printable(overwrite.old_name);
    // A version's suffix is the manifest's text too.
    const std::string old_version = vesk::printable(overwrite.old_version.to_string());
    const std::string new_version = vesk::printable(overwrite.new_version.to_string());
    if (overwrite.old_name == overwrite.new_name) {
        return old_name + " (" + old_version + " -> " + new_version + ")";
    }
    return old_name + " (" + old_version + ") -> " + vesk::printable(overwrite.new_name) + " (" + new_version + ")";
}

std::vector<ModOverwrite> collect_overwrites(const ModInstallBatch& batch) {
    std::vector<ModOverwrite> out;
    for (const PendingModInstall& entry : batch.pending) {
        if (!entry.replaces_existing) {
            continue;
        }
        // A backslash is a letter of a Linux file's name, no separator.
        const std::string file_name = entry.target.filename().string();
        ModOverwrite line;
        line.old_name = "?";
        line.old_version = vesk::Version{0, 0, 0, ""};
        std::string id = vesk::mods::mod_id_for_file(file_name);
        if (!id.empty()) {
            if (auto summary = vesk::mods::mod_summary(id)) {
                line.old_name = summary->display_name;
                line.old_version = summary->version;
            }
        }
        line.new_name = entry.display_name;
        line.new_version = entry.version;
        out.push_back(std::move(line));
    }
    return out;
}

namespace {

std::vector<std::string> overwrite_lines(const std::vector<ModOverwrite>& overwrites) {
    std::vector<std::string> lines;
    for (const ModOverwrite& overwrite : overwrites) {
        lines.push_back(overwrite_line(overwrite));
    }
    return lines;
}

// A game under way: its mods are loaded, so nothing may be installed or the
// mod list cleared. (2 is an exit before any game, which the end settles.)
bool a_game_runs() { return vesk::game_status.load() == 1; }

// Each dropped file by its name, one a line.
std::string file_lines(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> names;
    for (const std::filesystem::path& path : paths) {
        names.push_back(vesk::printable(path.filename().string()));
    }
    return join_lines(names);
}

// Drops that came while the window was another's: a question or a message
// waiting for the user, or a drop still staging. Each takes the window in
// turn on the main loop once it is free (run_waiting_drop_turn). Guarded by
// the UI lock.
struct DropTurns {
    bool in_progress = false;
    std::deque<std::vector<std::filesystem::path>> waiting;
    // The files of the drops that still waited when a game started: never
    // installed, and told once no prompt waits.
    std::vector<std::filesystem::path> refused_for_game;
    // An Overwrite answer forgot the mod list: the next drop reads it again
    // before it stages, so that its question names what is installed.
    bool list_forgotten = false;
};

DropTurns& turns() {
    static DropTurns* t = new DropTurns; // lives while the UI runs
    return *t;
}

// Whether any drop waits, for the main loop's look on every pass without
// the UI lock; set with `waiting` under the lock.
std::atomic<bool> drops_wait{false};

void note_waiting() { drops_wait.store(!turns().waiting.empty()); }

const char* const refused_for_game_text = "A game was started before these dropped files could be installed:\n";

// Holds the UI lock.
void tell_refused_for_game() {
    std::vector<std::filesystem::path> files;
    files.swap(turns().refused_for_game);
    if (!files.empty()) {
        open_info_prompt("Mods Not Installed", refused_for_game_text + file_lines(files), "OK", nullptr,
                         ButtonStyle::Tertiary);
    }
}

// A drop that reached its commit once a game was under way: nothing of it is
// installed, and the window says so.
void refuse_for_game(const ModInstallBatch& batch, const std::vector<std::filesystem::path>& paths) {
    discard_mod_installation(batch);
    std::lock_guard lock(ui_lock());
    turns().refused_for_game.insert(turns().refused_for_game.end(), paths.begin(), paths.end());
    tell_refused_for_game();
}

void commit_unless_a_game_runs(const ModInstallBatch& batch, const std::vector<std::filesystem::path>& paths) {
    if (a_game_runs()) {
        refuse_for_game(batch, paths);
        return;
    }
    commit_and_report(batch);
}

void install_dropped_files(const std::vector<std::filesystem::path>& paths) {
    ModInstallBatch batch;
    stage_mod_installation(paths, batch);
    close_prompt();

    if (!batch.errors.empty()) {
        std::vector<std::string> told = batch.notes;
        told.insert(told.end(), batch.errors.begin(), batch.errors.end());
        open_info_prompt("Error Installing Mods", join_lines(told), "OK", nullptr, ButtonStyle::Tertiary);
        discard_mod_installation(batch);
        return;
    }

    std::vector<ModOverwrite> overwrites = collect_overwrites(batch);
    if (overwrites.empty()) {
        commit_unless_a_game_runs(batch, paths);
        return;
    }

    open_choice_prompt(
        "Overwrite Mods?", join_lines(overwrite_lines(overwrites)), "Overwrite", "Cancel",
        [batch, paths] {
            if (a_game_runs()) {
                refuse_for_game(batch, paths);
                return;
            }
            vesk::mods::clear_mod_list();
            {
                std::lock_guard lock(ui_lock());
                turns().list_forgotten = true;
            }
            commit_and_report(batch);
        },
        [batch] {
            discard_mod_installation(batch);
            if (!batch.notes.empty()) {
                open_info_prompt("Error Installing Mods", join_lines(batch.notes), "OK", nullptr,
                                 ButtonStyle::Tertiary);
            }
        },
        ButtonStyle::Success, ButtonStyle::Danger, 1);
}

// The drop takes the window: the settings at their Mods tab and the notice.
// Holds the UI lock.
std::function<void()> open_drop(const std::vector<std::filesystem::path>& paths) {
    try {
        config::select_tab("mods");
        hide_all_contexts();
        config::open_modal();
    } catch (const std::runtime_error&) {
        // Files dropped before the UI has built its windows: nowhere to report, nothing installed.
        return {};
    }
    open_notification_prompt("Installing Mods", "Please Wait");
    DropTurns& t = turns();
    t.in_progress = true;
    if (t.list_forgotten) {
        // Read while the lock keeps the UI from the registry's records.
        t.list_forgotten = false;
        vesk::mods::rescan_mod_folder();
    }
    return [paths] {
        struct Done {
            ~Done() {
                std::lock_guard lock(ui_lock());
                turns().in_progress = false;
            }
        } done;
        install_dropped_files(paths);
    };
}

// The next waiting drop's opening, when its turn has come. Holds the UI lock.
std::function<void()> open_next_waiting_drop() {
    DropTurns& t = turns();
    if (t.waiting.empty() || t.in_progress) {
        return {};
    }
    if (a_game_runs()) {
        for (const std::vector<std::filesystem::path>& paths : t.waiting) {
            t.refused_for_game.insert(t.refused_for_game.end(), paths.begin(), paths.end());
        }
        t.waiting.clear();
        note_waiting();
        // Not over a prompt that waits for its answer (the one they waited for).
        when_no_prompt_waits(tell_refused_for_game);
        return {};
    }
    if (vesk::game_has_started() || prompt_waits_for_user()) {
        return {}; // the program is ending (its end settles them), or still asking
    }
    const std::vector<std::filesystem::path> paths = std::move(t.waiting.front());
    t.waiting.pop_front();
    note_waiting();
    return open_drop(paths);
}

} // namespace

std::function<void()> begin_drop_files(const std::vector<std::filesystem::path>& paths) {
    // The windows it opens are the UI thread's to read while it draws.
    std::lock_guard lock(ui_lock());
    if (vesk::game_has_started()) {
        return {};
    }
    // Hiding a question would lose its answer (and leave its staged files),
    // replacing a message would lose the message: the drop waits its turn.
    DropTurns& t = turns();
    if (t.in_progress || !t.waiting.empty() || prompt_waits_for_user()) {
        t.waiting.push_back(paths);
        note_waiting();
        return {};
    }
    return open_drop(paths);
}

void run_waiting_drop_turn() {
    if (!drops_wait.load()) {
        return;
    }
    // Never waits for the lock: a file chooser holds it while it is up.
    std::function<void()> rest;
    run_if_ui_free([&] { rest = open_next_waiting_drop(); });
    if (rest) {
        rest();
    }
}

namespace {

const char* const ended_before_text = "The mods dropped before the program ended were not installed:\n";

// What the end does with a drop that still waited: the text to tell, empty
// when it was installed without a word.
std::string settle_drop_at_exit(const std::vector<std::filesystem::path>& paths) {
    ModInstallBatch batch;
    stage_mod_installation(paths, batch);
    // What staging put right of an earlier install comes first.
    const auto told = [&](const std::string& text) {
        const std::string notes = join_lines(batch.notes);
        return notes.empty() || text.empty() ? notes + text : notes + "\n\n" + text;
    };
    if (!batch.errors.empty()) {
        discard_mod_installation(batch);
        return told(ended_before_text + file_lines(paths) + "\n\n" + join_lines(batch.errors));
    }
    std::vector<ModOverwrite> overwrites = collect_overwrites(batch);
    if (!overwrites.empty()) {
        discard_mod_installation(batch);
        return told(ended_before_text + file_lines(paths) +
                    "\n\nThey would replace installed mods, and the program ended before it could ask whether to "
                    "overwrite them:\n" +
                    join_lines(overwrite_lines(overwrites)));
    }
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    if (!messages.empty()) {
        return told("Some of the mods dropped before the program ended could not be installed:\n" +
                    join_lines(messages));
    }
    // Never in silence: the user sees what the closing program installed.
    std::vector<std::string> installed;
    for (const PendingModInstall& entry : batch.pending) {
        installed.push_back(vesk::printable(entry.target.filename().string()));
    }
    return told(installed.empty() ? std::string()
                                  : "The mods dropped before the program ended were installed:\n" +
                                        join_lines(installed));
}

// What the end did with drops, told where the user sees it: with boxes on
// and no box to show it (the window is gone), the next start tells it.
void tell_at_exit(const std::string& text) {
    if (!show_error_message(text) && error_boxes_enabled()) {
        const std::string why = vesk::mods::tell_at_next_start(vesk::mods::mods_directory(), text);
        if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    }
}

} // namespace

void end_mod_work_at_exit() {
    discard_unfinished_mod_installations();
    finish_waiting_drops_at_exit();
}

void finish_waiting_drops_at_exit() {
    std::deque<std::vector<std::filesystem::path>> waiting;
    std::vector<std::filesystem::path> refused;
    {
        std::lock_guard lock(ui_lock());
        waiting.swap(turns().waiting);
        refused.swap(turns().refused_for_game);
        turns() = DropTurns{};
        drops_wait.store(false);
    }
    // They were dropped before any game: one that has run since took them.
    if (a_game_runs()) {
        for (const std::vector<std::filesystem::path>& paths : waiting) {
            refused.insert(refused.end(), paths.begin(), paths.end());
        }
        waiting.clear();
    }
    // One message for them all, each file named.
    std::vector<std::string> texts;
    if (!refused.empty()) {
        texts.push_back("The mods dropped before the game started were not installed:\n" + file_lines(refused));
    }
    for (const std::vector<std::filesystem::path>& paths : waiting) {
        std::string text = settle_drop_at_exit(paths);
        if (!text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    if (!texts.empty()) {
        std::string all;
        for (const std::string& text : texts) {
            all += (all.empty() ? "" : "\n\n") + text;
        }
        tell_at_exit(all);
    }
}

void finish_drop_at_exit(const std::vector<std::filesystem::path>& paths) {
    // A drop made while a game runs does nothing, also at the end.
    if (a_game_runs()) {
        return;
    }
    const std::string text = settle_drop_at_exit(paths);
    if (!text.empty()) {
        tell_at_exit(text);
    }
}

void drop_files(const std::vector<std::filesystem::path>& paths) {
    // Staged with the lock released, so that the notice is drawn meanwhile.
    if (std::function<void()> rest = begin_drop_files(paths)) {
        rest();
    }
}

} // namespace veskui
