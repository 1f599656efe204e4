#include <limits>
#include <string>
#include <vector>

#include "mission_world.h"
#include "records/mission_interface.h"
#include "records/terrain.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t grid = 0x80480000, cursor = 0x80481000;
constexpr float margin = 5.0f;

class SpatialGridTest : public mission_test::InterfaceWorld {
public:
    SpatialGridTest() {
        write_f32(SpatialGrid::cell_constant, 1.0f);
        write_f32(SpatialGrid::margin, margin);
    }
    void build(float cell_x, float cell_z, float x0, float z0, float x1, float z1) {
        vesk::gc::call(rdram, &ctx, ovl1_func_801B1F68,
                       {grid, vesk::gc::arg_bits(cell_x), vesk::gc::arg_bits(cell_z), vesk::gc::arg_bits(z0),
                        vesk::gc::arg_bits(z1), vesk::gc::arg_bits(x0), vesk::gc::arg_bits(x1), 168u});
    }
    void insert(uint32_t h, float x, float z) {
        vesk::gc::call(rdram, &ctx, ovl1_func_801B1C38, {grid, h, vesk::gc::arg_bits(x), vesk::gc::arg_bits(z)});
    }
    std::vector<uint32_t> query(float x0, float z0, float x1, float z1) {
        vesk::gc::call(rdram, &ctx, ovl1_func_801B1D48,
                       {grid, vesk::gc::arg_bits(x0), vesk::gc::arg_bits(z0), vesk::gc::arg_bits(x1),
                        vesk::gc::arg_bits(z1), cursor});
        return walk();
    }
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> v;
        uint32_t h;
        while (grid_cursor_next(rdram, cursor, h)) v.push_back(h);
        return v;
    }
    int32_t cell_head(int32_t col, int32_t row) {
        const int32_t cols = static_cast<int32_t>(read_u32(grid + SpatialGrid::columns));
        return static_cast<int32_t>(read_u32(read_u32(grid + SpatialGrid::heads) + 4 * (row * cols + col)));
    }
};

TEST_F(SpatialGridTest, CellsFromTheInverseCellSize) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    EXPECT_EQ(result_u32(), grid);
    EXPECT_F32_BITS(read_f32(grid + SpatialGrid::inv_x), 1.0f / 100.0f);
    EXPECT_F32_BITS(read_f32(grid + SpatialGrid::inv_z), 1.0f / 100.0f);
    EXPECT_EQ(read_u32(grid + SpatialGrid::columns), 11u);
    EXPECT_EQ(read_u32(grid + SpatialGrid::rows), 6u);
    EXPECT_EQ(read_u32(grid + SpatialGrid::capacity), 168u);
    EXPECT_EQ(read_u32(grid + SpatialGrid::used), 0u);
    EXPECT_EQ(read_u32(grid + SpatialGrid::nodes), mission_test::MissionWorld::heap_base);
    EXPECT_EQ(read_u32(grid + SpatialGrid::heads), mission_test::MissionWorld::heap_base + 168 * 8);
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 11; ++c) EXPECT_EQ(cell_head(c, r), -1);
}

TEST_F(SpatialGridTest, ACellYieldsItsNewestHandleFirstAndTheWalkGoesRowByRow) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    insert(0xA, 150.0f, 150.0f);
    insert(0xB, 160.0f, 120.0f);
    insert(0xC, 50.0f, 250.0f);  // row 2, column 0
    insert(0xD, 350.0f, 150.0f); // row 1, column 3
    insert(0xE, 250.0f, 50.0f);  // row 0, column 2
    EXPECT_EQ(query(0.0f, 0.0f, 1000.0f, 500.0f), (std::vector<uint32_t>{0xE, 0xB, 0xA, 0xD, 0xC}));
    EXPECT_EQ(query(120.0f, 120.0f, 180.0f, 180.0f), (std::vector<uint32_t>{0xB, 0xA}));
    EXPECT_EQ(read_u32(grid + SpatialGrid::used), 5u);
}

