#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "crash_handler.h"
#include "port_callbacks.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace fs = std::filesystem;

namespace {

const void* host_at(uintptr_t a) { return reinterpret_cast<const void*>(a); }
TranslatedFunction fn(uintptr_t a) { return reinterpret_cast<TranslatedFunction>(a); }

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary folder that tests make the current one.
struct TempCwd {
    fs::path old = fs::current_path();
    fs::path dir;
    TempCwd() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdcrashXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::current_path(dir);
    }
    ~TempCwd() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

} // namespace

TEST(CrashIndex, ContainmentFollowsMipsSize) {
    FuncEntry funcs[] = {{fn(0x100000), 0x0, 0x6C}, {fn(0x200000), 0x6C, 0}};
    SectionTableEntry table[] = {{0x1000, 0x80028400, 0x44540, funcs, 2, nullptr, 0, 0}};
    auto index = vd::build_crash_index(table, 1);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x100000))->vram, 0x80028400u);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x100000 + 0x11B00))->vram, 0x80028400u);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x100000 + 0x11B01)), nullptr);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0xFFFFF)), nullptr);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x200000 + 0x800))->vram, 0x8002846Cu);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x200000 + 0x801)), nullptr);
    EXPECT_EQ(vd::find_crash_entry({}, host_at(0x100000)), nullptr);
}

TEST(CrashIndex, LaterFunctionTakesOverBeforeTheLimit) {
    FuncEntry funcs[] = {{fn(0x100000), 0x0, 0x6C}, {fn(0x100400), 0x6C, 0x10}};
    SectionTableEntry table[] = {{0x1000, 0x80028400, 0x44540, funcs, 2, nullptr, 0, 0}};
    auto index = vd::build_crash_index(table, 1);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x100400))->vram, 0x8002846Cu);
    EXPECT_EQ(vd::find_crash_entry(index, host_at(0x1003FF))->vram, 0x80028400u);
}

TEST(CrashIndex, NamesCarryTheirSection) {
    char name[32];
    struct Case {
        uint16_t section;
        uint32_t vram;
        const char* name;
    } cases[] = {{0, 0x8002E17C, "func_8002E17C"},
                 {2, 0x8012E4B0, "ovl1_func_8012E4B0"},
                 {1, 0x8010FFE0, "ovl0_func_8010FFE0"},
                 {47, 0x801FD150, "ovl46_func_801FD150"}};
    for (const Case& c : cases) {
        vd::CrashIndexEntry e{nullptr, c.vram, 4, c.section};
        vd::crash_function_name(e, name);
        EXPECT_STREQ(name, c.name);
    }
}

class CrashReportTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
        vesk::reset_overlays();
        vesk::load_overlay_range(0x1000, 0x80028400, 0x44540);
    }
    void install() {
        vd::install_crash_handler(fixture_sections, fixture_section_count);
        vd::set_crash_rdram_base(rdram);
    }
};

using CrashReportDeathTest = CrashReportTest;

TEST_F(CrashReportDeathTest, WriteOutsideUsableMemoryNamesTheConsoleAddress) {
    TempCwd cwd;
    EXPECT_EXIT(
        {
            install();
            set_args({1, 0xA4000000});
            call(&func_80028460);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "Vandrel: Oskarune Veskiled crashed.\nException: access violation\nFault offset: 0x[0-9a-f]+\n"
        "In game function: func_80028460 \\(\\+0x[0-9a-f]+ host bytes\\)\nWriting N64 address 0xA4000000\n"
        "Game functions on the stack");
    std::string log = read_file(cwd.dir / "crash_log.txt");
    EXPECT_NE(log.find("Writing N64 address 0xA4000000\n"), std::string::npos) << log;
}

TEST_F(CrashReportDeathTest, NullHostReadIsOutsideConsoleMemory) {
#ifdef VESK_ADDRESS_SANITIZED_BUILD
    GTEST_SKIP() << "the address sanitizer reports the deliberate null read before the crash handler sees it";
#endif
    TempCwd cwd;
    EXPECT_EXIT(
        {
            install();
            set_args({0, 0});
            call(&func_80028480);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "In game function: func_80028480.*\nReading host address 0x0 \\(outside N64 memory\\)\n");
}

TEST_F(CrashReportDeathTest, MissingFunctionLogsTheCallerAndExitsWithOne) {
    TempCwd cwd;
    EXPECT_EXIT(
        {
            install();
            set_args({0x8010FFE0});
            call(&func_80028470);
        },
        ::testing::ExitedWithCode(1),
        "Failed to find function at 0x8010FFE0\nVandrel: Oskarune Veskiled crashed.\n"
        "The game called a function the port doesn't have: 0x8010FFE0\n"
        "Game functions on the stack \\(most recent first, best effort\\):\n");
    std::string log = read_file(cwd.dir / "crash_log.txt");
    EXPECT_EQ(log.rfind("Vandrel: Oskarune Veskiled crashed.\nThe game called a function the port doesn't have: "
                        "0x8010FFE0\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("\n  func_80028470\n"), std::string::npos) << log;
}

TEST_F(CrashReportDeathTest, LogGoesToTheApplicationFolderWhenTheCurrentOneFails) {
    TempCwd app;
    fs::path gone = app.dir / "gone";
    fs::create_directory(gone);
    EXPECT_EXIT(
        {
            install();
            vd::set_crash_log_folder(app.dir.c_str());
            fs::current_path(gone);
            fs::remove(gone); // the current folder no longer exists, so no file can be made in it
            set_args({0x8010FFE0});
            call(&func_80028470);
        },
        ::testing::ExitedWithCode(1), "doesn't have: 0x8010FFE0");
    std::string log = read_file(app.dir / "crash_log.txt");
    EXPECT_NE(log.find("The game called a function the port doesn't have: 0x8010FFE0\n"), std::string::npos);
}

namespace {
// Runs a thread out of its stack.
__attribute__((noinline)) int recurse_deeply(volatile int* depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    if (*depth < 0) return frame[0]; // never: the stack runs out first
    return recurse_deeply(depth) + frame[0];
}
} // namespace

// Game code that recurses without end, on the thread that installed the
// handler and on a game thread the runtime starts later (which the port
// names as it starts): either way the report reaches the log.
TEST_F(CrashReportDeathTest, AStackOverflowIsReportedOnEveryGameThread) {
#ifdef VESK_ADDRESS_SANITIZED_BUILD
    GTEST_SKIP() << "the address sanitizer takes the overflow itself";
#endif
    for (bool new_thread : {false, true}) {
        SCOPED_TRACE(new_thread ? "a new game thread" : "the installing thread");
        TempCwd cwd;
        EXPECT_EXIT(
            {
                install();
                auto overflow = [] {
                    volatile int depth = 0;
                    recurse_deeply(&depth);
                };
                if (new_thread) {
                    std::thread([&] {
                        uint8_t record[0x200] = {};
                        vd::game_thread_name(record);
                        overflow();
                    }).join();
                } else {
                    overflow();
                }
            },
            ::testing::KilledBySignal(SIGSEGV), "Vandrel: Oskarune Veskiled crashed.\nException: stack overflow\n");
        std::string log = read_file(cwd.dir / "crash_log.txt");
        EXPECT_EQ(log.rfind("Vandrel: Oskarune Veskiled crashed.\nException: stack overflow\n", 0), 0u) << log;
    }
}
