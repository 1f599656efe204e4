#include "renderer/ilvo_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include <concurrentqueue.h>

#include "core/ilvo_application.h"
#include "core/ilvo_shared_queue_state.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"
#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "screens/ui_config.h"
#include "textures/ilvo_texture_cache.h"
#include "vesk/config/config.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"

namespace veskui::renderer {

namespace {

using Ilvo::UserConfiguration;

struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
struct TexturePackUpdateAction {};

using TexturePackAction = std::variant<TexturePackEnableAction, TexturePackDisableAction,
                                       TexturePackSecondaryEnableAction, TexturePackSecondaryDisableAction,
                                       TexturePackUpdateAction>;

moodycamel::ConcurrentQueue<TexturePackAction> texture_pack_action_queue(1024);

std::atomic<int32_t> msaa_level{0};

// The port's stand-ins for console parts the renderer is handed but never reads.
uint8_t rom_header_storage[64];
uint8_t dmem_storage[4096];
uint8_t imem_storage[4096];
uint32_t mi_interrupt_storage;
uint32_t dp_register_storage[8];

void no_interrupt_check() {}

int64_t registry_order_position(const std::string& mod_id) {
    const size_t position = vesk::mods::mod_order_position(mod_id);
    return position == vesk::mods::no_index ? -1 : static_cast<int64_t>(position);
}

std::filesystem::path registry_file_for_id(const std::string& mod_id) { return vesk::mods::mod_file_for_id(mod_id); }

// The application behind the context.
class ApplicationBackend final : public IlvoBackend {
public:
    ApplicationBackend(std::unique_ptr<Ilvo::Application> application, uint8_t* rdram)
        : app(std::move(application)), rdram(rdram) {}

