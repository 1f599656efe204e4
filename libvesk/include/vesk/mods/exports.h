#pragma once
// Functions the program exports to mods, console strings, and the substitute
// bound to an import from an optional dependency that is not loaded.

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk/cpu_context.h"

namespace vesk::mods {

// The zero-terminated console string at the low 32 bits of address.
std::string read_mod_string(uint8_t* rdram, uint64_t address);
// A heap block of (length & ~15) + 16 bytes holding text and its zero byte;
// its sign-extended console address, or 0 when the heap has no room.
uint64_t write_heap_string(uint8_t* rdram, std::string_view text);

// Registers the configuration, version, path, dependency and save exports.
void register_config_exports();

// Never returns: names the mod, the import and the dependency, then ends the program.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, CpuContext* ctx, uint64_t constant);

} // namespace vesk::mods

extern "C" {
void vesk_get_config_u32(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_get_config_double(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_get_config_string(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_free_config_string(uint8_t* rdram, CpuContext* ctx);
void vesk_get_mod_version(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_change_save_file(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_get_save_file_path(uint8_t* rdram, CpuContext* ctx);
void vesk_get_mod_folder_path(uint8_t* rdram, CpuContext* ctx);
void vesk_get_mod_file_path(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
void vesk_is_dependency_met(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);
}
