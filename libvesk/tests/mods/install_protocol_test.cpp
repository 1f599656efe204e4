// The installer's staging, commit, its record and the recovery a start
// makes, driven as the screen drives them, without a screen: staged copies
// written through the installer's writer, committed or discarded, the
// program ended at any call the install makes, the mods folder changed as a
// user would, any call failing, and then one start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "../files/scratch_dir.h"
#include "cutting_files.h"
#include "memory_files.h"
#include "vesk/mods/installer_copies.h"
#include "without_unnamed_files.h"

namespace fs = std::filesystem;
using namespace vesk::mods;
using vesk::test::MemoryFiles;

namespace {

struct Ended {};

// A target of a mod, and what stood there before the install.
enum class Before { Nothing, File, Folder };
struct Planned {
    std::string name;
    Before before;
};
// Each mod's targets, its package first; whether the file system makes files
// with no name (else as exFAT, FAT and many network file systems); the
// user's own files at names the installer would give its copies, there
// before the drop.
struct Kind {
    const char* tag;
    const char* what;
    std::vector<std::vector<Planned>> mods;
    bool unnamed;
    std::map<std::string, std::string> users_before = {};
    bool utf16_names = false; // on a drive that counts UTF-16 units (exFAT, NTFS)
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.what << (kind.unnamed ? "" : ", on a file system without unnamed files");
}

// A drive in memory that counts names as the kind's does.
void count_names_as(MemoryFiles& memory, const Kind& kind) {
    memory.unnamed = kind.unnamed;
    memory.utf16_names = kind.utf16_names;
}

// The names the record holds before the files they name are made, counted
// from a start, so that a run from one state makes the same names each time.
struct Names {
    uint64_t next = 0;
    Names() {
        set_name_source([this] { return ++next; });
    }
    ~Names() { set_name_source(nullptr); }
    void from(uint64_t start) { next = start; }
};

// What a user does to one target's names between the end and the start.
enum class Change { Nothing, OwnFileAtTarget, OwnFolderAtTarget, OwnFileAtBackup, OwnFileAtStaged, NewRemoved,
                    BackupRemoved };
const Change changes[] = {Change::Nothing,         Change::OwnFileAtTarget, Change::OwnFolderAtTarget,
                          Change::OwnFileAtBackup, Change::OwnFileAtStaged, Change::NewRemoved,
                          Change::BackupRemoved};

std::string old_bytes(const std::string& name) { return "the " + name + " installed before"; }
std::string new_bytes(const std::string& name) { return "the new " + name; }
std::string users_bytes(const std::string& name) { return "the user's own " + name; }

// A file's bytes, or a folder's names and bytes, or "" for nothing.
std::string content(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (fs::is_regular_file(st)) return "file:" + vesk::test::read_text(path);
    if (!fs::is_directory(st)) return fs::exists(st) ? "other" : "";
    std::map<std::string, std::string> items;
    for (const auto& e : fs::recursive_directory_iterator(path)) {
        items[fs::relative(e.path(), path).generic_string()] =
            e.is_directory() ? "<folder>" : vesk::test::read_text(e.path());
    }
    std::string out = "folder:";
    for (const auto& [name, bytes] : items) out += name + "=" + bytes + ";";
    return out;
}

// Everything below the mods folder, by name: its content.
std::map<std::string, std::string> listing(const fs::path& mods) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(mods)) {
        out[e.path().filename().string()] = content(e.path());
    }
    return out;
}

std::string old_content(const Planned& planned) {
    if (planned.before == Before::Nothing) return "";
    if (planned.before == Before::File) return "file:" + old_bytes(planned.name);
    return "folder:mod.json=" + old_bytes(planned.name) + ";notes.txt=the user's notes;";
}
std::string new_content(const Planned& planned) { return "file:" + new_bytes(planned.name); }

// Where a walk runs: the real mods folder, or one in memory; what a user
// does there and what a look at it shows.
class Place {
public:
    virtual ~Place() = default;
    // Into the file standing there, or a new one.
    virtual void write(const fs::path& path, const std::string& bytes) = 0;
    virtual void remove_all(const fs::path& path) = 0;
    virtual void make_folder(const fs::path& path) = 0;
    virtual std::string content_of(const fs::path& path) = 0;
    virtual std::map<std::string, std::string> listing_of(const fs::path& folder) = 0;
};

