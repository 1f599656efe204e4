# Third-party libraries, all from Debian packages. Areas link these targets.
find_package(nlohmann_json 3 REQUIRED)
find_package(SDL2 REQUIRED)
find_package(fmt REQUIRED)
find_package(asmjit CONFIG QUIET)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(VULKAN_HEADERS REQUIRED IMPORTED_TARGET vulkan)
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(CAPSTONE IMPORTED_TARGET capstone)

# Header-only queues and semaphores.
add_library(vesk_concurrentqueue INTERFACE)
target_include_directories(vesk_concurrentqueue SYSTEM INTERFACE /usr/include/concurrentqueue)
add_library(vesk::concurrentqueue ALIAS vesk_concurrentqueue)

# Vulkan headers only: the loader is opened at run time.
add_library(vesk_vulkan_headers INTERFACE)
target_include_directories(vesk_vulkan_headers SYSTEM INTERFACE ${VULKAN_HEADERS_INCLUDE_DIRS})
add_library(vesk::vulkan_headers ALIAS vesk_vulkan_headers)

find_program(GLSLANG_VALIDATOR glslangValidator)
find_program(SPIRV_VAL spirv-val)
