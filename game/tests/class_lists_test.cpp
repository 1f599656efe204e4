#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

constexpr uint32_t list_a = 0x802D6870, list_b = 0x802D6880, pending = 0x802D6860;
constexpr uint32_t classes = 0x80460000, class_size = 0x200;
constexpr uint32_t tables = 0x80470000;

std::map<uint32_t, uint32_t> g_by_id;
std::vector<uint32_t> g_asked;

void fake_class_of(uint8_t*, CpuContext* ctx) {
    const uint32_t id = reg_u32(ctx, vesk::reg::a0);
    g_asked.push_back(id);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_by_id.count(id) ? g_by_id[id] : 0);
}

class ClassListsTest : public nav_test::HeapTest {
protected:
    ClassListsTest() {
        g_by_id.clear();
        g_asked.clear();
        write_u32(WordTable::last_index, 1);
        write_f32(0x8011F380, 1000.0f);
    }
    // Class n: category, kind, name; a per-slot table of 3 words.
    uint32_t cls(int n, uint8_t category = 1, int32_t kind = 1, const char* name = "CLS") {
        const uint32_t c = classes + class_size * static_cast<uint32_t>(n);
        write_u8(c + 0x18, category);
        write_u32(c + 0x1C, static_cast<uint32_t>(kind));
        write_string(c + 0x26, name);
        write_u8(c + 0x28, static_cast<uint8_t>(10 + n));
        write_f32(c + 0xB8, 64.0f);
        write_u32(c + 4, tables + 0x10 * static_cast<uint32_t>(n));
        write_u32(c + 0x10, 3);
        return c;
    }
    void relate(uint32_t c, std::vector<uint32_t> rs) {
        for (size_t i = 0; i < rs.size(); ++i) write_u32(c + 0x168 + 4 * static_cast<uint32_t>(i), rs[i]);
    }
    void add(uint32_t c, uint32_t parent) {
        set_args({c, parent});
        call(ovl1_func_801B6DD4);
    }
    // {class, parent} of each entry of a list.
    std::vector<std::pair<uint32_t, uint32_t>> entries(uint32_t vec) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t p = read_u32(vec + 4); p != 0 && p != read_u32(vec + 8); p += 4) {
            const uint32_t e = read_u32(p);
            v.push_back({read_u32(e), read_u32(e + 4)});
        }
        return v;
    }
    uint16_t serial(uint32_t c) {
        set_args({c});
        call(ovl1_func_801B73BC);
        return static_cast<uint16_t>(result_u32());
    }
};

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ClassListsTest, AClassAddedTwiceKeepsOneEntryAndItsFirstParent) {
    const uint32_t a = cls(1), p1 = cls(2), p2 = cls(3);
    add(a, 0);
    add(a, p1);
    add(a, p2);
    EXPECT_EQ(entries(list_b), (Entries{{a, p1}}));
    const uint32_t l = cls(4, 0x14);
    add(l, p2);
    add(l, p1);
    EXPECT_EQ(entries(list_a), (Entries{{l, p2}}));
}

TEST_F(ClassListsTest, RelatedClassesAreFollowedOnceAndNotThroughKinds5And7) {
    const uint32_t c1 = cls(1), c2 = cls(2), c3 = cls(3), c4 = cls(4), k5 = cls(5, 1, 5), k7 = cls(6, 1, 7), c8 = cls(8, 0x0B);
    relate(c1, {0, c3, k5});
    relate(c2, {c3, k7, c8});
    relate(c3, {c4});
    relate(k5, {c2});
    add(c1, 0);
    add(c2, 0);
    EXPECT_EQ(entries(list_b), (Entries{{c1, 0}, {c3, c1}, {c4, c3}, {c2, 0}}));
    EXPECT_EQ(entries(list_a), (Entries{{c8, c2}}));
}

TEST_F(ClassListsTest, VectorGrowsTo1_2_4_8) {
    std::vector<uint32_t> caps;
    std::vector<uint32_t> old;
    for (int n = 1; n <= 6; ++n) {
        const uint32_t before = read_u32(list_b + 4);
        add(cls(n), 0);
        caps.push_back((read_u32(list_b + 0xC) - read_u32(list_b + 4)) / 4);
        if (before != 0 && before != read_u32(list_b + 4)) old.push_back(before);
    }
    EXPECT_EQ(caps, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8}));
    EXPECT_EQ(entries(list_b).size(), 6u);
    for (uint32_t o : old) EXPECT_NE(std::find(g_heap.freed.begin(), g_heap.freed.end(), o), g_heap.freed.end());
    EXPECT_EQ(old.size(), 3u);
}

