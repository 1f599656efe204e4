#pragma once
// The connection to the window system (SDL's video on its X display) and its
// loss. Once the connection is gone Xlib takes no new request on it: each one
// is refused, some by writing through a null pointer. Every call the program
// makes into SDL's video (events, cursors, clipboard, the window, message
// boxes) goes through a WindowSystemCall, which lets it run only while the
// connection is there, and counts the calls under way.

#include <chrono>

namespace vesk {

// The connection is gone. Set by the loss handler, on the thread that met the
// loss, before the connection is released to the others, or by the check that
// finds the loss first. Any thread.
void note_window_system_lost();
bool window_system_lost();

// A check that finds a lost connection before any request is made on it (the
// port's: the connection's own error state). True when it is lost; it then
// notes the loss itself. Null for none.
using WindowSystemCheck = bool (*)();
void set_window_system_check(WindowSystemCheck check);

// Held around calls into SDL's video. True when the calls may be made; false
// once the connection is lost, and then none is made. Nests on one thread.
class WindowSystemCall {
public:
    WindowSystemCall();
    ~WindowSystemCall();
    WindowSystemCall(const WindowSystemCall&) = delete;
    WindowSystemCall& operator=(const WindowSystemCall&) = delete;
    explicit operator bool() const { return usable; }

private:
    bool usable;
};

// After the loss was noted: waits until no other thread is inside a
// WindowSystemCall (the calling thread's own ones do not count), at most
// `limit`. Every call begun after the loss was noted is refused at once, so
// only those already under way are waited for. False when the time ran out.
bool wait_for_window_system_calls(std::chrono::milliseconds limit);

} // namespace vesk
