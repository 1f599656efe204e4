// Kept apart: Xlib's internal header defines macros (min, max, Data) that
// clash with the rest of the port.
#include "port_window.h"

#include <X11/Xlibint.h>

#include <atomic>
#include <cstddef>

namespace vd {

// Fields of the display that Xlib's request macros use directly, so part of
// its binary interface.
namespace {

struct NotedRoom {
    std::atomic<void*> display{nullptr};
    std::atomic<ptrdiff_t> room{0};
};
NotedRoom noted_rooms[4];

} // namespace

void note_display_room(void* display) {
    auto* dpy = static_cast<Display*>(display);
    const ptrdiff_t room = dpy->bufmax - dpy->buffer;
    if (room <= BUFSIZE) {
        return; // the other library holds the socket: the room is not known
    }
    for (NotedRoom& noted : noted_rooms) {
        void* none = nullptr;
        if (noted.display.compare_exchange_strong(none, display) || none == display) {
            noted.room.store(room);
            return;
        }
    }
}

void give_lost_display_scratch_room(void* display) {
    auto* dpy = static_cast<Display*>(display);
    // While Xlib holds the socket its limit is the buffer's end; otherwise
    // the room noted while it did, or the least any display's buffer has.
    ptrdiff_t room = dpy->bufmax - dpy->buffer;
    if (room <= BUFSIZE) {
        room = BUFSIZE;
        for (const NotedRoom& noted : noted_rooms) {
            if (noted.display.load() == display) {
                room = noted.room.load();
            }
        }
    }
    dpy->bufptr = dpy->buffer;
    dpy->bufmax = dpy->buffer + room;
}

} // namespace vd