TEST_F(ClassListsTest, BuildOrder) {
    ScopedFunctionReplacement lookup(ovl1_func_8017BA04, fake_class_of);
    write_u16(0x801FC224, 0x31);
    write_u16(0x801FC226, 0x32);
    g_by_id = {{0x31, cls(1)}, {0x32, cls(2)}, {0x1D, cls(9)}};
    // HUD table: row 0 words 0 and 9, row 3 word 2; word 10 of a row is not read.
    write_u32(0x801C0698 + 0, cls(3));
    write_u32(0x801C0698 + 36, cls(4));
    write_u32(0x801C0698 + 40, cls(5));
    write_u32(0x801C0698 + 3 * 0x34 + 8, cls(6));
    // Active objects: kinds 1, 2 and 6.
    const uint32_t vec = 0x80480000, objs = 0x80480100;
    write_u32(0x801CABE8, vec);
    write_u32(vec + 4, objs);
    write_u32(vec + 8, objs + 12);
    for (auto [i, n, kind] : {std::tuple{0u, 7, 1}, {1u, 8, 2}, {2u, 10, 6}}) {
        const uint32_t o = 0x80481000 + 0x100 * i;
        write_u32(objs + 4 * i, o);
        write_u32(o + 0x70, cls(n, 1, kind));
    }
    call(ovl1_func_801B7284);
    EXPECT_EQ(g_asked, (std::vector<uint32_t>{0x31, 0x32, 0x1D}));
    std::vector<uint32_t> order;
    for (auto [c, p] : entries(list_b)) order.push_back(c);
    EXPECT_EQ(order, (std::vector<uint32_t>{cls(1), cls(2), cls(3), cls(4), cls(6), cls(7, 1, 1), cls(10, 1, 6), cls(9)}));
    EXPECT_EQ(read_u32(0x802D6904), cls(9));
}

TEST_F(ClassListsTest, SerialNumbers) {
    const uint32_t a = cls(1), b = cls(2), c = cls(3);
    EXPECT_EQ(serial(a), 1);
    EXPECT_EQ(serial(b), 2);
    EXPECT_EQ(serial(a), 1); // the record exists now
    EXPECT_EQ(serial(c), 3);
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x8C, 0x8C, 0x8C}));
    write_u32(WordTable::last_index, 2);
    write_u32(0x801FC238, 1);
    write_u16(0x802D690A, 77);
    EXPECT_EQ(serial(a), 77);
    EXPECT_EQ(serial(b), 77);
    EXPECT_EQ(s32(0x802D6900), 3);
}

TEST_F(ClassListsTest, SlotRecordFields) {
    const uint32_t c = cls(1, 0x25, 1, "LONGNAME123");
    write_u8(c + 0x28, 'N'); // the cost byte lies inside the name text
    const uint32_t r = 0x80490000;
    for (uint32_t i = 0; i < 0x8C; i += 4) write_u32(r + i, 0xFFFFFFFF);
    set_args({r, c});
    call(ovl1_func_801B6780);
    EXPECT_EQ(result_u32(), r);
    EXPECT_EQ(read_u32(r), 0x8011F3ECu);
    EXPECT_EQ(read_u32(r + 8), 1u);
    EXPECT_EQ(read_u32(r + 0xC), 0x802D68E0u);
    EXPECT_EQ(read_string(r + 0x18), "LONGNAME");
    EXPECT_EQ(read_string(r + 0x38), "LONGNAME");
    EXPECT_EQ(read_u8(r + 0x58), 2);
    EXPECT_EQ(read_u16(r + 0x5A), 'N');
    EXPECT_EQ(read_u16(r + 0x5E), 1);
    for (uint32_t off : {0x60u, 0x62u, 0x64u, 0x6Au, 0x6Cu}) EXPECT_EQ(read_u16(r + off), 0);
    EXPECT_EQ(read_u32(r + 0x74), 0x3FFFFFFFu);
    EXPECT_EQ(read_u32(r + 0x78), 3u);
    for (uint32_t off : {0x7Cu, 0x80u, 0x84u, 0x88u}) EXPECT_EQ(read_u32(r + off), 0u);
    EXPECT_EQ(read_u32(0x802D68E0), 1u);
    EXPECT_EQ(read_u32(0x802D68E4), 0x802D68F8u);
    EXPECT_EQ(read_u32(0x802D68F8), 1u);
    EXPECT_EQ(read_u32(0x802D68FC), 1u);
}

