#pragma once
// Shared fixtures: a clean set of input tables per test and a scratch folder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "internal_state.h"
#include "veskinput/profiles.h"
#include "ui_fakes.h"

namespace veskinput {
// Readable failures: which input, slot and key, and whose.
inline void PrintTo(const KeptKey& k, std::ostream* os) {
    *os << "{input " << static_cast<uint32_t>(k.input) << " slot " << k.slot << " key " << k.scancode << " of player "
        << k.holder << "}";
}
} // namespace veskinput

namespace veskinput::test {

class InputTables : public ::testing::Test {
protected:
    void SetUp() override {
        detail::reset_input_state();
        ui() = UiFake{};
    }
    void TearDown() override { detail::reset_input_state(); }
};

// A fresh folder under the system temp folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "veskinput_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (info != nullptr) {
            name += std::string("_") + info->name();
        }
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace veskinput::test
