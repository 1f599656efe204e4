// Kept apart: Xlib's internal header defines macros (min, max, Data) that
// clash with the rest of the port.
#include "port_window.h"

#include <X11/Xlibint.h>

namespace vd {

void give_lost_display_scratch_room(void* display) {
    // Fields of the display that Xlib's request macros use directly, so part
    // of its binary interface. Every display's buffer is at least BUFSIZE.
    auto* dpy = static_cast<Display*>(display);
    dpy->bufptr = dpy->buffer;
    dpy->bufmax = dpy->buffer + BUFSIZE;
}

} // namespace vd
