// The installer's commit, its record and the recovery a start makes, driven
// as the screen drives them, without a screen: staged copies written by
// hand, committed, the program ended after any step, the mods folder changed
// as a user would, any rename or removal failing, and then one start.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "../files/scratch_dir.h"
#include "vesk/mods/installer_copies.h"

namespace fs = std::filesystem;
using namespace vesk::mods;

namespace {

struct Ended {};

// A target of a mod, and what stood there before the install.
enum class Before { Nothing, File, Folder };
struct Planned {
    std::string name;
    Before before;
};
// Each mod's targets, its package first.
struct Kind {
    const char* tag;
    const char* what;
    std::vector<std::vector<Planned>> mods;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.what; }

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

class InstallProtocol : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        mods = scratch / "app" / "mods";
        fs::create_directories(mods);
    }
    void TearDown() override {
        set_commit_step_hook(nullptr);
        set_file_change_fault(nullptr);
    }

    void lay_out(const Kind& kind) {
        fs::remove_all(scratch / "app");
        fs::create_directories(mods);
        for (const auto& mod : kind.mods) {
            for (const Planned& planned : mod) {
                if (planned.before == Before::File) vesk::test::write_text(mods / planned.name, old_bytes(planned.name));
                if (planned.before == Before::Folder) {
                    vesk::test::write_text(mods / planned.name / "mod.json", old_bytes(planned.name));
                    vesk::test::write_text(mods / planned.name / "notes.txt", "the user's notes");
                }
            }
        }
    }

    // Staged as the screen stages: named, written whole, marked.
    // Mods with a name taken where their staged copy goes are left out.
    uint64_t stage(const Kind& kind, std::vector<std::vector<fs::path>>* staged = nullptr) {
        uint64_t id = 0;
        std::vector<fs::path> names;
        for (const auto& mod : kind.mods) {
            const bool free = std::all_of(mod.begin(), mod.end(), [&](const Planned& planned) {
                std::error_code ec;
                return !fs::exists(fs::symlink_status(installer_staged_path(mods / planned.name), ec));
            });
            if (!free) continue;
            if (staged) staged->emplace_back();
            for (const Planned& planned : mod) {
                names.push_back(planned.name);
                if (staged) staged->back().push_back(mods / planned.name);
            }
        }
        EXPECT_EQ(record_staging(mods, id, names), "");
        for (const fs::path& name : names) {
            vesk::test::write_text(installer_staged_path(mods / name), new_bytes(name.string()));
        }
        EXPECT_EQ(mark_staged(mods, id, names), "");
        return id;
    }

    vesk::test::ScratchDir scratch;
    fs::path mods;
};

// The user's change to one target; the names they wrote, with their bytes.
void change(const fs::path& mods, const Planned& planned, Change what, std::map<std::string, std::string>& users) {
    const fs::path target = mods / planned.name;
    const fs::path staged = installer_staged_path(target);
    const fs::path backup = installer_backup_path(target);
    std::error_code ec;
    const auto own_file = [&](const fs::path& at) {
        if (fs::is_directory(fs::symlink_status(at, ec))) return;
        vesk::test::write_text(at, users_bytes(planned.name));
        users[at.filename().string()] = content(at);
    };
    switch (what) {
    case Change::Nothing: break;
    case Change::OwnFileAtTarget: own_file(target); break;
    case Change::OwnFolderAtTarget:
        if (!fs::exists(fs::symlink_status(target, ec))) {
            vesk::test::write_text(target / "mine.txt", users_bytes(planned.name));
            users[planned.name] = content(target);
        }
        break;
    case Change::OwnFileAtBackup: own_file(backup); break;
    case Change::OwnFileAtStaged: own_file(staged); break;
    case Change::NewRemoved:
        if (content(target) == new_content(planned)) fs::remove(target);
        break;
    case Change::BackupRemoved: fs::remove_all(backup, ec); break;
    }
}

