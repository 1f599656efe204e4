#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "nuvoline/ultra.h"
#include "port_callbacks.h"
#include "port_options.h"
#include "rsp/aspMain.h"
#include "veskinput/controllers.h"

namespace {

struct ReportCase {
    int32_t controller;
    uint64_t players;
    uint32_t accessory;
    uint64_t expected;
};

TEST(PortCallbacks, ControllerReport) {
    const ReportCase cases[] = {
        {0, 1, 0, 0x1'00000001ull}, // single player with a Controller Pak
        {0, 1, 1, 0x1'00000001ull}, // a Rumble Pak counts as present too
        {0, 1, 2, 0x00000001ull},   // no accessory
        {1, 1, 0, 0},               // only controller 0 in single-player mode
        {-1, 4, 0, 0},
        {2, 3, 1, 0x1'00000001ull}, // three assigned players: 0-2 connected
        {3, 3, 1, 0},
        {0, 0, 0, 0},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "controller " << c.controller << " of " << c.players);
        EXPECT_EQ(vd::controller_report(c.controller, c.players, c.accessory), c.expected);
    }
}

TEST(PortCallbacks, DeviceInfoInSinglePlayerMode) {
    veskinput::set_single_player_mode(true);
    // The accessory options are not defined here, so every channel reads None.
    EXPECT_EQ(vd::accessory_for_channel(0), 2u);
    EXPECT_EQ(vd::controller_device_info(0), 1u);
    EXPECT_EQ(vd::controller_device_info(1), 0u);
    EXPECT_EQ(vd::controller_device_info(3), 0u);
    EXPECT_EQ(vd::controller_device_info(0xFFFFFFFFu), 0u); // -1
}

TEST(PortCallbacks, GameThreadName) {
    alignas(8) uint8_t thread[0x30] = {};
    int32_t id = 50;
    std::memcpy(thread + nuvoline::thread_off::id, &id, sizeof(id));
    EXPECT_EQ(vd::game_thread_name(thread), "Game 50");
    id = -3;
    std::memcpy(thread + nuvoline::thread_off::id, &id, sizeof(id));
    EXPECT_EQ(vd::game_thread_name(thread), "Game -3");
}

TEST(PortCallbacks, AudioTasksGetTheAudioMicrocode) {
    OSTask task{};
    task.type = nuvoline::task_type_audio;
    EXPECT_EQ(vd::rsp_microcode_for_task(&task), &aspMain);
}

TEST(PortCallbacks, OtherTasksHaveNoMicrocode) {
    OSTask task{};
    task.type = nuvoline::task_type_graphics;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vd::rsp_microcode_for_task(&task), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No RSP microcode registered for task type 1.\n");
    task.type = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vd::rsp_microcode_for_task(&task), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No RSP microcode registered for task type 7.\n");
}

// Without a window the renderer cannot present; it says so through its set-up
// status instead of running blind.
TEST(PortCallbacks, RenderContextWithoutAWindowReportsSetupFailure) {
    std::string folder = (std::filesystem::temp_directory_path() / "vd_render_context_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved_data = old_data ? old_data : "";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1); // no window can be opened

    testing::internal::CaptureStderr();
    auto ctx = vd::make_render_context(nullptr, vesk::WindowHandle{}, false);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(ctx->is_usable());
    EXPECT_EQ(ctx->setup_status(), nuvoline::renderer::SetupStatus::ApiInitFailed);
    EXPECT_EQ(ctx->api_in_use(), nuvoline::renderer::GraphicsApi::Vulkan);
    EXPECT_NE(err.find("Unable to"), std::string::npos) << err;
    ctx.reset();

    unsetenv("SDL_VIDEODRIVER");
    old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
}

} // namespace
