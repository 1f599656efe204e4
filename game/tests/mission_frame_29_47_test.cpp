// The class frame of the later mission blobs (sections 29 to 47), one table
// over the nineteen rows: identity, registration, allocation, constructor,
// destructor, update, stream read, the further routines at their addresses.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

// The blobs' identity and frame addresses as their images hold them.
struct Blob {
    uint32_t section, class_id, size, vtable, descriptor, registration, factory, script;
    uint32_t update, constructor, destructor, getter, returns_one, stream_read;
    uint32_t functions; // the blob's function count
};
constexpr Blob blobs[] = {
    {29, 0x84, 0x174, 0x801FD1CC, 0x801FDDD0, 0x801FDAF4, 0x801FDBE8, 0x801FD270, 0x801FDB20, 0x801FDBA8, 0x801FDB84, 0x801FDBDC, 0x801FDB4C, 0x801FDA10, 13},
    {30, 0x85, 0x16C, 0x801FD178, 0x801FDB28, 0x801FD8C8, 0x801FDA3C, 0x801FD1F8, 0x801FD8F4, 0x801FD9FC, 0x801FD9D8, 0x801FDA30, 0x801FD920, 0x801FD83C, 12},
    {31, 0x86, 0x1A4, 0x801FD188, 0x801FDD10, 0x801FDA40, 0x801FDBE0, 0x801FD200, 0x801FDA6C, 0x801FDBA0, 0x801FDB7C, 0x801FDBD4, 0x801FDA98, 0x801FD99C, 12},
    {32, 0x87, 0x20C, 0x801FD1B4, 0x801FDFD0, 0x801FDD10, 0x801FDDE8, 0x801FD238, 0x801FDD3C, 0x801FDDA8, 0x801FDD84, 0x801FDDDC, 0x801FDD68, 0x801FDC40, 12},
    {33, 0x96, 0xA4, 0x801FD180, 0x801FDA28, 0x801FD8DC, 0x801FD9D0, 0x801FD1F8, 0x801FD908, 0x801FD990, 0x801FD96C, 0x801FD9C4, 0x801FD934, 0x801FD878, 12},
    {34, 0x88, 0x3A4, 0x801FD1D4, 0x801FE9C8, 0x801FE7F8, 0x801FE918, 0x801FD574, 0x801FE824, 0x801FE8D8, 0x801FE888, 0x801FE90C, 0x801FE850, 0x801FE724, 13},
    {35, 0x89, 0x4A4, 0x801FD1D8, 0x801FFC88, 0x801FFB24, 0x801FFC60, 0x801FD92C, 0x801FFB50, 0x801FFC20, 0x801FFBFC, 0x801FFC54, 0x801FFB7C, 0x801FFA50, 12},
    {36, 0x8A, 0x314, 0x801FD1A8, 0x801FE7F8, 0x801FE530, 0x801FE62C, 0x801FD4D4, 0x801FE55C, 0x801FE5E4, 0x801FE5C0, 0x801FE620, 0x801FE588, 0x801FE45C, 16},
    {37, 0x8B, 0x4D8, 0x801FD17C, 0x801FE1A8, 0x801FDEA8, 0x801FDF9C, 0x801FD210, 0x801FDED4, 0x801FDF5C, 0x801FDF38, 0x801FDF90, 0x801FDF00, 0x801FDD7C, 15},
    {38, 0x8C, 0x190, 0x801FD170, 0x801FD9E0, 0x801FD88C, 0x801FD980, 0x801FD1F0, 0x801FD8B8, 0x801FD940, 0x801FD91C, 0x801FD974, 0x801FD8E4, 0x801FD820, 12},
    {39, 0x8D, 0x184, 0x801FD190, 0x801FE068, 0x801FDED4, 0x801FDFC8, 0x801FD210, 0x801FDF00, 0x801FDF88, 0x801FDF64, 0x801FDFBC, 0x801FDF2C, 0x801FDE2C, 12},
    {40, 0x8E, 0x1D0, 0x801FD1A0, 0x801FE700, 0x801FE4A4, 0x801FE644, 0x801FD38C, 0x801FE4D0, 0x801FE604, 0x801FE5E0, 0x801FE638, 0x801FE4FC, 0x801FE444, 12},
    {41, 0x8F, 0x2BC, 0x801FD184, 0x801FE488, 0x801FE300, 0x801FE45C, 0x801FD3FC, 0x801FE32C, 0x801FE414, 0x801FE390, 0x801FE450, 0x801FE358, 0x801FE22C, 12},
    {42, 0x90, 0x14C, 0x801FD184, 0x801FDCB0, 0x801FDB04, 0x801FDBF8, 0x801FD208, 0x801FDB30, 0x801FDBB8, 0x801FDB94, 0x801FDBEC, 0x801FDB5C, 0x801FDA44, 12},
    {43, 0x91, 0x280, 0x801FD1B4, 0x801FE978, 0x801FE558, 0x801FE6D8, 0x801FD3B8, 0x801FE584, 0x801FE698, 0x801FE674, 0x801FE6CC, 0x801FE5B0, 0x801FE4F8, 14},
    {44, 0x92, 0xDC, 0x801FD188, 0x801FE3D0, 0x801FE130, 0x801FE338, 0x801FD208, 0x801FE2A8, 0x801FE2F8, 0x801FE2D4, 0x801FE32C, 0x801FE208, 0x801FE224, 13},
    {45, 0x93, 0x88C, 0x801FD160, 0x801FEC18, 0x801FE78C, 0x801FEA30, 0x801FD674, 0x801FE9A0, 0x801FE9F0, 0x801FE9CC, 0x801FEA24, 0x801FE89C, 0x801FE8B8, 17},
    {46, 0x95, 0x86C, 0x801FD178, 0x801FE3D0, 0x801FE00C, 0x801FE1A8, 0x801FD500, 0x801FE118, 0x801FE168, 0x801FE144, 0x801FE19C, 0x801FE0FC, 0x801FDAD0, 18},
    {47, 0x94, 0x104, 0x801FD168, 0x801FDA28, 0x801FD8F4, 0x801FD9E8, 0x801FD1E0, 0x801FD920, 0x801FD9A8, 0x801FD984, 0x801FD9DC, 0x801FD94C, 0x801FD83C, 12},
};

