// A save written and read back through the port's Controller Pak image file.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "controller_pak.h"
#include "frontend/pak_data.h"
#include "frontend_screens.h"
#include "port_options.h"
#include "vesk/cartridge.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/runtime.h"

using namespace screen_test;
namespace fsys = std::filesystem;

namespace {

class PakEndToEnd : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        vd::reset_port_options();
        general = std::make_unique<vesk::config::Config>("General", "general", false);
        vd::add_general_options(*general);
        general->assign_value("p1_accessory", vesk::config::OptionValue(uint32_t{0}));
        folder = fsys::temp_directory_path() / ("vdvesk_fe_pak_" + std::to_string(::getpid()));
        fsys::remove_all(folder);
        fsys::create_directories(folder);
        vesk::set_app_data_dir(folder);
        ASSERT_TRUE(vesk::set_save_file("", "game"));
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        write_u32(pak::polling, 1);
        write_u8(pak::cont_status + 2, 1);
        write_string(pak::save_name, "VANDRELOSKARUNE");
        const uint8_t name[16] = {0x2F, 0x1A, 0x27, 0x1D, 0x2B, 0x1E, 0x25, 0x28,
                                  0x2C, 0x24, 0x1A, 0x2B, 0x2E, 0x27, 0x1E, 0x0F};
        for (uint32_t k = 0; k < 16; ++k) write_u8(pak::game_name + k, name[k]);
        write_bytes(pak::game_ext, {0x1A, 0, 0, 0});
        write_string(pak::save_magic, "VD64");
        for (uint32_t i = 0; i < 5; ++i) write_u32(0x80110B80 + 4 * i, 0x80400000);
        write_string(0x80400000, "ACE");
    }
    void TearDown() override {
        vesk::set_write_fault_for_testing({});
        vd::reset_port_options();
        std::error_code ec;
        fsys::remove_all(folder, ec);
    }
    std::unique_ptr<vesk::config::Config> general;
    fsys::path folder;
};

} // namespace

TEST_F(PakEndToEnd, SaveThenLoad) {
    call(&ovl0_func_8011FCE8);
    ASSERT_EQ(read_u32(pak::kind), 1u);
    call(&ovl0_func_80124708);
    EXPECT_EQ(result_u32(), 0u) << "a fresh pak holds no note of the game";
    call(&ovl0_func_80120718);
    ASSERT_EQ(result_u32(), 0u);
    const uint32_t number = read_u32(pak::file_number);
    EXPECT_LT(number, 16u);
    for (uint32_t i = 0xA4; i < 0x100; ++i) write_u8(pak::save_record + i, static_cast<uint8_t>(i));
    call(&ovl0_func_80120CC4);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_TRUE(fsys::exists(vd::pak_file_path(0)));
    for (uint32_t i = 0; i < 256; ++i) write_u8(pak::save_record + i, 0);
    write_u32(pak::file_number, 99);
    call(&ovl0_func_80124708);
    ASSERT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(pak::file_number), number);
    call(&ovl0_func_801209C8);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u8(pak::save_record + 9), 3);
    EXPECT_EQ(read_u8(pak::save_record + 0x1A), 0xFF);
    for (uint32_t i = 0xA4; i < 0x100; ++i) ASSERT_EQ(read_u8(pak::save_record + i), i);
    set_args({number});
    call(&ovl0_func_8012060C);
    call(&ovl0_func_80124708);
    EXPECT_EQ(result_u32(), 0u) << "deleted";
}

// A save that reaches no pak is not reported as made: with Player 1's
// accessory switched away the pak's "no pak" comes back, and when the image
// file cannot be written the console's controller-failure code does, so the
// game keeps its prompt open; the note still holds what was last saved.
TEST_F(PakEndToEnd, ASaveThatDidNotHappenIsNotReportedAsMade) {
    call(&ovl0_func_8011FCE8);
    ASSERT_EQ(read_u32(pak::kind), 1u);
    call(&ovl0_func_80120718);
    ASSERT_EQ(result_u32(), 0u);
    write_u8(pak::save_record + 0xA4, 0x11);
    call(&ovl0_func_80120CC4);
    ASSERT_EQ(result_u32(), 0u);
    const auto pak_file = [] {
        std::ifstream f(vd::pak_file_path(0), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string saved = pak_file();
    write_u8(pak::save_record + 0xA4, 0x22);

    for (uint32_t accessory : {1u, 2u}) { // Rumble Pak, None
        general->assign_value("p1_accessory", vesk::config::OptionValue(accessory));
        call(&ovl0_func_80120CC4);
        EXPECT_EQ(result_u32(), 1u) << accessory;
    }
    general->assign_value("p1_accessory", vesk::config::OptionValue(uint32_t{0}));
    // the file cannot be replaced: the disk is full when its temporary is made
    const fsys::path file = vd::pak_file_path(0);
    vesk::set_write_fault_for_testing([file](const fsys::path& target, vesk::WriteStep step) {
        return target == file && step == vesk::WriteStep::MakeTemp;
    });
    testing::internal::CaptureStderr();
    call(&ovl0_func_80120CC4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result_u32(), 4u);
    EXPECT_NE(said.find("Failed to write the Controller Pak save file"), std::string::npos) << said;
    EXPECT_EQ(pak_file(), saved) << "the file keeps the last save";
    EXPECT_EQ(read_u32(pak::polling), 1u);
}
