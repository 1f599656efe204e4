// The renderer context on a fake renderer: settings mapping, configuration
// changes, render scale, RDP ranges and the texture-pack actions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "framework/ui_program.h"
#include "renderer/ilvo_context.h"

namespace {

using Ilvo::UserConfiguration;
using veskui::renderer::IlvoContext;
using veskui::renderer::TexturePackDirectory;
using GraphicsConfig = nuvoline::renderer::GraphicsConfig;

struct Call {
    uint32_t start, end;
    bool display_list;
    friend bool operator==(const Call&, const Call&) = default;
};

class FakeBackend final : public veskui::renderer::IlvoBackend {
public:
    UserConfiguration user;
    Ilvo::EnhancementConfiguration enhancement;
    std::vector<bool> user_updates; // resolution-changed of each publication
    int multisampling_updates = 0;
    int enhancement_updates = 0;
    std::vector<bool> full_screen;
    std::vector<Call> calls;
    int rsp_resets = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ucodes;
    std::vector<uint32_t> blank_frames;
    int screen_updates = 0;
    uint32_t refresh_rate = 0;
    uint32_t height = 0;
    std::vector<std::vector<TexturePackDirectory>> loads;
    int clears = 0;
    int ends = 0;

    UserConfiguration& user_config() override { return user; }
    Ilvo::EnhancementConfiguration& enhancement_config() override { return enhancement; }
    void update_user_config(bool resolution_changed) override { user_updates.push_back(resolution_changed); }
    void update_enhancement_config() override { ++enhancement_updates; }
    void update_multisampling() override { ++multisampling_updates; }
    void set_full_screen(bool on) override { full_screen.push_back(on); }
    void process_display_lists(uint32_t start, uint32_t end, bool is_display_list) override {
        calls.push_back({start, end, is_display_list});
    }
    void reset_rsp() override { ++rsp_resets; }
    void load_ucode(uint32_t text, uint32_t data) override { ucodes.emplace_back(text, data); }
    void blank_frame(uint32_t address) override { blank_frames.push_back(address); }
    void update_screen() override { ++screen_updates; }
    uint32_t display_refresh_rate() override { return refresh_rate; }
    uint32_t swap_chain_height() override { return height; }
    void load_texture_packs(const std::vector<TexturePackDirectory>& packs) override { loads.push_back(packs); }
    void clear_texture_packs() override { ++clears; }
    void end() override { ++ends; }
};

// Mod order: b, a, c; "x" is unknown to the registry.
int64_t fake_position(const std::string& id) {
    static const std::map<std::string, int64_t> order{{"b", 0}, {"a", 1}, {"c", 2}};
    auto it = order.find(id);
    return it == order.end() ? -1 : it->second;
}
std::filesystem::path fake_file(const std::string& id) {
    return fake_position(id) < 0 ? std::filesystem::path() : std::filesystem::path("/mods/" + id + ".zip");
}

class IlvoContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        rdram.assign(0x1000, 0);
        auto owned = std::make_unique<FakeBackend>();
        fake = owned.get();
        context = std::make_unique<IlvoContext>(rdram.data(), std::move(owned), 0,
                                                nuvoline::renderer::GraphicsApi::Vulkan,
                                                veskui::renderer::ModLookup{&fake_position, &fake_file});
        context->apply_texture_pack_actions(); // whatever other tests left queued
        fake->loads.clear();
        fake->clears = 0;
    }

    // A full-sync command as the last command of [start, end).
    void endWithFullSync(uint32_t end) {
        const uint32_t word = 0xE9000000u;
        std::memcpy(rdram.data() + end - 8, &word, 4);
    }

    std::vector<uint8_t> rdram;
    FakeBackend* fake = nullptr;
    std::unique_ptr<IlvoContext> context;
};

struct ResolutionCase {
    int32_t res, ds;
    UserConfiguration::Resolution resolution;
    double multiplier;
    int32_t downsample;
};

