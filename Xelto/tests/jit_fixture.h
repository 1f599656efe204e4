#pragma once
// Test fixture: hand-assembled MIPS functions placed in a one-section symbol
// context, translated by the live translator and run on real console memory.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "mips_asm.h"
#include "vesk/testkit.h"
#include "xelto/live_generator.h"
#include "xelto/translate.h"

namespace xelto_test {

constexpr uint32_t section_address = 0x80100000;

class JitTest : public vesk::test::GameTest {
protected:
    JitTest() {
        Xelto::disable_pseudo_instructions();
        Xelto::ModSection section;
        section.address = section_address;
        section.relocatable = true;
        section.name = "mod_section_0";
        symbols.sections.push_back(section);
        section_addresses[0] = static_cast<int32_t>(section_address);
        params.cop0_status_read = &cop0_status_read;
        params.cop0_status_write = &cop0_status_write;
        params.switch_error = &switch_error;
        params.do_break = &do_break;
        params.get_function = &get_function;
        params.local_section_addresses = section_addresses;
        params.reference_section_addresses = game_section_addresses;
    }

    // Appends a function (or data) to the section; returns its address.
    uint32_t add_function(const std::vector<uint32_t>& words, const std::string& name = "") {
        const uint32_t offset = static_cast<uint32_t>(symbols.code_bytes.size());
        put_words(words);
        Xelto::ModFunction f;
        f.address = section_address + offset;
        f.file_offset = offset;
        f.name = name.empty() ? "func_" + std::to_string(symbols.functions.size()) : name;
        for (uint32_t w : words) f.words.push_back(__builtin_bswap32(w));
        symbols.functions_by_address[f.address].push_back(symbols.functions.size());
        symbols.functions.push_back(std::move(f));
        symbols.sections[0].size = static_cast<uint32_t>(symbols.code_bytes.size());
        return section_address + offset;
    }
    uint32_t add_data(const std::vector<uint32_t>& words) {
        const uint32_t offset = static_cast<uint32_t>(symbols.code_bytes.size());
        put_words(words);
        symbols.sections[0].size = static_cast<uint32_t>(symbols.code_bytes.size());
        return section_address + offset;
    }
    uint32_t next_address() const { return section_address + static_cast<uint32_t>(symbols.code_bytes.size()); }

    // Translates every function; expect_good false lets a test see refusals.
    bool compile(bool expect_good = true) {
        Xelto::LiveGenerator gen(symbols.functions.size(), params);
        bool all = true;
        for (size_t i = 0; i < symbols.functions.size() && all; ++i) {
            std::ostringstream diagnostics;
            all = Xelto::compile_mod_function(gen, symbols, i, diagnostics, {}, true);
        }
        code = gen.finish();
        if (expect_good) {
            EXPECT_TRUE(all);
            EXPECT_TRUE(code.good);
        }
        return all && code.good;
    }
    TranslatedFunction fn(size_t i) { return code.functions.at(i); }
    void run(size_t i = 0) { call(fn(i)); }

    Xelto::ModSymbols symbols;
    Xelto::LiveGeneratorParams params;
    Xelto::LiveCompiledCode code;
    int32_t section_addresses[4] = {};
    int32_t game_section_addresses[4] = {};

private:
    void put_words(const std::vector<uint32_t>& words) {
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) symbols.code_bytes.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
    }
};

} // namespace xelto_test
