// Effect templates: lookup and load by class id, defaults from the prototypes,
// the list's growth and the delete-all of the static destructor.
#include <algorithm>

#include "effect_fixture.h"

namespace {

using namespace effect_test;
using ET = EffectTemplate;
namespace er = effect_registry;

class EffectTemplates : public Fixture {
protected:
    EffectTemplates() { build_prototypes(); }
    std::vector<uint32_t> loaded() {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(er::templates + PtrVector::begin); p != read_u32(er::templates + PtrVector::end); p += 4)
            v.push_back(read_u32(p));
        return v;
    }
    uint32_t lookup(uint32_t id) {
        set_args({id});
        call(ovl1_func_80165C84);
        return result_u32();
    }
};

TEST_F(EffectTemplates, PrototypesHoldTheirTypesDefaults) {
    const uint32_t list = read_u32(er::prototypes_ptr);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(read_u32(list + PtrVector::end) - read_u32(list + PtrVector::begin), 12u);
    struct Row { uint32_t at, vt, kind, code; };
    for (const Row& r : {Row{er::base_prototype, ET::base_vtable, 0, 71}, Row{er::burst_prototype, ET::burst_vtable, 3, 72},
                         Row{er::ring_prototype, ET::ring_vtable, 4, 74}}) {
        EXPECT_EQ(read_u32(r.at + ET::vtable), r.vt);
        EXPECT_EQ(read_u8(r.at + ET::kind), r.kind);
        EXPECT_EQ(read_u16(r.at + ET::type_code), r.code);
        EXPECT_EQ(read_u32(r.at + ET::prototype), r.at);
        EXPECT_EQ(read_u32(r.at + ET::lifetime), 0u);
    }
}

TEST_F(EffectTemplates, SameIdTwiceGivesOneTemplateLoadedOnce) {
    params[500] = {{0x10, 71}, {0x11, 12}, {0x12, bits(4.0f)}, {0x13, bits(3.5f)}, {0x14, 0x240},
                   {0x15, bits(9.0f)}, {0x17, 77}};
    const uint32_t t = lookup(500);
    ASSERT_NE(t, 0u);
    const size_t opened = opens.size();
    EXPECT_EQ(lookup(500 + 0x10000), t); // the id is taken as u16
    EXPECT_EQ(opens.size(), opened);     // no parameters read the second time
    EXPECT_EQ(loaded(), std::vector<uint32_t>{t});
    EXPECT_EQ(read_u16(t + ET::class_id), 500u);
    EXPECT_EQ(read_u32(t + ET::prototype), er::base_prototype);
    EXPECT_EQ(read_u32(t + ET::vtable), ET::base_vtable);
    EXPECT_EQ(read_u32(t + ET::free_nodes), 0u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + ET::lifetime)), 12);
    EXPECT_F32_BITS(read_f32(t + ET::rate), k_rate / 4.0f);
    EXPECT_F32_BITS(read_f32(t + ET::inner), 3.5f);
    EXPECT_EQ(read_u16(t + ET::sound), 0x240u);
    EXPECT_F32_BITS(read_f32(t + ET::outer), 9.0f);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + ET::damage)), 77);
}

TEST_F(EffectTemplates, UnknownTypeGivesZeroAndKeepsNothing) {
    params[600] = {{0x10, 73}};
    EXPECT_EQ(lookup(600), 0u);
    EXPECT_TRUE(loaded().empty());
    EXPECT_EQ(opens, std::vector<uint32_t>{600});
    EXPECT_EQ(log, std::vector<std::string>{"close 2"});
    EXPECT_EQ(lookup(600), 0u);
    EXPECT_EQ(opens, (std::vector<uint32_t>{600, 600})); // read again
    EXPECT_EQ(lookup(601), 0u); // no record at all: type 0
}

TEST_F(EffectTemplates, MissingRateTakesThePrototypesRate) {
    uint32_t id = 700;
    for (float pr : {2.5f, 3.0f, 7.0f, 0.0f}) {
        write_f32(er::base_prototype + ET::rate, pr);
        params[id] = {{0x10, 71}};
        const uint32_t t = lookup(id);
        ASSERT_NE(t, 0u);
        const float k = k_rate;
        const float expected = k / (k / pr); // the default K / rate, then K / it again
        EXPECT_F32_BITS(read_f32(t + ET::rate), expected) << pr;
        if (pr == 0.0f) { EXPECT_EQ(read_u32(t + ET::rate), 0u); }
        ++id;
    }
}

