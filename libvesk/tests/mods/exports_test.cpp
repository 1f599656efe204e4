#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

#include "zip_builder.h"
#include "vesk/game_heap.h"
#include "vesk/mips_ops.h"
#include "vesk/mods/exports.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/mods/startup_seams.h"
#include "vesk/runtime.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace vesk::mods;
using namespace vesk::test;

namespace {

constexpr uint32_t id_address = 0x80200000;

class ModExportsTest : public GameTest {
protected:
    void SetUp() override {
        previous_dir_ = vesk::app_data_dir();
        vesk::set_app_data_dir(dir_.path());
        fs::create_directories(dir_ / "mods");
        json options = json::array({
            {{"id", "n"}, {"name", "N"}, {"type", "Number"}, {"min", -1e12}, {"max", 1e12}, {"default", 0}},
            {{"id", "e"}, {"name", "E"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}, {"default", "Low"}},
            {{"id", "s"}, {"name", "S"}, {"type", "String"}, {"default", "hi"}},
            {{"id", "b"}, {"name", "B"}, {"type", "Bool"}, {"default", true}},
            {{"id", ""}, {"name", "Empty"}, {"type", "Bool"}, {"default", true}},
        });
        json m = {{"game_id", "vd"},
                  {"id", "cfg"},
                  {"display_name", "Cfg"},
                  {"version", "3.4.5"},
                  {"authors", {"A"}},
                  {"minimum_vesk_version", "0.0.0"},
                  {"dependencies", {"dep_ok:1.0.0", "old:1.2.0"}},
                  {"optional_dependencies", {"absent"}},
                  {"config_schema", {{"options", options}}}};
        ASSERT_TRUE(write_zip(dir_ / "mods" / "cfg.vkm", {{"mod.json", m.dump()}}));
        ASSERT_TRUE(write_zip(dir_ / "mods" / "dep_ok.vkm", {{"mod.json", json{{"game_id", "vd"}, {"id", "dep_ok"}, {"version", "2.0.0"}, {"display_name", "D"}, {"authors", {"A"}}, {"minimum_vesk_version", "0.0.0"}}.dump()}}));
        ASSERT_TRUE(write_zip(dir_ / "mods" / "old.vkm", {{"mod.json", json{{"game_id", "vd"}, {"id", "old"}, {"version", "1.0.0"}, {"display_name", "O"}, {"authors", {"A"}}, {"minimum_vesk_version", "0.0.0"}}.dump()}}));
        std::lock_guard lock(registry_lock());
        registry().add_game("vd");
        testing::internal::CaptureStdout();
        registry().scan_folder(dir_ / "mods");
        testing::internal::GetCapturedStdout();
        index_ = registry().mod_index("cfg");
        registry().loaded_mod_index = {{"dep_ok", registry().mod_index("dep_ok")}, {"old", registry().mod_index("old")}};
        vesk::init_game_heap(rdram, 0x81000000);
    }
    void TearDown() override {
        {
            std::lock_guard lock(registry_lock());
            registry().loaded_mod_index.clear();
            registry().clear_opened();
        }
        vesk::set_app_data_dir(previous_dir_);
    }

    void set_option(const std::string& id, const vesk::config::OptionValue& value) {
        std::lock_guard lock(registry_lock());
        std::lock_guard inner(registry().config_mutex);
        registry().opened_mods[index_].config.assign_value(id, value);
    }
    void ask(void (*f)(uint8_t*, CpuContext*, uint64_t), const std::string& option) {
        write_string(id_address, option.c_str());
        ctx = CpuContext{};
        ctx.r[4] = 0xFFFFFFFF80200000ull;
        f(rdram, &ctx, index_);
    }

    ScratchDir dir_;
    fs::path previous_dir_;
    size_t index_ = 0;
};

} // namespace

