#include "vesk/files/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vesk/files/backed_up_file.h"
#include "vesk/printable_text.h"

namespace vesk {

std::string unusable_folder_text(const std::filesystem::path& folder, const std::string& problem) {
    return "The folder " + printable(folder.string()) + " cannot be used: " + problem +
           ". Move it out of the way or fix its permissions, then start the program again.";
}

std::string claim_data_folder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return "HOME is not set (or is not an absolute path), so there is no folder for the settings and saves. Set "
               "HOME (or XDG_DATA_HOME) to an absolute path and start the program again, or start it in a folder "
               "that holds a file named portable.txt.";
    }
    const std::string problem = prepare_folder(folder);
    if (!problem.empty()) {
        return unusable_folder_text(folder, problem);
    }
    const std::filesystem::path lock_path = folder / data_folder_lock_name;
    // Never closed: the lock lasts as long as the process. Not inherited by
    // the programs it starts (file dialogs), which could outlive it.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // The link is never followed: say what is there, not how opening it failed.
        if (error == ELOOP && ::lstat(lock_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return unusable_folder_text(folder, "its lock file " + printable(lock_path.string()) +
                                                    " is a symbolic link, not a file");
        }
        return unusable_folder_text(folder, "its lock file " + printable(lock_path.string()) + " cannot be opened (" +
                                                std::strerror(error) + ")");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            ::close(fd);
            return "The program is already running with the data folder " + printable(folder.string()) +
                   ". Use the window that is open, or close it before starting the program again.";
        }
        // A file system without locks: run unguarded rather than not at all.
        std::fprintf(stderr, "[WARN] The data folder %s cannot be locked (%s)\n", printable(folder.string()).c_str(),
                     std::strerror(error));
    }
    return {};
}

} // namespace vesk
