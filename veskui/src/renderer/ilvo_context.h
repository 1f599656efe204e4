#pragma once
// The renderer as the runtime sees it: settings mapping, set-up result, the
// graphics tasks, RDP ranges, blank frames and video fields on the "Gfx
// Thread", and the texture-pack reloads mods ask for.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "nuvoline/renderer.h"
#include "vesk/config/option.h"

namespace cresk {
struct RenderDevice;
} // namespace cresk

namespace Ilvo {
class Application;
struct UserConfiguration;
struct EnhancementConfiguration;
} // namespace Ilvo

namespace veskui::renderer {

// How the context presents frames; the port asks for PresentEarly.
enum class PresentationMode : int32_t {
    Console = 0,
    SkipBuffering = 1,
    PresentEarly = 2,
};

// One pack for the texture cache: a mod's folder or archive.
struct TexturePackDirectory {
    std::filesystem::path path;
    std::string archive_name;
    friend bool operator==(const TexturePackDirectory&, const TexturePackDirectory&) = default;
};

// What the context drives: the renderer application in the program, fakes in
// tests. Every call comes from the "Gfx Thread".
class IlvoBackend {
public:
    virtual ~IlvoBackend() = default;
    virtual Ilvo::UserConfiguration& user_config() = 0;
    virtual Ilvo::EnhancementConfiguration& enhancement_config() = 0;
    virtual void update_user_config(bool resolution_changed) = 0;
    virtual void update_enhancement_config() = 0;
    virtual void update_multisampling() = 0;
    virtual void set_full_screen(bool on) = 0;
    virtual void process_display_lists(uint32_t start, uint32_t end, bool is_display_list) = 0;
    virtual void reset_rsp() = 0;
    virtual void load_ucode(uint32_t text_address, uint32_t data_address) = 0;
    // Fills a 320 x 240 16-bit image at the address with the current fill
    // colour and submits it as a frame.
    virtual void blank_frame(uint32_t address) = 0;
    virtual void update_screen() = 0;
    virtual uint32_t display_refresh_rate() = 0;
    virtual uint32_t swap_chain_height() = 0;
    virtual void load_texture_packs(const std::vector<TexturePackDirectory>& packs) = 0;
    virtual void clear_texture_packs() = 0;
    virtual void end() = 0;
};

// The backend over a renderer application that is set up already.
std::unique_ptr<IlvoBackend> make_application_backend(std::unique_ptr<Ilvo::Application> application, uint8_t* rdram);

// The mod registry as the texture packs need it; tests replace it.
struct ModLookup {
    int64_t (*order_position)(const std::string& mod_id) = nullptr; // -1 unknown
    std::filesystem::path (*file_for_id)(const std::string& mod_id) = nullptr;
    static ModLookup registry();
};

class IlvoContext final : public nuvoline::renderer::RendererContext {
public:
    struct RdpRange {
        uint32_t start = 0;
        uint32_t end = 0;
        friend bool operator==(const RdpRange&, const RdpRange&) = default;
    };

    // Builds and sets up the renderer on the window.
    IlvoContext(uint8_t* rdram, vesk::WindowHandle window, PresentationMode mode, bool developer_mode);
    // Adopts a backend that is set up already (setup_result 0) or none.
    IlvoContext(uint8_t* rdram, std::unique_ptr<IlvoBackend> backend, int32_t setup_result,
                nuvoline::renderer::GraphicsApi active_api, ModLookup mods = ModLookup::registry());
    ~IlvoContext() override;

    bool is_usable() override;
    nuvoline::renderer::SetupStatus setup_status() override;
    nuvoline::renderer::GraphicsApi api_in_use() override;
    bool apply_graphics_config(const nuvoline::renderer::GraphicsConfig& old_config,
                               const nuvoline::renderer::GraphicsConfig& new_config) override;
    void request_early_present() override;
    void render_task(const OSTask* task) override;
    void queue_rdp_range(uint32_t start, uint32_t end) override;
    void show_blank_frame(uint32_t framebuffer) override;
    void present_field() override;
    void tear_down() override;
    int32_t display_refresh_rate() override;
    float render_scale() override;

    const std::vector<RdpRange>& pending_rdp_ranges() const { return pending_ranges; }
    const std::unordered_set<std::string>& enabled_texture_packs() const { return enabled_packs; }
    const std::unordered_set<std::string>& secondary_disabled_texture_packs() const { return secondary_disabled; }
    // Drains the texture-pack action queue; reloads the packs when any came.
    void apply_texture_pack_actions();

private:
    void run_pending_rdp_ranges(bool keep_last_sync);

    uint8_t* rdram = nullptr;
    int32_t setup_result = 0;
    nuvoline::renderer::GraphicsApi active_api = nuvoline::renderer::GraphicsApi::Auto;
    std::unique_ptr<IlvoBackend> app;
    ModLookup mods;
    std::unordered_set<std::string> enabled_packs;
    std::unordered_set<std::string> secondary_disabled;
    int32_t reported_refresh_rate = 0;
    std::vector<RdpRange> pending_ranges;
    int32_t refreshes_since_task = 0;
};

std::unique_ptr<nuvoline::renderer::RendererContext> make_ilvo_context(uint8_t* rdram, vesk::WindowHandle window,
                                                                       PresentationMode mode, bool developer_mode);

// The runtime's settings into the renderer's (resolution, aspect, multisampling,
// refresh rate, colour precision, buffering).
void map_graphics_config(const nuvoline::renderer::GraphicsConfig& config, Ilvo::UserConfiguration& user);
// The renderer's API numbering (D3D12, Vulkan, Metal, Automatic) to the
// runtime's; -1 for a value outside it.
int32_t runtime_api_for(int32_t renderer_api);
// The runtime's api_option to the renderer's API.
int32_t renderer_api_for(int32_t api_option);
// The multisampling level (0 none ... 3 eight samples) that both the colour
// and the depth format allow; 0 without programmable sample locations.
int32_t msaa_level_for(bool sample_locations, uint32_t color_sample_counts, uint32_t depth_sample_counts);

// 0 until a set-up succeeded.
int32_t max_msaa_level();
// Stores the level the device allows and has the graphics tab grey the
// choices beyond it; the graphics tab must exist.
void publish_msaa_level(cresk::RenderDevice& device);

inline constexpr const char* texture_pack_option_id = "_vesk_texture_pack_enabled";
// True when the option switches the mod's texture pack; a badly formed one
// with that id is reported when report is set.
bool check_texture_pack_option(const vesk::config::OptionDef& option, bool report);
void suppress_texture_pack(const std::string& mod_id);
void unsuppress_texture_pack(const std::string& mod_id);
// Queue a pack's enable or disable for a mod that carries one; any thread.
void enable_texture_pack(const std::string& mod_id);
void disable_texture_pack(const std::string& mod_id);
void update_texture_packs();
// Queues enable actions for every enabled mod of the game whose options carry
// the pack switch, and a secondary disable where that switch is off.
void queue_enabled_mod_texture_packs(const std::string& mod_game_id);

} // namespace veskui::renderer