TEST_F(ClassListsTest, RangeClasses) {
    write_f32(0x8011F380, 1000.0f);
    struct Case {
        int32_t kind;
        uint16_t id;
        float range;
        uint8_t want;
    };
    for (const Case& k : {Case{1, 0x40, 100.0f, 3}, {1, 0x40, 31.9f, 0}, {1, 0x40, 1000.0f, 31}, {1, 0x40, 1000.5f, 0},
                          {1, 0x40, -0.5f, 0}, {2, 0x40, 100.0f, 0}, {5, 0x40, 100.0f, 0}, {7, 0x40, 100.0f, 0},
                          {6, 0x40, 100.0f, 3}, {1, 0x0B, 100.0f, 0}, {1, 0x10B, 100.0f, 0}, {1, 0x130, 100.0f, 0},
                          {1, 0x16F, 100.0f, 0}, {1, 0x16E, 100.0f, 3}}) {
        const uint32_t c = cls(1, 1, k.kind);
        write_u16(c + 0x26, k.id);
        write_u8(c + 0x28, 0);
        write_f32(c + 0xB8, k.range);
        set_args({0x80490000, c});
        call(ovl1_func_801B6780);
        EXPECT_EQ(read_u8(0x80490000 + 0x58), k.want) << k.kind << " " << k.id << " " << k.range;
    }
}

TEST_F(ClassListsTest, LinkedRecordForCategories0B_14_22) {
    for (uint8_t cat : {0x0B, 0x14, 0x22}) {
        const uint32_t c = cls(cat, cat, 1, "ABCDEFGHIJ");
        write_u8(c + 0x28, 'C'); // the cost byte lies inside the name text
        const uint32_t rec = 0x80490000 + 0x100 * cat;
        for (uint32_t i = 0; i < 0x80; i += 4) write_u32(rec + i, 0xFFFFFFFF);
        set_args({c, rec});
        call(ovl1_func_801B693C);
        EXPECT_EQ(result_u32(), rec);
        const uint32_t link = read_u32(read_u32(c + 4) + 4);
        EXPECT_EQ(read_u32(link), 0x8011F3DCu);
        EXPECT_EQ(read_u32(link + 4), rec);
        for (uint32_t off : {0x04u, 0x08u, 0x2Cu, 0x30u}) EXPECT_EQ(read_u32(rec + off), 0u);
        for (uint32_t off : {0x0Cu, 0x0Eu, 0x10u, 0x16u, 0x18u}) EXPECT_EQ(read_u16(rec + off), 0);
        EXPECT_EQ(read_u32(rec + 0x20), static_cast<uint32_t>('C'));
        EXPECT_EQ(read_u32(rec + 0x24), 0x7FFFFFFFu);
        EXPECT_EQ(read_string(rec + 0x40), "ABCDEFGH");
        EXPECT_EQ(read_string(rec + 0x60), "ABCDEFGH");
        // Its serial is the linked record's, and asking again finds the same record.
        EXPECT_EQ(serial(c), read_u16(rec));
        set_args({c, 0});
        call(ovl1_func_801B693C);
        EXPECT_EQ(result_u32(), rec);
    }
    EXPECT_EQ(s32(0x802D6900), 3);
}

TEST_F(ClassListsTest, LinkedRecordFallsBackToThePrototype) {
    const uint32_t c = cls(1, 0x14);
    write_u32(0x801F77A0 + 4, 0x80495000);
    write_u32(0x801F77A0 + 0x10, 4);
    write_u32(0x80495000 + 4, 0x80495100);
    write_u32(0x80495100 + 4, 0x80495200);
    set_args({c, 0});
    call(ovl1_func_801B693C);
    EXPECT_EQ(result_u32(), 0x80495200u);
    EXPECT_EQ(read_u32(read_u32(c + 4) + 4), 0u);
}

