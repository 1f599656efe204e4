#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/terrain.h"

using ai_test::hex;
using BC = BlockedCells;
using Lines = std::vector<std::string>;

namespace {

class AiBlockedCellsTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80130D1C, "height", 2, [this](uint8_t*, CpuContext* c) {
            const int32_t x = vesk::gc::reg_s32(c, vesk::reg::a0), z = vesk::gc::reg_s32(c, vesk::reg::a1);
            vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(height_at(x, z)));
        });
        // Level bounds 80..160 x 40..120 at a quarter: origin (20, 10), 20 x 20 cells... made smaller below.
        write_f32(BC::world_to_cells, 0.25f);
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    // A map of w x h cells at cell origin (ox, oz), built by the game.
    void build(int32_t ox, int32_t oz, int32_t w, int32_t h) {
        write_u32(terrain::bounds_w, static_cast<uint32_t>(ox * 4));
        write_u32(terrain::bounds_w + 4, static_cast<uint32_t>(oz * 4));
        write_u32(terrain::bounds_w + 8, static_cast<uint32_t>((ox + w) * 4));
        write_u32(terrain::bounds_w + 12, static_cast<uint32_t>((oz + h) * 4));
        u32(ovl1_func_80138498);
    }
    uint8_t cell(int32_t col, int32_t row) {
        return read_u8(read_u32(BC::map) + static_cast<uint32_t>(row * read_u32(BC::width) + col));
    }
    std::string cells() {
        std::string s;
        const int32_t w = static_cast<int32_t>(read_u32(BC::width)), h = static_cast<int32_t>(read_u32(BC::height));
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) s += static_cast<char>('0' + cell(c, r));
            s += '/';
        }
        return s;
    }
    uint32_t test_cell(int32_t col, int32_t row) {
        return u32(ovl1_func_80138838, {static_cast<uint32_t>(col), static_cast<uint32_t>(row)});
    }
    void rect(float ax, float az, float bx, float bz, uint32_t mark) {
        u32(ovl1_func_801380DC, {ax, az, bx, bz, mark});
    }
    std::function<int32_t(int32_t, int32_t)> height_at = [](int32_t, int32_t) { return 100; };
};

TEST_F(AiBlockedCellsTest, BuildCoversTheBoundsAndScansOnce) {
    build(20, 10, 4, 3);
    EXPECT_EQ(read_u32(BC::origin_x), 20u);
    EXPECT_EQ(read_u32(BC::origin_z), 10u);
    EXPECT_EQ(read_u32(BC::width), 4u);
    EXPECT_EQ(read_u32(BC::height), 3u);
    EXPECT_EQ(read_u32(BC::cell_count), 12u);
    EXPECT_EQ(allocations.back().size, 12u);
    EXPECT_EQ(cells(), "0000/0000/0000/");
    // Four corner heights per cell, in their order, 12 cells; the cursor is back at the origin.
    const Lines t = trace_of({"height"});
    ASSERT_EQ(t.size(), 48u);
    EXPECT_EQ((Lines{t[0], t[1], t[2], t[3]}), (Lines{"height 14 a", "height 14 b", "height 15 a", "height 15 b"}));
    EXPECT_EQ(t[16], "height 14 b"); // the second row
    EXPECT_EQ(read_u32(BC::cursor_x), 20u);
    EXPECT_EQ(read_u32(BC::cursor_z), 10u);
}

TEST_F(AiBlockedCellsTest, SteepAtADifferenceOf72) {
    struct Case {
        int32_t dx, dz; // corner that differs: (cx + dx, cz + dz) of cell (0, 0)
        int32_t by;
        bool steep;
    };
    for (const Case& c : {Case{1, 0, 72, true}, Case{1, 0, 71, false}, Case{0, 1, -72, true}, Case{1, 1, 72, true},
                          Case{1, 1, -71, false}, Case{0, 0, 200, true}}) {
        height_at = [c](int32_t x, int32_t z) { return x == 20 + c.dx && z == 10 + c.dz ? 100 + c.by : 100; };
        allocations.clear();
        build(20, 10, 1, 1);
        EXPECT_EQ(cell(0, 0), c.steep ? 1 : 0) << c.dx << " " << c.dz << " " << c.by;
    }
}

