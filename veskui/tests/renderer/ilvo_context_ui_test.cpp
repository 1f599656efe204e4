// What the renderer context tells the graphics tab: the multisampling
// choices the device allows and the display's refresh rate.
#include "../framework/fixture.h"

#include <unistd.h>

#include <filesystem>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "renderer/ilvo_context.h"
#include "screens/ui_config.h"
#include "vesk/runtime.h"
#include "vulkan_fixture.h"

namespace {

namespace fs = std::filesystem;
using vesk::config::Config;

class RateBackend final : public veskui::renderer::IlvoBackend {
public:
    Ilvo::UserConfiguration user;
    Ilvo::EnhancementConfiguration enhancement;
    uint32_t refresh_rate = 0;
    int screen_updates = 0;

    Ilvo::UserConfiguration& user_config() override { return user; }
    Ilvo::EnhancementConfiguration& enhancement_config() override { return enhancement; }
    void update_user_config(bool) override {}
    void update_enhancement_config() override {}
    void update_multisampling() override {}
    void set_full_screen(bool) override {}
    void process_display_lists(uint32_t, uint32_t, bool) override {}
    void reset_rsp() override {}
    void load_ucode(uint32_t, uint32_t) override {}
    void blank_frame(uint32_t) override {}
    void update_screen() override { ++screen_updates; }
    uint32_t display_refresh_rate() override { return refresh_rate; }
    uint32_t swap_chain_height() override { return 0; }
    void load_texture_packs(const std::vector<veskui::renderer::TexturePackDirectory>&) override {}
    void clear_texture_packs() override {}
    void end() override {}
};

class ContextGraphicsTab : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string t = (std::filesystem::temp_directory_path() / "vd_context_tab_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        veskui::config::detail::reset_registry();
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::finalize();
    }
    void TearDown() override {
        veskui::config::detail::reset_registry();
        UiTest::TearDown();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    fs::path previous_dir;
};

TEST_F(ContextGraphicsTab, EachNewRefreshRateIsDescribedAndZeroIsNot) {
    auto owned = std::make_unique<RateBackend>();
    RateBackend* backend = owned.get();
    veskui::renderer::IlvoContext context(nullptr, std::move(owned), 0, nuvoline::renderer::GraphicsApi::Vulkan);
    Config& graphics = veskui::config::get_graphics_config();
    const std::string before = graphics.option_by_id("rr_option").description;
    struct Step {
        uint32_t rate;
        uint32_t described; // 0: the text from before the first field
    } steps[] = {{0, 0}, {144, 144}, {144, 144}, {0, 144}, {75, 75}};
    for (const Step& step : steps) {
        backend->refresh_rate = step.rate;
        context.present_field();
        for (const char* id : {"rr_option", "rr_manual_value"}) {
            const std::string& text = graphics.option_by_id(id).description;
            if (step.described == 0) {
                EXPECT_EQ(text, before) << id;
            } else {
                EXPECT_EQ(text, veskui::config::refresh_rate_description(step.described)) << id << " " << step.rate;
            }
        }
    }
    EXPECT_EQ(backend->screen_updates, 5);
}

// The levels the device allows: 2^n samples for both the 8-bit colour and
// the depth format, from two samples up.
int32_t levelByHand(cresk::RenderDevice& device) {
    if (!device.getCapabilities().sampleLocations) {
        return 0;
    }
    const uint32_t both = device.supportedSampleCounts(cresk::RenderFormat::R8G8B8A8_UNORM) &
                          device.supportedSampleCounts(cresk::RenderFormat::D32_FLOAT);
    if ((both & 2) == 0) return 0;
    if ((both & 4) == 0) return 1;
    if ((both & 8) == 0) return 2;
    return 3;
}

TEST_F(ContextGraphicsTab, MultisamplingChoicesFollowTheDevice) {
    for (bool hideLocations : {false, true}) {
        SCOPED_TRACE(hideLocations ? "sample locations hidden" : "device as it is");
        veskui::config::detail::reset_registry();
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::finalize();
        cresk::test::ValidationLog log;
        std::vector<std::string> hidden;
        if (hideLocations) {
            hidden.push_back("VK_EXT_sample_locations");
        }
        std::unique_ptr<cresk::RenderInterface> renderInterface = cresk::test::createTestInterface(&log, hidden);
        if (renderInterface == nullptr) {
            GTEST_SKIP() << "no Vulkan";
        }
        std::unique_ptr<cresk::RenderDevice> device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        const bool locations = device->getCapabilities().sampleLocations;
        if (hideLocations) {
            ASSERT_FALSE(locations);
        }
        const int32_t level = levelByHand(*device);

        veskui::renderer::publish_msaa_level(*device);
        EXPECT_EQ(veskui::renderer::max_msaa_level(), level);
        Config& graphics = veskui::config::get_graphics_config();
        const size_t msaa = graphics.index_of("msaa_option");
        EXPECT_EQ(graphics.option_greyed(msaa), !locations);
        EXPECT_EQ(graphics.option_note(msaa), locations ? "" : "Not available (missing sample positions support)");
        if (locations) {
            EXPECT_FALSE(graphics.enum_value_greyed(msaa, 0));
            EXPECT_EQ(graphics.enum_value_greyed(msaa, 1), level < 1);
            EXPECT_EQ(graphics.enum_value_greyed(msaa, 2), level < 2);
        }
        device.reset();
        renderInterface.reset();
    }
}

} // namespace
