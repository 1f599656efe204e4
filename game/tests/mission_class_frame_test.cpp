// The class frame of every mission section, one table over the rows.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;

// Fakes for the section functions a frame calls (initialiser, script, work).
std::vector<std::string>* g_calls;
void fake_section_fn(uint8_t*, CpuContext* ctx) {
    g_calls->push_back(vesk::test::call_text("section_fn", {vesk::gc::reg_u32(ctx, vesk::reg::a0),
                                                             vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
}

class MissionFrame : public MissionWorld, public ::testing::WithParamInterface<mission_frames::Row> {
protected:
    void SetUp() override {
        g_calls = &log;
        load_section(GetParam().section);
        const auto& r = GetParam();
        // Section 26's start is its mission's own work, written with that mission.
        if (r.start != 0 && vesk::try_get_function(r.start) == nullptr)
            GTEST_SKIP() << "the section's start is not written yet";
        size_t i = 0;
        while (mission_frames::rows[i].section != r.section) ++i;
        const auto& c = mission_frames::callees[i];
        for (TranslatedFunction f : {c.initialiser, c.script, r.work_empty ? nullptr : c.work})
            if (f != nullptr)
                patches.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(f, fake_section_fn));
    }
    uint32_t vcall(uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
        const uint32_t fn = read_u32(read_u32(o + MissionScript::vtable) + 8 * k + 4);
        if (rest.size() == 0) vesk::gc::call(rdram, &ctx, fn, {o});
        else if (rest.size() == 1) vesk::gc::call(rdram, &ctx, fn, {o, rest.begin()[0]});
        return vesk::gc::reg_u32(&ctx, vesk::reg::v0);
    }
    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches;
    void TearDown() override {
        while (!patches.empty()) patches.pop_back(); // last patch first
    }
};

TEST_P(MissionFrame, RegistrationFactoryAndConstructor) {
    const auto& r = GetParam();
    vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], vesk::test::call_text("register", {r.descriptor, r.class_id, r.factory}));
    EXPECT_EQ(read_u32(r.descriptor + ClassDescriptor::factory), r.factory);

    // The base constructor leaves the base vtable; the section's comes only after it.
    dirty_heap = true;
    vesk::gc::call(rdram, &ctx, r.factory, {});
    const uint32_t m = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
    EXPECT_EQ(m, heap_base); // the first block: the object itself
    EXPECT_EQ(read_u32(m + MissionScript::vtable), r.vtable);
    EXPECT_EQ(read_u32(m + MissionScript::ending), 0u);
    // The allocation was the row's size: the next block starts past it.
    const uint32_t rounded = (r.size + 7) & ~7u;
    EXPECT_GE(next_block, m + rounded);
    // Odd multiples of 8 keep the heap's old contents in the last 8 bytes.
    if (rounded % 16 == 8) EXPECT_EQ(read_u32(m + rounded - 4), pattern);
    else EXPECT_EQ(read_u32(m + rounded - 4), 0u);
}

// A stand-in base constructor that notes what +4 holds when it is reached,
// then leaves the base vtable as the real one does.
uint32_t g_word4_at_base = 0;
uint32_t g_base_calls = 0;
void fake_base_constructor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    ++g_base_calls;
    g_word4_at_base = vesk::ld_u32(rdram, o + MissionScript::vtable);
    vesk::st_u32(rdram, o + MissionScript::vtable, MissionScript::base_vtable);
    vesk::gc::ret_u32(ctx, o);
}

TEST_P(MissionFrame, SectionVtableLandsOnlyAfterTheBaseConstructor) {
    const auto& r = GetParam();
    for (bool dirty : {false, true}) {
        dirty_heap = dirty;
        g_base_calls = 0;
        g_word4_at_base = 0xDEADBEEFu;
        uint32_t m = 0;
        {
            vesk::test::ScopedFunctionReplacement base(ovl1_func_80132DC0, fake_base_constructor);
            vesk::gc::call(rdram, &ctx, r.factory, {});
            m = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
        }
        ASSERT_EQ(g_base_calls, 1u) << dirty;
        // The allocator cleared the block; nothing of the section's was there yet.
        EXPECT_EQ(g_word4_at_base, 0u) << dirty;
        EXPECT_NE(g_word4_at_base, r.vtable) << dirty;
        // The base's vtable was then replaced by the section's.
        EXPECT_EQ(read_u32(m + MissionScript::vtable), r.vtable) << dirty;
    }
}

