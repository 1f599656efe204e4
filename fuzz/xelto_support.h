#pragma once
// Live translation of a mod's functions for the translator targets: a
// generator whose run-time entry points exist but are never called (the
// generated code is built, not run).

#include <sstream>
#include <vector>

#include "xelto/live_generator.h"
#include "xelto/symbols.h"

namespace vesk_fuzz {

inline void never_status_write(CpuContext*, uint32_t) {}
inline int64_t never_status_read(CpuContext*) { return 0; }
inline void never_switch_error(const char*, uint32_t, uint32_t) {}
inline void never_break(uint32_t) {}
inline TranslatedFunction never_lookup(uint32_t) { return nullptr; }

// Translates every function of symbols; false when one was refused.
inline bool translate_all(const Xelto::ModSymbols& symbols) {
    static int32_t local_sections[1024] = {};
    static int32_t game_sections[1024] = {};
    Xelto::LiveGeneratorParams params;
    params.cop0_status_write = never_status_write;
    params.cop0_status_read = never_status_read;
    params.switch_error = never_switch_error;
    params.do_break = never_break;
    params.get_function = never_lookup;
    params.local_section_addresses = local_sections;
    params.reference_section_addresses = game_sections;
    Xelto::LiveGenerator generator(symbols.functions.size(), params);
    bool all = true;
    std::vector<std::vector<uint32_t>> static_funcs(symbols.sections.size());
    for (size_t i = 0; i < symbols.functions.size() && all; ++i) {
        std::ostringstream diagnostics;
        all = Xelto::compile_mod_function(generator, symbols, i, diagnostics, static_funcs, true);
    }
    Xelto::LiveCompiledCode code = generator.finish();
    return all && code.good;
}

} // namespace vesk_fuzz