class RealPlace final : public Place {
public:
    void write(const fs::path& path, const std::string& bytes) override { vesk::test::write_text(path, bytes); }
    void remove_all(const fs::path& path) override {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void make_folder(const fs::path& path) override { fs::create_directories(path); }
    std::string content_of(const fs::path& path) override { return content(path); }
    std::map<std::string, std::string> listing_of(const fs::path& folder) override { return listing(folder); }
};

class MemoryPlace final : public Place {
public:
    explicit MemoryPlace(MemoryFiles& files) : files(files) {}
    void write(const fs::path& path, const std::string& bytes) override { files.write_file(path, bytes); }
    void remove_all(const fs::path& path) override { files.remove_all(path); }
    void make_folder(const fs::path& path) override { files.make_folders(path); }
    std::string content_of(const fs::path& path) override { return files.content(path); }
    std::map<std::string, std::string> listing_of(const fs::path& folder) override { return files.listing(folder); }

private:
    MemoryFiles& files;
};

// The mods folder before the install: what stood at each target.
void lay_out_folder(Place& place, const fs::path& mods, const Kind& kind) {
    place.remove_all(mods.parent_path());
    place.make_folder(mods);
    place.write(mods.parent_path() / "keep.txt", "a file of the user's beside the mods");
    for (const auto& mod : kind.mods) {
        for (const Planned& planned : mod) {
            if (planned.before == Before::File) place.write(mods / planned.name, old_bytes(planned.name));
            if (planned.before == Before::Folder) {
                place.write(mods / planned.name / "mod.json", old_bytes(planned.name));
                place.write(mods / planned.name / "notes.txt", "the user's notes");
            }
        }
    }
    for (const auto& [name, bytes] : kind.users_before) place.write(mods / name, bytes);
}

bool taken(Place& place, const fs::path& path) { return !place.content_of(path).empty(); }

// Where the installer's copies of a target stand, by the record: the plain
// names, or those of their own it took beside the user's files.
fs::path recorded_staged(const fs::path& mods, const Planned& planned) {
    for (const RecordedInstall& install : recorded_installs(mods)) {
        for (const RecordedTarget& target : install.targets) {
            if (target.name == planned.name) return installer_staged_path(mods / planned.name, target.staged_as);
        }
    }
    return installer_staged_path(mods / planned.name);
}
fs::path recorded_backup(const fs::path& mods, const Planned& planned) {
    for (const RecordedInstall& install : recorded_installs(mods)) {
        for (const RecordedTarget& target : install.targets) {
            if (target.name == planned.name) return installer_backup_path(mods / planned.name, target.aside_as);
        }
    }
    return installer_backup_path(mods / planned.name);
}

// The staged copy's bytes, through the installer's writer.
std::function<std::string(const StagedWriter&)> fill_with(const std::string& bytes) {
    return [bytes](const StagedWriter& write) {
        const std::error_code ec = write(bytes.data(), bytes.size());
        return ec ? ec.message() : std::string();
    };
}

// What an install said: the staging's refusals, the commit's messages.
struct Said {
    std::vector<std::string> staging, commit;
};

// A drop staged: its install, each mod's targets, what staging refused.
struct Staged {
    uint64_t id = 0;
    std::vector<std::vector<fs::path>> targets;
    Said said;
};

// Stages the mods of the kind as one drop, as the screen does (each mod
// written down with its targets, each copy written through the installer's
// writer).
Staged stage_drop(const fs::path& mods, const Kind& kind) {
    Staged staged;
    std::vector<std::vector<fs::path>> names;
    for (const auto& mod : kind.mods) {
        names.emplace_back();
        staged.targets.emplace_back();
        for (const Planned& planned : mod) {
            names.back().push_back(planned.name);
            staged.targets.back().push_back(mods / planned.name);
        }
    }
    if (const std::string why = record_staging_by_mod(mods, staged.id, names); !why.empty()) {
        staged.said.staging.push_back(why);
        return staged;
    }
    for (const auto& mod : names) {
        for (const fs::path& name : mod) {
            const StagedCopy copy = write_staged(mods, staged.id, name, fill_with(new_bytes(name.string())));
            if (!copy.why.empty()) staged.said.staging.push_back(name.string() + ": " + copy.why);
        }
    }
    return staged;
}

// The answer to the question: committed (Overwrite) or discarded (Cancel,
// or when staging refused anything, as the screen does).
Said answer(const fs::path& mods, const Staged& staged, bool overwrite) {
    Said said = staged.said;
    if (!said.staging.empty() || !overwrite) {
        std::vector<fs::path> all;
        for (const auto& mod : staged.targets) all.insert(all.end(), mod.begin(), mod.end());
        if (staged.id != 0) discard_install(mods, staged.id, all);
        return said;
    }
    said.commit = commit_install(mods, staged.id, staged.targets);
    return said;
}

Said install(const fs::path& mods, const Kind& kind, bool overwrite) {
    return answer(mods, stage_drop(mods, kind), overwrite);
}

// The user's change to one target (at its copies' names as the record holds
// them); the names they wrote, with their bytes; true when it changed
// anything.
bool change(Place& place, const fs::path& mods, const Planned& planned, Change what,
            std::map<std::string, std::string>& users) {
    const fs::path target = mods / planned.name;
    const fs::path staged = recorded_staged(mods, planned);
    const fs::path backup = recorded_backup(mods, planned);
    const auto own_file = [&](const fs::path& at) {
        if (place.content_of(at).rfind("folder:", 0) == 0) return false;
        place.write(at, users_bytes(planned.name));
        users[at.filename().string()] = place.content_of(at);
        return true;
    };
    switch (what) {
    case Change::Nothing: return false;
    case Change::OwnFileAtTarget: return own_file(target);
    case Change::OwnFolderAtTarget:
        if (taken(place, target)) return false;
        place.write(target / "mine.txt", users_bytes(planned.name));
        users[planned.name] = place.content_of(target);
        return true;
    case Change::OwnFileAtBackup: return own_file(backup);
    case Change::OwnFileAtStaged: return own_file(staged);
    case Change::NewRemoved:
        if (place.content_of(target) != new_content(planned)) return false;
        place.remove_all(target);
        return true;
    case Change::BackupRemoved:
        // The installer's back-up, not a file of the user's there.
        if (!taken(place, backup) || users.count(backup.filename().string())) return false;
        place.remove_all(backup);
        return true;
    }
    return false;
}

// The one rule, for the mods folder after a start, as the user sees it:
// - the user's own files stay byte for byte; nothing they had is lost,
//   unless the install replaced it; no version of a file is there twice;
//   nothing of the installer's is left at a staged name;
// - a mod the record does not name is left as it was;
// - each mod the record names as one: every target holds what it held
//   before the install, or every one the new one (a target whose old one was
//   gone before the start may hold nothing); where the user put their own
//   file at a target, the mod's other targets hold what they held before the
//   install (the new one only where that was gone before the start); a
//   target the user emptied holds nothing, or the version the others hold;
// - after a start without failures, a mod with a target the user filled or
//   emptied is told in one note at most, which names it.
struct Seen {
    std::map<std::string, std::string> before_start, users;
    std::set<std::string> written_down; // the targets the record named before the start
    std::string emptied;                // the target whose new file the user removed
    bool settled = true;
    const std::vector<std::string>* notes = nullptr; // of a start without failures
};

// The plain names of a target's staged copy and back-up in the mods folder
// ("<name>.new", "<name>.old" where the drive holds them).
std::string staged_name(const fs::path& mods, const std::string& name) {
    return installer_staged_path(mods / name).filename().string();
}
std::string backup_name(const fs::path& mods, const std::string& name) {
    return installer_backup_path(mods / name).filename().string();
}

void check_rule(Place& place, const fs::path& mods, const Kind& kind, const Seen& seen) {
    const std::map<std::string, std::string> after = place.listing_of(mods);
    const auto at = [&](const std::map<std::string, std::string>& in, const std::string& name) {
        const auto found = in.find(name);
        return found == in.end() ? std::string() : found->second;
    };
    for (const auto& [name, bytes] : seen.users) {
        EXPECT_EQ(at(after, name), bytes) << "the user's " << name;
    }
    EXPECT_EQ(place.content_of(mods.parent_path() / "keep.txt"), "file:a file of the user's beside the mods");
    const auto present = [](const std::map<std::string, std::string>& in, const std::string& bytes) {
        size_t n = 0;
        for (const auto& [name, held] : in) n += !bytes.empty() && held == bytes;
        return n;
    };
    for (const auto& mod : kind.mods) {
        const bool recorded = std::any_of(mod.begin(), mod.end(), [&](const Planned& planned) {
            return seen.written_down.count(planned.name) > 0;
        });
        if (!recorded) {
            for (const Planned& planned : mod) {
                for (const std::string& name :
                     {planned.name, staged_name(mods, planned.name), backup_name(mods, planned.name)}) {
                    EXPECT_EQ(at(after, name), at(seen.before_start, name)) << name << ", which no record names";
                }
            }
            continue;
        }
        enum class Version { Old, New, None };
        std::set<Version> versions;
        bool users_in_mod = false;
        for (const Planned& planned : mod) users_in_mod = users_in_mod || seen.users.count(planned.name) > 0;
        for (const Planned& planned : mod) {
            const std::string& name = planned.name;
            const std::string now = at(after, name);
            const std::string old_c = old_content(planned), new_c = new_content(planned);
            const bool old_lost = present(seen.before_start, old_c) == 0;
            const bool new_lost = present(seen.before_start, new_c) == 0;
            EXPECT_LE(present(after, old_c), 1u) << name;
            EXPECT_LE(present(after, new_c), 1u) << name;
            if (seen.settled) {
                EXPECT_NE(at(after, staged_name(mods, name)), new_c) << name << ": a staged copy left";
            }
            if (seen.users.count(name) > 0) {
                if (!old_lost) {
                    EXPECT_EQ(present(after, old_c), 1u) << name << ": the old one kept";
                }
                continue;
            }
            if (!old_lost && !seen.users.count(backup_name(mods, name))) {
                // Kept, or replaced by the new one at its place.
                EXPECT_TRUE(present(after, old_c) == 1 || now == new_c) << name;
            }
            if (!seen.settled || name == seen.emptied) continue;
            const Version version = now == new_c ? Version::New : now == old_c ? Version::Old : Version::None;
            if (version == Version::None) {
                EXPECT_TRUE(now.empty() || new_lost) << name << " holds " << now;
                EXPECT_TRUE(old_lost) << name << " holds neither version, though the one before was there";
                continue;
            }
            if (users_in_mod) {
                // The user's file at one of the mod's names: the others as they were.
                EXPECT_TRUE(version == Version::Old || old_lost) << name << " beside the user's file holds " << now;
            }
            versions.insert(version);
            // A back-up is gone once its target stands as either.
            if (!old_c.empty()) {
                EXPECT_NE(at(after, backup_name(mods, name)), old_c) << name;
            }
        }
        EXPECT_LE(versions.size(), 1u) << mod.front().name << " is part old, part new";
        for (const Planned& planned : mod) {
            if (planned.name != seen.emptied || !seen.settled || versions.empty()) continue;
            const std::string now = at(after, planned.name);
            const std::string same = *versions.begin() == Version::New ? new_content(planned) : old_content(planned);
            EXPECT_TRUE(now.empty() || now == same)
                << planned.name << ", which the user emptied, holds the other version: " << now;
        }
        const bool emptied_in_mod = std::any_of(mod.begin(), mod.end(), [&](const Planned& p) {
            return p.name == seen.emptied;
        });
        if (seen.notes && seen.settled && mod.size() > 1 && (users_in_mod || emptied_in_mod)) {
            std::vector<std::string> about;
            for (const std::string& note : *seen.notes) {
                if (std::any_of(mod.begin(), mod.end(), [&](const Planned& p) {
                        return note.find(p.name) != std::string::npos;
                    })) {
                    about.push_back(note);
                }
            }
            EXPECT_LE(about.size(), 1u) << mod.front().name << " is told more than once";
            for (const std::string& note : about) {
                EXPECT_NE(note.find(mod.front().name), std::string::npos) << note;
            }
        }
    }
    if (seen.settled) {
        EXPECT_TRUE(recorded_installs(mods).empty());
        // Nothing else of the installer's is left: no copy under a name of
        // its own, nor one of the record's.
        std::set<std::string> names;
        for (const auto& mod : kind.mods) {
            for (const Planned& planned : mod) {
                names.insert({planned.name, staged_name(mods, planned.name), backup_name(mods, planned.name)});
            }
        }
        // The one installed before may be kept at a back-up name of the
        // installer's own, beside the user's file at the plain one.
        for (const auto& mod : kind.mods) {
            for (const Planned& planned : mod) {
                for (const auto& [name, bytes] : after) {
                    const std::string token = name.substr(name.size() - std::min<size_t>(name.size(), 16));
                    if (installer_backup_path(mods / planned.name, token).filename() == name &&
                        bytes == old_content(planned)) {
                        names.insert(name);
                    }
                }
            }
        }
        for (const auto& [name, bytes] : after) {
            EXPECT_TRUE(names.count(name) > 0 || seen.users.count(name) > 0) << name << " is left in the mods folder";
        }
        for (const auto& [name, bytes] : place.listing_of(mods.parent_path())) {
            EXPECT_TRUE(name == "keep.txt" || name == "mods") << name << " is left beside the mods folder";
        }
    }
}

// After a start that settled everything, the same drop again: every mod is
// installed whole, whatever the user put at its copies' names, and their
// files there stay byte for byte.
void check_next_install(Place& place, const fs::path& mods, const Kind& kind,
                        const std::map<std::string, std::string>& users) {
    std::set<std::string> targets;
    for (const auto& mod : kind.mods) {
        for (const Planned& planned : mod) targets.insert(planned.name);
    }
    const Said said = install(mods, kind, true);
    EXPECT_EQ(said.staging, std::vector<std::string>{});
    EXPECT_EQ(said.commit, std::vector<std::string>{});
    for (const std::string& name : targets) {
        EXPECT_EQ(place.content_of(mods / name), "file:" + new_bytes(name)) << name;
    }
    for (const auto& [name, bytes] : users) {
        if (targets.count(name) == 0) {
            EXPECT_EQ(place.content_of(mods / name), bytes) << "the user's " << name << " after the next install";
        }
    }
    EXPECT_TRUE(recorded_installs(mods).empty());
}

// Fails the calls that change the disk: the k-th one, or every one from the
// k-th on; counts them, whether failing or not.
struct Faults {
    int failing = 0; // 0: none fail
    bool on = false; // every one from the k-th on
    int seen = 0;
    std::error_code ask(MemoryFiles::Call call) {
        // Syncing the folder is best effort: its failure is never seen.
        if (call == MemoryFiles::Call::SyncFolder) return {};
        ++seen;
        return failing != 0 && (seen == failing || (on && seen > failing)) ? std::make_error_code(std::errc::io_error)
                                                                             : std::error_code();
    }
    bool reached() const { return failing == 0 || seen >= failing; }
};

class InstallProtocol : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        mods = scratch / "app" / "mods";
        fs::create_directories(mods);
    }
    void TearDown() override {
        set_commit_step_hook(nullptr);
        set_file_change_fault(nullptr);
        set_install_files(nullptr);
        set_name_source(nullptr);
        (void)take_notes_of_earlier_installs();
    }

    void lay_out(const Kind& kind) {
        RealPlace place;
        lay_out_folder(place, mods, kind);
    }

    // Staged as the screen stages: written down, written whole, marked.
    uint64_t stage(const Kind& kind, std::vector<std::vector<fs::path>>* staged = nullptr) {
        uint64_t id = 0;
        std::vector<std::vector<fs::path>> names;
        for (const auto& mod : kind.mods) {
            if (staged) staged->emplace_back();
            names.emplace_back();
            for (const Planned& planned : mod) {
                names.back().push_back(planned.name);
                if (staged) staged->back().push_back(mods / planned.name);
            }
        }
        EXPECT_EQ(record_staging_by_mod(mods, id, names), "");
        for (const auto& mod : names) {
            for (const fs::path& name : mod) {
                EXPECT_EQ(write_staged(mods, id, name, fill_with(new_bytes(name.string()))).why, "");
            }
        }
        return id;
    }

    vesk::test::ScratchDir scratch;
    fs::path mods;
};

