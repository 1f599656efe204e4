#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstring>

#include <string>
#include <vector>

#include "mod_package.h"
#include "vesk/mods/events.h"
#include "vesk/mods/hooked_functions.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/registry.h"
#include "vesk/testkit.h"

using namespace vesk::mods;
using namespace vesk::test;

namespace {

std::vector<std::string> calls;

// Callbacks that log themselves and try to change the registers they see.
template <int N>
void logging_callback(uint8_t*, CpuContext* ctx) {
    calls.push_back(std::to_string(N) + ":" + std::to_string(ctx->r[4]));
    ctx->r[2] = 1000 + N;
    ctx->r[4] = 2000 + N;
}

void read_u32_callback(uint8_t* rdram, CpuContext* ctx) {
    veskhook_get_return_u32(rdram, ctx);
    calls.push_back("u32:" + std::to_string(ctx->r[2]));
    veskhook_get_return_u16(rdram, ctx);
    calls.push_back("u16:" + std::to_string(ctx->r[2]));
}

void nested_callback(uint8_t* rdram, CpuContext* ctx) {
    calls.push_back("outer:" + std::to_string(hook_saved_context_depth()));
    CpuContext inner = *ctx;
    inner.r[2] = 0x42;
    run_hook(rdram, &inner, 1);
    veskhook_get_return_s32(rdram, ctx);
    calls.push_back("outer after:" + std::to_string(ctx->r[2]));
}

class HookSlotsTest : public GameTest {
protected:
    void SetUp() override {
        calls.clear();
        registry_.order_position = {2, 0, 1}; // mod 1 first in the user's order, then 2, then 0
    }
    void TearDown() override {
        clear_hook_slots();
        clear_event_table();
    }
    ModRegistry registry_;
};

} // namespace

TEST_F(HookSlotsTest, EntryAscendsReturnDescendsAndRegistersAreIsolated) {
    resize_hook_slots(2);
    set_hook_slot_kind(1, true);
    for (size_t slot : {0, 1}) {
        add_hook_entry(slot, 0, &logging_callback<0>);
        add_hook_entry(slot, 1, &logging_callback<1>);
        add_hook_entry(slot, 2, &logging_callback<2>);
    }
    sort_hook_entries(registry_);
    ctx.r[4] = 7;
    ctx.r[2] = 9;
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:7", "2:7", "0:7"}));
    EXPECT_EQ(ctx.r[4], 7u);
    EXPECT_EQ(ctx.r[2], 9u) << "the hooked code keeps its registers";
    calls.clear();
    run_hook(rdram, &ctx, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"0:7", "2:7", "1:7"}));
    EXPECT_EQ(hook_saved_context_depth(), 1u);
}

