#pragma once
// Another file system's calls (the real one, say) as on a drive that makes no
// file without a name (exFAT, FAT, NTFS through FUSE, many network file
// systems): opening one fails as there, everything else is passed on.

#include <cerrno>

#include "forwarding_files.h"

namespace vesk::test {

class WithoutUnnamedFiles final : public ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;

    std::error_code open_unnamed(const std::filesystem::path&, int&) override {
        return std::error_code(EOPNOTSUPP, std::generic_category());
    }
};

} // namespace vesk::test
