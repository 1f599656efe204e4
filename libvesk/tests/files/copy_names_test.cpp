// The names of a file's copies beside it, for names of every length a drive
// holds, of letters of one to four bytes, on drives that count bytes (255,
// and 143 as eCryptfs) and one that counts UTF-16 units (exFAT, NTFS),
// against one rule as a drive sees it: the copy's name is the file's with
// the suffix after it where that fits as the drive counts; else it is no
// longer than the file's own name in bytes nor in UTF-16 units, whole UTF-8,
// ends with the suffix after the file's extension, and no two files share it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "scratch_dir.h"
#include "utf16_count.h"
#include "vesk/files/copy_names.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;

namespace {

using vesk::test::utf16_count;

TEST(CopyNames, EveryNameADriveHoldsHasCopiesNoLongerThanItself) {
    vesk::test::ScratchDir dir;
    const char* const letters[] = {"p", "\xC3\xA9", "\xE6\xA8\xA1", "\xF0\x9F\x98\x80"};
    const std::string suffixes[] = {".new", ".old-0123456789abcdef", ".part-0123456789abcdef", ".bak.temp",
                                    ".broken.100"};
    struct Drive {
        const char* what;
        vesk::NameLimit limit;
        size_t (*length)(const std::string&);
    };
    const Drive drives[] = {
        {"ext4", {255, false}, [](const std::string& name) { return name.size(); }},
        {"eCryptfs", {143, false}, [](const std::string& name) { return name.size(); }},
        {"exFAT", {255, true}, [](const std::string& name) { return utf16_count(name); }},
    };
    for (const Drive& drive : drives) {
        for (const std::string& suffix : suffixes) {
            std::set<std::string> copies, names;
            for (const char* letter : letters) {
                for (const std::string extension : {".vkm", ".json", ""}) {
                    std::string stem;
                    while (drive.length(stem + extension) <= drive.limit.most) {
                        const std::string name = stem + extension;
                        stem += letter;
                        if (name.empty()) continue;
                        SCOPED_TRACE(std::string(drive.what) + ": " + vesk::printable(name) + " and " + suffix);
                        const fs::path copy = vesk::copy_name(dir / name, suffix, drive.limit);
                        const std::string made = copy.filename().string();
                        EXPECT_EQ(copy.parent_path(), dir.path());
                        copies.insert(made);
                        names.insert(name);
                        if (drive.length(name + suffix) <= drive.limit.most) {
                            EXPECT_EQ(made, name + suffix);
                            continue;
                        }
                        EXPECT_LE(made.size(), name.size());
                        EXPECT_LE(utf16_count(made), utf16_count(name));
                        EXPECT_TRUE(vesk::is_well_formed_utf8(made));
                        ASSERT_GE(made.size(), extension.size() + suffix.size());
                        EXPECT_EQ(made.substr(made.size() - suffix.size() - extension.size()), extension + suffix);
                        EXPECT_EQ(vesk::copy_name(dir / name, suffix, drive.limit), copy) << "the same name each time";
                    }
                }
            }
            EXPECT_EQ(copies.size(), names.size()) << "two files share a copy's name";
        }
    }
}

// How drives count their names, as the kernel and the mount table tell
// them: a FUSE drive of a block device (exFAT and NTFS through FUSE mount as
// "fuseblk") and the kernel's FAT, exFAT and NTFS drivers count UTF-16 units,
// 255 of them whatever they report; other kinds count bytes, as many as they
// report; a FUSE drive of another kind, or a share, is left to its own word.
TEST(CopyNames, EachKindOfDriveCountsAsItsDriverDoes) {
    struct Case {
        unsigned long magic;
        long reported;
        const char* mount_type;
        std::optional<vesk::NameLimit> limit;
    };
    const vesk::NameLimit units{255, true};
    const Case cases[] = {
        {0xEF53, 255, "ext4", vesk::NameLimit{255, false}},
        {0x9123683E, 255, "btrfs", vesk::NameLimit{255, false}},
        {0xf15f, 143, "ecryptfs", vesk::NameLimit{143, false}},
        {0x01021994, 255, "tmpfs", vesk::NameLimit{255, false}},
        {0x4d44, 1530, "vfat", units},
        {0x2011BAB0, 1530, "exfat", units},
        {0x7366746e, 255, "ntfs3", units},
        {0x5346544e, 255, "ntfs", units},
        {0x65735546, 255, "fuseblk", units},
        {0x65735546, 255, "fuse.exfat", units},
        {0x65735546, 255, "fuseblk.ntfs-3g", units},
        {0x65735546, 255, "fuse.sshfs", std::nullopt},
        {0x65735546, 255, "fuse", std::nullopt},
        {0xFE534D42, 255, "cifs", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount_type);
        EXPECT_EQ(vesk::name_limit_of_kind(c.magic, c.reported, c.mount_type), c.limit);
    }
}

// A folder not there yet is on the drive of the folder above it; the drive
// this runs on counts as its kind does, the same each time it is asked.
TEST(CopyNames, AFolderNotThereYetCountsAsTheFolderAboveIt) {
    vesk::test::ScratchDir dir;
    const vesk::NameLimit here = vesk::folder_name_limit(dir.path());
    EXPECT_EQ(vesk::folder_name_limit(dir / "not" / "yet"), here);
    EXPECT_EQ(vesk::folder_name_limit(dir.path()), here);
    EXPECT_GT(here.most, 0u);
}

} // namespace
