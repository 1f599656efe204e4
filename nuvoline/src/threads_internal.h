#pragma once
// Shared between the thread and message-queue layers.

#include <cstddef>
#include <cstdint>

namespace nuvoline::detail {

// True while stop_game_threads is bringing the console threads down.
bool stopping();

// On a console thread during the stop: unwinds it.
void check_stop();

// Called inside create_game_thread after the context is registered and before
// its host thread exists (tests place a stop there); null for none.
void set_create_hook(void (*hook)());
// The stop has begun and waits for a create to finish.
bool stop_waits_for_create();

// Host messages for nobody, so that a game thread blocked on the host queue
// wakes up; and dropping whatever is still queued once no game thread is left.
void wake_external_waiters(size_t count);
void discard_external_messages();

} // namespace nuvoline::detail
