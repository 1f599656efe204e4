// Enabled mods that carry a texture pack have it queued for loading, with
// the pack's own switch respected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "renderer/ilvo_context.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"

namespace {

namespace fs = std::filesystem;
using veskui::renderer::TexturePackDirectory;

class RecordingBackend final : public veskui::renderer::IlvoBackend {
public:
    Ilvo::UserConfiguration user;
    Ilvo::EnhancementConfiguration enhancement;
    std::vector<std::vector<TexturePackDirectory>> loads;
    int clears = 0;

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
    void update_screen() override {}
    uint32_t display_refresh_rate() override { return 0; }
    uint32_t swap_chain_height() override { return 0; }
    void load_texture_packs(const std::vector<TexturePackDirectory>& packs) override { loads.push_back(packs); }
    void clear_texture_packs() override { ++clears; }
    void end() override {}
};

void writeMod(const fs::path& folder, const std::string& id, const std::string& options) {
    fs::create_directories(folder);
    std::ofstream(folder / "mod.json") << R"({"game_id": "vd", "id": ")" << id << R"(", "display_name": ")" << id
                                       << R"(", "version": "1.0.0", "authors": ["A"], "minimum_vesk_version": "0.0.0")"
                                       << (options.empty() ? "" : R"(, "config_schema": {"options": [)" + options + "]}")
                                       << "}";
}

// The data folder and the mod registry's files and list as they were before.
class RestoredModState {
public:
    RestoredModState() : dir(vesk::app_data_dir()) {
        std::lock_guard lock(vesk::mods::registry_lock());
        mods_json = vesk::mods::registry().mods_json_path;
        mod_config = vesk::mods::registry().mod_config_folder;
    }
    ~RestoredModState() {
        vesk::mods::registry().flush_saves();  // into the test's folder, not the restored one
        {
            std::lock_guard lock(vesk::mods::registry_lock());
            auto& registry = vesk::mods::registry();
            registry.clear_opened();
            registry.set_mods_json_path(mods_json);
            registry.set_mod_config_folder(mod_config);
        }
        vesk::set_app_data_dir(dir);
    }

private:
    fs::path dir, mods_json, mod_config;
};

TEST(TexturePackMods, EnabledModsWithAPackAreQueued) {
    RestoredModState restored;
    std::string pattern = (std::filesystem::temp_directory_path() / "ilvo_pack_mods_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    vesk::set_app_data_dir(root);
    const fs::path mods = root / "mods";
    const std::string packSwitch =
        R"({"id": "_vesk_texture_pack_enabled", "name": "HD textures", "type": "Bool", "default": true})";
    writeMod(mods / "alpha", "alpha", packSwitch);
    writeMod(mods / "beta", "beta", packSwitch);
    writeMod(mods / "gamma", "gamma", ""); // no pack
    writeMod(mods / "delta", "delta", packSwitch);
    {
        std::lock_guard lock(vesk::mods::registry_lock());
        auto& registry = vesk::mods::registry();
        registry.add_game("vd");
        registry.set_mods_json_path(root / "mods.json");
        registry.set_mod_config_folder(root / "mod_config");
        fs::create_directories(root / "mod_config");
        testing::internal::CaptureStdout();
        registry.scan_folder(mods);
        testing::internal::GetCapturedStdout();
        registry.set_enabled("alpha", true, false);
        registry.set_enabled("beta", true, false);
        registry.set_enabled("gamma", true, false);
        registry.set_enabled("delta", false, false);
    }
    // delta is off; beta's own pack switch is off.
    vesk::mods::mod_config("beta")->assign_value("_vesk_texture_pack_enabled", false);

    auto owned = std::make_unique<RecordingBackend>();
    RecordingBackend* backend = owned.get();
    veskui::renderer::IlvoContext context(nullptr, std::move(owned), 0, nuvoline::renderer::GraphicsApi::Vulkan);
    veskui::renderer::queue_enabled_mod_texture_packs("vd");
    context.apply_texture_pack_actions();

    ASSERT_EQ(backend->loads.size(), 1u);
    ASSERT_EQ(backend->loads[0].size(), 1u);
    EXPECT_EQ(backend->loads[0][0].path, vesk::mods::mod_file_for_id("alpha"));
    EXPECT_EQ(context.enabled_texture_packs(), (std::unordered_set<std::string>{"alpha", "beta"}));
    EXPECT_EQ(context.secondary_disabled_texture_packs(), (std::unordered_set<std::string>{"beta"}));

    // Switching beta's pack on through its option loads both, in mod order.
    veskui::renderer::unsuppress_texture_pack("beta");
    context.apply_texture_pack_actions();
    ASSERT_EQ(backend->loads.size(), 2u);
    ASSERT_EQ(backend->loads[1].size(), 2u);
    const bool alphaFirst =
        vesk::mods::mod_order_position("alpha") < vesk::mods::mod_order_position("beta");
    EXPECT_EQ(backend->loads[1][alphaFirst ? 0 : 1].path, vesk::mods::mod_file_for_id("alpha"));
    EXPECT_EQ(backend->loads[1][alphaFirst ? 1 : 0].path, vesk::mods::mod_file_for_id("beta"));

    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
