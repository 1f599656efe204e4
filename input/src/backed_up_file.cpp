#include "backed_up_file.h"

#include <system_error>

namespace veskinput::detail::vesk {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

} // namespace

std::ofstream& open_output_temp(std::ofstream& stream, const std::filesystem::path& path, std::ios::openmode mode) {
    stream.open(with_suffix(path, ".temp"), mode | std::ios::out | std::ios::trunc);
    return stream;
}

bool commit_output_temp(const std::filesystem::path& path) {
    std::error_code ec;
    const auto temp = with_suffix(path, ".temp");
    if (std::filesystem::exists(path, ec) && !ec) {
        std::filesystem::copy_file(path, with_suffix(path, ".bak"), std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            return false;
        }
    }
    ec.clear();
    std::filesystem::copy_file(temp, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return false;
    }
    std::filesystem::remove(temp, ec);
    return true;
}

std::ifstream& open_input_with_backup(std::ifstream& stream, const std::filesystem::path& path, std::ios::openmode mode) {
    stream.open(path, mode | std::ios::in);
    if (!stream.good()) {
        stream.close();
        stream.clear();
        stream.open(with_suffix(path, ".bak"), mode | std::ios::in);
    }
    return stream;
}

std::ifstream& open_backup_input(std::ifstream& stream, const std::filesystem::path& path, std::ios::openmode mode) {
    if (stream.is_open()) {
        stream.close();
    }
    stream.clear();
    stream.open(with_suffix(path, ".bak"), mode | std::ios::in);
    return stream;
}

} // namespace veskinput::detail::vesk
