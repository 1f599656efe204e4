#pragma once
// The calling thread opens files as a user's program does, by their modes: a
// root's override of them is dropped from its effective rights while this
// lives (a user has none to drop), so that a file without the right to read
// it, or a folder without the right to look in it, is refused to a test run
// as root too. Capabilities are the thread's own: other threads keep theirs.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::test {

class ReadByModes {
public:
    ReadByModes() {
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        held = syscall(SYS_capset, &header, lowered) == 0;
    }
    ~ReadByModes() {
        if (held) syscall(SYS_capset, &header, saved);
    }
    ReadByModes(const ReadByModes&) = delete;
    ReadByModes& operator=(const ReadByModes&) = delete;

    // The override is dropped (or there was none: not root).
    bool ready() const { return held || ::geteuid() != 0; }

private:
    bool held = false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
};

} // namespace vesk::test
