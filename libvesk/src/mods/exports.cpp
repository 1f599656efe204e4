#include "vesk/mods/exports.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "nuvoline/error.h"
#include "vesk/cartridge.h"
#include "vesk/game_heap.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/startup_seams.h"
#include "vesk/printable_text.h"
#include "vesk/sections.h"

namespace fs = std::filesystem;

namespace vesk::mods {

namespace {

uint64_t sign_extend(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Truncates toward zero; out of the 32-bit range, or no number, gives 0x80000000.
uint32_t double_to_u32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(d));
}

// A word the mod points at outside console memory would fault the host: it is
// not stored, and the mod's author is told.
void store_word(uint8_t* rdram, const char* export_name, uint64_t address, uint32_t value) {
    const uint32_t a = static_cast<uint32_t>(address);
    if (!mem::in_usable(a, 4)) {
        std::fprintf(stderr, "[WARN] %s: 0x%08X is outside console memory; nothing stored there\n", export_name, a);
        return;
    }
    st_u32(rdram, a, value);
}

uint64_t write_path(uint8_t* rdram, const fs::path& path) {
    return write_heap_string(rdram, fs::absolute(path).string());
}

} // namespace

std::string read_mod_string(uint8_t* rdram, uint64_t address) {
    std::string text;
    // Only usable memory: a stray pointer ends the string instead of the process.
    for (uint32_t a = static_cast<uint32_t>(address); mem::in_usable(a, 1); ++a) {
        const uint8_t c = ld_u8(rdram, a);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

uint64_t write_heap_string(uint8_t* rdram, std::string_view text) {
    const uint64_t block_size = (uint64_t(text.size()) & ~uint64_t(15)) + 16;
    if (block_size > UINT32_MAX) return 0;
    void* block = alloc_in_heap(rdram, static_cast<uint32_t>(block_size));
    if (!block) return 0;
    const uint32_t address =
        rdram_base_vram + static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram);
    for (size_t i = 0; i < text.size(); ++i) st_u8(rdram, address + static_cast<uint32_t>(i), uint8_t(text[i]));
    st_u8(rdram, address + static_cast<uint32_t>(text.size()), 0);
    return sign_extend(address);
}

void register_config_exports() {
    add_mod_export("vesk_get_config_u32", &vesk_get_config_u32);
    add_mod_export("vesk_get_config_double", &vesk_get_config_double);
    add_mod_export("vesk_get_config_string", &vesk_get_config_string);
    add_base_export("vesk_free_config_string", &vesk_free_config_string);
    add_mod_export("vesk_get_mod_version", &vesk_get_mod_version);
    add_mod_export("vesk_change_save_file", &vesk_change_save_file);
    add_base_export("vesk_get_save_file_path", &vesk_get_save_file_path);
    add_base_export("vesk_get_mod_folder_path", &vesk_get_mod_folder_path);
    add_mod_export("vesk_get_mod_file_path", &vesk_get_mod_file_path);
    add_mod_export("vesk_is_dependency_met", &vesk_is_dependency_met);
}

void unmet_dependency_handler(uint8_t*, CpuContext*, uint64_t constant) {
    const size_t mod_index = static_cast<size_t>(constant & 0xFFFFFFFFu);
    const size_t import_index = static_cast<size_t>(constant >> 32);
    const std::string name = mod_display_name(mod_index);
    auto [dependency, function] = mod_import_names(mod_index, import_index);
    // The names come from the mod's manifest and symbol file.
    const std::string text = "Fatal error in mod \"" + vesk::printable(name) + "\": Called function \"" +
                             vesk::printable(function) +
                             "\" in unmet optional dependency \"" + vesk::printable(dependency) + "\".\n";
    nuvoline::show_error_message(text.c_str());
    nuvoline::fatal_exit("mods", __LINE__, "unmet_dependency_handler", 1);
}

} // namespace vesk::mods

namespace vesk {
void add_config_exports() { mods::register_config_exports(); }
} // namespace vesk

using namespace vesk::mods;

extern "C" {

void vesk_get_config_u32(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const vesk::config::OptionValue value = mod_option_value(mod_index, read_mod_string(rdram, ctx->r[4]));
    uint32_t result = 0;
    if (auto* u = std::get_if<uint32_t>(&value)) result = *u;
    else if (auto* d = std::get_if<double>(&value)) result = double_to_u32(*d);
    else if (auto* b = std::get_if<bool>(&value)) result = *b ? 1 : 0;
    ctx->r[2] = sign_extend(result);
}

void vesk_get_config_double(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const vesk::config::OptionValue value = mod_option_value(mod_index, read_mod_string(rdram, ctx->r[4]));
    double result = 0.0;
    if (auto* u = std::get_if<uint32_t>(&value)) result = static_cast<double>(*u);
    else if (auto* d = std::get_if<double>(&value)) result = *d;
    else if (auto* b = std::get_if<bool>(&value)) result = *b ? 1.0 : 0.0;
    vesk::set_f64(ctx, 0, result);
}

void vesk_get_config_string(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const vesk::config::OptionValue value = mod_option_value(mod_index, read_mod_string(rdram, ctx->r[4]));
    const std::string* text = std::get_if<std::string>(&value);
    ctx->r[2] = text ? write_heap_string(rdram, *text) : 0;
}

void vesk_free_config_string(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->r[4]);
    if (address == 0) return;
    vesk::free_in_heap(rdram, vesk::mem::host(rdram, address));
}

void vesk_get_mod_version(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const vesk::Version version = mod_version(mod_index);
    store_word(rdram, "vesk_get_mod_version", ctx->r[4], static_cast<uint32_t>(version.major));
    store_word(rdram, "vesk_get_mod_version", ctx->r[5], static_cast<uint32_t>(version.minor));
    store_word(rdram, "vesk_get_mod_version", ctx->r[6], static_cast<uint32_t>(version.patch));
}

void vesk_change_save_file(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const std::string name = read_mod_string(rdram, ctx->r[4]);
    vesk::switch_save_file(mod_id_at(mod_index), name);
}

void vesk_get_save_file_path(uint8_t* rdram, CpuContext* ctx) { ctx->r[2] = write_path(rdram, vesk::save_file_path()); }

void vesk_get_mod_folder_path(uint8_t* rdram, CpuContext* ctx) { ctx->r[2] = write_path(rdram, mods_directory()); }

void vesk_get_mod_file_path(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    ctx->r[2] = write_path(rdram, mod_file_path(mod_index));
}

void vesk_is_dependency_met(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    ctx->r[2] = dependency_is_met(mod_index, read_mod_string(rdram, ctx->r[4]));
}

} // extern "C"