TEST_F(ClassListsTest, AClassWithoutATableOrBeyondItGetsNoRecord) {
    const uint32_t plain = cls(1), linked = cls(2, 0x22);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            write_u32(plain + 4, 0);
            write_u32(linked + 4, 0);
        } else {
            write_u32(plain + 4, tables);
            write_u32(linked + 4, tables + 0x100);
            write_u32(WordTable::last_index, 3); // the tables hold slots 0..2
        }
        g_heap.sizes.clear();
        EXPECT_EQ(serial(plain), 0);
        EXPECT_EQ(serial(linked), 0);
        write_u32(0x80490000, 0x11111111);
        set_args({linked, 0x80490000});
        call(ovl1_func_801B693C);
        EXPECT_EQ(result_u32(), 0u);
        EXPECT_EQ(read_u32(0x80490000), 0x11111111u);
        EXPECT_TRUE(g_heap.sizes.empty());
        EXPECT_EQ(read_u32(tables + 12), 0u);
    }
    // List B's record query the same way, and for an index outside the list.
    add(plain, 0);
    for (int32_t i : {0, 1, -1}) {
        set_args({static_cast<uint32_t>(i)});
        call(ovl1_func_801B78E4);
        EXPECT_EQ(result_u32(), 0u);
    }
    write_u32(WordTable::last_index, 0);
    set_args({0});
    call(ovl1_func_801B78E4);
    EXPECT_EQ(result_u32(), read_u32(tables) + 4);
}

TEST_F(ClassListsTest, SetUpReleaseAndIterators) {
    static std::vector<uint32_t> seen;
    seen.clear();
    ScopedFunctionReplacement item(ovl1_func_8016C4C0, [](uint8_t*, CpuContext* ctx) { seen.push_back(reg_u32(ctx, vesk::reg::a0)); });
    ScopedFunctionReplacement reg(ovl1_func_801B4210, [](uint8_t*, CpuContext* ctx) {
        seen.insert(seen.end(), {reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2)});
    });
    for (uint32_t v : {list_a, list_b, pending})
        for (uint32_t f = 4; f < 16; f += 4) write_u32(v + f, 0x1234);
    call(ovl1_func_801B7740);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x802D6890, 0x801FC22C, 0x40B, 0x801B7A2C}));
    EXPECT_EQ(read_u32(0x802D6890 + 0x24), 0x8011F400u);
    EXPECT_EQ(s32(0x802D6890 + 4), 20);
    for (uint32_t v : {list_a, list_b, pending})
        for (uint32_t f = 4; f < 16; f += 4) EXPECT_EQ(read_u32(v + f), 0u);
    add(cls(1), 0);
    add(cls(2, 0x0B), 0);
    const uint32_t a = read_u32(list_a + 4), b = read_u32(list_b + 4);
    g_heap.freed.clear();
    call(ovl1_func_801B7674);
    EXPECT_EQ(g_heap.freed, (std::vector<uint32_t>{a, b, 0}));
    for (uint32_t v : {list_a, list_b, pending})
        for (uint32_t f = 4; f < 16; f += 4) EXPECT_EQ(read_u32(v + f), 0u);

    write_u32(0x802D68CC, 0x5A5A);
    call(ovl1_func_801B7980);
    EXPECT_EQ(result_u32(), 0x5A5Au);
    write_u32(0x801CABE8, 0x80480000);
    write_u32(0x80480004, 0x80480100);
    const uint32_t it = 0x80482000;
    struct Case {
        TranslatedFunction f;
        uint32_t mode, filter, v0;
    };
    for (const Case& c : {Case{ovl1_func_801B7990, 1, 9, 1}, {ovl1_func_801B79B0, 1, 0xFFFFFFFF, 0xFFFFFFFF},
                          {ovl1_func_801B79D4, 0, 9, 0x80480100}, {ovl1_func_801B79F0, 0, 0xFFFFFFFF, 0xFFFFFFFF}}) {
        set_args({it, 9});
        call(c.f);
        EXPECT_EQ(read_u32(it), 0x80480100u);
        EXPECT_EQ(read_u32(it + 4), c.mode);
        EXPECT_EQ(read_u32(it + 8), c.filter);
        EXPECT_EQ(result_u32(), c.v0);
    }
}

} // namespace
