#pragma once
// How the runtime sets the console-OS layer up and brings it down.

#include <cstdint>

#include "nuvoline/audio.h"
#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "nuvoline/input.h"
#include "nuvoline/renderer.h"
#include "nuvoline/threads.h"
#include "vesk/game.h"

namespace nuvoline {

// Once, before any thread starts.
void install_callbacks(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer,
                       const AudioCallbacks& audio, const InputCallbacks& input, const EventsCallbacks& events,
                       const ErrorHandlingCallbacks& error, const ThreadCallbacks& threads);

// On the "Game Start Thread": marks it as a game thread, starts the event
// threads (the renderer's failure ends the start), the "Timer Thread", resets
// the audio rate and starts the thread cleaner.
void prepare_runtime(uint8_t* rdram, vesk::WindowHandle window);

// The stop sequence's last step before console memory is released, after the
// event threads and the thread cleaner were joined: ends the "Timer Thread"
// and every console thread. False when a console thread did not stop; the
// memory must then stay mapped.
bool stop_console_threads(uint8_t* rdram);

} // namespace nuvoline
