#pragma once
// What a user can leave at a name a reader opens, besides a file: a FIFO
// (watched, see fifo_watch.h), a folder, a socket, a link to a device, a
// link to nothing, a link to itself. Each is laid at a name, told as the program's messages
// name it, and recognised again afterwards.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fifo_watch.h"

namespace vesk::test {

enum class OddKind { Fifo, Folder, Socket, DeviceLink, DanglingLink, LinkLoop };

inline const OddKind odd_kinds[] = {OddKind::Fifo,       OddKind::Folder,       OddKind::Socket,
                                    OddKind::DeviceLink, OddKind::DanglingLink, OddKind::LinkLoop};

inline const char* odd_kind_name(OddKind kind) {
    switch (kind) {
    case OddKind::Fifo: return "a FIFO";
    case OddKind::Folder: return "a folder";
    case OddKind::Socket: return "a socket";
    case OddKind::DeviceLink: return "a link to a device";
    case OddKind::DanglingLink: return "a link to nothing";
    case OddKind::LinkLoop: return "a link loop";
    }
    return "";
}

// How the messages say what stands at the name, after "it" or the name.
inline std::string odd_kind_told(OddKind kind) {
    const std::string name = odd_kind_name(kind);
    return kind == OddKind::DanglingLink || kind == OddKind::LinkLoop ? "is " + name : "is " + name + ", not a file";
}

// A socket bound at the path and left there (its descriptor closed: the name
// stays, as a program that ended leaves it). A path too long for a socket
// address is bound from inside its folder.
inline bool make_socket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.filename().string();
    const bool near = path.string().size() < sizeof(address.sun_path);
    const std::string given = near ? path.string() : name;
    if (given.size() >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, given.c_str(), given.size() + 1);
    std::error_code ec;
    const std::filesystem::path was = std::filesystem::current_path(ec);
    if (!near) {
        std::filesystem::current_path(path.parent_path(), ec);
    }
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (!near) {
        std::filesystem::current_path(was, ec);
    }
    ::close(fd);
    return bound;
}

// Lays the kind at the path; a FIFO through the watch.
inline bool lay_odd_kind(OddKind kind, const std::filesystem::path& path, FifoWatch& watch) {
    std::error_code ec;
    switch (kind) {
    case OddKind::Fifo: return watch.make(path);
    case OddKind::Folder: return std::filesystem::create_directory(path, ec);
    case OddKind::Socket: return make_socket(path);
    case OddKind::DeviceLink: std::filesystem::create_symlink("/dev/zero", path, ec); return !ec;
    case OddKind::DanglingLink:
        std::filesystem::create_symlink(path.string() + ".nowhere", path, ec);
        return !ec;
    case OddKind::LinkLoop: std::filesystem::create_symlink(path, path, ec); return !ec;
    }
    return false;
}

// Whether the kind still stands at the path as it was laid at `laid_at`
// (the path itself, or the name it had before it was moved aside).
inline bool odd_kind_stands(OddKind kind, const std::filesystem::path& path,
                            const std::filesystem::path& laid_at = {}) {
    const std::filesystem::path& laid = laid_at.empty() ? path : laid_at;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
    switch (kind) {
    case OddKind::Fifo: return std::filesystem::is_fifo(st);
    case OddKind::Folder: return std::filesystem::is_directory(st);
    case OddKind::Socket: return std::filesystem::is_socket(st);
    case OddKind::DeviceLink: return std::filesystem::is_symlink(st) && std::filesystem::read_symlink(path, ec) == "/dev/zero";
    case OddKind::DanglingLink:
        return std::filesystem::is_symlink(st) && std::filesystem::read_symlink(path, ec) == laid.string() + ".nowhere";
    case OddKind::LinkLoop: return std::filesystem::is_symlink(st) && std::filesystem::read_symlink(path, ec) == laid;
    }
    return false;
}

} // namespace vesk::test
