// Preloaded into the program by the smoke checks: a game controller that is
// plugged in before the program starts. SDL finds it while its joystick
// subsystem starts, as it finds one on a user's machine, and reports its
// arrival the same way.
//
// SMOKE_PAD_COUNT plugs in that many (up to 4) of one model, as two pads of
// a household look alike: same name, vendor and product, no serial number;
// 0 plugs in none.
//
// With SMOKE_PAD_COMMANDS naming a named pipe, each line read from it presses
// and releases one SDL game-controller button of the first pad, or of the
// pad numbered after it ("press 12" is the first pad's d-pad down, "press 0 1"
// the second pad's A), as a hand on the pad would, about a tenth of a second
// each way. "plug" plugs in one more pad while the program runs, "unplug"
// pulls out the last one, as a hand does with a cable.
//
// The library does not link SDL: it reaches the program's copy, so that the
// other programs of a smoke check that inherit the preload carry nothing.

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../virtual_pad_desc.h"

namespace {

template <class F>
F sdl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

std::atomic<bool> plugged{false};
constexpr int max_pads = 4;
SDL_Joystick* pads[max_pads] = {};
int pad_count = 0;

bool plug_one();
void unplug_last();

void press_from(const std::string& path) {
    const auto set_button = sdl<int (*)(SDL_Joystick*, int, Uint8)>("SDL_JoystickSetVirtualButton");
    std::ifstream commands(path); // waits for the check to open its end
    std::string line;
    while (std::getline(commands, line)) {
        std::istringstream words(line);
        std::string word;
        int button = 0;
        int which = 0;
        if (line == "plug") {
            plug_one();
            continue;
        }
        if (line == "unplug") {
            unplug_last();
            continue;
        }
        if (!(words >> word >> button) || word != "press") {
            continue;
        }
        words >> which;
        if (which < 0 || which >= pad_count) {
            continue;
        }
        set_button(pads[which], button, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        set_button(pads[which], button, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool plug_one() {
    const auto attach = sdl<int (*)(const SDL_VirtualJoystickDesc*)>("SDL_JoystickAttachVirtualEx");
    const auto open = sdl<SDL_Joystick* (*)(int)>("SDL_JoystickOpen");
    if (attach == nullptr || open == nullptr) {
        std::fprintf(stderr, "pad_at_start: SDL has no virtual controllers\n");
        return false;
    }
    if (pad_count == max_pads) {
        return false;
    }
    static const SDL_VirtualJoystickDesc desc = vdtest::virtual_pad_desc("Smoke Pad");
    const int device = attach(&desc);
    pads[pad_count] = device >= 0 ? open(device) : nullptr;
    if (pads[pad_count] == nullptr) {
        std::fprintf(stderr, "pad_at_start: the controller could not be plugged in\n");
        return false;
    }
    ++pad_count;
    return true;
}

void unplug_last() {
    const auto instance_of = sdl<SDL_JoystickID (*)(SDL_Joystick*)>("SDL_JoystickInstanceID");
    const auto devices = sdl<int (*)()>("SDL_NumJoysticks");
    const auto device_instance = sdl<SDL_JoystickID (*)(int)>("SDL_JoystickGetDeviceInstanceID");
    const auto detach = sdl<int (*)(int)>("SDL_JoystickDetachVirtual");
    const auto close = sdl<void (*)(SDL_Joystick*)>("SDL_JoystickClose");
    if (pad_count == 0 || detach == nullptr) {
        return;
    }
    SDL_Joystick* pad = pads[--pad_count];
    pads[pad_count] = nullptr;
    const SDL_JoystickID instance = instance_of(pad);
    for (int device = 0; device < devices(); ++device) {
        if (device_instance(device) == instance) {
            detach(device);
            break;
        }
    }
    close(pad);
}

void plug_in() {
    const char* count = std::getenv("SMOKE_PAD_COUNT");
    const int wanted = count != nullptr ? std::atoi(count) : 1;
    for (int i = 0; i < wanted && plug_one(); ++i) {
    }
    if (const char* path = std::getenv("SMOKE_PAD_COMMANDS"); path != nullptr && *path != '\0') {
        std::thread(press_from, std::string(path)).detach();
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SDL_InitSubSystem(Uint32 flags) {
    static const auto real = reinterpret_cast<int (*)(Uint32)>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int result = real(flags);
    if (result == 0 && (flags & SDL_INIT_JOYSTICK) != 0 && !plugged.exchange(true)) {
        plug_in();
    }
    return result;
}