TEST_F(SpatialGridTest, QueriesThatYieldNothing) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    insert(0xA, 10.0f, 10.0f);
    insert(0xB, 990.0f, 490.0f);
    // Within the margin of the origin the first column is still reached.
    EXPECT_EQ(query(-20.0f, 0.0f, -4.0f, 100.0f), (std::vector<uint32_t>{0xA}));
    // Truncation toward zero: a rectangle ending less than a cell beyond the
    // margin still reaches the first column; a cell further it is outside.
    EXPECT_EQ(query(-30.0f, 0.0f, -5.5f - margin, 100.0f), (std::vector<uint32_t>{0xA}));
    EXPECT_TRUE(query(-300.0f, 0.0f, -100.5f - margin, 100.0f).empty());
    EXPECT_TRUE(query(5000.0f, 0.0f, 6000.0f, 500.0f).empty());
    EXPECT_TRUE(query(0.0f, 900.0f, 1000.0f, 1000.0f).empty());
    EXPECT_EQ(read_u32(cursor + GridQueryCursor::outside), 1u);
    // A partly outside rectangle is cut to the grid.
    EXPECT_EQ(query(900.0f, 400.0f, 5000.0f, 5000.0f), (std::vector<uint32_t>{0xB}));
    set_args({grid});
    call(ovl1_func_801B1D00);
    EXPECT_EQ(read_u32(grid + SpatialGrid::used), 0u);
    EXPECT_TRUE(query(0.0f, 0.0f, 1000.0f, 500.0f).empty());
}

TEST_F(SpatialGridTest, PositionsFarOutsideLandInTheEdgeCells) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    insert(0x1, 1e10f, 250.0f);
    insert(0x2, -1e10f, -1e10f);
    insert(0x3, 250.0f, 1e10f);
    EXPECT_EQ(cell_head(10, 2), 0);
    EXPECT_EQ(cell_head(0, 0), 1);
    EXPECT_EQ(cell_head(2, 5), 2);
}

// Past the s32 range of a cell number (x / 100 beyond 2^31) a point still goes
// to the nearest edge cell, and a rectangle is still cut to the grid.
TEST_F(SpatialGridTest, CoordinatesPastTheCellRange) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    struct Point {
        float x, z;
        int32_t col, row;
    };
    const Point points[] = {
        {2.1e11f, 250.0f, 10, 2},  {2.2e11f, 250.0f, 10, 2}, {1e30f, 250.0f, 10, 2},   {inf, 250.0f, 10, 2},
        {-2.2e11f, 250.0f, 0, 2},  {-inf, 250.0f, 0, 2},     {250.0f, 2.2e11f, 2, 5},  {250.0f, inf, 2, 5},
        {250.0f, -2.2e11f, 2, 0},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.z);
        set_args({grid});
        call(ovl1_func_801B1D00);
        insert(0x7, p.x, p.z);
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 11; ++c) EXPECT_EQ(cell_head(c, r), c == p.col && r == p.row ? 0 : -1) << c << " " << r;
    }

    set_args({grid});
    call(ovl1_func_801B1D00);
    insert(0xA, 10.0f, 10.0f);
    insert(0xB, 990.0f, 490.0f);
    struct Rect {
        float x0, z0, x1, z1;
        std::vector<uint32_t> want;
    };
    const Rect rects[] = {
        {900.0f, 400.0f, 2.1e11f, 2.1e11f, {0xB}}, {900.0f, 400.0f, 2.2e11f, 2.2e11f, {0xB}},
        {900.0f, 400.0f, inf, inf, {0xB}},         {-inf, -inf, inf, inf, {0xA, 0xB}},
        {-2.2e11f, -2.2e11f, 20.0f, 20.0f, {0xA}}, {2.2e11f, 0.0f, inf, 500.0f, {}},
        {0.0f, 2.2e11f, 1000.0f, inf, {}},         {-inf, 0.0f, -2.2e11f, 500.0f, {}},
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x0 << " " << r.z0 << " " << r.x1 << " " << r.z1);
        EXPECT_EQ(query(r.x0, r.z0, r.x1, r.z1), r.want);
    }
}

TEST_F(SpatialGridTest, ASquareQueryAroundAPoint) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    insert(0x1, 500.0f, 250.0f);
    insert(0x2, 700.0f, 250.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_801B1ECC,
                   {grid, vesk::gc::arg_bits(510.0f), vesk::gc::arg_bits(260.0f), vesk::gc::arg_bits(40.0f), cursor});
    EXPECT_EQ(read_u32(cursor + GridQueryCursor::col_first), 4u); // (470 - 5) / 100
    EXPECT_EQ(read_u32(cursor + GridQueryCursor::col_last), 5u);  // (550 + 5) / 100
    EXPECT_EQ(walk(), (std::vector<uint32_t>{0x1}));
}