TEST_P(MissionFrame, StartRunsTheInitialiserThenTheBaseAndAnswersOne) {
    const auto& r = GetParam();
    if (r.start_inline) GTEST_SKIP() << "written out in the section's own file";
    const uint32_t m = create_mission();
    EXPECT_TRUE(same_events(events({"section_fn", "stream_check"}),
                            {vesk::test::call_text("section_fn", {m, reader}),
                             vesk::test::call_text("stream_check", {reader, mission::load_section})}));
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
}

TEST_P(MissionFrame, UpdateRunsTheBaseThenTheScriptAlsoAfterTheOutcome) {
    const uint32_t m = create_mission();
    clear_log();
    // Decided and past its end time: the base reports, the script still runs.
    write_u32(m + MissionScript::ending, 1);
    write_f32(m + MissionScript::end_time, 1.0f);
    frame(2.0f);
    EXPECT_EQ(read_u32(ingame::running), 0u);
    EXPECT_EQ(read_u32(ingame::level_result), 1u);
    ASSERT_EQ(events({"section_fn"}).size(), 1u);
    EXPECT_EQ(events({"section_fn"})[0].rfind(vesk::test::call_text("section_fn", {m}), 0), 0u);
}

TEST_P(MissionFrame, NotificationFormsTheHandleAndGuardsAMissingObject) {
    const auto& r = GetParam();
    if (r.work_inline) GTEST_SKIP() << "written out in the section's own file";
    const uint32_t m = create_mission();
    struct Case {
        uint32_t serial, slot, handle;
    } cases[] = {{0, 5, 0}, {0x12345, 0x1FF, (0x12345u << 9) | 0x1FF}, {3, 0x201, (3u << 9) | 1}};
    for (const Case& c : cases) {
        clear_log();
        const uint32_t g = 0x80480000;
        write_u32(g + GameObj::serial, c.serial);
        write_u32(g + GameObj::slot, c.slot);
        write_u32(g + GameObj::class_info, class_record(1));
        write_u16(g + GameObj::crew, 7);
        vcall(m, 5, {g});
        std::vector<std::string> want;
        if (r.notification != 0 && !r.work_empty && !r.work_inline && !r.work_base)
            want.push_back(vesk::test::call_text("section_fn", {m, c.handle}));
        want.push_back(vesk::test::call_text("controller", {m, g}));
        EXPECT_TRUE(same_events(events({"section_fn", "controller"}), want)) << c.serial;
    }
    // Also where slot 5 is the base's own notification (section 13).
    clear_log();
    vcall(m, 5, {0});
    EXPECT_TRUE(log.empty()) << "object 0 does nothing";
}

TEST_P(MissionFrame, DestructorPassesFlagsAndGetterAndDefault) {
    const auto& r = GetParam();
    const uint32_t m = create_mission();
    vcall(m, 0);
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), r.descriptor);
    vcall(m, 3);
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
    for (uint32_t flags : {2u, 3u}) {
        const uint32_t o = create_mission();
        frees.clear();
        clear_log();
        vcall(o, 1, {flags});
        EXPECT_EQ(read_u32(o + 4), 0x8011F220u);
        EXPECT_EQ(events({"base_dtor"}), std::vector<std::string>{vesk::test::call_text("base_dtor", {o, flags})});
        EXPECT_EQ(std::count(frees.begin(), frees.end(), o), flags & 1 ? 1 : 0) << flags;
    }
}

std::string row_name(const ::testing::TestParamInfo<mission_frames::Row>& i) {
    return "section" + std::to_string(i.param.section);
}

INSTANTIATE_TEST_SUITE_P(Rows, MissionFrame, ::testing::ValuesIn(mission_frames::rows), row_name);

