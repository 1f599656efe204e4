// Real compiler output, run twice: the C functions of differential/funcs.c are
// compiled with the MIPS cross compiler and the mod flags, then run under
// qemu-mips (the reference) and through the live translator, over the input
// tables of differential/cases.h. Skips where the tools are missing.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "differential/cases.h"
#include "jit_fixture.h"
#include "vesk_test_paths.h"

namespace fs = std::filesystem;
using namespace Xelto;
using namespace xelto_test;
using vesk::sext32;

namespace {

const char* const mod_flags =
    "-march=vr4300 -mabi=32 -mno-abicalls -fno-pic -EB -G0 -ffreestanding -fno-builtin -fno-strict-aliasing";
constexpr uint32_t buffer_address = 0x80300000;

bool tool_present(const char* path) { return path[0] != '\0' && access(path, X_OK) == 0; }

bool tools_present() {
    return tool_present(XELTO_MIPS_GCC) && tool_present(XELTO_MIPS_OBJCOPY) && tool_present(XELTO_MIPS_NM) &&
           tool_present(XELTO_MIPS_READELF) && tool_present(XELTO_QEMU_MIPS);
}

// Runs a shell command; its output lands in log.
bool run_command(const std::string& command, std::string& log) {
    const std::string full = command + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) log.append(buf, n);
    return pclose(p) == 0;
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> big_endian_words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t(bytes[4 * i]) << 24) | (uint32_t(bytes[4 * i + 1]) << 16) |
                   (uint32_t(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
    return words;
}

struct Built {
    std::vector<uint32_t> expected; // the harness's output under qemu-mips
    std::vector<uint8_t> image;     // the functions linked at section_address
    std::map<std::string, std::pair<uint32_t, uint32_t>> functions; // name -> address, size
    std::vector<ModReloc> relocs;   // of the code, as a symbol file lists them
};

uint32_t image_word(const std::vector<uint8_t>& image, uint32_t address) {
    const uint32_t at = address - section_address;
    return (uint32_t(image[at]) << 24) | (uint32_t(image[at + 1]) << 16) | (uint32_t(image[at + 2]) << 8) |
           image[at + 3];
}

// The code relocations the linker kept (--emit-relocs), as offsets into the
// one section. A HI16 takes its full target from the LO16 that follows it
// for the same symbol, as the ABI pairs them.
bool code_relocs(const std::string& readelf_text, const std::vector<uint8_t>& image, std::vector<ModReloc>& out) {
    std::istringstream lines(readelf_text);
    std::string line;
    bool in_text = false;
    std::vector<std::pair<uint32_t, std::string>> pending_hi;
    while (std::getline(lines, line)) {
        if (line.rfind("Relocation section", 0) == 0) {
            in_text = line.find("'.rel.text'") != std::string::npos;
            continue;
        }
        if (!in_text) continue;
        std::istringstream fields(line);
        std::string offset, info, type, value, name;
        if (!(fields >> offset >> info >> type >> value >> name) || type.rfind("R_MIPS_", 0) != 0) continue;
        const uint32_t address = uint32_t(std::stoul(offset, nullptr, 16));
        const uint32_t symbol = uint32_t(std::stoul(value, nullptr, 16));
        const uint32_t word = image_word(image, address);
        if (type == "R_MIPS_26") {
            const uint32_t target = ((address + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
            out.push_back({address, target - section_address, 0, 0, R_MIPS_26, false});
        } else if (type == "R_MIPS_HI16") {
            pending_hi.emplace_back(address, name);
        } else if (type == "R_MIPS_LO16") {
            const uint32_t target = symbol + uint32_t(int32_t(int16_t(uint16_t((word & 0xFFFF) - symbol))));
            out.push_back({address, target - section_address, 0, 0, R_MIPS_LO16, false});
            for (auto it = pending_hi.begin(); it != pending_hi.end();) {
                if (it->second != name) {
                    ++it;
                    continue;
                }
                // The high half must agree with the target found through the low half.
                if ((image_word(image, it->first) & 0xFFFF) != ((target + 0x8000) >> 16)) return false;
                out.push_back({it->first, target - section_address, 0, 0, R_MIPS_HI16, false});
                it = pending_hi.erase(it);
            }
        } else if (type == "R_MIPS_PC16") {
            // A branch within the one section: it moves with the section.
        } else {
            return false; // nothing else is expected in code
        }
    }
    std::sort(out.begin(), out.end(), [](const ModReloc& a, const ModReloc& b) { return a.address < b.address; });
    return pending_hi.empty();
}

class Differential : public JitTest {
protected:
    void SetUp() override {
        if (!tools_present()) GTEST_SKIP() << "the MIPS cross compiler or qemu-mips is not installed";
        std::string pattern = (std::filesystem::temp_directory_path() / "xelto_diff_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Calls through registers reach the image's own functions.
        current_ = this;
        params.get_function = &lookup;
    }
    void TearDown() override {
        current_ = nullptr;
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // By run-time address, as the runtime finds loaded functions.
    static TranslatedFunction lookup(uint32_t vram) {
        const auto it = current_->symbols.functions_by_address.find(vram - current_->load_delta_);
        if (it == current_->symbols.functions_by_address.end() || it->second.empty()) {
            std::fprintf(stderr, "no function at 0x%08X\n", vram);
            std::abort();
        }
        return current_->code.functions.at(it->second.front());
    }
    static inline Differential* current_ = nullptr;
    uint32_t load_delta_ = 0; // load address minus link address

    // Compiles source at the level, runs it under qemu with the harness and
    // links it on its own at section_address for the translator.
    bool build(const std::string& source, const std::string& level, const std::string& harness_define, Built& out,
               bool keep_relocs = false) {
        const std::string src = std::string(XELTO_DIFF_DIR) + "/" + source;
        const std::string harness = std::string(XELTO_DIFF_DIR) + "/harness.c";
        const std::string gcc = fmt::format("{} {} -I{}", XELTO_MIPS_GCC, mod_flags, XELTO_DIFF_DIR);
        const fs::path obj = dir_ / "funcs.o", hobj = dir_ / "harness.o", exe = dir_ / "harness",
                       elf = dir_ / "image.elf", bin = dir_ / "image.bin", expected = dir_ / "expected.bin";
        std::string log;
        const bool ok =
            run_command(fmt::format("{} {} -c {} -o {}", gcc, level, src, obj.string()), log) &&
            run_command(fmt::format("{} -O2 {} -c {} -o {}", gcc, harness_define, harness, hobj.string()), log) &&
            run_command(fmt::format("{} -nostdlib -static -o {} {} {}", gcc, exe.string(), obj.string(),
                                    hobj.string()),
                        log) &&
            run_command(fmt::format("{} {} > {}", XELTO_QEMU_MIPS, exe.string(), expected.string()), log) &&
            run_command(fmt::format("{} -nostdlib -static -T {}/link.ld {} -o {} {}", gcc, XELTO_DIFF_DIR,
                                    keep_relocs ? "-Wl,--emit-relocs" : "", elf.string(), obj.string()),
                        log) &&
            run_command(fmt::format("{} -O binary {} {}", XELTO_MIPS_OBJCOPY, elf.string(), bin.string()), log);
        if (!ok) {
            ADD_FAILURE() << "building " << source << " " << level << " failed:\n" << log;
            return false;
        }
        std::string symbols;
        if (!run_command(fmt::format("{} -S --defined-only {}", XELTO_MIPS_NM, elf.string()), symbols)) {
            ADD_FAILURE() << symbols;
            return false;
        }
        std::istringstream lines(symbols);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string address, size, type, name;
            if (!(fields >> address >> size >> type >> name)) continue;
            if (type != "T" && type != "t") continue;
            out.functions[name] = {uint32_t(std::stoul(address, nullptr, 16)), uint32_t(std::stoul(size, nullptr, 16))};
        }
        out.expected = big_endian_words(read_file(expected));
        out.image = read_file(bin);
        if (out.image.empty() || out.functions.empty()) return false;
        if (keep_relocs) {
            std::string text;
            if (!run_command(fmt::format("{} -r -W {}", XELTO_MIPS_READELF, elf.string()), text) ||
                !code_relocs(text, out.image, out.relocs) || out.relocs.empty()) {
                ADD_FAILURE() << "relocations not understood:\n" << text;
                return false;
            }
        }
        return true;
    }

    // The image's functions as one section of a symbol context, and its bytes
    // (code, read-only data, data) in console memory at their link addresses.
    void load(const Built& built, uint32_t load_address = section_address) {
        // Placed away from its link address, the section is relocatable and its
        // relocations carry the difference.
        symbols.sections[0].relocatable = load_address != section_address;
        symbols.sections[0].relocs = load_address != section_address ? built.relocs : std::vector<ModReloc>{};
        section_addresses[0] = static_cast<int32_t>(load_address);
        load_delta_ = load_address - section_address;
        symbols.code_bytes = built.image;
        symbols.sections[0].size = uint32_t(built.image.size());
        for (const auto& [name, extent] : built.functions) {
            ModFunction f;
            f.address = extent.first;
            f.file_offset = extent.first - section_address;
            f.name = name;
            for (uint32_t i = 0; i < extent.second / 4; ++i) {
                uint32_t raw;
                std::memcpy(&raw, built.image.data() + f.file_offset + 4 * i, 4);
                f.words.push_back(raw);
            }
            index_by_name[name] = symbols.functions.size();
            symbols.functions_by_address[f.address].push_back(symbols.functions.size());
            symbols.functions.push_back(std::move(f));
        }
        for (size_t i = 0; i < built.image.size(); ++i) vesk::st_u8(rdram, load_address + uint32_t(i), built.image[i]);
        for (uint32_t i = 0; i < 0x1000; ++i) vesk::st_u8(rdram, load_address + uint32_t(built.image.size()) + i, 0);
    }

    // One call through the translator; the results as the harness writes them.
    void call_translated(size_t index, int kind, size_t row, std::vector<uint32_t>& out) {
        auto put64 = [&](uint64_t v) {
            out.push_back(uint32_t(v >> 32));
            out.push_back(uint32_t(v));
        };
        ctx.r[2] = ctx.r[3] = 0;
        // The objects are built for either float mode; Linux, and so qemu, runs them with FR = 1.
        vesk::set_float_mode(&ctx, 1);
        switch (kind) {
        case K_II:
            ctx.r[4] = sext32(uint32_t(diff_ints[row][0]));
            ctx.r[5] = sext32(uint32_t(diff_ints[row][1]));
            run(index);
            out.push_back(uint32_t(ctx.r[2]));
            break;
        case K_LL: {
            const uint64_t a = uint64_t(diff_longs[row][0]), b = uint64_t(diff_longs[row][1]);
            ctx.r[4] = sext32(uint32_t(a >> 32));
            ctx.r[5] = sext32(uint32_t(a));
            ctx.r[6] = sext32(uint32_t(b >> 32));
            ctx.r[7] = sext32(uint32_t(b));
            run(index);
            out.push_back(uint32_t(ctx.r[2]));
            out.push_back(uint32_t(ctx.r[3]));
            break;
        }
        case K_FF:
            vesk::set_f32_bits(&ctx, 12, diff_floats[row][0]);
            vesk::set_f32_bits(&ctx, 14, diff_floats[row][1]);
            run(index);
            out.push_back(vesk::get_f32_bits(&ctx, 0));
            break;
        case K_DD:
            ctx.f[12] = diff_doubles[row][0];
            ctx.f[14] = diff_doubles[row][1];
            run(index);
            put64(ctx.f[0]);
            break;
        case K_FI:
            vesk::set_f32_bits(&ctx, 12, diff_convert_floats[row]);
            run(index);
            out.push_back(uint32_t(ctx.r[2]));
            break;
        case K_DI:
            ctx.f[12] = diff_convert_doubles[row];
            run(index);
            out.push_back(uint32_t(ctx.r[2]));
            break;
        case K_IF:
            ctx.r[4] = sext32(uint32_t(diff_ints[row][0]));
            run(index);
            out.push_back(vesk::get_f32_bits(&ctx, 0));
            break;
        case K_ID:
            ctx.r[4] = sext32(uint32_t(diff_ints[row][0]));
            run(index);
            put64(ctx.f[0]);
            break;
        case K_DF:
            ctx.f[12] = diff_convert_doubles[row];
            run(index);
            out.push_back(vesk::get_f32_bits(&ctx, 0));
            break;
        case K_FD:
            vesk::set_f32_bits(&ctx, 12, diff_convert_floats[row]);
            run(index);
            put64(ctx.f[0]);
            break;
        default: {
            uint8_t buffer[DIFF_BUFFER_SIZE];
            diff_fill_buffer(buffer);
            for (uint32_t b = 0; b < DIFF_BUFFER_SIZE; ++b) vesk::st_u8(rdram, buffer_address + b, buffer[b]);
            ctx.r[4] = sext32(buffer_address);
            ctx.r[5] = sext32(uint32_t(diff_mem_ns[row]));
            run(index);
            out.push_back(uint32_t(ctx.r[2]));
            for (uint32_t b = 0; b < DIFF_BUFFER_SIZE; b += 4) out.push_back(vesk::ld_u32(rdram, buffer_address + b));
            break;
        }
        }
    }

    static size_t rows(int kind) {
        switch (kind) {
        case K_II:
        case K_IF:
        case K_ID: return DIFF_INT_COUNT;
        case K_LL: return DIFF_LONG_COUNT;
        case K_FF: return DIFF_FLOAT_COUNT;
        case K_DD: return DIFF_DOUBLE_COUNT;
        case K_FI:
        case K_FD: return DIFF_CONVERT_FLOAT_COUNT;
        case K_DI:
        case K_DF: return DIFF_CONVERT_DOUBLE_COUNT;
        default: return DIFF_MEM_COUNT;
        }
    }
    // Words per result, and whether they hold a float (1) or a double (2).
    static int float_words(int kind) {
        switch (kind) {
        case K_FF:
        case K_IF:
        case K_DF: return 1;
        case K_DD:
        case K_ID:
        case K_FD: return 2;
        default: return 0;
        }
    }

    struct Case {
        const char* name;
        int kind;
    };

    // Every case through the translator, compared with the reference stream.
    void compare(const Built& built, const std::vector<Case>& cases, const std::string& level) {
        size_t at = 0;
        for (const Case& c : cases) {
            auto it = index_by_name.find(c.name);
            ASSERT_NE(it, index_by_name.end()) << c.name;
            for (size_t row = 0; row < rows(c.kind); ++row) {
                std::vector<uint32_t> got;
                call_translated(it->second, c.kind, row, got);
                ASSERT_LE(at + got.size(), built.expected.size()) << c.name << " " << level;
                const uint32_t* want = built.expected.data() + at;
                at += got.size();
                const int fw = float_words(c.kind);
                // Both NaN counts as equal: the two CPUs encode NaN results differently.
                if (fw == 1 && std::isnan(vesk::bits_to_f32(got[0])) && std::isnan(vesk::bits_to_f32(want[0])))
                    continue;
                if (fw == 2 && std::isnan(vesk::bits_to_f64((uint64_t(got[0]) << 32) | got[1])) &&
                    std::isnan(vesk::bits_to_f64((uint64_t(want[0]) << 32) | want[1])))
                    continue;
                for (size_t w = 0; w < got.size(); ++w)
                    EXPECT_EQ(got[w], want[w]) << c.name << " " << level << " row " << row << " word " << w;
            }
        }
        EXPECT_EQ(at, built.expected.size()) << level;
    }

    fs::path dir_;
    std::map<std::string, size_t> index_by_name;
};

} // namespace

TEST_F(Differential, CompiledFunctionsAgreeWithQemu) {
    std::vector<Case> cases;
#define DIFF_CASE(name, kind) cases.push_back({#name, kind});
    DIFF_FUNCS(DIFF_CASE)
#undef DIFF_CASE
    for (const char* level : {"-O0", "-O1", "-O2", "-O3", "-O2 -funroll-loops", "-O3 -fno-delayed-branch", "-O2 -mno-branch-likely", "-O2 -mbranch-likely"}) {
        symbols = ModSymbols{};
        symbols.sections.push_back(ModSection{});
        symbols.sections[0].address = section_address;
        index_by_name.clear();
        Built built;
        ASSERT_TRUE(build("funcs.c", level, "", built)) << level;
        load(built);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = compile(false);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << level << "\n" << err;
        compare(built, cases, level);
    }
}

TEST_F(Differential, RelocatedImageAgreesWithQemu) {
    // The same code placed 0x17A50 bytes above its link address (low halves past 0x8000), so that every
    // HI16/LO16 pair and every jump table goes through the relocations.
    std::vector<Case> cases;
#define DIFF_CASE(name, kind) cases.push_back({#name, kind});
    DIFF_FUNCS(DIFF_CASE)
#undef DIFF_CASE
    for (const char* level : {"-O0", "-O2"}) {
        symbols = ModSymbols{};
        symbols.sections.push_back(ModSection{});
        symbols.sections[0].address = section_address;
        index_by_name.clear();
        Built built;
        ASSERT_TRUE(build("funcs.c", level, "", built, true)) << level;
        load(built, section_address + 0x17A50);
        // Nothing left at the link address to read by mistake.
        for (size_t i = 0; i < built.image.size(); ++i) vesk::st_u8(rdram, section_address + uint32_t(i), 0xEE);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = compile(false);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << level << "\n" << err;
        compare(built, cases, level);
    }
}

TEST_F(Differential, ComputedGotoIsFollowedExactlyOrRefused) {
    const std::vector<Case> cases = {{"computed_goto", K_MEM}};
    for (const char* level : {"-O0", "-Os", "-O2"}) {
        symbols = ModSymbols{};
        symbols.sections.push_back(ModSection{});
        symbols.sections[0].address = section_address;
        index_by_name.clear();
        Built built;
        ASSERT_TRUE(build("cgoto.c", level, "-DDIFF_CGOTO", built)) << level;
        load(built);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = compile(false);
        const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (!ok) {
            // Refused by the analysis, with its reason.
            EXPECT_NE(text.find("Failed to analyze computed_goto"), std::string::npos) << level << "\n" << text;
            EXPECT_TRUE(text.find("reaches no jr the analysis can follow") != std::string::npos ||
                        text.find("Failed to determine size of jump table") != std::string::npos)
                << level << "\n" << text;
            EXPECT_FALSE(code.good);
            continue;
        }
        compare(built, cases, level);
    }
}