TEST(IlvoSettingsMapping, ResolutionAndDownsampling) {
    const ResolutionCase cases[] = {
        {0, 4, UserConfiguration::Resolution::Manual, 4.0, 4},
        {1, 2, UserConfiguration::Resolution::Manual, 4.0, 2},
        {0, 0, UserConfiguration::Resolution::Manual, 1.0, 1},
        {1, 0, UserConfiguration::Resolution::Manual, 2.0, 1},
        {1, 4, UserConfiguration::Resolution::Manual, 8.0, 4},
        // Auto keeps the multiplier it had and never downsamples.
        {2, 4, UserConfiguration::Resolution::WindowIntegerScale, 3.5, 1},
        {2, 0, UserConfiguration::Resolution::WindowIntegerScale, 3.5, 1},
        {0, 3, UserConfiguration::Resolution::Manual, 3.0, 3},
        // Factors above the largest choice are Off.
        {1, 2147483647, UserConfiguration::Resolution::Manual, 2.0, 1},
        {0, 1000000, UserConfiguration::Resolution::Manual, 1.0, 1},
        {1, 5, UserConfiguration::Resolution::Manual, 2.0, 1},
        {1, -4, UserConfiguration::Resolution::Manual, 2.0, 1},
    };
    for (const ResolutionCase& c : cases) {
        GraphicsConfig g;
        g.res_option = c.res;
        g.ds_option = c.ds;
        UserConfiguration u;
        u.resolutionMultiplier = 3.5;
        u.downsampleMultiplier = 7;
        veskui::renderer::map_graphics_config(g, u);
        EXPECT_EQ(u.resolution, c.resolution) << c.res << "/" << c.ds;
        EXPECT_EQ(u.resolutionMultiplier, c.multiplier) << c.res << "/" << c.ds;
        EXPECT_EQ(u.downsampleMultiplier, c.downsample) << c.res << "/" << c.ds;
        EXPECT_EQ(u.displayBuffering, UserConfiguration::DisplayBuffering::Triple);
    }
}

TEST(IlvoSettingsMapping, AspectColourPrecisionAndTheRest) {
    struct Case {
        int32_t hr;
        UserConfiguration::AspectRatio ext;
    } hr_cases[] = {{0, UserConfiguration::AspectRatio::Original},
                    {1, UserConfiguration::AspectRatio::Manual},
                    {2, UserConfiguration::AspectRatio::Expand}};
    for (const Case& c : hr_cases) {
        GraphicsConfig g;
        g.hr_option = c.hr;
        UserConfiguration u;
        u.extAspectTarget = 1.0;
        veskui::renderer::map_graphics_config(g, u);
        EXPECT_EQ(u.extAspectRatio, c.ext);
        if (c.hr == 1) {
            EXPECT_EQ(u.extAspectTarget, 1.7777777777777777); // 16/9 in double precision
        } else {
            EXPECT_EQ(u.extAspectTarget, 1.0);
        }
    }
    const UserConfiguration::InternalColorFormat formats[] = {UserConfiguration::InternalColorFormat::Automatic,
                                                              UserConfiguration::InternalColorFormat::High,
                                                              UserConfiguration::InternalColorFormat::Standard};
    for (int32_t hpfb = 0; hpfb < 3; ++hpfb) {
        GraphicsConfig g;
        g.hpfb_option = hpfb;
        UserConfiguration u;
        veskui::renderer::map_graphics_config(g, u);
        EXPECT_EQ(u.internalColorFormat, formats[hpfb]) << hpfb;
    }
    GraphicsConfig g;
    g.ar_option = 1;
    g.msaa_option = 2;
    g.rr_option = 2;
    g.rr_manual_value = 144;
    UserConfiguration u;
    veskui::renderer::map_graphics_config(g, u);
    EXPECT_EQ(u.aspectRatio, UserConfiguration::AspectRatio::Expand);
    EXPECT_EQ(u.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(u.refreshRate, UserConfiguration::RefreshRate::Manual);
    EXPECT_EQ(u.refreshRateTarget, 144);
}

TEST(IlvoSettingsMapping, ApiNumberings) {
    // Renderer D3D12, Vulkan, Metal, Automatic to the runtime's numbering.
    EXPECT_EQ(veskui::renderer::runtime_api_for(0), 1);
    EXPECT_EQ(veskui::renderer::runtime_api_for(1), 2);
    EXPECT_EQ(veskui::renderer::runtime_api_for(2), 3);
    EXPECT_EQ(veskui::renderer::runtime_api_for(3), 0);
    EXPECT_EQ(veskui::renderer::runtime_api_for(4), -1);
    EXPECT_EQ(veskui::renderer::renderer_api_for(0), 3);
    EXPECT_EQ(veskui::renderer::renderer_api_for(1), 0);
    EXPECT_EQ(veskui::renderer::renderer_api_for(2), 1);
    EXPECT_EQ(veskui::renderer::renderer_api_for(3), 2);
    EXPECT_EQ(veskui::renderer::renderer_api_for(9), 3);
}

TEST(IlvoSettingsMapping, MultisamplingLevel) {
    // Sample-count bits: 1 = one sample, 2 = two, 4 = four, 8 = eight.
    struct Case {
        bool locations;
        uint32_t color, depth;
        int32_t level;
    } cases[] = {
        {false, 0xF, 0xF, 0}, {true, 0x1, 0xF, 0}, {true, 0x3, 0xF, 1}, {true, 0x7, 0x7, 2},
        {true, 0xF, 0xF, 3},  {true, 0xF, 0x7, 2}, {true, 0xB, 0xF, 1}, // eight without four: stops at two
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veskui::renderer::msaa_level_for(c.locations, c.color, c.depth), c.level)
            << c.locations << " " << c.color << " " << c.depth;
    }
}