// For every kind of install, every call of the install (the staging's and
// the commit's or the discard's) the program can end at, every change a user
// can make to any target's names before the next start, and every call of
// the install or of the start that changes what stands failing (one, or
// every one from it on): one start, and the rule holds (after a failure at
// the start, once the next start has run), and the same drop installs again.
// On the folder in memory: each install is run once, and the state it leaves
// at each of its calls is put back for every change and failure after it.
TEST_P(InstallProtocol, EveryCutEveryUserChangeEveryFailureKeepsWhatTheUserHad) {
    const Kind& kind = GetParam();
    MemoryFiles memory;
    count_names_as(memory, kind);
    MemoryPlace place(memory);
    set_install_files(&memory);
    Names names;
    const uint64_t start_names = 1u << 20;
    const fs::path walk_mods = "/walk/app/mods";
    std::vector<Planned> all_planned;
    for (const auto& mod : kind.mods) all_planned.insert(all_planned.end(), mod.begin(), mod.end());
    size_t runs = 0;
    size_t cuts = 0;
    std::set<std::string> walked;       // the states cut at
    std::set<std::string> installs_again; // the states after a start the next install went through from
    for (const bool overwrite : {true, false}) {
        // No failure; the k-th change of the install fails; every one from the k-th on.
        for (int mode = 0; mode < 3; mode++) {
            for (int failing = 1;; failing++) {
                Faults install_faults{mode == 0 ? 0 : failing, mode == 2};
                memory.reset();
                names.from(0);
                lay_out_folder(place, walk_mods, kind);
                std::vector<MemoryFiles::Disk> states;
                memory.before_call = [&](MemoryFiles::Call call, const fs::path&) {
                    states.push_back(memory.left());
                    return install_faults.ask(call);
                };
                const Staged staged = stage_drop(walk_mods, kind);
                const size_t staging_calls = states.size();
                answer(walk_mods, staged, overwrite);
                memory.before_call = nullptr;
                memory.end_program();
                states.push_back(memory.disk); // not cut
                // A Cancel is walked from its own calls on: before them it is an Overwrite.
                const size_t first_cut = overwrite ? 0 : staged.said.staging.empty() ? staging_calls : states.size();
                for (size_t cut = first_cut; cut < states.size(); cut++) {
                    // A state met before (the calls on a file with no name
                    // change nothing a program sees) was walked then, with
                    // every failure of the start.
                    if (!walked.insert(MemoryFiles::seen_of(states[cut])).second) continue;
                    cuts++;
                    // Failures at the start only where the install had none.
                    for (int start_mode = 0; start_mode < (mode == 0 ? 3 : 1); start_mode++) {
                        for (int start_failing = 1;; start_failing++) {
                            bool start_reached = start_mode == 0;
                            for (const Planned& changed : all_planned) {
                                for (const Change what : changes) {
                                    SCOPED_TRACE(std::string(kind.what) + (overwrite ? ", overwrite" : ", cancel") +
                                                 ", install failure " + std::to_string(mode) + "/" +
                                                 std::to_string(failing) + ", cut at call " + std::to_string(cut + 1) +
                                                 ", start failure " + std::to_string(start_mode) + "/" +
                                                 std::to_string(start_failing) + ", " + changed.name + " change " +
                                                 std::to_string(static_cast<int>(what)));
                                    memory.restore(states[cut]);
                                    Seen seen;
                                    for (const auto& [name, bytes] : kind.users_before) {
                                        seen.users[name] = "file:" + bytes;
                                    }
                                    const bool changed_any = change(place, walk_mods, changed, what, seen.users);
                                    // A change that changes nothing is the run without one.
                                    if (!changed_any && what != Change::Nothing) continue;
                                    runs++;
                                    if (what == Change::NewRemoved) seen.emptied = changed.name;
                                    seen.before_start = place.listing_of(walk_mods);
                                    for (const RecordedInstall& recorded : recorded_installs(walk_mods)) {
                                        for (const RecordedTarget& target : recorded.targets) {
                                            seen.written_down.insert(target.name.generic_string());
                                        }
                                    }
                                    Faults start_faults{start_mode == 0 ? 0 : start_failing, start_mode == 2};
                                    memory.before_call = [&](MemoryFiles::Call call, const fs::path&) {
                                        return start_faults.ask(call);
                                    };
                                    names.from(start_names);
                                    const std::vector<std::string> notes = finish_interrupted_installs(walk_mods);
                                    memory.before_call = nullptr;
                                    start_reached = start_reached || start_faults.reached();
                                    const bool failed_at_start = start_mode != 0 && start_faults.reached();
                                    seen.settled = !failed_at_start;
                                    seen.notes = mode == 0 && start_mode == 0 ? &notes : nullptr;
                                    check_rule(place, walk_mods, kind, seen);
                                    if (failed_at_start) {
                                        finish_interrupted_installs(walk_mods);
                                        seen.settled = true;
                                        check_rule(place, walk_mods, kind, seen);
                                    }
                                    std::string after_start = MemoryFiles::seen_of(memory.disk);
                                    for (const auto& [name, bytes] : seen.users) after_start += name + '=' + bytes + ';';
                                    const std::map<std::string, std::string> settled_mods = place.listing_of(walk_mods);
                                    const std::map<std::string, std::string> settled_app =
                                        place.listing_of(walk_mods.parent_path());
                                    if (installs_again.insert(after_start).second) {
                                        check_next_install(place, walk_mods, kind, seen.users);
                                    }
                                    (void)take_notes_of_earlier_installs();
                                    if (HasFailure()) return;
                                    if (start_mode != 0) continue;
                                    // The drive mounted again between the end and the start
                                    // (FAT and exFAT number every file anew): the start ends
                                    // as it did, and says the same.
                                    SCOPED_TRACE("the drive mounted again before the start");
                                    memory.restore(states[cut]);
                                    std::map<std::string, std::string> again_users;
                                    change(place, walk_mods, changed, what, again_users);
                                    memory.remount();
                                    names.from(start_names);
                                    EXPECT_EQ(finish_interrupted_installs(walk_mods), notes);
                                    EXPECT_EQ(place.listing_of(walk_mods), settled_mods);
                                    EXPECT_EQ(place.listing_of(walk_mods.parent_path()), settled_app);
                                    after_start = MemoryFiles::seen_of(memory.disk);
                                    for (const auto& [name, bytes] : seen.users) {
                                        after_start += name + '=' + bytes + ';';
                                    }
                                    if (installs_again.insert(after_start).second) {
                                        check_next_install(place, walk_mods, kind, seen.users);
                                    }
                                    (void)take_notes_of_earlier_installs();
                                    if (HasFailure()) return;
                                }
                            }
                            if (!start_reached || start_mode == 0) break;
                        }
                    }
                }
                if (!install_faults.reached() || mode == 0) break;
            }
        }
    }
    std::printf("%s: %zu states cut at, %zu runs\n", kind.tag, cuts, runs);
    EXPECT_GT(cuts, 15u);
    EXPECT_GT(runs, 300u);
}

