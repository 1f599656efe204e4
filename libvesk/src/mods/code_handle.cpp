#include "vesk/mods/code_handle.h"

#include <dlfcn.h>

#include <utility>

namespace vesk::mods {

NativeLibrary::~NativeLibrary() {
    if (handle) dlclose(handle);
}

NativeLibrary::NativeLibrary(NativeLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), api_version(other.api_version) {}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
    if (this != &other) {
        if (handle) dlclose(handle);
        handle = std::exchange(other.handle, nullptr);
        api_version = other.api_version;
    }
    return *this;
}

} // namespace vesk::mods