// The one rule, for the mods folder after a start: the user's own files
// byte for byte; each mod all old or all new (a target the user filled
// counted out), its old files kept where the user's stand at their place;
// nothing the user had lost unless the install replaced it; nothing of the
// installer's left behind once nothing is written down.
void check_rule(const fs::path& mods, const Kind& kind, const std::map<std::string, std::string>& before_start,
                const std::map<std::string, std::string>& users, bool settled) {
    const std::map<std::string, std::string> after = listing(mods);
    const auto at = [&](const std::map<std::string, std::string>& in, const std::string& name) {
        const auto found = in.find(name);
        return found == in.end() ? std::string() : found->second;
    };
    for (const auto& [name, bytes] : users) {
        EXPECT_EQ(at(after, name), bytes) << "the user's " << name;
    }
    const auto present = [](const std::map<std::string, std::string>& in, const std::string& bytes) {
        size_t n = 0;
        for (const auto& [name, held] : in) n += !bytes.empty() && held == bytes;
        return n;
    };
    for (const auto& mod : kind.mods) {
        // All old or all new is asked only where the user left either whole.
        const bool either = std::all_of(mod.begin(), mod.end(), [&](const Planned& planned) {
            return old_content(planned).empty() || present(before_start, old_content(planned)) > 0;
        }) || std::all_of(mod.begin(), mod.end(), [&](const Planned& planned) {
            return present(before_start, new_content(planned)) > 0;
        });
        std::set<std::string> verdicts;
        for (const Planned& planned : mod) {
            const std::string name = planned.name;
            const bool users_there = users.count(name) > 0;
            const std::string now = at(after, name);
            const std::string old_c = old_content(planned), new_c = new_content(planned);
            const bool old_lost = present(before_start, old_c) == 0;
            const bool new_lost = present(before_start, new_c) == 0;
            // Never twice in the folder, whatever names it holds.
            EXPECT_LE(present(after, old_c), 1u) << name;
            EXPECT_LE(present(after, new_c), 1u) << name;
            // Staged names hold nothing of the installer's once settled.
            if (settled) {
                EXPECT_NE(at(after, name + ".new"), new_c) << name;
            }
            if (users_there) {
                if (!old_lost) {
                    EXPECT_EQ(present(after, old_c), 1u) << name << ": the old one kept";
                }
                continue;
            }
            if (!old_lost && !users.count(name + ".old")) {
                // Kept, or replaced by the new one at its place.
                EXPECT_TRUE(present(after, old_c) == 1 || now == new_c) << name;
            }
            if (!settled) continue;
            if (now.empty() && new_lost) {
                // The user took the new one away.
            } else if (now == new_c) {
                verdicts.insert("new");
            } else if (now == old_c) {
                verdicts.insert("old");
            } else {
                EXPECT_TRUE(old_lost && new_lost) << name << " holds " << now;
            }
            // A back-up is gone once its target stands as either.
            if (!old_c.empty() && (now == new_c || now == old_c)) {
                EXPECT_NE(at(after, name + ".old"), old_c) << name;
            }
        }
        if (either) {
            EXPECT_LE(verdicts.size(), 1u) << mod.front().name << " is part old, part new";
        }
    }
    if (settled) {
        EXPECT_TRUE(recorded_installs(mods).empty());
    }
}