std::string repeated(const char* letter, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += letter;
    return out;
}

std::vector<Kind> every_kind(bool unnamed) {
    return {
        Kind{"TwoMods", "a package over a package, and a brand-new one",
             {{{"a.vkm", Before::File}}, {{"b.vkm", Before::Nothing}}}, unnamed},
        Kind{"PackageWithLibrary", "a package with its library",
             {{{"u.vkm", Before::File}, {"libu.so", Before::File}}}, unnamed},
        Kind{"NewPackageWithLibrary", "a brand-new package with its library",
             {{{"w.vkm", Before::Nothing}, {"libw.so", Before::Nothing}}}, unnamed},
        Kind{"OverAPackage", "over a package", {{{"p.vkm", Before::File}}}, unnamed},
        Kind{"OverAFolderMod", "over a folder mod", {{{"g.vkm", Before::Folder}}}, unnamed},
        Kind{"BrandNew", "brand-new", {{{"n.vkm", Before::Nothing}}}, unnamed},
        // Names as Linux files may have them: the record finds them by their very bytes.
        Kind{"NamesOfAnyBytes", "a package with its library, named in UTF-8 and in bytes that are no UTF-8",
             {{{"\xC3\xA9t\xC3\xA9 \\ \xF0\x9F\x98\x80.vkm", Before::File}, {"lib_\xE9t\xE9\xFF.so", Before::Nothing}}},
             unnamed},
        // The user's own files where the copies would go: left byte for byte.
        Kind{"OverAPackageBesideTheUsersCopies", "over a package, the user's files at its copies' names",
             {{{"p.vkm", Before::File}}}, unnamed,
             {{"p.vkm.new", "the user's file at p.vkm.new"}, {"p.vkm.old", "the user's file at p.vkm.old"}}},
        Kind{"WithLibraryBesideTheUsersCopies", "a package with its library, the user's files at their copies' names",
             {{{"u.vkm", Before::File}, {"libu.so", Before::File}}}, unnamed,
             {{"u.vkm.old", "the user's file at u.vkm.old"}, {"libu.so.new", "the user's file at libu.so.new"}}},
        Kind{"OverAFolderModBesideTheUsersCopies", "over a folder mod, the user's files at its copies' names",
             {{{"g.vkm", Before::Folder}}}, unnamed,
             {{"g.vkm.new", "the user's file at g.vkm.new"}, {"g.vkm.old", "the user's file at g.vkm.old"}}},
        Kind{"BrandNewBesideTheUsersCopy", "brand-new, the user's file at its staged name",
             {{{"n.vkm", Before::Nothing}}}, unnamed, {{"n.vkm.new", "the user's file at n.vkm.new"}}},
        // Names of 255 bytes, as long as ext4 holds: the copies the installer
        // makes take names of no more, and a start finds them again.
        Kind{"LongestNames", "a package over a package and its library, named as long as ext4 holds",
             {{{std::string(251, 'p') + ".vkm", Before::File}, {"lib" + std::string(249, 'l') + ".so", Before::Nothing}}},
             unnamed},
        // Names of more bytes than ext4 holds in as many UTF-16 units as
        // exFAT holds: copies within those units, found again by a start.
        Kind{"LongestNamesInUnits", "a package over a package and its library, named in 255 UTF-16 units",
             {{{std::string(3, 'u') + repeated("\xE4\xB8\xAD", 248) + ".vkm", Before::File},
               {"lib" + repeated("\xF0\x9F\x98\x80", 124) + ".so", Before::Nothing}}},
             unnamed, {}, true},
    };
}

