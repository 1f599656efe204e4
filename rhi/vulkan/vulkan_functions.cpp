#include "vulkan_functions.h"

#include <dlfcn.h>

#include <mutex>

namespace cresk {

#define CRESK_VK_DEFINE(name) PFN_##name name = nullptr;
CRESK_VK_GLOBAL_FUNCTIONS(CRESK_VK_DEFINE)
CRESK_VK_INSTANCE_FUNCTIONS(CRESK_VK_DEFINE)
PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#undef CRESK_VK_DEFINE

bool vulkanLoadLibrary() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        void *library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            library = dlopen("libvulkan.so", RTLD_NOW | RTLD_LOCAL);
        }
        if (library == nullptr) {
            return;
        }
        // Kept open for the life of the process: entry points stay valid.
        vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
        if (vkGetInstanceProcAddr == nullptr) {
            return;
        }
#define CRESK_VK_LOAD_GLOBAL(name) name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(nullptr, #name));
        CRESK_VK_GLOBAL_FUNCTIONS(CRESK_VK_LOAD_GLOBAL)
#undef CRESK_VK_LOAD_GLOBAL
        loaded = vkCreateInstance != nullptr && vkEnumerateInstanceExtensionProperties != nullptr;
    });
    return loaded;
}

void vulkanLoadInstanceFunctions(VkInstance instance) {
    static std::once_flag once;
    std::call_once(once, [instance] {
#define CRESK_VK_LOAD_INSTANCE(name) name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));
        CRESK_VK_INSTANCE_FUNCTIONS(CRESK_VK_LOAD_INSTANCE)
#undef CRESK_VK_LOAD_INSTANCE
    });
}

} // namespace cresk