// What the constructor and the destructor write into the own fields, beyond the frame.
struct OwnWords {
    uint32_t section;
    std::vector<uint32_t> ctor_one, dtor_zero, dtor_one;
};
std::vector<uint32_t> span(uint32_t lo, uint32_t hi) {
    std::vector<uint32_t> v;
    for (uint32_t f = lo; f <= hi; f += 4) v.push_back(f);
    return v;
}
OwnWords own_words(uint32_t section) {
    if (section == 34) {
        std::vector<uint32_t> z = span(0x34, 0x4C);
        z.push_back(0x54);
        z.push_back(0x58);
        return {34, {}, z, {0x50}};
    }
    if (section == 36) return {36, {0x58}, {}, {}};
    if (section == 41) {
        std::vector<uint32_t> z;
        for (uint32_t f : span(0x40, 0x84))
            if (f != 0x5C) z.push_back(f);
        return {41, {0x5C}, z, {0x5C}};
    }
    return {section, {}, {}, {}};
}

const SectionTableEntry* section_entry(uint32_t n) {
    for (size_t i = 0; i < game_section_count; ++i)
        if (game_sections[i].index == n) return &game_sections[i];
    return nullptr;
}
bool written(uint32_t addr) { return vesk::try_get_function(addr) != nullptr; }