INSTANTIATE_TEST_SUITE_P(EveryKind, InstallProtocol, ::testing::ValuesIn(every_kind(true)),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.tag; });
INSTANTIATE_TEST_SUITE_P(WithoutUnnamedFiles, InstallProtocol, ::testing::ValuesIn(every_kind(false)),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.tag; });

// The walk's folder in memory ends as the real one does: for every kind, cut
// at every call of an install, a change of the user's (each in turn) and the
// next start, the real mods folder and the one in memory hold the same names
// and bytes, the start tells the same, and so does the same drop after it;
// and the state the walk puts back for a cut is the one the cut leaves.
TEST_P(InstallProtocol, TheWalksFolderInMemoryEndsAsTheRealOneAtEveryCall) {
    const Kind& kind = GetParam();
    std::vector<Planned> all_planned;
    for (const auto& mod : kind.mods) all_planned.insert(all_planned.end(), mod.begin(), mod.end());
    set_install_files(nullptr);
    vesk::test::WithoutUnnamedFiles without_unnamed(install_files());
    InstallFiles& real = kind.unnamed ? install_files() : without_unnamed;
    if (kind.utf16_names && !real.name_limit(mods).utf16) {
        GTEST_SKIP() << "the drive of " << mods << " counts names in bytes: it holds none of these";
    }
    if (kind.unnamed) {
        int file = -1;
        const std::error_code ec = real.open_unnamed(mods, file);
        if (ec) GTEST_SKIP() << "the file system of " << mods << " makes no file without a name: " << ec.message();
        (void)real.close(file);
    }
    MemoryFiles memory;
    count_names_as(memory, kind);
    MemoryPlace memory_place(memory);
    RealPlace real_place;
    const fs::path memory_mods = "/walk/app/mods";
    Names names;
    // The states the walk puts back: one run, uncut.
    lay_out_folder(memory_place, memory_mods, kind);
    std::vector<MemoryFiles::Disk> states;
    memory.before_call = [&](MemoryFiles::Call, const fs::path&) {
        states.push_back(memory.left());
        return std::error_code();
    };
    set_install_files(&memory);
    install(memory_mods, kind, true);
    memory.before_call = nullptr;
    struct Outcome {
        std::map<std::string, std::string> at_end, after_start, after_next;
        std::vector<std::string> told;
        Said next;
        bool cut = false;
    };
    for (int cut = 1;; cut++) {
        const Planned& changed = all_planned[static_cast<size_t>(cut) % all_planned.size()];
        const Change what = changes[static_cast<size_t>(cut) % std::size(changes)];
        SCOPED_TRACE("cut at call " + std::to_string(cut) + ", " + changed.name + " change " +
                     std::to_string(static_cast<int>(what)));
        const auto run = [&](Place& place, InstallFiles& files, const fs::path& at, MemoryFiles* in_memory) {
            Outcome outcome;
            if (in_memory) in_memory->reset();
            names.from(0);
            lay_out_folder(place, at, kind);
            vesk::test::CuttingFiles cutting(files, cut);
            set_install_files(&cutting);
            try {
                install(at, kind, true);
            } catch (const vesk::test::ProgramEnded&) {
            }
            cutting.end_program();
            set_install_files(&files);
            outcome.cut = cutting.ended;
            outcome.at_end = place.listing_of(at);
            std::map<std::string, std::string> users;
            change(place, at, changed, what, users);
            names.from(1u << 20);
            for (std::string note : finish_interrupted_installs(at)) {
                for (size_t found; (found = note.find(at.parent_path().string())) != std::string::npos;) {
                    note.replace(found, at.parent_path().string().size(), "<app>");
                }
                outcome.told.push_back(note);
            }
            outcome.after_start = place.listing_of(at);
            outcome.next = install(at, kind, true);
            outcome.after_next = place.listing_of(at);
            return outcome;
        };
        const Outcome on_disk = run(real_place, real, mods, nullptr);
        const Outcome in_memory = run(memory_place, memory, memory_mods, &memory);
        EXPECT_EQ(in_memory.cut, on_disk.cut);
        EXPECT_EQ(in_memory.at_end, on_disk.at_end);
        EXPECT_EQ(in_memory.told, on_disk.told);
        EXPECT_EQ(in_memory.after_start, on_disk.after_start);
        EXPECT_EQ(in_memory.next.staging, on_disk.next.staging);
        EXPECT_EQ(in_memory.next.commit, on_disk.next.commit);
        EXPECT_EQ(in_memory.after_next, on_disk.after_next);
        if (static_cast<size_t>(cut) <= states.size()) {
            memory.restore(states[static_cast<size_t>(cut) - 1]);
            EXPECT_EQ(memory.listing(memory_mods), in_memory.at_end) << "the state put back for the cut";
        }
        EXPECT_EQ(on_disk.cut, static_cast<size_t>(cut) <= states.size());
        if (!on_disk.cut || HasFailure()) break;
    }
}

} // namespace