TEST_F(EffectTemplates, BurstTemplateOrdnanceClass) {
    write_u32(er::burst_prototype + ET::burst_class, 0x80123450);
    write_u32(er::burst_prototype + ET::burst_count, 5);
    params[800] = {{0x10, 72}, {0x1C, 0}};
    params[801] = {{0x10, 72}, {0x1B, 8}, {0x1C, 9}};
    const uint32_t a = lookup(800), b = lookup(801);
    EXPECT_EQ(read_u32(a + ET::burst_class), 0x80123450u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(a + ET::burst_count)), 5);
    EXPECT_EQ(read_u32(a + ET::vtable), ET::burst_vtable);
    EXPECT_EQ(read_u8(a + ET::kind), 3u);
    EXPECT_EQ(read_u32(b + ET::burst_class), 0x80AB0009u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(b + ET::burst_count)), 8);
    params[802] = {{0x10, 74}};
    const uint32_t c = lookup(802);
    EXPECT_EQ(read_u32(c + ET::vtable), ET::ring_vtable);
    EXPECT_EQ(read_u8(c + ET::kind), 4u);
}

TEST_F(EffectTemplates, TemplateListGrowsOneTwoFourEight) {
    const uint32_t expect_cap[] = {1, 2, 4, 4, 8, 8};
    std::vector<uint32_t> storage;
    for (uint32_t i = 0; i < 6; ++i) {
        params[900 + i] = {{0x10, 71}};
        lookup(900 + i);
        const uint32_t b = read_u32(er::templates + PtrVector::begin);
        EXPECT_EQ((read_u32(er::templates + PtrVector::cap_end) - b) / 4, expect_cap[i]) << i;
        EXPECT_EQ((read_u32(er::templates + PtrVector::end) - b) / 4, i + 1);
        if (storage.empty() || storage.back() != b) storage.push_back(b);
    }
    EXPECT_EQ(storage.size(), 4u);
    // each old storage released when replaced (the first replacement releases 0)
    for (size_t i = 0; i + 1 < storage.size(); ++i)
        EXPECT_NE(std::find(frees.begin(), frees.end(), storage[i]), frees.end());
    std::vector<uint32_t> ids;
    for (uint32_t t : loaded()) ids.push_back(read_u16(t + ET::class_id));
    EXPECT_EQ(ids, (std::vector<uint32_t>{900, 901, 902, 903, 904, 905}));
}

TEST_F(EffectTemplates, DeleteAllRunsDestructorsLastFirst) {
    for (uint32_t i = 0; i < 3; ++i) {
        params[950 + i] = {{0x10, 71}};
        lookup(950 + i);
    }
    const std::vector<uint32_t> t = loaded();
    const uint32_t vt = recording_vtable(0x807D0000);
    for (uint32_t x : t) write_u32(x + ET::vtable, vt);
    calls.clear();
    call(ovl1_func_80165EAC);
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].entry, ET::entry_destroy);
        EXPECT_EQ(calls[i].self, t[2 - i]);
        EXPECT_EQ(calls[i].a1, 3u);
    }
    EXPECT_TRUE(loaded().empty());
    const uint32_t storage = read_u32(er::templates + PtrVector::begin);
    call(ovl1_func_80165E48);
    EXPECT_EQ(frees.back(), storage);
    EXPECT_EQ(read_u32(er::templates + PtrVector::begin), 0u);
}

TEST_F(EffectTemplates, DestructorsReleaseOnlyWithBitZero) {
    const uint32_t a = 0x80500000;
    frees.clear();
    set_args({a, 2});
    call(ovl1_func_80166404);
    EXPECT_EQ(read_u32(a + ET::vtable), ET::base_vtable);
    EXPECT_TRUE(frees.empty());
    set_args({a, 1});
    call(ovl1_func_80166768);
    EXPECT_EQ(frees, std::vector<uint32_t>{a});
}

} // namespace