TEST_F(AiBlockedCellsTest, MarkingLeavesSteepCellsAlone) {
    height_at = [](int32_t x, int32_t z) { return x == 21 && z == 10 ? 200 : 100; }; // cells (0,0) and (1,0) steep
    build(20, 10, 4, 3);
    EXPECT_EQ(cells(), "1100/0000/0000/");
    for (uint32_t k = 0; k < 8; ++k) write_f32(BC::rectangle_scales + 4 * k, 0.25f);
    rect(80.0f, 40.0f, 91.0f, 47.0f, 1); // columns 0..2, rows 0..1
    EXPECT_EQ(cells(), "1120/2220/0000/");
    rect(80.0f, 40.0f, 91.0f, 47.0f, 0);
    EXPECT_EQ(cells(), "1100/0000/0000/");
    // The terrain scan clears its own steep mark only.
    rect(88.0f, 40.0f, 88.0f, 40.0f, 1);
    EXPECT_EQ(cells(), "1120/0000/0000/");
    height_at = [](int32_t, int32_t) { return 100; };
    write_u32(BC::cursor_x, 20);
    write_u32(BC::cursor_z, 10);
    u32(ovl1_func_80138298, {12u});
    EXPECT_EQ(cells(), "0020/0000/0000/");
}

TEST_F(AiBlockedCellsTest, SwappedCornersTakeTheOtherScaleFloats) {
    build(0, 0, 8, 8);
    // First floats 0.25, second floats 0.5 in each pair.
    for (uint32_t k = 0; k < 4; ++k) {
        write_f32(BC::rectangle_scales + 8 * k, 0.25f);
        write_f32(BC::rectangle_scales + 8 * k + 4, 0.5f);
    }
    rect(4.0f, 4.0f, 8.0f, 8.0f, 1); // A smaller: low 4 * 0.25 = 1, high 8 * 0.5 = 4
    EXPECT_EQ(cells(), "00000000/02222000/02222000/02222000/02222000/00000000/00000000/00000000/");
    rect(4.0f, 4.0f, 8.0f, 8.0f, 0);
    rect(8.0f, 8.0f, 4.0f, 4.0f, 1); // B smaller: low 4 * 0.5 = 2, high 8 * 0.25 = 2
    EXPECT_EQ(cells(), "00000000/00000000/00200000/00000000/00000000/00000000/00000000/00000000/");
}

TEST_F(AiBlockedCellsTest, ARectangleOverTheEdgeWritesNothingOutside) {
    build(0, 0, 4, 4);
    const uint32_t map = read_u32(BC::map);
    write_u32(map - 4, 0);
    write_u32(map + 16, 0);
    for (uint32_t k = 0; k < 8; ++k) write_f32(BC::rectangle_scales + 4 * k, 1.0f);
    rect(-3.0f, 2.0f, 9.0f, 20.0f, 1);
    EXPECT_EQ(cells(), "0000/0000/2222/2222/");
    EXPECT_EQ(read_u32(map - 4), 0u);
    EXPECT_EQ(read_u32(map + 16), 0u);
    rect(5.0f, 5.0f, 9.0f, 9.0f, 1); // wholly outside
    EXPECT_EQ(cells(), "0000/0000/2222/2222/");
}

TEST_F(AiBlockedCellsTest, CellTestUsesTheLinearIndex) {
    build(10, 20, 3, 2);
    write_u8(read_u32(BC::map) + 3, 2); // (0, 1)
    struct Case {
        int32_t col, row;
        uint32_t blocked;
    };
    for (const Case& c : {Case{10, 21, 1}, Case{13, 20, 1}, Case{11, 21, 0}, Case{10, 19, 0}, Case{9, 20, 0},
                          Case{13, 21, 0}, Case{10, 22, 0}})
        EXPECT_EQ(test_cell(c.col, c.row), c.blocked) << c.col << " " << c.row;
    // After the release every cell is free.
    fake(ovl1_func_801B0808, "nav.free", 0);
    const uint32_t map = read_u32(BC::map);
    u32(ovl1_func_801387A8);
    EXPECT_TRUE(freed(map));
    EXPECT_EQ(read_u32(BC::map), 0u);
    EXPECT_EQ(calls_of("nav.free"), 1);
    EXPECT_EQ(test_cell(10, 21), 0u);
    rect(0, 0, 100, 100, 1); // no map: nothing
}

TEST_F(AiBlockedCellsTest, PointBlockedAsksThePassabilityQuery) {
    fake(ovl1_func_801B1BC0, "pass", 2, {}, 0);
    write_f32(BC::point_to_cells, 0.5f);
    const uint32_t p = 0x80470200;
    write_f32(p, 7.9f);
    write_f32(p + 4, 1000.0f);
    write_f32(p + 8, -3.0f);
    EXPECT_EQ(u32(ovl1_func_80138ABC, {p}), 1u);
    EXPECT_EQ(trace_of({"pass"}), (Lines{"pass 3 ffffffff"})); // trunc toward zero
    set_result("pass", 0x40000000);
    EXPECT_EQ(u32(ovl1_func_80138ABC, {p}), 0u);
}

