// Files dragged onto the program's window from a second X client, as a file
// manager does it (the XDND messages, the selection answered from a window of
// this client's own).
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "x_driver.h"

namespace smoke {

class DragSource {
public:
    explicit DragSource(Driver& driver) : d(driver) {}

    // The start of a drag (enter, then positions) naming a source window
    // that no longer exists, as when a file manager quits mid-drag: the
    // program's answers go to a dead window. Returns that window's id; 0 when
    // the program's window takes no drops.
    Window drag_from_destroyed_window(int positions);
    // A whole drag of the files onto the middle of the window: true when the
    // window accepted it and said it was finished.
    bool drop(const std::vector<std::filesystem::path>& files, int seconds = 15);

    // Each X event the driver reads: the selection requests and the window's answers.
    void handle(const XEvent& ev);

private:
    Driver& d;
    Window source = 0;
    std::string uri_list;
    bool status_seen = false, drop_accepted = false, finished_seen = false;

    Atom atom(const char* name);
    long version();
    void send(Atom type, const std::vector<long>& l);
    void answer_selection(const XSelectionRequestEvent& req);
};

} // namespace smoke