TEST(MissionFrameTable, CoversSectionsFourToEighteen) {
    std::vector<uint32_t> s;
    for (const auto& r : mission_frames::rows)
        if (r.section <= 18) s.push_back(r.section);
    EXPECT_EQ(s, (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    for (const auto& r : mission_frames::rows)
        if (r.section <= 20) { EXPECT_EQ(r.class_id, 0x66u + (r.section - 4)); }
}

// Sections 19 to 28: ids 0x75, 0x76, then 0x7C on; sizes, vtables and
// descriptors as the blobs' images hold them.
TEST(MissionFrameTable, SectionsNineteenToTwentyEight) {
    struct Want {
        uint32_t section, class_id, size, vtable, descriptor, factory;
    } want[] = {
        {19, 0x75, 0x7C4, 0x801FD294, 0x80201668, 0x80201640}, {20, 0x76, 0x488, 0x801FD220, 0x801FFC58, 0x801FFAC0},
        {21, 0x7C, 0x52C, 0x801FD244, 0x801FF8E0, 0x801FF8BC}, {22, 0x7D, 0x5A0, 0x801FD230, 0x802006E8, 0x802006B8},
        {23, 0x7E, 0x294, 0x801FD1C4, 0x801FE8F0, 0x801FE8C0}, {24, 0x7F, 0x270, 0x801FD1B4, 0x801FE520, 0x801FE3CC},
        {25, 0x80, 0x224, 0x801FD1B0, 0x801FED98, 0x801FED74}, {26, 0x81, 0x1A8, 0x801FD1CC, 0x801FE638, 0x801FE4AC},
        {27, 0x82, 0x71C, 0x801FD2E0, 0x802015C0, 0x80201598}, {28, 0x83, 0x814, 0x801FD21C, 0x80200540, 0x8020051C},
    };
    for (const Want& w : want) {
        const auto& r = mission_test::row_of(w.section);
        EXPECT_EQ(r.class_id, w.class_id) << w.section;
        EXPECT_EQ(r.size, w.size) << w.section;
        EXPECT_EQ(r.vtable, w.vtable) << w.section;
        EXPECT_EQ(r.descriptor, w.descriptor) << w.section;
        EXPECT_EQ(r.factory, w.factory) << w.section;
        // The descriptor is the section's last 16 bytes.
        const SectionTableEntry* s = nullptr;
        for (size_t i = 0; i < game_section_count; ++i)
            if (game_sections[i].index == w.section) s = &game_sections[i];
        ASSERT_NE(s, nullptr) << w.section;
        EXPECT_EQ(r.descriptor, s->ram + s->size - 16) << w.section;
    }
    // Sections 22 and 23: the base's notification only, and one empty virtual.
    EXPECT_TRUE(mission_test::row_of(22).work_base);
    EXPECT_TRUE(mission_test::row_of(23).work_base);
    EXPECT_EQ(mission_test::row_of(22).empty_method, 0x802006DCu);
    EXPECT_EQ(mission_test::row_of(23).empty_method, 0x801FE8E4u);
    // Sections 24 and 26 keep their notifications, 26 its start, to their missions.
    EXPECT_TRUE(mission_test::row_of(24).work_inline);
    EXPECT_TRUE(mission_test::row_of(26).work_inline);
    EXPECT_TRUE(mission_test::row_of(26).start_inline);
}

TEST_P(MissionFrame, EmptyVirtualLeavesEverythingAlone) {
    const auto& r = GetParam();
    if (r.empty_method == 0) GTEST_SKIP() << "no empty virtual";
    const uint32_t m = create_mission();
    clear_log();
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < r.size; i += 4) before.push_back(read_u32(m + i));
    vesk::gc::call(rdram, &ctx, r.empty_method, {m, 0x1234u});
    EXPECT_TRUE(log.empty());
    for (uint32_t i = 0; i < r.size; i += 4) EXPECT_EQ(read_u32(m + i), before[i / 4]) << i;
}

// Section 22 and 23 objects still get their controller and display code.
TEST_P(MissionFrame, BaseOnlyNotificationGivesTheDisplayCode) {
    const auto& r = GetParam();
    if (!r.work_base) GTEST_SKIP() << "has work of its own";
    const uint32_t m = create_mission();
    const uint32_t cls = class_record(0x30);
    write_u8(cls + 0x2A, 1);  // display-code flag
    write_u16(cls + 0x44, 1); // display-code mode 1: 59 for any object but the player's
    const uint32_t g = object(7, {.serial = 9, .class_id = 0x30});
    write_u32(g + GameObj::class_info, cls);
    write_u16(g + GameObj::crew, 0);
    clear_log();
    vcall(m, 5, {g});
    EXPECT_TRUE(same_events(events({"controller", "section_fn"}), {vesk::test::call_text("controller", {m, g})}));
    EXPECT_EQ(read_u16(g + GameObj::crew), 59u);
}

class SharedAddress : public MissionWorld {};

// One address, two sections: only the loaded one answers.
TEST_F(SharedAddress, ResolvesToTheLoadedSection) {
    load_section(5);
    EXPECT_EQ(vesk::try_get_function(0x801FFDF4), ovl4_func_801FFDF4);
    EXPECT_NE(vesk::try_get_function(0x801FE108), ovl3_func_801FE108);
    load_section(4);
    EXPECT_EQ(vesk::try_get_function(0x801FE108), ovl3_func_801FE108);
    EXPECT_NE(vesk::try_get_function(0x801FFDF4), ovl4_func_801FFDF4);
    load_section(15);
    EXPECT_EQ(vesk::try_get_function(0x801FFB80), ovl14_func_801FFB80);
    load_section(16);
    EXPECT_EQ(vesk::try_get_function(0x801FFB80), ovl15_func_801FFB80);
}

// Through the real class registry: each registration adds the descriptor,
// also a second time for a blob loaded again.
class RealRegistry : public mission_test::InterfaceWorld {};

TEST_F(RealRegistry, RegistrationsAddTheDescriptorEachTime) {
    std::vector<uint32_t> want;
    for (uint32_t section : {4u, 5u, 6u, 4u}) {
        const auto& r = mission_test::row_of(section);
        load_section(section);
        vesk::gc::call(rdram, &ctx, r.registration, {});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), r.descriptor) << section;
        EXPECT_EQ(read_u16(r.descriptor + ClassDescriptor::id), r.class_id) << section;
        EXPECT_EQ(read_u32(r.descriptor + ClassDescriptor::aux), 0u) << section;
        EXPECT_EQ(read_u32(r.descriptor + ClassDescriptor::factory), r.factory) << section;
        vesk::gc::call(rdram, &ctx, ovl1_func_801B4414, {r.class_id});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), r.descriptor) << section;
        want.push_back(r.descriptor);
    }
    const uint32_t reg = read_u32(ClassRegistry::at);
    EXPECT_EQ(read_u32(reg + ClassRegistry::count), 4u);
    const uint32_t s = read_u32(reg + ClassRegistry::sentinel);
    std::vector<uint32_t> order;
    for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) order.push_back(read_u32(n + 8));
    EXPECT_EQ(order, want);
}

} // namespace

namespace {

// Sections 19 to 28 as well: a second start of the same level registers its
// class again, and the factory found for the id makes a new object each time.
TEST_F(RealRegistry, LaterSectionsRegisterAgainAndMakeNewObjects) {
    std::vector<uint32_t> objects;
    uint32_t registered = 0;
    for (uint32_t section : {19u, 20u, 21u, 22u, 28u, 19u}) {
        const auto& r = mission_test::row_of(section);
        load_section(section);
        vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
        ++registered;
        vesk::gc::call(rdram, &ctx, ovl1_func_801B4414, {r.class_id});
        const uint32_t desc = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
        ASSERT_EQ(desc, r.descriptor) << section;
        vesk::gc::call(rdram, &ctx, read_u32(desc + ClassDescriptor::factory), {});
        const uint32_t o = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
        EXPECT_EQ(read_u32(o + MissionScript::vtable), r.vtable) << section;
        EXPECT_EQ(std::count(objects.begin(), objects.end(), o), 0) << section;
        objects.push_back(o);
    }
    const uint32_t reg = read_u32(ClassRegistry::at);
    EXPECT_EQ(read_u32(reg + ClassRegistry::count), registered);
}

} // namespace