TEST_F(IlvoContextTest, EqualSettingsChangeNothing) {
    GraphicsConfig a;
    a.res_option = 1;
    const UserConfiguration before = fake->user;
    EXPECT_FALSE(context->apply_graphics_config(a, a));
    EXPECT_TRUE(fake->user_updates.empty());
    EXPECT_TRUE(fake->full_screen.empty());
    EXPECT_EQ(fake->user, before);
}

TEST_F(IlvoContextTest, AnApiChangeAlonePublishesWithoutAResolutionChange) {
    GraphicsConfig a, b;
    b.api_option = 1;
    EXPECT_TRUE(context->apply_graphics_config(a, b));
    ASSERT_EQ(fake->user_updates.size(), 1u);
    EXPECT_FALSE(fake->user_updates[0]);
    EXPECT_EQ(fake->multisampling_updates, 0);
    EXPECT_TRUE(fake->full_screen.empty());
    EXPECT_EQ(fake->user.graphicsAPI, UserConfiguration{}.graphicsAPI); // takes effect at the next start
}

TEST_F(IlvoContextTest, ResolutionMultisamplingAndWindowChanges) {
    struct Case {
        void (*change)(GraphicsConfig&);
        bool resolution_changed;
        int multisampling;
        std::vector<bool> full_screen;
    } cases[] = {
        {[](GraphicsConfig& g) { g.res_option = 2; }, true, 0, {}},
        {[](GraphicsConfig& g) { g.ar_option = 1; }, true, 0, {}},
        {[](GraphicsConfig& g) { g.ds_option = 2; }, true, 0, {}},
        {[](GraphicsConfig& g) { g.msaa_option = 1; }, true, 1, {}},
        {[](GraphicsConfig& g) { g.hr_option = 1; }, false, 0, {}},
        {[](GraphicsConfig& g) { g.wm_option = 1; }, false, 0, {true}},
    };
    for (const Case& c : cases) {
        fake->user_updates.clear();
        fake->multisampling_updates = 0;
        fake->full_screen.clear();
        GraphicsConfig a, b;
        c.change(b);
        EXPECT_TRUE(context->apply_graphics_config(a, b));
        ASSERT_EQ(fake->user_updates.size(), 1u);
        EXPECT_EQ(fake->user_updates[0], c.resolution_changed);
        EXPECT_EQ(fake->multisampling_updates, c.multisampling);
        EXPECT_EQ(fake->full_screen, c.full_screen);
    }
}

TEST_F(IlvoContextTest, RenderScale) {
    fake->user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    const std::pair<uint32_t, float> heights[] = {{720, 3.0f}, {1080, 5.0f}, {0, 1.0f}, {240, 1.0f}, {241, 2.0f}};
    for (const auto& [height, scale] : heights) {
        fake->height = height;
        EXPECT_EQ(context->render_scale(), scale) << height;
    }
    fake->user.resolution = UserConfiguration::Resolution::Manual;
    fake->user.resolutionMultiplier = 2.5;
    EXPECT_EQ(context->render_scale(), 2.5f);
    fake->user.resolution = UserConfiguration::Resolution::Original;
    EXPECT_EQ(context->render_scale(), 1.0f);
}

TEST_F(IlvoContextTest, QueuedRangesAreMaskedToPhysicalAddresses) {
    context->queue_rdp_range(0xA0100000, 0xA0100040);
    ASSERT_EQ(context->pending_rdp_ranges().size(), 1u);
    EXPECT_EQ(context->pending_rdp_ranges()[0], (IlvoContext::RdpRange{0x00100000, 0x00100040}));
}

