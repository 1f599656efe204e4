#pragma once
// Archives written by libzip, as a real zip writer lays them out.

#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Ilvo::test {

// An archive written by libzip, each entry packed with its method.
struct Packed {
    std::string name;
    std::string data;
    zip_int32_t method = ZIP_CM_STORE;
    zip_uint16_t encryption = ZIP_EM_NONE; // with the password "secret"
};

inline bool writeWithLibzip(const std::filesystem::path &path, const std::vector<Packed> &entries) {
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    for (const Packed &entry : entries) {
        // libzip reads the data at zip_close; the entries outlive it.
        zip_source_t *source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index =
            source != nullptr ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), entry.method, 0) != 0 ||
            (entry.encryption != ZIP_EM_NONE &&
             zip_file_set_encryption(archive, zip_uint64_t(index), entry.encryption, "secret") != 0)) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace Ilvo::test