TEST_F(ModExportsTest, ConfigNumbersAsIntegersAndDoubles) {
    struct Case {
        const char* option;
        vesk::config::OptionValue value;
        uint64_t as_u32;
        double as_double;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"n", 2.9, 2, 2.9},
        {"n", -2.9, 0xFFFFFFFFFFFFFFFEull, -2.9},
        {"n", 1e10, 0xFFFFFFFF80000000ull, 1e10},
        {"n", -1e10, 0xFFFFFFFF80000000ull, -1e10},
        {"n", nan, 0xFFFFFFFF80000000ull, nan},
        {"e", uint32_t{2}, 2, 2.0},
        {"b", true, 1, 1.0},
        {"b", false, 0, 0.0},
        {"s", std::string("7"), 0, 0.0},
        {"missing", std::monostate{}, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.as_double));
        if (!std::holds_alternative<std::monostate>(c.value)) set_option(c.option, c.value);
        ask(&vesk_get_config_u32, c.option);
        EXPECT_EQ(ctx.r[2], c.as_u32);
        ask(&vesk_get_config_double, c.option);
        uint64_t expected_bits;
        std::memcpy(&expected_bits, &c.as_double, 8);
        EXPECT_EQ(ctx.f[0], expected_bits);
        EXPECT_EQ(ctx.r[2], 0u) << "only f0 changes";
    }
    // The empty console string names the empty id.
    ask(&vesk_get_config_u32, "");
    EXPECT_EQ(ctx.r[2], 1u);
}

TEST_F(ModExportsTest, ConfigStringsComeInHeapBlocks) {
    ask(&vesk_get_config_string, "e");
    EXPECT_EQ(ctx.r[2], 0u) << "not a string option";

    struct Case {
        size_t length;
        uint32_t block;
    };
    for (const Case& c : {Case{15, 16}, Case{16, 32}, Case{0, 16}}) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i));
        set_option("s", text);
        const uint32_t used_before = vesk::game_heap_stats().used_bytes;
        ask(&vesk_get_config_string, "s");
        ASSERT_NE(ctx.r[2], 0u);
        EXPECT_EQ(ctx.r[2] >> 32, 0xFFFFFFFFu) << "sign-extended";
        const uint32_t address = static_cast<uint32_t>(ctx.r[2]);
        EXPECT_EQ(vesk::game_heap_stats().used_bytes - used_before, c.block);
        for (size_t i = 0; i <= c.length; ++i) {
            // Console byte order: byte i at host offset ((A + i) - 0x80000000) ^ 3.
            const uint8_t raw = rdram[((address + i) - 0x80000000u) ^ 3];
            EXPECT_EQ(raw, i < c.length ? uint8_t(text[i]) : 0);
        }
        const uint32_t live = vesk::game_heap_stats().live_blocks;
        ctx.r[4] = ctx.r[2];
        vesk_free_config_string(rdram, &ctx);
        EXPECT_EQ(vesk::game_heap_stats().live_blocks, live - 1);
    }
    const vesk::GameHeapStats before = vesk::game_heap_stats();
    ctx.r[4] = 0;
    vesk_free_config_string(rdram, &ctx);
    EXPECT_EQ(vesk::game_heap_stats().live_blocks, before.live_blocks);
    EXPECT_EQ(vesk::game_heap_stats().refused_frees, before.refused_frees) << "free(0) does nothing";
}

