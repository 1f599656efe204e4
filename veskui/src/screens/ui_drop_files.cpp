// Installing files dropped on the window or picked in the mod menu: stage
// them while a notice shows, report every problem, ask before replacing
// installed mods, then commit or discard the whole drop.
#include "screens/ui_drop_files.h"

#include <deque>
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
#include "vesk/mods/interface.h"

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
    refresh_mod_menu();
    if (!messages.empty()) {
        open_info_prompt("Error Installing Mods", join_lines(messages), "OK", nullptr, ButtonStyle::Tertiary);
    }
}

} // namespace

// The names come from manifests: each is shown on one line, as in the mod
// list, so that every mod keeps one line of the question.
std::string overwrite_line(const ModOverwrite& overwrite) {
    const std::string old_name = single_line_text(overwrite.old_name);
    if (overwrite.old_name == overwrite.new_name) {
        return old_name + " (" + overwrite.old_version.to_string() + " -> " + overwrite.new_version.to_string() + ")";
    }
    return old_name + " (" + overwrite.old_version.to_string() + ") -> " + single_line_text(overwrite.new_name) + " (" +
           overwrite.new_version.to_string() + ")";
}

std::vector<ModOverwrite> collect_overwrites(const ModInstallBatch& batch) {
    std::vector<ModOverwrite> out;
    for (const PendingModInstall& entry : batch.pending) {
        if (!entry.replaces_existing) {
            continue;
        }
        // The last component, whichever separator the path was written with.
        std::string target = entry.target.string();
        size_t cut = target.find_last_of("/\\");
        std::string file_name = cut == std::string::npos ? target : target.substr(cut + 1);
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

// Drops that came while the window was another's: a question or a message
// waiting for the user, or a drop still staging. Each takes the window in
// turn once it is free. Guarded by the UI lock.
struct DropTurns {
    bool in_progress = false;
    bool turn_asked = false;
    std::deque<std::vector<std::wstring>> waiting;
};

DropTurns& turns() {
    static DropTurns* t = new DropTurns; // lives while the UI runs
    return *t;
}

std::function<void()> open_drop(const std::vector<std::wstring>& paths);

// The next waiting drop, once no prompt waits for the user.
void ask_for_the_next_turn() {
    DropTurns& t = turns();
    if (t.turn_asked || t.in_progress || t.waiting.empty()) {
        return;
    }
    t.turn_asked = true;
    when_no_prompt_waits([] {
        DropTurns& now = turns();
        now.turn_asked = false;
        if (now.in_progress || now.waiting.empty()) {
            return;
        }
        const std::vector<std::wstring> paths = std::move(now.waiting.front());
        now.waiting.pop_front();
        if (std::function<void()> rest = open_drop(paths)) {
            rest();
        }
    });
}

void install_dropped_files(const std::vector<std::wstring>& paths) {
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    ModInstallBatch batch;
    stage_mod_installation(files, batch);
    close_prompt();

    if (!batch.errors.empty()) {
        open_info_prompt("Error Installing Mods", join_lines(batch.errors), "OK", nullptr, ButtonStyle::Tertiary);
        discard_mod_installation(batch);
        return;
    }

    std::vector<ModOverwrite> overwrites = collect_overwrites(batch);
    if (overwrites.empty()) {
        commit_and_report(batch);
        return;
    }

    open_choice_prompt(
        "Overwrite Mods?", join_lines(overwrite_lines(overwrites)), "Overwrite", "Cancel",
        [batch] {
            vesk::mods::clear_mod_list();
            commit_and_report(batch);
        },
        [batch] { discard_mod_installation(batch); }, ButtonStyle::Success, ButtonStyle::Danger, 1);
}

// The drop takes the window: the settings at their Mods tab and the notice.
// Holds the UI lock.
std::function<void()> open_drop(const std::vector<std::wstring>& paths) {
    try {
        config::select_tab("mods");
        hide_all_contexts();
        config::open_modal();
    } catch (const std::runtime_error&) {
        // Files dropped before the UI has built its windows: nowhere to report, nothing installed.
        return {};
    }
    open_notification_prompt("Installing Mods", "Please Wait");
    turns().in_progress = true;
    return [paths] {
        struct Done {
            ~Done() {
                std::lock_guard lock(ui_lock());
                turns().in_progress = false;
                ask_for_the_next_turn();
            }
        } done;
        install_dropped_files(paths);
    };
}

} // namespace

std::function<void()> begin_drop_files(const std::vector<std::wstring>& paths) {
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
        ask_for_the_next_turn();
        return {};
    }
    return open_drop(paths);
}

void finish_waiting_drops_at_exit() {
    std::deque<std::vector<std::wstring>> waiting;
    {
        std::lock_guard lock(ui_lock());
        waiting.swap(turns().waiting);
        turns() = DropTurns{};
    }
    for (const std::vector<std::wstring>& paths : waiting) {
        finish_drop_at_exit(paths);
    }
}

void finish_drop_at_exit(const std::vector<std::wstring>& paths) {
    // 1: a game runs, and a drop then does nothing; 2 is only an exit before
    // any game started.
    if (vesk::game_status.load() == 1) {
        return;
    }
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    ModInstallBatch batch;
    stage_mod_installation(files, batch);
    const std::string not_installed = "The mods dropped before the program ended were not installed";
    if (!batch.errors.empty()) {
        discard_mod_installation(batch);
        show_error_message(not_installed + ":\n" + join_lines(batch.errors));
        return;
    }
    std::vector<ModOverwrite> overwrites = collect_overwrites(batch);
    if (!overwrites.empty()) {
        discard_mod_installation(batch);
        show_error_message(not_installed + ": they would replace installed mods, and the program ended before it "
                                           "could ask whether to overwrite them:\n" +
                           join_lines(overwrite_lines(overwrites)));
        return;
    }
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    if (!messages.empty()) {
        show_error_message("Some of the mods dropped before the program ended could not be installed:\n" +
                           join_lines(messages));
    }
}

void drop_files(const std::vector<std::wstring>& paths) {
    // Staged with the lock released, so that the notice is drawn meanwhile.
    if (std::function<void()> rest = begin_drop_files(paths)) {
        rest();
    }
}

} // namespace veskui