namespace {

// A start that ends during its own recovery, after putting one install back:
// the next start still tells what it put back, once, with what is left.
TEST_F(InstallProtocol, AStartCutDuringItsRecoveryStillTellsWhatWasPutBack) {
    for (const int cut_at_change : {2, 3}) {
        SCOPED_TRACE(cut_at_change);
        fs::remove_all(scratch / "app");
        fs::create_directories(mods);
        std::vector<std::string> expected;
        for (const char* name : {"a.vkm", "b.vkm"}) {
            const Kind kind{"", "", {{{name, Before::File}}}, true};
            vesk::test::write_text(mods / name, old_bytes(name));
            const uint64_t id = stage(kind);
            set_commit_step_hook([&](CommitStep step, const fs::path&) {
                if (step == CommitStep::PutInPlace) throw Ended{};
            });
            EXPECT_THROW(commit_install(mods, id, {{mods / name}}), Ended);
            set_commit_step_hook(nullptr);
            expected.push_back("The program ended while " + std::string(name) + " was being replaced: the " + name +
                               " installed before was put back. Install the new one again.");
        }
        // Each install takes two changes to put back: the new file removed,
        // the old one renamed to its place.
        int changes_made = 0;
        set_file_change_fault([&](FileChange, const fs::path&) -> std::error_code {
            if (++changes_made == cut_at_change) throw Ended{};
            return {};
        });
        set_commit_step_hook(nullptr);
        EXPECT_THROW(finish_interrupted_installs(mods), Ended);
        set_file_change_fault(nullptr);
        EXPECT_EQ(finish_interrupted_installs(mods), expected);
        EXPECT_EQ(listing(mods), (std::map<std::string, std::string>{{"a.vkm", "file:" + old_bytes("a.vkm")},
                                                                     {"b.vkm", "file:" + old_bytes("b.vkm")}}));
        EXPECT_TRUE(recorded_installs(mods).empty());
        EXPECT_FALSE(fs::exists(install_record_file(mods)));
    }
}

// A start ended right after the last change that settles an install, before
// what it did is written down: the next start finds it settled and still
// tells what stands. A row: whether the user removed the back-up after the
// commit ended, and what the next start tells of a.vkm.
TEST_F(InstallProtocol, AStartCutAfterSettlingAnInstallStillTellsItsOutcome) {
    struct Row {
        CommitStep commit_cut;
        bool backup_removed;
        std::string told_of_a;
        std::string a_after;
    };
    const Row rows[] = {
        {CommitStep::PutInPlace, false,
         "a.vkm was not installed: the program ended before its install was finished. The one installed before is "
         "kept. Install it again.",
         "file:" + old_bytes("a.vkm")},
        {CommitStep::MovedAside, true,
         "The program ended while a.vkm was being installed, after what stood there before was gone: its install "
         "was finished.",
         "file:" + new_bytes("a.vkm")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.told_of_a);
        fs::remove_all(scratch / "app");
        fs::create_directories(mods);
        for (const char* name : {"a.vkm", "b.vkm"}) {
            const Kind kind{"", "", {{{name, Before::File}}}, true};
            vesk::test::write_text(mods / name, old_bytes(name));
            const uint64_t id = stage(kind);
            const CommitStep cut = std::string(name) == "a.vkm" ? row.commit_cut : CommitStep::PutInPlace;
            set_commit_step_hook([&](CommitStep step, const fs::path&) {
                if (step == cut) throw Ended{};
            });
            EXPECT_THROW(commit_install(mods, id, {{mods / name}}), Ended);
            set_commit_step_hook(nullptr);
        }
        if (row.backup_removed) fs::remove(mods / "a.vkm.old");
        // The start makes a.vkm's last change, then ends before its next step.
        const fs::path last = row.backup_removed ? mods / "a.vkm.new" : mods / "a.vkm.old";
        set_file_change_fault([&](FileChange, const fs::path& from) -> std::error_code {
            if (from == last) {
                fs::rename(from, mods / "a.vkm");
                throw Ended{};
            }
            return {};
        });
        EXPECT_THROW(finish_interrupted_installs(mods), Ended);
        set_file_change_fault(nullptr);
        EXPECT_EQ(finish_interrupted_installs(mods),
                  (std::vector<std::string>{row.told_of_a,
                                            "The program ended while b.vkm was being replaced: the b.vkm installed "
                                            "before was put back. Install the new one again."}));
        EXPECT_EQ(listing(mods), (std::map<std::string, std::string>{{"a.vkm", row.a_after},
                                                                     {"b.vkm", "file:" + old_bytes("b.vkm")}}));
        EXPECT_TRUE(recorded_installs(mods).empty());
    }
}

} // namespace

