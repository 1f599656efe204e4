#pragma once
// Tiny zip archives written by tests.

#include <zip.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../files/scratch_dir.h"

namespace vesk::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Entries are stored (or deflated when compress is set) in the given order.
inline bool write_zip(const std::filesystem::path& path, const ZipEntries& entries, bool compress = false) {
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto& [name, content] : entries) {
        // libzip reads the buffers at zip_close; they live in entries until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source) {
            zip_discard(archive);
            return false;
        }
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
        // One time for every entry (2024-01-01 12:00 UTC): the same entries
        // make the same bytes whenever they are written.
        if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), time_t{1704110400}, 0) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    if (entries.empty()) {
        // libzip writes nothing for an empty archive; write the 22-byte record ourselves.
        zip_discard(archive);
        std::string record(22, '\0');
        record[0] = 'P';
        record[1] = 'K';
        record[2] = 5;
        record[3] = 6;
        write_text(path, record);
        return true;
    }
    return zip_close(archive) == 0;
}

inline std::string zip_image(const ScratchDir& dir, const ZipEntries& entries, bool compress = false) {
    std::filesystem::path path = dir / "image.zip";
    write_zip(path, entries, compress);
    std::string bytes = read_text(path);
    std::filesystem::remove(path);
    return bytes;
}

} // namespace vesk::test
