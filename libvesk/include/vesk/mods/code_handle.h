#pragma once
// The interface through which code loading reaches a code mod's functions,
// and one opened native library. Only the interface lives here until the
// handles themselves (live translation, offline libraries) are built.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "vesk/cpu_context.h"
#include "vesk/mods/status.h"

namespace Xelto {
struct ModSymbols;
}

namespace vesk::mods {

// A callable slot holding one translated function.
using GenericFunction = std::variant<TranslatedFunction>;

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool is_ready() const = 0;
    virtual int32_t api_version() const = 0;
    virtual void bind_import(size_t import_index, GenericFunction target) = 0;
    virtual ModCodeStatus resolve_game_references(const Xelto::ModSymbols& symbols, std::string& detail) = 0;
    virtual uint32_t first_event_index() const = 0;
    virtual void set_section_load_address(size_t section_index, int32_t address) = 0;
    virtual GenericFunction function_at(size_t function_index) const = 0;
};

// One opened shared library; closed when destroyed.
class NativeLibrary {
public:
    NativeLibrary() = default;
    ~NativeLibrary();
    NativeLibrary(NativeLibrary&& other) noexcept;
    NativeLibrary& operator=(NativeLibrary&& other) noexcept;
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    void* handle = nullptr;   // null when loading failed
    int32_t api_version = -1; // -1 when the library exports no "vesk_api_version"
};

} // namespace vesk::mods