std::vector<std::string>* g_log;
uint32_t g_word4 = 0;
std::vector<uint32_t> g_fields; // the own words at the base destructor
uint32_t g_size = 0;
void log_a0(const char* name, CpuContext* ctx) {
    g_log->push_back(text(name, {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
}
void fake_script(uint8_t*, CpuContext* ctx) { log_a0("script", ctx); }
void fake_base_update(uint8_t*, CpuContext* ctx) { log_a0("base_update", ctx); }
void fake_start_routine(uint8_t*, CpuContext* ctx) { log_a0("start_routine", ctx); }
void fake_base_read(uint8_t*, CpuContext* ctx) {
    g_log->push_back(text("base_read", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
    vesk::gc::ret_u32(ctx, 1);
}
void fake_base_dtor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    g_log->push_back(text("base_dtor", {o, vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
    g_word4 = vesk::ld_u32(rdram, o + MissionScript::vtable);
    g_fields.clear();
    for (uint32_t f = 0x34; f < g_size; f += 4) g_fields.push_back(vesk::ld_u32(rdram, o + f));
}
void fake_registry_dtor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = vesk::gc::reg_u32(ctx, vesk::reg::a0), flags = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    g_word4 = vesk::ld_u32(rdram, o + MissionScript::vtable);
    g_log->push_back(text("registry_dtor", {o, flags}));
    if (flags & 1) vesk::gc::call(rdram, ctx, func_8003C380, {o});
}

class MissionFrameLate : public MissionWorld, public ::testing::WithParamInterface<Blob> {
protected:
    void SetUp() override {
        g_log = &log;
        load_section(GetParam().section);
    }
    const mission_frames::Row& row() { return mission_test::row_of(GetParam().section); }
    const mission_frames::Callees& callees() {
        size_t i = 0;
        while (mission_frames::rows[i].section != GetParam().section) ++i;
        return mission_frames::callees[i];
    }
    // The object as the factory leaves it (the stream read not yet run).
    uint32_t make() {
        vesk::gc::call(rdram, &ctx, GetParam().factory, {});
        const uint32_t m = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
        write_u32(mission::current, m);
        write_u32(mission::level_script, m);
        return m;
    }
    uint32_t slot_fn(uint32_t m, uint32_t k) { return read_u32(read_u32(m + MissionScript::vtable) + 8 * k + 4); }
};

// The row of the frame table agrees with the blob.
TEST_P(MissionFrameLate, RowMatchesTheBlob) {
    const Blob& b = GetParam();
    const auto& r = row();
    EXPECT_EQ(r.class_id, b.class_id);
    EXPECT_EQ(r.size, b.size);
    EXPECT_EQ(r.vtable, b.vtable);
    EXPECT_EQ(r.descriptor, b.descriptor);
    EXPECT_EQ(r.registration, b.registration);
    EXPECT_EQ(r.factory, b.factory);
    EXPECT_EQ(r.script, b.script);
    EXPECT_EQ(r.update, b.update);
    EXPECT_EQ(r.constructor, b.constructor);
    EXPECT_EQ(r.destructor, b.destructor);
    EXPECT_EQ(r.getter, b.getter);
    EXPECT_EQ(r.default_method, b.returns_one);
    EXPECT_EQ(r.start, b.stream_read);
    const SectionTableEntry* s = section_entry(b.section);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ram, ingame::mission_blob);
    // The descriptor follows the code, 8-byte aligned.
    EXPECT_EQ(b.descriptor % 8, 0u);
    for (uint32_t a : {b.registration, b.factory, b.script, b.update, b.constructor, b.destructor, b.getter,
                       b.returns_one, b.stream_read})
        EXPECT_GT(b.descriptor, a) << std::hex << a;
}

// Registration hands {descriptor, id, factory} on; the getter answers the descriptor.
TEST_P(MissionFrameLate, RegistrationAndGetter) {
    const Blob& b = GetParam();
    vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
    EXPECT_EQ(events({"register"}), std::vector<std::string>{text("register", {b.descriptor, b.class_id, b.factory})});
    vesk::gc::call(rdram, &ctx, b.getter, {0x80480000u});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), b.descriptor);
    vesk::gc::call(rdram, &ctx, b.returns_one, {0x80480000u});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
}

// One allocation of the object size; base constructor, then the blob's vtable
// and the constructor's own words; the heap's clear leaves the rest 0 but the
// last 8 bytes of an odd multiple of 8.
TEST_P(MissionFrameLate, FactoryAllocatesTheSizeAndConstructs) {
    const Blob& b = GetParam();
    static uint32_t next = 0;
    static std::vector<uint32_t> sizes;
    sizes.clear();
    const uint32_t block = 0x80480000u;
    next = block;
    struct Alloc {
        static void fn(uint8_t* rdram, CpuContext* ctx) {
            const uint32_t n = vesk::gc::reg_u32(ctx, vesk::reg::a0);
            sizes.push_back(n);
            const uint32_t rounded = (n + 7) & ~7u;
            for (uint32_t i = 0; i < rounded; i += 4) vesk::st_u32(rdram, next + i, MissionWorld::pattern);
            for (uint32_t i = 0; i < (rounded >> 4) * 16; i += 4) vesk::st_u32(rdram, next + i, 0);
            vesk::gc::ret_u32(ctx, next);
            next += (rounded + 15) & ~15u;
        }
    };
    ScopedFunctionReplacement alloc(func_8003C2A0, Alloc::fn);
    vesk::gc::call(rdram, &ctx, b.factory, {});
    const uint32_t m = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes[0], b.size); // the object; the base's list sentinel follows
    EXPECT_EQ(m, block);
    EXPECT_EQ(read_u32(m + MissionScript::vtable), b.vtable);
    const OwnWords w = own_words(b.section);
    const uint32_t rounded = (b.size + 7) & ~7u;
    const bool tail = rounded % 16 == 8;
    for (uint32_t f = 0x34; f < rounded; f += 4) {
        uint32_t want = 0;
        if (std::count(w.ctor_one.begin(), w.ctor_one.end(), f)) want = 1;
        else if (tail && f >= rounded - 8) want = MissionWorld::pattern;
        EXPECT_EQ(read_u32(m + f), want) << std::hex << f;
    }
}

// Which blobs keep heap contents in their last 8 bytes.
TEST(MissionFrameLateTable, OddMultiplesOfEightKeepATail) {
    std::vector<uint32_t> tails;
    for (const Blob& b : blobs)
        if (((b.size + 7) & ~7u) % 16 == 8) tails.push_back(b.section);
    EXPECT_EQ(tails, (std::vector<uint32_t>{29, 31, 33, 34, 35, 36, 37, 39, 47}));
}

// The destructor puts the blob's vtable back (and the extended ones their own
// words) before the base destructor, which restores the base vtable and
// frees the object only with bit 0.
TEST_P(MissionFrameLate, DestructorBlobVtableThenBase) {
    const Blob& b = GetParam();
    const OwnWords w = own_words(b.section);
    g_size = b.size;
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        const uint32_t m = make();
        for (uint32_t f = 0x34; f < b.size; f += 4) write_u32(m + f, 0xC0DE0000u | f);
        write_u32(m + MissionScript::vtable, 0x12345678u);
        clear_log();
        {
            ScopedFunctionReplacement base(ovl1_func_80132384, fake_base_dtor);
            vesk::gc::call(rdram, &ctx, b.destructor, {m, flags});
        }
        EXPECT_EQ(log, std::vector<std::string>{text("base_dtor", {m, flags})});
        EXPECT_EQ(g_word4, b.vtable);
        for (uint32_t f = 0x34, i = 0; f < b.size; f += 4, ++i) {
            uint32_t want = 0xC0DE0000u | f;
            if (std::count(w.dtor_one.begin(), w.dtor_one.end(), f)) want = 1;
            else if (std::count(w.dtor_zero.begin(), w.dtor_zero.end(), f)) want = 0;
            EXPECT_EQ(g_fields[i], want) << std::hex << "field " << f << " flags " << flags;
        }
        // The real base: base vtable at the registry's destructor, a free only with bit 0.
        frees.clear();
        clear_log();
        {
            ScopedFunctionReplacement reg(ovl1_func_801B4608, fake_registry_dtor);
            vesk::gc::call(rdram, &ctx, b.destructor, {m, flags});
        }
        EXPECT_EQ(g_word4, MissionScript::base_vtable);
        EXPECT_EQ(events({"registry_dtor"}), std::vector<std::string>{text("registry_dtor", {m, flags})});
        EXPECT_EQ(std::count(frees.begin(), frees.end(), m), flags & 1 ? 1 : 0) << flags;
    }
}

// The update: the base update, then the main script, both with the object.
TEST_P(MissionFrameLate, UpdateRunsTheBaseThenTheScript) {
    const Blob& b = GetParam();
    ScopedFunctionReplacement script(callees().script, fake_script);
    ScopedFunctionReplacement base(ovl1_func_8013262C, fake_base_update);
    const uint32_t m = make();
    clear_log();
    vesk::gc::call(rdram, &ctx, slot_fn(m, 9), {m});
    EXPECT_EQ(slot_fn(m, 9), b.update);
    EXPECT_TRUE(same_events(log, {text("base_update", {m}), text("script", {m})}));
}

// The stream read answers the base read's 1; where it has a start routine,
// that runs first. Inline resets: checked once the blob's stream read is written.
TEST_P(MissionFrameLate, StreamReadAnswersOneAfterItsStartRoutine) {
    const Blob& b = GetParam();
    const auto& r = row();
    if (r.start_inline && !written(b.stream_read)) GTEST_SKIP() << "stream read not written yet";
    std::unique_ptr<ScopedFunctionReplacement> start;
    if (!r.start_inline) start = std::make_unique<ScopedFunctionReplacement>(callees().initialiser, fake_start_routine);
    ScopedFunctionReplacement base(ovl1_func_80132C20, fake_base_read);
    const uint32_t m = make();
    clear_log();
    vesk::gc::set_reg(&ctx, vesk::reg::v0, 0);
    vesk::gc::call(rdram, &ctx, slot_fn(m, 2), {m, reader});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
    const auto calls = events({"start_routine", "base_read"});
    if (r.start_inline) {
        EXPECT_EQ(calls, std::vector<std::string>{text("base_read", {m, reader})});
    } else {
        EXPECT_TRUE(same_events(calls, {text("start_routine", {m}), text("base_read", {m, reader})}));
    }
}

// Empty functions leave the object and the world alone; the blob's own
// answers-1 routine (section 36) answers 1.
TEST_P(MissionFrameLate, EmptyFunctionsAndAnswersOne) {
    const auto& r = row();
    const uint32_t m = make();
    for (uint32_t f = 0x34; f < GetParam().size; f += 4) write_u32(m + f, 0x5000u + f);
    clear_log();
    for (uint32_t e : {r.empty_method, r.second_empty}) {
        if (e == 0) continue;
        vesk::gc::call(rdram, &ctx, e, {m, 0x1234u});
        EXPECT_TRUE(log.empty());
        for (uint32_t f = 0x34; f < GetParam().size; f += 4) EXPECT_EQ(read_u32(m + f), 0x5000u + f);
    }
    if (r.returns_one != 0) {
        vesk::gc::set_reg(&ctx, vesk::reg::v0, 0);
        vesk::gc::call(rdram, &ctx, r.returns_one, {m});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
    }
}

// Every class function of the blob and every routine written so far stands
// at its address while the blob is loaded.
TEST_P(MissionFrameLate, RoutinesStandAtTheirAddresses) {
    const Blob& b = GetParam();
    const auto& r = row();
    for (uint32_t a : {b.registration, b.factory, b.constructor, b.destructor, b.update, b.getter, b.returns_one,
                       r.empty_method, r.second_empty, r.returns_one})
        if (a != 0) {
            EXPECT_TRUE(written(a)) << std::hex << a;
        }
    bool complete = true;
    for (const auto& rt : mission_frames::routines) {
        if (rt.section != b.section) continue;
        const TranslatedFunction f = vesk::try_get_function(rt.address);
        if (f == nullptr) complete = false; // not written yet: a weak stub
        else EXPECT_EQ(f, rt.fn) << rt.role << " " << std::hex << rt.address;
    }
    // Once the blob is complete it holds exactly its functions.
    if (complete) {
        EXPECT_EQ(section_entry(b.section)->num_funcs, b.functions);
    }
}

// Objects created from a patterned heap play exactly as from a clear one:
// the script never reads the uncleared tail before the stream read sets it.
TEST_P(MissionFrameLate, TailTracesTheSameFromAPatternedHeap) {
    const Blob& b = GetParam();
    if (((b.size + 7) & ~7u) % 16 != 8) GTEST_SKIP() << "no uncleared tail";
    if (!written(b.script) || !written(b.stream_read)) GTEST_SKIP() << "mission not written yet";
    std::vector<std::string> runs[2];
    for (bool dirty : {false, true}) {
        reset_world();
        dirty_heap = dirty;
        load_section(b.section);
        // A level with the labels the missions look up, spread out.
        uint32_t k = 1;
        for (uint16_t l : {1, 2, 3, 4, 5, 6, 7, 8, 0xB, 0x11, 0x17}) {
            place(k, l, k % 2 ? 1 : 2, 100.0f * static_cast<float>(k), 50.0f * static_cast<float>(k));
            ++k;
        }
        set_player(place(k, 0, 1, 0.0f, 0.0f));
        create_mission();
        for (int i = 1; i <= 40; ++i) frame(static_cast<float>(i) * 0.5f);
        runs[dirty] = take_calls();
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

std::string blob_name(const ::testing::TestParamInfo<Blob>& i) { return "section" + std::to_string(i.param.section); }
INSTANTIATE_TEST_SUITE_P(Blobs, MissionFrameLate, ::testing::ValuesIn(blobs), blob_name);

// The frame table's rows 29 to 47: the shape variants.
TEST(MissionFrameLateTable, ShapeVariants) {
    std::vector<uint32_t> sections, start_routines, overrides, no_created, extended, empties0, twins;
    for (const auto& r : mission_frames::rows) {
        if (r.section < 29) continue;
        sections.push_back(r.section);
        if (!r.start_inline) start_routines.push_back(r.section);
        if (r.work_inline || (r.work != 0 && !r.work_base)) overrides.push_back(r.section);
        if (r.notification == 0) no_created.push_back(r.section);
        if (r.dtor_one != 0) extended.push_back(r.section);
        if (r.empty_method == 0) empties0.push_back(r.section);
        if (r.twin != 0) twins.push_back(r.section);
        // A reset twin only beside inline resets.
        EXPECT_EQ(r.reset != 0, r.start_inline) << r.section;
    }
    EXPECT_EQ(sections.size(), 19u);
    EXPECT_EQ(start_routines, (std::vector<uint32_t>{34, 35, 36, 40, 41, 43}));
    EXPECT_EQ(overrides, (std::vector<uint32_t>{30, 31, 32, 35, 40, 43}));
    EXPECT_EQ(twins, (std::vector<uint32_t>{30, 31, 32, 40, 43}));
    EXPECT_EQ(no_created, (std::vector<uint32_t>{44, 45, 46}));
    EXPECT_EQ(extended, (std::vector<uint32_t>{34, 41}));
    EXPECT_EQ(empties0, (std::vector<uint32_t>{30, 31, 32, 35, 40, 43, 44, 45, 46}));
    EXPECT_EQ(mission_test::row_of(37).second_empty, 0x801FDFC8u);
    EXPECT_EQ(mission_test::row_of(36).returns_one, 0x801FE758u);
    EXPECT_EQ(mission_test::row_of(36).ctor_one, 0x58u);
    EXPECT_EQ(mission_test::row_of(41).ctor_one, 0x5Cu);
    // The further functions, vtable-only ones included.
    std::map<uint32_t, std::vector<uint32_t>> further;
    for (const auto& rt : mission_frames::routines)
        if (rt.section >= 29 && std::string(rt.role) == "further") further[rt.section].push_back(rt.address);
    EXPECT_EQ(further[29], (std::vector<uint32_t>{0x801FDC0C}));
    EXPECT_EQ(further[34], (std::vector<uint32_t>{0x801FE944}));
    EXPECT_EQ(further[36], (std::vector<uint32_t>{0x801FE650, 0x801FE68C, 0x801FE760}));
    EXPECT_EQ(further[37], (std::vector<uint32_t>{0x801FE050, 0x801FE0DC}));
    EXPECT_EQ(further[43], (std::vector<uint32_t>{0x801FE768, 0x801FE864}));
    EXPECT_EQ(further[44].size(), 3u);
    EXPECT_EQ(further[45].size(), 7u);
    EXPECT_EQ(further[46].size(), 8u);
    EXPECT_EQ(further.count(33), 0u);
}

// Through the real registry: each blob's registration appends {id, 0, factory}.
class MissionFrameLateRegistry : public mission_test::InterfaceWorld {};

TEST_F(MissionFrameLateRegistry, EachRegistrationAppendsItsDescriptor) {
    std::vector<uint32_t> want;
    for (const Blob& b : blobs) {
        load_section(b.section);
        vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
        EXPECT_EQ(read_u16(b.descriptor + ClassDescriptor::id), b.class_id) << b.section;
        EXPECT_EQ(read_u32(b.descriptor + ClassDescriptor::aux), 0u) << b.section;
        EXPECT_EQ(read_u32(b.descriptor + ClassDescriptor::factory), b.factory) << b.section;
        vesk::gc::call(rdram, &ctx, ovl1_func_801B4414, {b.class_id});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), b.descriptor) << b.section;
        want.push_back(b.descriptor);
        const uint32_t reg = read_u32(ClassRegistry::at);
        ASSERT_EQ(read_u32(reg + ClassRegistry::count), want.size()) << b.section;
        // Appended: the last node before the sentinel.
        const uint32_t s = read_u32(reg + ClassRegistry::sentinel);
        EXPECT_EQ(read_u32(read_u32(s + 4) + 8), b.descriptor) << b.section;
    }
    const uint32_t reg = read_u32(ClassRegistry::at);
    const uint32_t s = read_u32(reg + ClassRegistry::sentinel);
    std::vector<uint32_t> order;
    for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) order.push_back(read_u32(n + 8));
    EXPECT_EQ(order, want);
}