// For every kind of install, every step the program can end after, every
// change a user can make to any target's names before the next start, and
// every rename or removal of the commit or of the start that can fail: one
// start, and the rule holds (after a failure at the start, once the next
// start has run).
TEST_P(InstallProtocol, EveryCutEveryUserChangeEveryFailureKeepsWhatTheUserHad) {
    const Kind& kind = GetParam();
    size_t runs = 0;
    {
        std::vector<Planned> all_planned;
        for (const auto& mod : kind.mods) all_planned.insert(all_planned.end(), mod.begin(), mod.end());
        std::vector<std::vector<fs::path>> targets;
        for (const auto& mod : kind.mods) {
            targets.emplace_back();
            for (const Planned& planned : mod) targets.back().push_back(mods / planned.name);
        }
        // cut 0: staged only, the question open; past the last step: no cut.
        for (int cut = 0;; cut++) {
            bool cut_reached = cut == 0;
            // No failure; one change of the commit, or of the start, fails;
            // every one of the commit, or of the start, from one on fails.
            for (int mode = 0; mode < 5; mode++) {
                const int side = mode == 0 ? 0 : mode % 2 == 1 ? 1 : 2;
                const bool persistent = mode >= 3;
                for (int failing = 1;; failing++) {
                    bool failure_reached = side == 0;
                    for (const Planned& changed : all_planned) {
                        for (const Change what : changes) {
                            SCOPED_TRACE(std::string(kind.what) + ", cut " + std::to_string(cut) + ", failure " +
                                         std::to_string(mode) + "/" + std::to_string(failing) + ", " + changed.name +
                                         " change " + std::to_string(static_cast<int>(what)));
                            runs++;
                            lay_out(kind);
                            const uint64_t id = stage(kind);
                            int changes_made = 0;
                            const auto fault = [&](FileChange, const fs::path&) {
                                ++changes_made;
                                return changes_made == failing || (persistent && changes_made > failing)
                                           ? std::make_error_code(std::errc::io_error)
                                           : std::error_code();
                            };
                            if (cut > 0) {
                                int steps = 0;
                                set_commit_step_hook([&](CommitStep, const fs::path&) {
                                    if (++steps == cut) {
                                        cut_reached = true;
                                        throw Ended{};
                                    }
                                });
                                if (side == 1) set_file_change_fault(fault);
                                try {
                                    commit_install(mods, id, targets);
                                } catch (const Ended&) {
                                }
                                set_commit_step_hook(nullptr);
                                set_file_change_fault(nullptr);
                            }
                            std::map<std::string, std::string> users;
                            change(mods, changed, what, users);
                            const std::map<std::string, std::string> before_start = listing(mods);
                            if (side == 2) set_file_change_fault(fault);
                            finish_interrupted_installs(mods);
                            set_file_change_fault(nullptr);
                            failure_reached = failure_reached || changes_made >= failing;
                            const bool failed_at_start = side == 2 && changes_made >= failing;
                            check_rule(mods, kind, before_start, users, !failed_at_start);
                            if (failed_at_start) {
                                finish_interrupted_installs(mods);
                                check_rule(mods, kind, before_start, users, true);
                            }
                            // The next install of the same names goes through.
                            std::vector<std::vector<fs::path>> free;
                            const uint64_t next = stage(kind, &free);
                            const std::vector<std::string> said = commit_install(mods, next, free);
                            for (const std::string& line : said) {
                                EXPECT_EQ(line.find("another install under way"), std::string::npos) << line;
                            }
                            EXPECT_TRUE(recorded_installs(mods).empty());
                            finish_interrupted_installs(mods);
                        }
                    }
                    if (!failure_reached) break;
                    if (side == 0) break;
                }
            }
            if (!cut_reached) break;
        }
    }
    EXPECT_GT(runs, 100u);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, InstallProtocol, ::testing::Values(
        Kind{"TwoMods", "a package over a package, and a brand-new one",
         {{{"a.vkm", Before::File}}, {{"b.vkm", Before::Nothing}}}},
        Kind{"PackageWithLibrary", "a package with its library", {{{"u.vkm", Before::File}, {"libu.so", Before::File}}}},
        Kind{"NewPackageWithLibrary", "a brand-new package with its library", {{{"w.vkm", Before::Nothing}, {"libw.so", Before::Nothing}}}},
        Kind{"OverAPackage", "over a package", {{{"p.vkm", Before::File}}}},
        Kind{"OverAFolderMod", "over a folder mod", {{{"g.vkm", Before::Folder}}}},
        Kind{"BrandNew", "brand-new", {{{"n.vkm", Before::Nothing}}}}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.tag; });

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
            const Kind kind{"", "", {{{name, Before::File}}}};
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
            const Kind kind{"", "", {{{name, Before::File}}}};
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
        // Nor does a later write of the record take the user's name.
        uint64_t next = 0;
        EXPECT_NE(record_staging(mods, next, {"b.vkm"}), "");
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
    const std::map<std::string, std::string> before = listing(mods);
    EXPECT_EQ(finish_interrupted_installs(mods),
              (std::vector<std::string>{"An install the program ended during was left as it is, since its record "
                                        "does not say which files are the installer's: look at \"a.vkm\" in the "
                                        "mods folder, with .new after the name."}));
    EXPECT_EQ(listing(mods), before);
    EXPECT_EQ(before.at("a.vkm.new"), "file:part of a copy");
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
         {"", "", {{{"a.vkm", Before::File}}}},
         "a.vkm.new",
         {"Unable to rename a.vkm: Input/output error."}},
        {"its library's rename",
         {"", "", {{{"a.vkm", Before::File}, {"liba.so", Before::Nothing}}}},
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
        const Kind kind{"", "", {{planned}}};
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
