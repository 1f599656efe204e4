#pragma once
// A program's end at once: std::quick_exit, so that no static destructor
// and no exit handler runs, only what was registered for a quick exit (the
// renderer ends its compile threads there). A leak-checked build checks for
// leaks from an exit handler, which this skips: the check runs here first,
// as it would after a return from main, and a leak ends the program with
// the check's status.

#include <cstdio>
#include <cstdlib>

#if defined(VESK_LEAK_CHECKED_BUILD)
#include <sanitizer/lsan_interface.h>
#endif

namespace vesk {

[[noreturn]] inline void quick_end(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(VESK_LEAK_CHECKED_BUILD)
    __lsan_do_leak_check();
#endif
    std::quick_exit(status);
}

} // namespace vesk