// Shared addresses: only the loaded blob answers.
class MissionFrameLateShared : public MissionWorld {};

TEST_F(MissionFrameLateShared, SharedDescriptorAndVtableResolveToTheLoadedBlob) {
    // Sections 44 and 46 both keep their descriptor at 0x801FE3D0.
    for (uint32_t n : {44u, 46u, 44u}) {
        load_section(n);
        const auto& r = mission_test::row_of(n);
        clear_log();
        vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
        EXPECT_EQ(log, std::vector<std::string>{text("register", {0x801FE3D0u, r.class_id, r.factory})}) << n;
        EXPECT_EQ(read_u16(0x801FE3D0u), r.class_id) << n;
        EXPECT_EQ(read_u32(0x801FE3D0u + ClassDescriptor::factory), r.factory) << n;
        EXPECT_EQ(vesk::try_get_function(r.getter) != nullptr, true) << n;
    }
    load_section(44);
    EXPECT_EQ(vesk::try_get_function(0x801FE338), ovl43_func_801FE338);
    EXPECT_EQ(vesk::try_get_function(0x801FE1A8), nullptr);
    load_section(46);
    EXPECT_EQ(vesk::try_get_function(0x801FE1A8), ovl45_func_801FE1A8);
    EXPECT_NE(vesk::try_get_function(0x801FE338), ovl43_func_801FE338);
    // Sections 41 and 42 both keep their vtable at 0x801FD184.
    for (uint32_t n : {41u, 42u}) {
        load_section(n);
        const auto& r = mission_test::row_of(n);
        vesk::gc::call(rdram, &ctx, r.factory, {});
        const uint32_t m = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
        EXPECT_EQ(read_u32(m + MissionScript::vtable), 0x801FD184u) << n;
        const uint32_t upd = read_u32(0x801FD184u + 8 * 9 + 4);
        EXPECT_EQ(upd, r.update) << n;
        EXPECT_NE(vesk::try_get_function(upd), nullptr) << n;
    }
    load_section(41);
    EXPECT_EQ(vesk::try_get_function(0x801FE32C), ovl40_func_801FE32C);
    EXPECT_NE(vesk::try_get_function(0x801FDB30), ovl41_func_801FDB30);
    load_section(42);
    EXPECT_EQ(vesk::try_get_function(0x801FDB30), ovl41_func_801FDB30);
    EXPECT_NE(vesk::try_get_function(0x801FE32C), ovl40_func_801FE32C);
}

} // namespace
