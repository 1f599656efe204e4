#include "nuvoline/runtime.h"

#include "nuvoline/timers.h"

namespace nuvoline {

void install_callbacks(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer,
                       const AudioCallbacks& audio, const InputCallbacks& input, const EventsCallbacks& events,
                       const ErrorHandlingCallbacks& error, const ThreadCallbacks& threads) {
    install_rsp_callbacks(rsp);
    renderer::install_renderer_callbacks(renderer);
    install_audio_callbacks(audio);
    install_input_callbacks(input);
    install_events_callbacks(events);
    install_error_callbacks(error);
    install_thread_callbacks(threads);
}

void prepare_runtime(uint8_t* rdram, vesk::WindowHandle window) {
    mark_game_thread();
    start_event_threads(rdram, window);
    start_timer_thread(rdram);
    reset_audio_rate();
    start_thread_cleaner();
}

bool stop_console_threads(uint8_t* rdram) {
    stop_timer_thread();
    return stop_game_threads(rdram);
}

} // namespace nuvoline