TEST_F(IlvoContextTest, AGraphicsTaskTrimsEveryRangesFullSync) {
    endWithFullSync(0x140);
    endWithFullSync(0x240);
    context->queue_rdp_range(0x80000100, 0x80000140);
    context->queue_rdp_range(0x80000200, 0x80000240);
    context->queue_rdp_range(0x80000300, 0x80000304); // under 8 bytes: as it is

    uint8_t task[64] = {};
    const uint32_t text = 0x80001000, data = 0xA0002000, list = 0x80003000;
    std::memcpy(task + 16, &text, 4);
    std::memcpy(task + 24, &data, 4);
    std::memcpy(task + 48, &list, 4);
    context->render_task(reinterpret_cast<const OSTask*>(task));

    const std::vector<Call> expected = {
        {0x100, 0x138, false}, {0x200, 0x238, false}, {0x300, 0x304, false}, {0x3000, 0, true}};
    EXPECT_EQ(fake->calls, expected);
    EXPECT_TRUE(context->pending_rdp_ranges().empty());
    EXPECT_EQ(fake->rsp_resets, 1);
    ASSERT_EQ(fake->ucodes.size(), 1u);
    EXPECT_EQ(fake->ucodes[0], std::make_pair(0x1000u, 0x2000u));
}

TEST_F(IlvoContextTest, FieldsRunRangesFromTheEleventhFieldKeepingTheLastSync) {
    uint8_t task[64] = {};
    context->render_task(reinterpret_cast<const OSTask*>(task));
    fake->calls.clear();
    endWithFullSync(0x140);
    endWithFullSync(0x240);
    context->queue_rdp_range(0x100, 0x140);
    context->queue_rdp_range(0x200, 0x240);
    for (int field = 1; field <= 10; ++field) {
        context->present_field();
        EXPECT_TRUE(fake->calls.empty()) << field;
    }
    context->present_field();
    const std::vector<Call> expected = {{0x100, 0x138, false}, {0x200, 0x240, false}};
    EXPECT_EQ(fake->calls, expected);
    EXPECT_EQ(fake->screen_updates, 11);
    // From then on once per field.
    fake->calls.clear();
    context->queue_rdp_range(0x100, 0x140);
    context->present_field();
    EXPECT_EQ(fake->calls, (std::vector<Call>{{0x100, 0x140, false}}));
}

TEST_F(IlvoContextTest, ABlankFrameRunsRangesKeepingTheLastSync) {
    endWithFullSync(0x140);
    context->queue_rdp_range(0x100, 0x140);
    context->show_blank_frame(0x80200000);
    EXPECT_EQ(fake->calls, (std::vector<Call>{{0x100, 0x140, false}}));
    EXPECT_EQ(fake->blank_frames, (std::vector<uint32_t>{0x80200000}));
}