TEST_F(ModExportsTest, VersionPathsAndDependencies) {
    ctx.r[4] = 0xFFFFFFFF80300000ull;
    ctx.r[5] = 0xFFFFFFFF80300004ull;
    ctx.r[6] = 0xFFFFFFFF80300010ull;
    vesk_get_mod_version(rdram, &ctx, index_);
    EXPECT_EQ(read_u32(0x80300000), 3u);
    EXPECT_EQ(read_u32(0x80300004), 4u);
    EXPECT_EQ(read_u32(0x80300010), 5u);

    auto heap_text = [&](uint64_t address) { return read_mod_string(rdram, address); };
    vesk_get_mod_file_path(rdram, &ctx, index_);
    EXPECT_EQ(heap_text(ctx.r[2]), fs::absolute(dir_ / "mods" / "cfg.vkm").string());
    vesk_get_mod_folder_path(rdram, &ctx);
    EXPECT_EQ(heap_text(ctx.r[2]), fs::absolute(dir_ / "mods").string());

    struct Case {
        const char* id;
        uint64_t code;
    };
    for (const Case& c : {Case{"dep_ok", 0}, Case{"undeclared", 1}, Case{"absent", 2}, Case{"old", 3}}) {
        SCOPED_TRACE(c.id);
        ask(&vesk_is_dependency_met, c.id);
        EXPECT_EQ(ctx.r[2], c.code);
    }
}

// A name a mod gives that runs to the last byte of console memory (the mod
// heap ends there) is read to that byte, as if its NUL came next.
TEST_F(ModExportsTest, NamesThatRunToTheEndOfConsoleMemoryEndThere) {
    constexpr uint32_t end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
    auto ask_at_end = [&](void (*f)(uint8_t*, CpuContext*, uint64_t), const std::string& name) {
        const uint32_t at = end - static_cast<uint32_t>(name.size());
        for (size_t i = 0; i < name.size(); ++i) write_u8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
        ctx = CpuContext{};
        ctx.r[4] = uint64_t(int64_t(int32_t(at)));
        f(rdram, &ctx, index_);
        return ctx.r[2];
    };
    EXPECT_EQ(ask_at_end(&vesk_is_dependency_met, "dep_ok"), 0u);
    EXPECT_EQ(ask_at_end(&vesk_is_dependency_met, "old"), 3u);
    EXPECT_EQ(read_mod_string(rdram, ask_at_end(&vesk_get_config_string, "s")), "hi");
    EXPECT_EQ(ask_at_end(&vesk_get_config_u32, "b"), 1u);
}

// A word address outside console memory (0, below it, past its end, or a word
// that would cross the end) stores nothing there; the others still get theirs.
TEST_F(ModExportsTest, VersionWordsOutsideConsoleMemoryStoreNothing) {
    const uint32_t good[3] = {0x80300020, 0x80300024, 0x9FFFFFFC};
    const uint32_t version[3] = {3, 4, 5};
    for (uint32_t stray : {0x00000000u, 0x00001234u, 0x7FFFFFFCu, 0x9FFFFFFEu, 0xA0000000u, 0xFFFFFFFCu}) {
        for (int bad = 0; bad < 3; ++bad) {
            SCOPED_TRACE(std::to_string(stray) + " in a" + std::to_string(bad));
            for (uint32_t a : good) write_u32(a, 0xDDDDDDDD);
            ctx = CpuContext{};
            for (int k = 0; k < 3; ++k)
                ctx.r[4 + k] = uint64_t(int64_t(int32_t(k == bad ? stray : good[k])));
            vesk_get_mod_version(rdram, &ctx, index_);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(read_u32(good[k]), k == bad ? 0xDDDDDDDDu : version[k]);
            }
            EXPECT_EQ(ctx.r[2], 0u) << "no result";
        }
    }
}

TEST(ModExportRegistration, ConfigExportsByKind) {
    vesk::add_config_exports();
    for (const char* name : {"vesk_get_config_u32", "vesk_get_config_double", "vesk_get_config_string",
                             "vesk_get_mod_version", "vesk_change_save_file", "vesk_get_mod_file_path",
                             "vesk_is_dependency_met"})
        EXPECT_NE(vesk::lookup_mod_export(name), nullptr) << name;
    for (const char* name : {"vesk_free_config_string", "vesk_get_save_file_path", "vesk_get_mod_folder_path"})
        EXPECT_NE(vesk::lookup_base_export(name), nullptr) << name;
}