TEST_F(AiBlockedCellsTest, TheAiArea) {
    write_f32(terrain::bounds_f, -100.0f);
    write_f32(terrain::bounds_f + 4, 300.0f);
    write_f32(terrain::bounds_f + 8, -50.0f);
    write_f32(terrain::bounds_f + 12, 250.0f);
    write_f32(BC::area_margin, 10.0f);
    write_f32(BC::area_min_start, 1.0e9f);
    write_f32(BC::area_max_start, -1.0e9f);
    u32(ovl1_func_801387DC, {0u});
    const uint32_t out = 0x80470300;
    u32(ovl1_func_80139020, {out, out + 4, out + 8, out + 12});
    EXPECT_EQ(read_f32(out), -90.0f);
    EXPECT_EQ(read_f32(out + 4), -40.0f);
    EXPECT_EQ(read_f32(out + 8), 290.0f);
    EXPECT_EQ(read_f32(out + 12), 240.0f);
    // A path of id 666 decides whatever the bounds.
    course(666, {{5, 7}, {-2, 9}, {4, 1}});
    u32(ovl1_func_801385A0, {0u});
    EXPECT_EQ(read_f32(BC::area_min_x), -2.0f);
    EXPECT_EQ(read_f32(BC::area_max_x), 5.0f);
    EXPECT_EQ(read_f32(BC::area_min_z), 1.0f);
    EXPECT_EQ(read_f32(BC::area_max_z), 9.0f);
    // Null outputs are skipped.
    write_f32(out + 4, 77.0f);
    u32(ovl1_func_80139020, {out, 0u, 0u, 0u});
    EXPECT_EQ(read_f32(out), -2.0f);
    EXPECT_EQ(read_f32(out + 4), 77.0f);
}

TEST_F(AiBlockedCellsTest, BuildingsMarkTheirFootprint) {
    build(0, 0, 4, 4);
    for (uint32_t k = 0; k < 8; ++k) write_f32(BC::footprint_scales + 4 * k, 1.0f);
    fake(func_80031D5C, "transform", 4, [](uint8_t* r, CpuContext* c) { // moves both points by (1, 0, 1)
        const uint32_t out = vesk::gc::reg_u32(c, vesk::reg::a0);
        for (uint32_t p = 0; p < 2; ++p) {
            vesk::st_f32(r, out + 12 * p, vesk::ld_f32(r, out + 12 * p) + 1.0f);
            vesk::st_f32(r, out + 12 * p + 8, vesk::ld_f32(r, out + 12 * p + 8) + 1.0f);
        }
    });
    const uint32_t o = unit(1, 9);
    const uint32_t node = scene_node(1, o, 2);
    const uint32_t entry = 0x80470400;
    write_u32(entry, node);
    write_u32(o + GameObj::entry, entry);
    write_u8(node + 1, 5);
    const uint32_t shape = 0x80068D00 + 32 * 5;
    write_f32(shape + 0x8, 0.0f);
    write_f32(shape + 0x10, 0.0f);
    write_f32(shape + 0x14, 1.0f);
    write_f32(shape + 0x1C, 2.0f);
    struct Case {
        int32_t kind;
        uint8_t category;
        bool entry;
        bool marks;
    };
    for (const Case& c : {Case{2, 5, true, true}, Case{1, 5, true, false}, Case{2, 22, true, false}, Case{2, 5, false, false}}) {
        write_u32(node + 0x54, static_cast<uint32_t>(c.kind));
        write_u8(class_record(1) + ObjClassInfo::category, c.category);
        write_u32(o + GameObj::entry, c.entry ? entry : 0);
        u32(ovl1_func_80138758, {0u, o});
        EXPECT_EQ(cells(), c.marks ? "0000/0220/0220/0220/" : "0000/0000/0000/0000/") << c.kind << " " << int(c.category);
        u32(ovl1_func_80138708, {0u, o});
        EXPECT_EQ(cells(), "0000/0000/0000/0000/");
    }
    const Lines t = trace_of({"transform"});
    ASSERT_EQ(t.size(), 2u); // the marking case, and its clearing
    const std::string tail = " 2 " + hex(node + 0x18);
    EXPECT_EQ(t[0].substr(t[0].size() - tail.size()), tail);
}

TEST_F(AiBlockedCellsTest, ServiceSetUp) {
    fake(ovl1_func_8016C4C0, "update_item", 1);
    u32(ovl1_func_801386C8);
    EXPECT_EQ(trace(), (Lines{"update_item 801be1a4"}));
    EXPECT_EQ(read_u32(BC::service + 0x24), BC::service_vtable);
    write_u32(BC::service + 0x20, 0xF0000123);
    u32(ovl1_func_801387FC, {BC::service});
    EXPECT_EQ(read_u32(BC::service + 0x20), 0x00000123u);
}

} // namespace