TEST_F(SpatialGridTest, TheDestructorFreesTheArraysAndOnRequestTheRecord) {
    build(100.0f, 100.0f, 0.0f, 0.0f, 1000.0f, 500.0f);
    const uint32_t nodes = read_u32(grid + SpatialGrid::nodes), heads = read_u32(grid + SpatialGrid::heads);
    set_args({grid, 0});
    call(ovl1_func_801B1F18);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("free", {nodes}), text("free", {heads})}));
    set_args({grid, 1});
    call(ovl1_func_801B1F18);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("free", {nodes}), text("free", {heads}), text("free", {grid})}));
}

// The settings source and the object grid.
constexpr uint32_t source = 0x80482000;
float key_float(uint32_t key) { return static_cast<float>(key & 0xFFF) / 8.0f; }
void open_source(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, source); }
void find_section(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("find", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
}
void read_int(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t key = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    mission_test::current().record(text("int", {vesk::gc::reg_u32(ctx, vesk::reg::a0), key,
                                              vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a2))}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, key ^ 0x5A5A);
}
void read_float(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t key = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    mission_test::current().record(text("float", {vesk::gc::reg_u32(ctx, vesk::reg::a0), key,
                                                vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a2))}));
    vesk::set_f32(ctx, 0, key_float(key));
}
void close_source(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("close", {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
}

struct Key {
    uint32_t key, setting;
    bool is_float;
};
const Key keys[] = {
    {0x8011EEC0, 0, false},          {0x8011EEE0, 0x801FB580, false}, {0x8011EF00, 0x801FB584, true},
    {0x8011EF0C, 0x801FB588, true},  {0x8011EF18, 0x801FB58C, false}, {0x8011EF34, 0x801FB590, false},
    {0x8011EF54, 0x801FB594, false}, {0x8011EF70, 0x801FB598, false}, {0x8011EF8C, 0x801FB59C, true},
    {0x8011EFAC, 0x801FB5A0, true},  {0x8011EFC4, 0x801FB5A4, true},  {0x8011EFE0, 0x801FB5A8, true},
    {0x8011EFF8, 0x801FB5AC, false}, {0x8011F014, 0x801FB5B0, true},  {0x8011F02C, 0x801FB5B4, true},
    {0x8011F044, 0x801FB5B8, true},  {0x8011F05C, 0x801FB5BC, true},  {0x8011F078, 0x801FB5C0, true},
    {0x8011F090, 0x801FB5C4, true},  {0x8011F0AC, 0x801FB5C8, true},  {0x8011F0CC, 0x801FB5CC, true},
};

class LevelSettingsTest : public SpatialGridTest {
public:
    void fill_settings() {
        for (uint32_t a = 0x801FB57C; a <= 0x801FB5CC; a += 4) write_u32(a, 0xC0DE0000 | (a & 0xFFFF));
    }
};

// Whatever the calls before the reader left in v0 and f0 (a HUD set-up that
// ends on a routine answering 0 leaves v0 = 0), no setting changes.
TEST_F(LevelSettingsTest, TheEmptySourceChangesNoSetting) {
    for (uint32_t before : {0x801F0000u, 0u, 1u, 0xFFFFFFFFu}) {
        for (TranslatedFunction entry : {ovl1_func_801AF7F0, ovl1_func_801AF7E8}) {
            fill_settings();
            ctx.r[vesk::reg::v0] = vesk::sext32(before);
            vesk::set_f32(&ctx, 0, -7.5f);
            call(entry);
            EXPECT_EQ(result_u32(), 1u);
            for (uint32_t a = 0x801FB57C; a <= 0x801FB5CC; a += 4)
                EXPECT_EQ(read_u32(a), 0xC0DE0000 | (a & 0xFFFF)) << std::hex << a << " after v0 " << before;
        }
    }
}

TEST_F(LevelSettingsTest, AFoundSectionIsReadKeyByKey) {
    fill_settings();
    ScopedFunctionReplacement o(ovl1_func_801B6620, open_source), f(ovl1_func_801B6618, find_section),
        i(ovl1_func_801B6600, read_int), r(ovl1_func_801B65F8, read_float), c(ovl1_func_801B6610, close_source);
    call(ovl1_func_801AF7F0);
    EXPECT_EQ(result_u32(), 1u);
    std::vector<std::string> want{text("find", {0x8011EEB0, source})};
    for (const Key& k : keys) want.push_back(text(k.is_float ? "float" : "int", {source, k.key, 0}));
    want.push_back(text("close", {source}));
    EXPECT_EQ(take_calls(), want);
    for (const Key& k : keys) {
        if (k.setting == 0) continue;
        if (k.is_float)
            EXPECT_F32_BITS(read_f32(k.setting), key_float(k.key));
        else
            EXPECT_EQ(read_u32(k.setting), k.key ^ 0x5A5A);
    }
    EXPECT_EQ(read_u32(0x801FB57C), 0xC0DEB57Cu); // the first value is dropped
}

TEST_F(LevelSettingsTest, TheObjectGridFollowsTheSettingsAndTheObjectList) {
    write_f32(level_settings::grid_cell_x, 50.0f);
    write_f32(level_settings::grid_cell_z, 100.0f);
    write_u32(terrain::bounds_w + 0, static_cast<uint32_t>(-100));
    write_u32(terrain::bounds_w + 4, 0);
    write_u32(terrain::bounds_w + 8, 900);
    write_u32(terrain::bounds_w + 12, 500);
    call(ovl1_func_801AFAB0);
    const uint32_t g = read_u32(level_settings::object_grid);
    EXPECT_EQ(g, mission_test::MissionWorld::heap_base);
    EXPECT_F32_BITS(read_f32(g + SpatialGrid::inv_x), 1.0f / 50.0f);
    EXPECT_F32_BITS(read_f32(g + SpatialGrid::origin_x), -100.0f);
    EXPECT_F32_BITS(read_f32(g + SpatialGrid::origin_z), 0.0f);
    EXPECT_EQ(read_u32(g + SpatialGrid::columns), static_cast<uint32_t>(static_cast<int32_t>(1000.0f * (1.0f / 50.0f)) + 1));
    EXPECT_EQ(read_u32(g + SpatialGrid::rows), 6u);
    EXPECT_EQ(read_u32(g + SpatialGrid::capacity), 168u);

    const uint32_t a = make_obj({.slot = 1, .serial = 3, .x = 10.0f, .z = 10.0f});
    const uint32_t b = make_obj({.slot = 2, .serial = 0, .x = 10.0f, .z = 10.0f});
    const uint32_t c = make_obj({.slot = 3, .serial = 4, .x = 10.0f, .z = 10.0f});
    constexpr uint32_t elems = 0x80483000;
    auto list = [&](std::vector<uint32_t> v) {
        for (size_t i = 0; i < v.size(); ++i) write_u32(elems + 4 * static_cast<uint32_t>(i), v[i]);
        write_u32(Craft::list + 4, elems);
        write_u32(Craft::list + 8, elems + 4 * static_cast<uint32_t>(v.size()));
    };
    auto contents = [&] {
        vesk::gc::call(rdram, &ctx, ovl1_func_801B1D48,
                       {g, vesk::gc::arg_bits(-100.0f), vesk::gc::arg_bits(0.0f), vesk::gc::arg_bits(900.0f),
                        vesk::gc::arg_bits(500.0f), cursor});
        return walk();
    };
    list({a, b, c});
    call(ovl1_func_801AFB2C);
    EXPECT_EQ(read_u32(g + SpatialGrid::used), 2u);
    EXPECT_EQ(contents(), (std::vector<uint32_t>{handle(c), handle(a)}));
    list({c});
    call(ovl1_func_801AFB2C);
    EXPECT_EQ(contents(), (std::vector<uint32_t>{handle(c)}));

    take_calls();
    const uint32_t nodes = read_u32(g + SpatialGrid::nodes), heads = read_u32(g + SpatialGrid::heads);
    call(ovl1_func_801AFA88);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("free", {nodes}), text("free", {heads}), text("free", {g})}));
    EXPECT_EQ(read_u32(level_settings::object_grid), g);
    write_u32(level_settings::object_grid, 0);
    call(ovl1_func_801AFA88);
    EXPECT_TRUE(take_calls().empty());
}

} // namespace