TEST_F(IlvoContextTest, TexturePacksLoadInModOrderWithoutSuppressedOnes) {
    veskui::renderer::enable_texture_pack("c");
    veskui::renderer::enable_texture_pack("a");
    veskui::renderer::enable_texture_pack("b");
    veskui::renderer::suppress_texture_pack("c");
    context->apply_texture_pack_actions();
    ASSERT_EQ(fake->loads.size(), 1u); // one reload for the whole batch
    EXPECT_EQ(fake->loads[0],
              (std::vector<TexturePackDirectory>{{"/mods/b.zip", ""}, {"/mods/a.zip", ""}}));
    EXPECT_EQ(context->enabled_texture_packs(), (std::unordered_set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(context->secondary_disabled_texture_packs(), (std::unordered_set<std::string>{"c"}));

    veskui::renderer::unsuppress_texture_pack("c");
    veskui::renderer::disable_texture_pack("b");
    context->apply_texture_pack_actions();
    ASSERT_EQ(fake->loads.size(), 2u);
    EXPECT_EQ(fake->loads[1],
              (std::vector<TexturePackDirectory>{{"/mods/a.zip", ""}, {"/mods/c.zip", ""}}));

    // Nothing queued: no reload.
    context->apply_texture_pack_actions();
    EXPECT_EQ(fake->loads.size(), 2u);
    EXPECT_EQ(fake->clears, 0);
}

TEST_F(IlvoContextTest, AnUnknownModSortsFirstWithAnEmptyPath) {
    veskui::renderer::enable_texture_pack("a");
    veskui::renderer::enable_texture_pack("x");
    context->apply_texture_pack_actions();
    ASSERT_EQ(fake->loads.size(), 1u);
    EXPECT_EQ(fake->loads[0], (std::vector<TexturePackDirectory>{{"", ""}, {"/mods/a.zip", ""}}));
}

TEST_F(IlvoContextTest, ASecondaryActionWithNothingEnabledClearsThePacks) {
    veskui::renderer::suppress_texture_pack("a");
    context->apply_texture_pack_actions();
    EXPECT_TRUE(fake->loads.empty());
    EXPECT_EQ(fake->clears, 1);
    veskui::renderer::update_texture_packs();
    context->render_task(nullptr); // a task drains the queue first
    EXPECT_EQ(fake->clears, 2);
}

TEST_F(IlvoContextTest, EarlyPresentAndTearDown) {
    context->request_early_present();
    EXPECT_EQ(fake->enhancement.presentation.mode, Ilvo::EnhancementConfiguration::PresentationMode::PresentEarly);
    EXPECT_EQ(fake->enhancement_updates, 1);
    fake->refresh_rate = 144;
    EXPECT_EQ(context->display_refresh_rate(), 144);
    context->tear_down();
    EXPECT_EQ(fake->ends, 1);
}

TEST(IlvoContextSetup, AFailedSetUpLeavesNoRenderer) {
    IlvoContext context(nullptr, std::make_unique<FakeBackend>(), 3, nuvoline::renderer::GraphicsApi::Vulkan);
    EXPECT_FALSE(context.is_usable());
    EXPECT_EQ(context.setup_status(), nuvoline::renderer::SetupStatus::ApiInitFailed);
    EXPECT_EQ(context.api_in_use(), nuvoline::renderer::GraphicsApi::Vulkan);
    // Calls on an unusable context do nothing and do not fault.
    context.present_field();
    context.tear_down();
    EXPECT_EQ(context.render_scale(), 1.0f);
}

vesk::config::OptionDef option(const char* id, vesk::config::OptionKind kind, size_t enum_values) {
    vesk::config::OptionDef o;
    o.id = id;
    o.kind = kind;
    if (kind == vesk::config::OptionKind::Enum) {
        vesk::config::EnumOptionDef e;
        for (size_t i = 0; i < enum_values; ++i) {
            e.choices.push_back({static_cast<uint32_t>(i), "k" + std::to_string(i), "n"});
        }
        o.data = e;
    } else if (kind == vesk::config::OptionKind::Bool) {
        o.data = vesk::config::BoolOptionDef{};
    } else {
        o.data = vesk::config::NumberOptionDef{};
    }
    return o;
}

TEST(IlvoTexturePackOption, TheSpecialOptionMustBeABoolOrATwoValueEnum) {
    // Boxes off: nothing waits for a click, the text still goes to stdout.
    const bool boxes_before = veskui::error_boxes_enabled();
    veskui::set_error_boxes_enabled(false);
    veskui::programconfig::set_program_name("test");
    using K = vesk::config::OptionKind;
    struct Case {
        vesk::config::OptionDef option;
        bool result;
        const char* error;
    } cases[] = {
        {option("other", K::Bool, 0), false, nullptr},
        {option("_vesk_texture_pack_enabled", K::Bool, 0), true, nullptr},
        {option("_vesk_texture_pack_enabled", K::Enum, 2), true, nullptr},
        {option("_vesk_texture_pack_enabled", K::Enum, 3), false,
         "[ERROR] Mod has the special config option id for enabling an HD texture pack "
         "(\"_vesk_texture_pack_enabled\"), but the config option doesn't have exactly 2 values.\n"},
        {option("_vesk_texture_pack_enabled", K::Number, 0), false,
         "[ERROR] Mod has the special config option id for enabling an HD texture pack "
         "(\"_vesk_texture_pack_enabled\"), but the config option is not an enum.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(veskui::renderer::check_texture_pack_option(c.option, true), c.result) << c.option.id;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.error ? c.error : "") << c.option.id;
        // Without report nothing is shown.
        testing::internal::CaptureStdout();
        veskui::renderer::check_texture_pack_option(c.option, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    veskui::set_error_boxes_enabled(boxes_before);
}

} // namespace
