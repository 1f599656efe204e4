#pragma once
// The kinds of file system the data folder can be on, as the writer's calls
// meet them: each lacks some of unnamed files (O_TMPFILE), hard links and
// rename flags (RENAME_NOREPLACE), and its calls fail there as on the real
// one. A test runs its rule on each.

#include <string>

#include "vesk/files/backed_up_file.h"

namespace vesk::test {

struct FileSystemKind {
    const char* name;
    bool unnamed_files;
    bool hard_links;
    bool rename_flags;
};

inline const FileSystemKind file_system_kinds[] = {
    {"ext4", true, true, true},
    {"a file system without unnamed files", false, true, true},
    {"a network share with hard links and no rename flags", false, true, false},
    {"FAT or exFAT in the kernel (rename flags, no hard links)", false, false, true},
    {"exFAT through FUSE (no hard links, no rename flags)", false, false, false},
};

// The writer's calls behave as on the kind while it lives; then as on this
// machine's own file system again.
class UseFileSystem {
public:
    explicit UseFileSystem(const FileSystemKind& kind) {
        vesk::set_unnamed_files_for_testing(kind.unnamed_files);
        vesk::set_hard_links_for_testing(kind.hard_links);
        vesk::set_rename_flags_for_testing(kind.rename_flags);
    }
    ~UseFileSystem() {
        vesk::set_unnamed_files_for_testing(true);
        vesk::set_hard_links_for_testing(true);
        vesk::set_rename_flags_for_testing(true);
    }
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;
};

} // namespace vesk::test
