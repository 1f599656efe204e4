#pragma once
// The folders a test of the drawn window runs in: the working folder the
// program finds its assets from, and an application folder of the test's
// own; both as they were, and that folder gone, after leave().

#include <unistd.h>

#include <filesystem>
#include <string>

#include "vesk/runtime.h"
#include "vesk_test_paths.h"

namespace fwtest {

class AppFolders {
public:
    // The application folder, made in the temp folder with a name that
    // starts with `prefix`.
    std::filesystem::path enter(const std::string& prefix) {
        previous_cwd = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(VESKUI_ASSETS_DIR).parent_path());
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        return dir;
    }
    void leave() {
        if (!previous_cwd.empty()) std::filesystem::current_path(previous_cwd);
        if (!dir.empty()) {
            vesk::set_app_data_dir(previous_dir);
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

private:
    std::filesystem::path previous_cwd;
    std::filesystem::path dir;
    std::filesystem::path previous_dir;
};

} // namespace fwtest
