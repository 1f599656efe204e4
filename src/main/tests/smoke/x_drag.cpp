#include "x_drag.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace smoke {

namespace fs = std::filesystem;

Atom DragSource::atom(const char* name) { return XInternAtom(d.dpy, name, False); }

// The protocol version the window offers (its XdndAware), at most 5; 0 when none.
long DragSource::version() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.dpy, d.win, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success || count == 0) {
        if (data != nullptr) XFree(data);
        return 0;
    }
    const long offered = std::min<long>(5, long(*reinterpret_cast<unsigned long*>(data)));
    XFree(data);
    return offered;
}

void DragSource::send(Atom type, const std::vector<long>& l) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d.dpy;
    ev.xclient.window = d.win;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    for (size_t i = 0; i < 5 && i < l.size(); ++i) ev.xclient.data.l[i] = l[i];
    XSendEvent(d.dpy, d.win, False, NoEventMask, &ev);
    XFlush(d.dpy);
}

Window DragSource::drag_from_destroyed_window(int positions) {
    const long offered = version();
    if (offered == 0) return 0;
    const Window gone = XCreateSimpleWindow(d.dpy, d.root, 0, 0, 1, 1, 0, 0, 0);
    XSync(d.dpy, False);
    XDestroyWindow(d.dpy, gone);
    XSync(d.dpy, False);
    send(atom("XdndEnter"), {long(gone), offered << 24, long(atom("text/uri-list")), 0, 0});
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d.dpy, d.win, d.root, 640, 360, &rx, &ry, &child);
    for (int i = 0; i < positions; ++i) {
        send(atom("XdndPosition"),
             {long(gone), 0, (long(rx + i) << 16) | long(ry), CurrentTime, long(atom("XdndActionCopy"))});
    }
    return gone;
}

bool DragSource::drop(const std::vector<fs::path>& files, int seconds) {
    uri_list.clear();
    for (const fs::path& file : files) uri_list += "file://" + fs::absolute(file).string() + "\r\n";
    status_seen = drop_accepted = finished_seen = false;
    const long offered = version();
    if (offered == 0) return false;
    source = XCreateSimpleWindow(d.dpy, d.root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d.dpy, atom("XdndSelection"), source, CurrentTime);
    send(atom("XdndEnter"), {long(source), offered << 24, long(atom("text/uri-list")), 0, 0});
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d.dpy, d.win, d.root, 640, 360, &rx, &ry, &child);
    send(atom("XdndPosition"), {long(source), 0, (long(rx) << 16) | long(ry), CurrentTime, long(atom("XdndActionCopy"))});
    if (!d.wait_for([&] { return status_seen; }, seconds) || !drop_accepted) return false;
    send(atom("XdndDrop"), {long(source), 0, CurrentTime, 0, 0});
    return d.wait_for([&] { return finished_seen; }, seconds);
}

void DragSource::handle(const XEvent& ev) {
    if (ev.type == SelectionRequest) {
        answer_selection(ev.xselectionrequest);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndStatus")) {
        status_seen = true;
        drop_accepted = (ev.xclient.data.l[1] & 1) != 0;
    } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndFinished")) {
        finished_seen = true;
    }
}

void DragSource::answer_selection(const XSelectionRequestEvent& req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = req.display;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    if (req.target == atom("text/uri-list") && req.property != None) {
        XChangeProperty(d.dpy, req.requestor, req.property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri_list.data()), int(uri_list.size()));
        reply.xselection.property = req.property;
    }
    XSendEvent(d.dpy, req.requestor, False, NoEventMask, &reply);
    XFlush(d.dpy);
}

} // namespace smoke
