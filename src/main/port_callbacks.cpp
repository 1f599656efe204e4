#include "port_callbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crash_handler.h"
#include "nuvoline/ultra.h"
#include "port_options.h"
#include "renderer/ilvo_context.h"
#include "rsp/aspMain.h"
#include "veskinput/controllers.h"

namespace vd {

uint64_t controller_report(int32_t controller, uint64_t active_players, uint32_t accessory) {
    if (controller < 0 || static_cast<uint64_t>(controller) >= active_players) {
        return 0;
    }
    const uint64_t has_accessory = accessory != 2 ? 1 : 0;
    return (has_accessory << 32) | 1;
}

uint64_t controller_device_info(uint32_t controller) {
    const uint64_t players =
        veskinput::is_single_player_mode() ? 1 : std::max<uint64_t>(1, veskinput::get_assigned_player_count());
    const auto index = static_cast<int32_t>(controller);
    if (index < 0) {
        return 0;
    }
    return controller_report(index, players, accessory_for_channel(controller));
}

std::string game_thread_name(const uint8_t* thread) {
    // The first port code on every new game thread, where game code recurses.
    prepare_crash_stack();
    int32_t id;
    std::memcpy(&id, thread + nuvoline::thread_off::id, sizeof(id));
    return "Game " + std::to_string(id);
}

vesk::rsp::MicrocodeFunction rsp_microcode_for_task(const OSTask* task) {
    if (task->type == nuvoline::task_type_audio) {
        return aspMain;
    }
    std::fprintf(stderr, "No RSP microcode registered for task type %u.\n", task->type);
    return nullptr;
}

std::unique_ptr<nuvoline::renderer::RendererContext> make_render_context(uint8_t* rdram, vesk::WindowHandle window,
                                                                         bool developer_mode) {
    auto context = veskui::renderer::make_ilvo_context(rdram, window, veskui::renderer::PresentationMode::PresentEarly,
                                                       developer_mode);
    // Enabled mods with a texture pack have it loaded at the first graphics task.
    veskui::renderer::queue_enabled_mod_texture_packs("vd");
    return context;
}

void on_game_init(uint8_t* rdram, CpuContext*) { set_crash_rdram_base(rdram); }

} // namespace vd
