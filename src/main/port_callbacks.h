#pragma once
// The port's answers to the runtime's questions: controller presence, host
// thread names, the audio microcode and the renderer context.

#include <cstdint>
#include <memory>
#include <string>

#include "nuvoline/renderer.h"
#include "vesk/rsp.h"

namespace vd {

// Low word 1 (a standard controller) or 0 (nothing connected); high word 1
// when the controller holds an accessory. Only the first active_players
// controllers are connected; accessory 2 means none.
uint64_t controller_report(int32_t controller, uint64_t active_players, uint32_t accessory);

// The runtime's pad_device_info: one player in single-player mode, else the
// assigned players (at least one).
uint64_t controller_device_info(uint32_t controller);

// "Game " and the console thread's id (thread is a host pointer to its OSThread).
// Called on the new game thread as it starts: it also gives the thread its
// crash stack (prepare_crash_stack).
std::string game_thread_name(const uint8_t* thread);

// Audio tasks run the audio microcode; any other task type has none.
vesk::rsp::MicrocodeFunction rsp_microcode_for_task(const OSTask* task);

std::unique_ptr<nuvoline::renderer::RendererContext> make_render_context(uint8_t* rdram, vesk::WindowHandle window,
                                                                         bool developer_mode);

// The game-initialisation callback: the crash handler learns the console memory base.
void on_game_init(uint8_t* rdram, CpuContext* ctx);

} // namespace vd