namespace {

// A target below a folder that is not there holds nothing to put right and
// is told nothing; one reached through a link is left, and told so.
// On a drive of UTF-16 names, an install of a mod named in 254 bytes and
// 129 units that a version counting bytes on every drive began (its copies'
// names cut short) and that ended with the old one moved aside: the start
// finds the copies by their marks at the names that version gave them and
// puts the old one back; nothing else is left.
TEST(InstallNames, AnInstallNamedByAnEarlierCountIsPutRightOnADriveOfUnits) {
    MemoryFiles memory;
    memory.utf16_names = true;
    memory.unnamed = false;
    set_install_files(&memory);
    const fs::path mods = "/app/mods";
    memory.make_folders(mods);
    const std::string name = repeated("\xC3\xA9", 125) + ".vkm";
    memory.write_file(mods / name, "the old one");
    memory.limit_told = vesk::NameLimit{255, false};
    uint64_t id = 0;
    ASSERT_EQ(record_staging(mods, id, {name}), "");
    const auto fill = [](const StagedWriter& write) {
        const std::error_code ec = write("the new one", 11);
        return ec ? ec.message() : std::string();
    };
    ASSERT_EQ(write_staged(mods, id, name, fill).why, "");
    set_commit_step_hook([](CommitStep step, const fs::path&) {
        if (step == CommitStep::MovedAside) throw Ended{};
    });
    EXPECT_THROW(commit_install(mods, id, {{mods / name}}), Ended);
    set_commit_step_hook(nullptr);
    memory.end_program();
    std::set<std::string> names;
    for (const auto& [left, what] : memory.listing(mods)) names.insert(left);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& left : names) EXPECT_LE(left.size(), 255u) << "cut short by bytes";

    memory.limit_told.reset();
    EXPECT_EQ(finish_interrupted_installs(mods),
              (std::vector<std::string>{"The program ended while " + name + " was being replaced: the " + name +
                                        " installed before was put back. Install the new one again."}));
    EXPECT_EQ(memory.listing(mods), (std::map<std::string, std::string>{{name, "file:the old one"}}));
    EXPECT_TRUE(recorded_installs(mods).empty());
    (void)take_notes_of_earlier_installs();
    set_install_files(nullptr);
}

TEST_F(InstallProtocol, ATargetsMissingFolderIsNoLinkOnItsWay) {
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", mods / "linked");
    uint64_t id = 0;
    ASSERT_EQ(record_staging(mods, id, {"gone/x.vkm", "linked/y.vkm"}), "");
    EXPECT_EQ(finish_interrupted_installs(mods),
              (std::vector<std::string>{"\"linked/y.vkm\" was left as it is: a link stands on its way."}));
    EXPECT_TRUE(recorded_installs(mods).empty());
}