TEST_F(HookSlotsTest, EventsRunInModOrderOnACopy) {
    resize_event_table(6);
    add_event_callback(5, 2, &logging_callback<2>);
    add_event_callback(5, 0, &logging_callback<0>);
    add_event_callback(5, 1, &logging_callback<1>);
    sort_event_callbacks(registry_);
    ctx.r[4] = 3;
    vesk_trigger_event(rdram, &ctx, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:3", "2:3", "0:3"}));
    EXPECT_EQ(ctx.r[2], 0u);
    EXPECT_EQ(ctx.r[4], 3u);
    calls.clear();
    vesk_trigger_event(rdram, &ctx, 4);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HookSlotsTest, ReturnReadersSeeTheHookedPoint) {
    resize_hook_slots(2);
    set_hook_slot_kind(0, true);
    add_hook_entry(0, 0, &read_u32_callback);
    add_hook_entry(0, 0, &logging_callback<0>); // changes r2 for nobody after it
    add_hook_entry(0, 0, &read_u32_callback);
    ctx.r[2] = 0xFFFFFFFFull;
    run_hook(rdram, &ctx, 0);
    const std::string all_ones = std::to_string(~0ull);
    EXPECT_EQ(calls, (std::vector<std::string>{"u32:" + all_ones, "u16:65535", "0:0", "u32:" + all_ones, "u16:65535"}));
}

TEST_F(HookSlotsTest, ReaderExtensionTable) {
    struct Case {
        void (*reader)(uint8_t*, CpuContext*);
        uint64_t r2, r3;
        uint64_t out2, out3;
    };
    const Case cases[] = {
        {&veskhook_get_return_s32, 0xFFFFFFFF, 0, ~0ull, 0x77},
        {&veskhook_get_return_u32, 0xFFFFFFFF, 0, ~0ull, 0x77},
        {&veskhook_get_return_ptr, 0x80001234, 0, 0xFFFFFFFF80001234ull, 0x77},
        {&veskhook_get_return_s16, 0xFFFF8001, 0, 0xFFFFFFFFFFFF8001ull, 0x77},
        {&veskhook_get_return_u16, 0xFFFF8001, 0, 0x8001, 0x77},
        {&veskhook_get_return_s8, 0x180, 0, 0xFFFFFFFFFFFFFF80ull, 0x77},
        {&veskhook_get_return_u8, 0x180, 0, 0x80, 0x77},
        {&veskhook_get_return_s64, 0x12345678, 0x87654321, 0x12345678, 0xFFFFFFFF87654321ull},
        {&veskhook_get_return_u64, 0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF80000000ull},
    };
    static const Case* current = nullptr;
    static CpuContext seen;
    resize_hook_slots(1);
    add_hook_entry(0, 0, [](uint8_t* rdram, CpuContext* ctx) {
        ctx->r[2] = 0x55;
        ctx->r[3] = 0x77;
        current->reader(rdram, ctx);
        seen = *ctx;
    });
    for (const Case& c : cases) {
        current = &c;
        ctx.r[2] = c.r2;
        ctx.r[3] = c.r3;
        run_hook(rdram, &ctx, 0);
        EXPECT_EQ(seen.r[2], c.out2);
        EXPECT_EQ(seen.r[3], c.out3);
    }
    // A double: the whole f0 cell, as ldc1 and set_f64 write it; the f1 cell
    // of the caller stays as it was.
    resize_hook_slots(1);
    hook_slots[0].callbacks.clear();
    ctx = CpuContext{};
    vesk::set_f64(&ctx, 0, 3.3);
    ctx.f[1] = 0x1234;
    add_hook_entry(0, 0, [](uint8_t* rdram, CpuContext*) {
        CpuContext mine{};
        mine.f[0] = 0xAAAAAAAABBBBBBBBull;
        mine.f[1] = 0xCCCCCCCCDDDDDDDDull;
        veskhook_get_return_double(rdram, &mine);
        seen = mine;
    });
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(seen.f[0], 0x400A666666666666ull) << "3.3";
    EXPECT_EQ(seen.f[1], 0xCCCCCCCCDDDDDDDDull);
    // A float: the low word of f0 only.
    hook_slots[0].callbacks.clear();
    ctx = CpuContext{};
    ctx.f[0] = 0x9999999940490FDBull;
    add_hook_entry(0, 0, [](uint8_t* rdram, CpuContext*) {
        CpuContext mine{};
        mine.f[0] = 0xAAAAAAAABBBBBBBBull;
        veskhook_get_return_float(rdram, &mine);
        seen = mine;
    });
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(seen.f[0], 0xAAAAAAAA40490FDBull);
    // No hook running: the bottom record, all zero.
    CpuContext outside{};
    outside.r[2] = 5;
    veskhook_get_return_s32(rdram, &outside);
    EXPECT_EQ(outside.r[2], 0u);
}

TEST_F(HookSlotsTest, NestedRunHookRestoresTheOuterRecord) {
    resize_hook_slots(2);
    set_hook_slot_kind(0, true);
    set_hook_slot_kind(1, true);
    add_hook_entry(0, 0, &nested_callback);
    add_hook_entry(1, 0, &read_u32_callback);
    ctx.r[2] = 0x10;
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer:2", "u32:66", "u16:66", "outer after:16"}));
    EXPECT_EQ(hook_saved_context_depth(), 1u);
}

TEST_F(HookSlotsTest, OutOfRangeSlotAndEventEndTheProgram) {
    resize_hook_slots(7);
    EXPECT_EXIT(run_hook(rdram, &ctx, 7), testing::ExitedWithCode(1), "hook slot out of bounds");
    resize_event_table(5);
    EXPECT_EXIT(vesk_trigger_event(rdram, &ctx, 5), testing::ExitedWithCode(1), "event index out of bounds");
}

TEST_F(HookSlotsTest, CollectListsAFunctionOnceAndReportsBadTargets) {
    install_test_game_section();
    const std::unordered_map<uint32_t, uint16_t>& map = vesk::section_index_map();
    const vesk::BasePatchedFunctions none;
    HookedCodeList list;
    std::vector<HookedPoint> points = {{{test_section_rom, test_section_ram, false}, 0},
                                       {{test_section_rom, test_section_ram, true}, 1},
                                       {{test_section_rom, test_section_ram + 0x20, false}, 2}};
    EXPECT_TRUE(collect_hooked_functions(points, map, none, list).empty());
    EXPECT_EQ(list.sections.size(), 1u);
    ASSERT_EQ(list.functions.size(), 2u);
    EXPECT_EQ(list.entry_hooks, (std::unordered_map<size_t, size_t>{{0, 0}, {1, 2}}));
    EXPECT_EQ(list.return_hooks, (std::unordered_map<size_t, size_t>{{0, 1}}));

    struct Case {
        HookTarget target;
        const char* detail;
    };
    const Case cases[] = {
        {{0x2000, test_section_ram, false}, "Function to be hooked does not exist:section: 0x2000 func: 0x80100000"},
        {{test_section_rom, test_section_ram + 0x10, false},
         "Function to be hooked does not exist:section: 0x1000 func: 0x80100010"},
        {{test_section_rom, test_section_ram + 0x40, false}, "Function is not hookable:section: 0x1000 func: 0x80100040"},
        {{0x1000, 0x00001000, false}, "Function to be hooked does not exist:section: 0x1000 func: 0x00001000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        HookedCodeList out;
        std::vector<ModLoadFailure> failures = collect_hooked_functions({{c.target, 0}}, map, none, out);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, "");
        EXPECT_EQ(failures[0].status, ModLoadStatus::CodeLoadFailed);
        EXPECT_EQ(failures[0].detail, c.detail);
    }
    restore_fixture_sections();
}

// A game function whose code cannot be made writable keeps running its old
// code: the pass fails as a whole and the redirects it already wrote are undone.
TEST_F(HookSlotsTest, ARedirectThatCannotBeWrittenFailsThePassAndWritesNone) {
    install_test_game_section();
    std::vector<uint8_t> rom(0x4000, 0);
    for (uint32_t offset : {0x00u, 0x20u}) {
        const std::string words = code_words({mips::addiu(2, 4, 0x77), mips::jr_ra, mips::nop, mips::nop});
        std::memcpy(rom.data() + test_section_rom + offset, words.data(), words.size());
    }
    HookedCodeList list;
    const vesk::BasePatchedFunctions none;
    ASSERT_TRUE(collect_hooked_functions({{{test_section_rom, test_section_ram, false}, 0},
                                          {{test_section_rom, test_section_ram + 0x20, false}, 1}},
                                         vesk::section_index_map(), none, list)
                    .empty());
    ASSERT_EQ(list.redirected.size(), 2u);
    // An address with nothing mapped there: its protection cannot change.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    munmap(page, 4096);
    list.redirected[1] = reinterpret_cast<TranslatedFunction>(page);

    TranslatedFunction game = test_game_function(0);
    std::array<uint8_t, 16> before{};
    std::memcpy(before.data(), reinterpret_cast<const void*>(game), before.size());
    resize_hook_slots(2);
    std::vector<std::pair<uintptr_t, vesk::PatchBytes>> saved;
    std::unique_ptr<LiveVeskilerCodeHandle> code = compile_and_redirect(list, rom, &saved);
    EXPECT_EQ(code, nullptr) << "the hooks would not run";
    EXPECT_TRUE(saved.empty());
    std::array<uint8_t, 16> after{};
    std::memcpy(after.data(), reinterpret_cast<const void*>(game), after.size());
    EXPECT_EQ(after, before) << "the first function keeps its own code";
    // Whatever was written goes back before the code it jumps to is freed.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        vesk::write_code_bytes(reinterpret_cast<void*>(it->first), it->second, nullptr);
    code.reset();
    restore_fixture_sections();
}