    UserConfiguration& user_config() override { return app->userConfig; }
    Ilvo::EnhancementConfiguration& enhancement_config() override { return app->enhancementConfig; }
    void update_user_config(bool resolution_changed) override { app->updateUserConfig(resolution_changed); }
    void update_enhancement_config() override { app->updateEnhancementConfig(); }
    void update_multisampling() override { app->updateMultisampling(); }
    void set_full_screen(bool on) override { app->setFullScreen(on); }
    void process_display_lists(uint32_t start, uint32_t end, bool is_display_list) override {
        app->processDisplayLists(rdram, start, end, is_display_list);
    }
    void reset_rsp() override {
        if (app->state) {
            app->state->rsp.reset();
        }
    }
    void load_ucode(uint32_t text_address, uint32_t data_address) override {
        if (app->displayListProcessor) {
            app->displayListProcessor->loadUCodeGBI(text_address, data_address, true);
        }
    }
    void blank_frame(uint32_t address) override {
        Ilvo::State* state = app->state.get();
        if (state == nullptr) {
            return;
        }
        state->startDisplayListTimer();
        // Fill cycle type; perspective, bilinear filter and filter conversion
        // on, alpha dither off.
        state->rdp.setColorImage(0, 2, 320, address);
        state->rdp.setOtherMode(0x382C30, 0);
        // A fill's lower right is inclusive: the image's own scissor keeps
        // it off the row after the image, the first of the other blank
        // image. The game's scissor comes back after.
        state->rdp.pushScissor();
        state->rdp.setScissor(0, 0, 0, 1280, 960);
        state->rdp.fillRect(0, 0, 1280, 960);
        state->flush();
        state->rdp.popScissor();
        state->endDisplayListTimer();
    }
    void update_screen() override { app->updateScreen(); }
    uint32_t display_refresh_rate() override {
        return app->sharedQueueState ? app->sharedQueueState->displayRefreshRate.load() : 0;
    }
    uint32_t swap_chain_height() override {
        return app->sharedQueueState ? app->sharedQueueState->swapChainHeight.load() : 0;
    }
    void load_texture_packs(const std::vector<TexturePackDirectory>& packs) override {
        if (!app->textureCache) {
            return;
        }
        std::vector<Ilvo::ReplacementDirectory> directories;
        directories.reserve(packs.size());
        for (const TexturePackDirectory& pack : packs) {
            directories.push_back({pack.path, pack.archive_name});
        }
        // A pack the cache cannot open is left out, told; the others load.
        app->textureCache->loadReplacementDirectories(directories);
    }
    void clear_texture_packs() override {
        if (app->textureCache) {
            app->textureCache->clearReplacementDirectories();
        }
    }
    void end() override { app->end(); }

private:
    std::unique_ptr<Ilvo::Application> app;
    uint8_t* rdram;
};

} // namespace

std::unique_ptr<IlvoBackend> make_application_backend(std::unique_ptr<Ilvo::Application> application, uint8_t* rdram) {
    return std::make_unique<ApplicationBackend>(std::move(application), rdram);
}

ModLookup ModLookup::registry() { return ModLookup{&registry_order_position, &registry_file_for_id}; }

void map_graphics_config(const nuvoline::renderer::GraphicsConfig& c, UserConfiguration& u) {
    // Above the largest choice (4) a factor sizes the targets past what a
    // device can hold (and 2 * f overflows for the largest): taken as Off.
    const int32_t f = c.ds_option >= 2 && c.ds_option <= 4 ? c.ds_option : 1;
    switch (c.res_option) {
    case 0:
        u.resolution = UserConfiguration::Resolution::Manual;
        u.resolutionMultiplier = static_cast<double>(f);
        u.downsampleMultiplier = f;
        break;
    case 1:
        u.resolution = UserConfiguration::Resolution::Manual;
        u.resolutionMultiplier = static_cast<double>(2 * f);
        u.downsampleMultiplier = f;
        break;
    default:
        u.resolution = UserConfiguration::Resolution::WindowIntegerScale;
        u.downsampleMultiplier = 1;
        break;
    }
    switch (c.hr_option) {
    case 1:
        u.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        u.extAspectTarget = 16.0 / 9.0;
        break;
    case 2: u.extAspectRatio = UserConfiguration::AspectRatio::Expand; break;
    default: u.extAspectRatio = UserConfiguration::AspectRatio::Original; break;
    }
    u.aspectRatio = static_cast<UserConfiguration::AspectRatio>(c.ar_option);
    u.antialiasing = static_cast<UserConfiguration::Antialiasing>(c.msaa_option);
    u.refreshRate = static_cast<UserConfiguration::RefreshRate>(c.rr_option);
    u.refreshRateTarget = c.rr_manual_value;
    switch (c.hpfb_option) {
    case 0: u.internalColorFormat = UserConfiguration::InternalColorFormat::Automatic; break;
    case 1: u.internalColorFormat = UserConfiguration::InternalColorFormat::High; break;
    case 2: u.internalColorFormat = UserConfiguration::InternalColorFormat::Standard; break;
    default: break;
    }
    u.displayBuffering = UserConfiguration::DisplayBuffering::Triple;
}

int32_t runtime_api_for(int32_t renderer_api) {
    static constexpr int32_t table[] = {1, 2, 3, 0};
    return renderer_api >= 0 && renderer_api < 4 ? table[renderer_api] : -1;
}

int32_t renderer_api_for(int32_t api_option) {
    switch (api_option) {
    case 1: return static_cast<int32_t>(UserConfiguration::GraphicsAPI::D3D12);
    case 2: return static_cast<int32_t>(UserConfiguration::GraphicsAPI::Vulkan);
    case 3: return static_cast<int32_t>(UserConfiguration::GraphicsAPI::Metal);
    default: return static_cast<int32_t>(UserConfiguration::GraphicsAPI::Automatic);
    }
}

int32_t msaa_level_for(bool sample_locations, uint32_t color_counts, uint32_t depth_counts) {
    if (!sample_locations) {
        return 0;
    }
    const uint32_t both = color_counts & depth_counts;
    int32_t level = 0;
    for (int32_t n = 1; n <= 3; ++n) {
        if ((both & (1u << n)) == 0) {
            break;
        }
        level = n;
    }
    return level;
}

int32_t max_msaa_level() { return msaa_level.load(); }

void publish_msaa_level(cresk::RenderDevice& device) {
    const bool locations = device.getCapabilities().sampleLocations;
    msaa_level.store(msaa_level_for(locations, device.supportedSampleCounts(cresk::RenderFormat::R8G8B8A8_UNORM),
                                    device.supportedSampleCounts(cresk::RenderFormat::D32_FLOAT)));
    // The graphics tab greys the multisampling choices the device cannot do.
    veskui::config::set_msaa_availability(locations);
}

IlvoContext::IlvoContext(uint8_t* rdram_, vesk::WindowHandle window, PresentationMode mode, bool developer_mode)
    : rdram(rdram_), mods(ModLookup::registry()) {
    // The UI draws over every presented frame; its init hook sizes itself by the window.
    veskui::set_main_window(static_cast<SDL_Window*>(window.window));
    veskui::set_render_hooks();

    const nuvoline::ViRegisters* vi = nuvoline::vi_registers();
    Ilvo::ConsoleLink link;
    link.hostWindow = static_cast<SDL_Window*>(window.window);
    link.hostWindowThreadId = window.thread_id;
    link.romHeader = rom_header_storage;
    link.rdram = rdram;
    link.dmem = dmem_storage;
    link.imem = imem_storage;
    link.miInterrupt = &mi_interrupt_storage;
    link.dpRegisters = dp_register_storage;
    if (vi != nullptr) {
        link.viStatus = &vi->status;
        link.viOrigin = &vi->origin;
        link.viWidth = &vi->width;
        link.viInterrupt = &vi->intr;
        link.viCurrent = &vi->current;
        link.viBurst = &vi->burst;
        link.viVSync = &vi->v_sync;
        link.viHSync = &vi->h_sync;
        link.viLeap = &vi->leap;
        link.viHStart = &vi->h_start;
        link.viVStart = &vi->v_start;
        link.viVBurst = &vi->v_burst;
        link.viXScale = &vi->x_scale;
        link.viYScale = &vi->y_scale;
    }
    link.checkInterrupts = &no_interrupt_check;

    Ilvo::ApplicationConfiguration config;
    config.appId = "ilvo";
    config.dataPath.clear();
    config.detectDataPath = true;
    config.useConfigurationFile = false;

    auto application = std::make_unique<Ilvo::Application>(link, config);
    const nuvoline::renderer::GraphicsConfig settings = nuvoline::renderer::current_graphics_config();
    map_graphics_config(settings, application->userConfig);
    application->userConfig.developerMode = developer_mode;
    application->enhancementConfig.f3dex.forceBranch = true;
    application->enhancementConfig.textures.scaleLOD = true;
    application->enhancementConfig.presentation.mode =
        static_cast<Ilvo::EnhancementConfiguration::PresentationMode>(mode);
    application->userConfig.graphicsAPI =
        static_cast<UserConfiguration::GraphicsAPI>(renderer_api_for(settings.api_option));

    const int32_t result = application->setup(window.thread_id);
    if (result < 0 || result > 4) {
        // The renderer's threads run by now: the fatal exit runs no static
        // destructors under them, as exit() would.
        std::fprintf(stderr, "Unhandled `Ilvo::Application::SetupResult` ?\n");
        NUVOLINE_FATAL_EXIT(1);
    }
    setup_result = result;
    const int32_t api = runtime_api_for(static_cast<int32_t>(application->resolvedGraphicsAPI));
    if (api < 0) {
        std::fprintf(stderr, "Unhandled `Ilvo::UserConfiguration::GraphicsAPI` ?\n");
        NUVOLINE_FATAL_EXIT(1);
    }
    active_api = static_cast<nuvoline::renderer::GraphicsApi>(api);
    if (setup_result != 0) {
        application.reset();
        return;
    }

    application->setFullScreen(settings.wm_option == 1);
    publish_msaa_level(*application->device);
    app = make_application_backend(std::move(application), rdram);
}

IlvoContext::IlvoContext(uint8_t* rdram_, std::unique_ptr<IlvoBackend> backend, int32_t result,
                         nuvoline::renderer::GraphicsApi api, ModLookup lookup)
    : rdram(rdram_), setup_result(result), active_api(api), app(std::move(backend)), mods(lookup) {
    if (setup_result != 0) {
        app.reset();
    }
}

IlvoContext::~IlvoContext() {
    pending_ranges.clear();
    enabled_packs.clear();
    secondary_disabled.clear();
    app.reset();
}

bool IlvoContext::is_usable() { return app != nullptr; }

nuvoline::renderer::SetupStatus IlvoContext::setup_status() {
    return static_cast<nuvoline::renderer::SetupStatus>(setup_result);
}

nuvoline::renderer::GraphicsApi IlvoContext::api_in_use() { return active_api; }

bool IlvoContext::apply_graphics_config(const nuvoline::renderer::GraphicsConfig& old_config,
                                        const nuvoline::renderer::GraphicsConfig& new_config) {
    if (old_config.same_values(new_config)) {
        return false;
    }
    if (!app) {
        return true;
    }
    if (old_config.wm_option != new_config.wm_option) {
        app->set_full_screen(new_config.wm_option == 1);
    }
    map_graphics_config(new_config, app->user_config());
    const bool resolution_changed =
        old_config.res_option != new_config.res_option || old_config.ar_option != new_config.ar_option ||
        old_config.msaa_option != new_config.msaa_option || old_config.ds_option != new_config.ds_option;
    app->update_user_config(resolution_changed);
    if (old_config.msaa_option != new_config.msaa_option) {
        app->update_multisampling();
    }
    return true;
}

void IlvoContext::request_early_present() {
    if (!app) {
        return;
    }
    app->enhancement_config().presentation.mode = Ilvo::EnhancementConfiguration::PresentationMode::PresentEarly;
    app->update_enhancement_config();
}

void IlvoContext::run_pending_rdp_ranges(bool keep_last_sync) {
    apply_texture_pack_actions();
    for (size_t i = 0; i < pending_ranges.size(); ++i) {
        const uint32_t start = pending_ranges[i].start;
        uint32_t end = pending_ranges[i].end;
        const bool last = i + 1 == pending_ranges.size();
        if ((!last || !keep_last_sync) && start + 8 <= end && rdram != nullptr) {
            uint32_t word;
            std::memcpy(&word, rdram + (end - 8), sizeof(word));
            if ((word >> 24) == 0xE9) {
                end -= 8; // the runtime raises the DP interrupt itself
            }
        }
        if (app) {
            app->process_display_lists(start, end, false);
        }
    }
    pending_ranges.clear();
}

void IlvoContext::render_task(const OSTask* task) {
    apply_texture_pack_actions();
    if (!pending_ranges.empty()) {
        run_pending_rdp_ranges(false);
    }
    refreshes_since_task = 0;
    if (!app || task == nullptr) {
        return;
    }
    const auto* words = reinterpret_cast<const uint8_t*>(task);
    uint32_t text, data, list;
    std::memcpy(&text, words + 16, 4);
    std::memcpy(&data, words + 24, 4);
    std::memcpy(&list, words + 48, 4);
    app->reset_rsp();
    app->load_ucode(text & 0x3FFFFFF, data & 0x3FFFFFF);
    app->process_display_lists(list & 0x3FFFFFF, 0, true);
}

void IlvoContext::queue_rdp_range(uint32_t start, uint32_t end) {
    pending_ranges.push_back({start & 0x3FFFFFF, end & 0x3FFFFFF});
}

void IlvoContext::show_blank_frame(uint32_t framebuffer) {
    if (!pending_ranges.empty()) {
        run_pending_rdp_ranges(true);
    }
    if (app) {
        app->blank_frame(framebuffer);
    }
}

void IlvoContext::present_field() {
    const int32_t before = refreshes_since_task++;
    if (before >= 10 && !pending_ranges.empty()) {
        run_pending_rdp_ranges(true);
    }
    if (!app) {
        return;
    }
    const auto rate = static_cast<int32_t>(app->display_refresh_rate());
    if (rate != reported_refresh_rate) {
        if (rate != 0) {
            veskui::config::update_refresh_rate_option(static_cast<uint32_t>(rate));
        }
        reported_refresh_rate = rate;
    }
    app->update_screen();
}

void IlvoContext::tear_down() {
    if (app) {
        app->end();
    }
}

int32_t IlvoContext::display_refresh_rate() {
    return app ? static_cast<int32_t>(app->display_refresh_rate()) : 0;
}

float IlvoContext::render_scale() {
    if (!app) {
        return 1.0f;
    }
    const UserConfiguration& u = app->user_config();
    switch (u.resolution) {
    case UserConfiguration::Resolution::Manual: return static_cast<float>(u.resolutionMultiplier);
    case UserConfiguration::Resolution::WindowIntegerScale: {
        const uint32_t height = app->swap_chain_height();
        if (height == 0) {
            return 1.0f;
        }
        return static_cast<float>(std::max(1u, (height + 239u) / 240u));
    }
    default: return 1.0f;
    }
}

void IlvoContext::apply_texture_pack_actions() {
    TexturePackAction action;
    bool reload = false;
    while (texture_pack_action_queue.try_dequeue(action)) {
        reload = true;
        std::visit(
            [this](auto& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, TexturePackEnableAction>) {
                    enabled_packs.insert(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackDisableAction>) {
                    enabled_packs.erase(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackSecondaryEnableAction>) {
                    secondary_disabled.erase(a.mod_id);
                } else if constexpr (std::is_same_v<T, TexturePackSecondaryDisableAction>) {
                    secondary_disabled.insert(a.mod_id);
                }
            },
            action);
    }
    if (!reload) {
        return;
    }
    std::vector<std::string> ids;
    for (const std::string& id : enabled_packs) {
        if (secondary_disabled.count(id) == 0) {
            ids.push_back(id);
        }
    }
    std::vector<std::pair<int64_t, std::string>> ordered;
    ordered.reserve(ids.size());
    for (std::string& id : ids) {
        const int64_t position = mods.order_position != nullptr ? mods.order_position(id) : -1;
        ordered.emplace_back(position, std::move(id));
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TexturePackDirectory> packs;
    packs.reserve(ordered.size());
    for (const auto& entry : ordered) {
        packs.push_back({mods.file_for_id != nullptr ? mods.file_for_id(entry.second) : std::filesystem::path(), {}});
    }
    if (!app) {
        return;
    }
    if (packs.empty()) {
        app->clear_texture_packs();
    } else {
        app->load_texture_packs(packs);
    }
}

std::unique_ptr<nuvoline::renderer::RendererContext> make_ilvo_context(uint8_t* rdram, vesk::WindowHandle window,
                                                                       PresentationMode mode, bool developer_mode) {
    return std::make_unique<IlvoContext>(rdram, window, mode, developer_mode);
}

bool check_texture_pack_option(const vesk::config::OptionDef& option, bool report) {
    if (option.id != texture_pack_option_id) {
        return false;
    }
    if (option.kind == vesk::config::OptionKind::Bool) {
        return true;
    }
    const std::string start = "Mod has the special config option id for enabling an HD texture pack (\"" + option.id +
                              "\"), but the config option ";
    if (option.kind == vesk::config::OptionKind::Enum) {
        const auto* def = std::get_if<vesk::config::EnumOptionDef>(&option.data);
        if (def != nullptr && def->choices.size() == 2) {
            return true;
        }
        if (report) {
            show_error_message(start + "doesn't have exactly 2 values.");
        }
        return false;
    }
    if (report) {
        show_error_message(start + "is not an enum.");
    }
    return false;
}

void suppress_texture_pack(const std::string& mod_id) {
    texture_pack_action_queue.enqueue(TexturePackSecondaryDisableAction{mod_id});
}

void unsuppress_texture_pack(const std::string& mod_id) {
    texture_pack_action_queue.enqueue(TexturePackSecondaryEnableAction{mod_id});
}

void enable_texture_pack(const std::string& mod_id) {
    texture_pack_action_queue.enqueue(TexturePackEnableAction{mod_id});
}

void disable_texture_pack(const std::string& mod_id) {
    texture_pack_action_queue.enqueue(TexturePackDisableAction{mod_id});
}

void update_texture_packs() { texture_pack_action_queue.enqueue(TexturePackUpdateAction{}); }

void queue_enabled_mod_texture_packs(const std::string& mod_game_id) {
    for (const vesk::mods::ModSummary& summary : vesk::mods::mod_summaries_for_game(mod_game_id)) {
        const vesk::config::OptionTable& table = vesk::mods::mod_option_table(summary.mod_id);
        const auto it = std::find_if(table.options.begin(), table.options.end(), [](const auto& o) {
            return check_texture_pack_option(o, false);
        });
        if (it == table.options.end()) {
            continue;
        }
        if (!vesk::mods::mod_is_enabled(summary.mod_id)) {
            disable_texture_pack(summary.mod_id);
            continue;
        }
        enable_texture_pack(summary.mod_id);
        bool on = true;
        if (const vesk::config::Config* config = vesk::mods::mod_config(summary.mod_id)) {
            const vesk::config::OptionValue value = config->current_value(it->id);
            if (const bool* b = std::get_if<bool>(&value)) {
                on = *b;
            } else if (const uint32_t* e = std::get_if<uint32_t>(&value)) {
                on = *e != 0;
            }
        }
        on ? unsuppress_texture_pack(summary.mod_id) : suppress_texture_pack(summary.mod_id);
    }
}

} // namespace veskui::renderer
