// The names of a file's copies beside it, for names of every length a drive
// holds, of letters of one to four bytes, against one rule as a drive sees
// it: the copy's name is the file's with the suffix after it where that fits
// in 255 bytes; else it is no longer than the file's own name in bytes nor in
// UTF-16 units, whole UTF-8, ends with the suffix after the file's extension,
// and no two files share it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scratch_dir.h"
#include "vesk/files/copy_names.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;

namespace {

// UTF-16 units of well-formed UTF-8, counted from its lead bytes.
size_t units(const std::string& text) {
    size_t n = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        n += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return n;
}

TEST(CopyNames, EveryNameADriveHoldsHasCopiesNoLongerThanItself) {
    vesk::test::ScratchDir dir;
    const char* const letters[] = {"p", "\xC3\xA9", "\xE6\xA8\xA1", "\xF0\x9F\x98\x80"};
    const std::string suffixes[] = {".new", ".old-0123456789abcdef", ".part-0123456789abcdef", ".bak.temp",
                                    ".broken.100"};
    for (const std::string& suffix : suffixes) {
        std::set<std::string> copies, names;
        for (const char* letter : letters) {
            for (const std::string extension : {".vkm", ".json", ""}) {
                std::string stem;
                while (stem.size() + extension.size() <= 255) {
                    const std::string name = stem + extension;
                    stem += letter;
                    if (name.empty()) continue;
                    SCOPED_TRACE(vesk::printable(name) + " and " + suffix);
                    const fs::path copy = vesk::copy_name(dir / name, suffix);
                    const std::string made = copy.filename().string();
                    EXPECT_EQ(copy.parent_path(), dir.path());
                    copies.insert(made);
                    names.insert(name);
                    if (name.size() + suffix.size() <= 255) {
                        EXPECT_EQ(made, name + suffix);
                        continue;
                    }
                    EXPECT_LE(made.size(), name.size());
                    EXPECT_LE(units(made), units(name));
                    EXPECT_TRUE(vesk::is_well_formed_utf8(made));
                    ASSERT_GE(made.size(), extension.size() + suffix.size());
                    EXPECT_EQ(made.substr(made.size() - suffix.size() - extension.size()), extension + suffix);
                    EXPECT_EQ(vesk::copy_name(dir / name, suffix), copy) << "the same name each time";
                }
            }
        }
        EXPECT_EQ(copies.size(), names.size()) << "two files share a copy's name";
    }
}

} // namespace