// The record's temporary copy a kill left before its rename (the record just
// written, moved back to the temporary name: the very file the program
// wrote) is removed at the next start; a copy of it, anything else of that
// name, or a link there is the user's: left byte for byte, and a later write
// of the record does not remove it either.
TEST_F(InstallProtocol, TheRecordsTemporaryCopyGoesOnlyWhenItIsTheProgramsOwn) {
    const fs::path record = install_record_file(mods);
    fs::path temp = record;
    temp += ".temp";
    struct Row {
        const char* what;
        void (*lay)(const fs::path& record, const fs::path& temp);
        bool removed;
    } rows[] = {
        {"the program's own, cut before its rename", [](const fs::path& r, const fs::path& t) { fs::rename(r, t); },
         true},
        {"a copy of it", [](const fs::path& r, const fs::path& t) { fs::copy_file(r, t); fs::remove(r); }, false},
        {"the user's own file",
         [](const fs::path& r, const fs::path& t) { fs::remove(r); vesk::test::write_text(t, "the user's"); }, false},
        {"a link to the record", [](const fs::path& r, const fs::path& t) { fs::create_symlink(r, t); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(scratch / "app");
        fs::create_directories(mods);
        uint64_t id = 0;
        ASSERT_EQ(record_staging(mods, id, {"a.vkm"}), "");
        ASSERT_TRUE(fs::is_regular_file(record));
        row.lay(record, temp);
        const std::map<std::string, std::string> before = listing(record.parent_path());
        finish_interrupted_installs(mods);
        std::map<std::string, std::string> expected = before;
        if (row.removed) expected.erase(temp.filename().string());
        expected.erase(record.filename().string()); // a record the start settled goes
        std::map<std::string, std::string> after = listing(record.parent_path());
        after.erase(record.filename().string());
        EXPECT_EQ(after, expected);
        if (row.removed) continue;
        // Nor do later writes of the record take the user's name, nor are
        // they refused for it: the first, and one over a record.
        uint64_t next = 0;
        EXPECT_EQ(record_staging(mods, next, {"b.vkm"}), "");
        EXPECT_EQ(record_staging(mods, next, {"c.vkm"}), "");
        EXPECT_EQ(recorded_installs(mods).size(), 1u);
        after = listing(record.parent_path());
        after.erase(record.filename().string());
        EXPECT_EQ(after, expected);
    }
}

} // namespace

namespace {

// A note saved for the next start stays through every later write of the
// record: an install written down, then forgotten (the record then holds no
// install and the note alone). A row: what is written after the note.
TEST_F(InstallProtocol, ANoteForTheNextStartOutlastsLaterWritesOfTheRecord) {
    const std::string note = "b.vkm was left in the mods folder: the window closed before its install.";
    struct Row {
        const char* what;
        bool staged_before_the_note;
        bool forgotten;
    } rows[] = {
        {"an install written down after it", false, false},
        {"an install written down after it, then forgotten", false, true},
        {"an install written down before it, then forgotten", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(scratch / "app");
        fs::create_directories(mods);
        uint64_t id = 0;
        if (row.staged_before_the_note) {
            ASSERT_EQ(record_staging(mods, id, {"a.vkm"}), "");
        }
        ASSERT_EQ(tell_at_next_start(mods, note), "");
        if (!row.staged_before_the_note) {
            ASSERT_EQ(record_staging(mods, id, {"a.vkm"}), "");
        }
        if (row.forgotten) forget_install(mods, id);
        EXPECT_EQ(finish_interrupted_installs(mods), std::vector<std::string>{note});
        EXPECT_FALSE(fs::exists(install_record_file(mods)));
    }
}

} // namespace

namespace {

// A staging install whose record holds no mark for a staged name (a copy
// cut while it was written, or one the user put there): the start leaves it
// byte for byte and tells it, then forgets the install.
TEST_F(InstallProtocol, AStagedNameWithoutAMarkIsLeftAndTold) {
    uint64_t id = 0;
    ASSERT_EQ(record_staging(mods, id, {"a.vkm", "b.vkm"}), "");
    vesk::test::write_text(mods / "a.vkm.new", "part of a copy");
    // As an earlier version wrote it: no part, its copies written at their
    // staged names.
    const fs::path record = install_record_file(mods);
    nlohmann::json document = nlohmann::json::parse(vesk::test::read_text(record));
    document["installs"][0].erase("part");
    vesk::test::write_text(record, document.dump());
    const std::map<std::string, std::string> before = listing(mods);
    EXPECT_EQ(finish_interrupted_installs(mods),
              (std::vector<std::string>{"An install the program ended during was left as it is, since its record "
                                        "does not say which files are the installer's: look at \"a.vkm\" in the "
                                        "mods folder, with .new after the name."}));
    EXPECT_EQ(listing(mods), before);
    EXPECT_EQ(before.at("a.vkm.new"), "file:part of a copy");
    EXPECT_FALSE(fs::exists(install_record_file(mods)));
}

// Where the install names its copies under a part, a copy takes its staged
// name only once marked: an unmarked file there is the user's, left byte
// for byte without a word.
TEST_F(InstallProtocol, AnUnmarkedFileAtAStagedNameOfThisVersionsInstallIsTheUsers) {
    uint64_t id = 0;
    ASSERT_EQ(record_staging(mods, id, {"a.vkm"}), "");
    vesk::test::write_text(mods / "a.vkm.new", "the user's");
    const std::map<std::string, std::string> before = listing(mods);
    EXPECT_EQ(finish_interrupted_installs(mods), std::vector<std::string>{});
    EXPECT_EQ(listing(mods), before);
    EXPECT_FALSE(fs::exists(install_record_file(mods)));
}

} // namespace

namespace {

// A rename into place fails during a commit, and meanwhile the user has put
// their own file at the back-up's name: only the very file moved aside would
// go back onto the target, so the user's stays where they put it, byte for
// byte, through the commit and the next start. A row: the package alone
// (its own rename fails), or with its library (the library's fails, the
// package placed is taken back).
TEST_F(InstallProtocol, OnlyTheMarkedBackupIsRenamedBackWhenARenameFails) {
    struct Row {
        const char* what;
        Kind kind;
        const char* failing;
        std::vector<std::string> said;
    } rows[] = {
        {"the package's own rename",
         {"", "", {{{"a.vkm", Before::File}}}, true},
         "a.vkm.new",
         {"Unable to rename a.vkm: Input/output error."}},
        {"its library's rename",
         {"", "", {{{"a.vkm", Before::File}, {"liba.so", Before::Nothing}}}, true},
         "liba.so.new",
         {"Unable to rename liba.so: Input/output error.",
          "a.vkm could not be put back as it was: a.vkm.old is no longer the one it replaced; it was left as it "
          "is."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lay_out(row.kind);
        std::vector<std::vector<fs::path>> staged;
        const uint64_t id = stage(row.kind, &staged);
        set_file_change_fault([&](FileChange change, const fs::path& from) -> std::error_code {
            if (change != FileChange::Rename || from.filename() != row.failing) return {};
            fs::remove(mods / "a.vkm.old");
            vesk::test::write_text(mods / "a.vkm.old", users_bytes("a.vkm"));
            return std::make_error_code(std::errc::io_error);
        });
        EXPECT_EQ(commit_install(mods, id, staged), row.said);
        set_file_change_fault(nullptr);
        EXPECT_EQ(content(mods / "a.vkm.old"), "file:" + users_bytes("a.vkm"));
        EXPECT_EQ(content(mods / "a.vkm"), "");
        finish_interrupted_installs(mods);
        EXPECT_EQ(content(mods / "a.vkm.old"), "file:" + users_bytes("a.vkm"));
        EXPECT_EQ(content(mods / "a.vkm"), "");
        EXPECT_TRUE(recorded_installs(mods).empty());
    }
}

} // namespace

namespace {

// The new file cannot be moved in, nor the old one back: the user is told
// where the old one is kept, and the next start puts it back, as told. A
// row: a package, or a folder mod, stood at the target.
TEST_F(InstallProtocol, AnOldOneThatCannotBeMovedBackIsToldKeptAndPutBackAtTheNextStart) {
    for (const Before before : {Before::File, Before::Folder}) {
        const Planned planned{"a.vkm", before};
        SCOPED_TRACE(old_content(planned));
        const Kind kind{"", "", {{planned}}, true};
        lay_out(kind);
        std::vector<std::vector<fs::path>> staged;
        const uint64_t id = stage(kind, &staged);
        set_file_change_fault([&](FileChange change, const fs::path& from) -> std::error_code {
            const bool fails = change == FileChange::Rename && (from == mods / "a.vkm.new" || from == mods / "a.vkm.old");
            return fails ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        EXPECT_EQ(commit_install(mods, id, staged),
                  (std::vector<std::string>{"Unable to rename a.vkm: Input/output error. The one installed before is "
                                            "kept as a.vkm.old, and the next start puts it back."}));
        set_file_change_fault(nullptr);
        EXPECT_EQ(listing(mods), (std::map<std::string, std::string>{{"a.vkm.old", old_content(planned)}}));
        EXPECT_EQ(finish_interrupted_installs(mods),
                  (std::vector<std::string>{"The program ended while a.vkm was being replaced: the a.vkm installed "
                                            "before was put back. Install the new one again."}));
        EXPECT_EQ(listing(mods), (std::map<std::string, std::string>{{"a.vkm", old_content(planned)}}));
        EXPECT_TRUE(recorded_installs(mods).empty());
    }
}

} // namespace

namespace {

// What stands in the installer's way is told in the words every message
// uses: a link by what it leads to, a device and a socket each by its name.
TEST_F(InstallProtocol, WhatStandsInTheWayIsToldInTheSharedWords) {
    const fs::path fifo = scratch / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = mods / "s.vkm.new";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> lay;
        const char* told;
    } rows[] = {
        {"f.vkm.new", [&](const fs::path& at) { fs::create_symlink(fifo, at); }, "a link to a FIFO"},
        {"n.vkm.new", [&](const fs::path& at) { fs::create_symlink(scratch / "gone", at); }, "a link to nothing"},
        {"d.vkm.new", [&](const fs::path& at) { fs::create_symlink("/dev/null", at); }, "a link to a device"},
        {"s.vkm.new", [](const fs::path&) {}, "a socket"},
        {"p.vkm.new", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "a FIFO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.lay(mods / row.name);
        EXPECT_EQ(name_in_the_way(mods / row.name), std::string(row.told) + " named " + row.name +
                                                        " is in the way in " + mods.string() + "; move or rename it");
    }
    ::close(sock);
}

} // namespace
