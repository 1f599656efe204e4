#include <deque>
#include <string>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;
using P = PlayArea;
using R = RouteSampleController;

namespace {

constexpr uint32_t area1 = 0x80480100, area2 = 0x80480200, shape = 0x80480300, points = 0x80480400;
constexpr uint32_t obj = 0x80481000, pending = 0x80482000;

std::vector<std::string> g_log;
std::deque<int> g_route_results;
struct Probe {
    float rx, rz, x, z;
};
std::vector<Probe> g_probes;

void fake_route(uint8_t*, CpuContext* ctx) {
    g_probes.push_back({vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14), vesk::gc::reg_f32_bits(ctx, vesk::reg::a2),
                        vesk::gc::reg_f32_bits(ctx, vesk::reg::a3)});
    const int r = g_route_results.empty() ? 0 : g_route_results.front();
    if (!g_route_results.empty()) g_route_results.pop_front();
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(r));
}
void log_call(const char* name, CpuContext* ctx) {
    g_log.push_back(std::string(name) + " " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " +
                    std::to_string(reg_u32(ctx, vesk::reg::a1)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a2)));
}

class RouteSamplesTest : public nav_test::HeapTest {
protected:
    RouteSamplesTest() {
        g_log.clear();
        g_route_results.clear();
        g_probes.clear();
    }
    void extent(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
        for (auto [off, v] : {std::pair{0u, x0}, {4u, z0}, {8u, x1}, {12u, z1}}) write_u32(terrain::bounds_w + off, static_cast<uint32_t>(v));
    }
    // The area list as the level builds it: the static initialiser's list, the
    // records listed by their constructor; the boundary has neither flag word set.
    void areas(bool with_boundary) {
        ScopedFunctionReplacement no_class{ovl1_func_801B4210, [](uint8_t*, CpuContext*) {}};
        call(ovl1_func_80132B84);
        write_u32(shape + PathRec::count, 3);
        write_u32(shape + PathRec::points, points);
        const float pts[6] = {100.7f, -50.0f, 900.2f, 600.0f, 500.0f, 100.0f};
        for (int i = 0; i < 6; ++i) write_f32(points + 4 * i, pts[i]);
        vesk::gc::call(rdram, &ctx, ovl1_func_80139EC0, {area1, shape, 0u, 1u, 0u, 0u, 0u});
        if (with_boundary) vesk::gc::call(rdram, &ctx, ovl1_func_80139EC0, {area2, shape, 1u, 0u, 0u, 0u, 0u});
    }
    std::vector<int32_t> rect() { return {s32(P::rect), s32(P::rect + 4), s32(P::rect + 8), s32(P::rect + 12)}; }
    void update() {
        set_args({obj});
        call(ovl1_func_801B7BA4);
    }
    void pending_entries(std::vector<std::pair<int32_t, int32_t>> es) {
        write_u32(R::pending + WordVector::begin, pending);
        for (size_t i = 0; i < es.size(); ++i) {
            write_u32(pending + 8 * i, static_cast<uint32_t>(es[i].first));
            write_u32(pending + 8 * i + 4, static_cast<uint32_t>(es[i].second));
        }
        write_u32(R::pending + WordVector::end, pending + 8 * static_cast<uint32_t>(es.size()));
        write_u32(R::pending + WordVector::limit, pending + 0x100);
    }
    ScopedFunctionReplacement route{ovl1_func_80138898, fake_route};
};

TEST_F(RouteSamplesTest, RectangleCutToTheBoundaryInWholeCells) {
    extent(0, 0, 1000, 1000);
    areas(true);
    call(ovl1_func_801B6BC8);
    EXPECT_EQ(rect(), (std::vector<int32_t>{100, 0, 1124, 768}));
}

TEST_F(RouteSamplesTest, WithoutABoundaryTheRectangleIsTheExtentUnrounded) {
    extent(3, 5, 1000, 777);
    areas(false);
    call(ovl1_func_801B6BC8);
    EXPECT_EQ(rect(), (std::vector<int32_t>{3, 5, 1000, 777}));
    write_u32(area1 + 8, 0); // now the first area is the boundary, but it has no shape
    write_u32(area1, 0);
    call(ovl1_func_801B6BC8);
    EXPECT_EQ(rect(), (std::vector<int32_t>{3, 5, 1000, 777}));
}

TEST_F(RouteSamplesTest, PointToThirtyTwoUnitCell) {
    for (auto [off, v] : {std::pair{0u, 100}, {4u, 0}, {8u, 1124}, {12u, 768}}) write_u32(P::rect + off, static_cast<uint32_t>(v));
    struct Case {
        float x, z;
        int32_t col, row;
    };
    for (const Case& c : {Case{50.0f, -3.0f, 0, 0}, {1124.0f, 768.0f, 31, 23}, {5000.0f, 1e6f, 31, 23},
                          {164.9f, 95.5f, 2, 2}, {131.9f, 31.99f, 0, 0}, {132.0f, 32.0f, 1, 1}}) {
        set_args({vesk::f32_to_bits(c.x), 0x7FC00000, vesk::f32_to_bits(c.z), 0x80483000, 0x80483004});
        call(ovl1_func_801B7FD0);
        EXPECT_EQ(s32(0x80483000), c.col) << c.x;
        EXPECT_EQ(s32(0x80483004), c.row) << c.z;
    }
}

class SampleControllerTest : public RouteSamplesTest {
protected:
    SampleControllerTest() {
        for (auto [off, v] : {std::pair{0u, 100}, {4u, 0}, {8u, 1124}, {12u, 768}}) write_u32(P::rect + off, static_cast<uint32_t>(v));
        write_u32(R::rows, 3);
        write_u32(R::columns, 4);
        write_f32(R::ref_x, 12.5f);
        write_f32(R::ref_z, -7.25f);
        write_f32(R::offset_scale, 2.0f);
        for (int k = 0; k < 5; ++k) {
            write_f32(R::offsets + 8 * k, 10.0f * static_cast<float>(k) + 1.5f);
            write_f32(R::offsets + 8 * k + 4, 3.0f * static_cast<float>(k) + 0.25f);
        }
        set_args({obj, 0x80484000});
        call(ovl1_func_801B7F10);
    }
    uint32_t cell_word(int col, int row) { return read_u32(read_u32(R::grid) + 4 * static_cast<uint32_t>(col + row * 4)); }
    static void base_ctor(uint8_t*, CpuContext* ctx) { log_call("ctor", ctx); }
    ScopedFunctionReplacement base{ovl1_func_8013A1E8, base_ctor};
};

TEST_F(SampleControllerTest, ConstructorFillsTheGridWithMinusOne) {
    EXPECT_EQ(g_log, (std::vector<std::string>{"ctor " + std::to_string(obj) + " " + std::to_string(0x80484000) + " 0"}));
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{48}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cell_word(i % 4, i / 4), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(obj + R::vtable), R::class_vtable);
    EXPECT_EQ(s32(obj + R::row), -1);
    EXPECT_EQ(s32(obj + R::column), -1);
    EXPECT_EQ(s32(obj + R::sample), -1);
}

TEST_F(SampleControllerTest, ACellTakesFiveUpdatesAndIsDroppedOnTheNext) {
    update(); // nothing pending
    EXPECT_TRUE(g_probes.empty());
    pending_entries({{1, 2}});
    g_route_results = {1, 0, 1, 0, 1};
    for (int k = 0; k < 5; ++k) {
        update();
        EXPECT_EQ(s32(obj + R::sample), k < 4 ? k + 1 : 0);
    }
    EXPECT_EQ(cell_word(1, 2), 0x15u); // higher bits cleared at sample 0
    EXPECT_EQ(cell_word(0, 2), 0xFFFFFFFFu);
    ASSERT_EQ(g_probes.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_F32_BITS(g_probes[k].rx, 12.5f);
        EXPECT_F32_BITS(g_probes[k].rz, -7.25f);
        EXPECT_F32_BITS(g_probes[k].x, static_cast<float>(100 + 256) + (10.0f * static_cast<float>(k) + 1.5f) * 2.0f);
        EXPECT_F32_BITS(g_probes[k].z, static_cast<float>(0 + 512) + (3.0f * static_cast<float>(k) + 0.25f) * 2.0f);
    }
    EXPECT_EQ(s32(pending), -1);
    EXPECT_EQ(s32(pending + 4), -1);
    EXPECT_EQ(read_u32(R::pending + WordVector::end), pending + 8); // still listed, finished
    EXPECT_EQ(s32(obj + R::row), -1);
    EXPECT_EQ(s32(obj + R::column), -1);
    update();
    EXPECT_EQ(read_u32(R::pending + WordVector::end), pending);
    EXPECT_EQ(g_probes.size(), 5u);
}

TEST_F(SampleControllerTest, TwoPendingEntriesForOneCell) {
    pending_entries({{3, 1}, {3, 1}});
    g_route_results = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    for (int k = 0; k < 5; ++k) update();
    EXPECT_EQ(cell_word(3, 1), 0x1Fu);
    EXPECT_EQ(s32(pending + 8), -1); // the later entry is processed and marked
    EXPECT_EQ(s32(pending), 3);
    update(); // drops the later entry; the earlier one becomes current and gets its sample 0
    EXPECT_EQ(read_u32(R::pending + WordVector::end), pending + 8);
    EXPECT_EQ(g_probes.size(), 6u);
    EXPECT_EQ(s32(obj + R::column), 3);
    for (int k = 0; k < 4; ++k) update();
    EXPECT_EQ(cell_word(3, 1), 0u);
    EXPECT_EQ(s32(pending), -1);
    update();
    EXPECT_EQ(read_u32(R::pending + WordVector::end), pending);
}

TEST_F(SampleControllerTest, DestructorFreesTheGridAndEmptiesThePending) {
    pending_entries({{1, 1}});
    const uint32_t grid = read_u32(R::grid);
    ScopedFunctionReplacement d(ovl1_func_8013A17C, [](uint8_t*, CpuContext* ctx) { log_call("dtor", ctx); });
    g_log.clear();
    set_args({obj, 1});
    call(ovl1_func_801B7E00);
    EXPECT_EQ(g_heap.freed, (std::vector<uint32_t>{grid}));
    EXPECT_EQ(read_u32(R::grid), 0u);
    EXPECT_EQ(read_u32(R::pending + WordVector::end), pending);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].rfind("dtor " + std::to_string(obj) + " 1 ", 0), 0u);
}

class RouteSampleLoadTest : public RouteSamplesTest {
protected:
    static inline std::deque<std::pair<int, uint32_t>> reads; // {result, value written}
    static void word_read(uint8_t* rdram, CpuContext* ctx) {
        auto [ok, v] = reads.front();
        reads.pop_front();
        EXPECT_EQ(reg_u32(ctx, vesk::reg::a0), 0x80485000u);
        EXPECT_EQ(reg_u32(ctx, vesk::reg::a2), 4u);
        if (ok) vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a1), v);
        vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(ok));
    }
    static void block_read(uint8_t* rdram, CpuContext* ctx) {
        log_call("block", ctx);
        for (uint32_t i = 0; i < reg_u32(ctx, vesk::reg::a2); i += 4) vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a1) + i, 0x10 + i);
        vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
    }
    static void fields(uint8_t*, CpuContext* ctx) {
        log_call("fields", ctx);
        vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
    }
    ScopedFunctionReplacement w{ovl1_func_80198198, word_read}, b{ovl1_func_80198170, block_read},
        f{ovl1_func_8013A0E0, fields};
    int32_t load() {
        write_u32(R::grid, 0x80486000);
        set_args({obj, 0x80485000});
        call(ovl1_func_801B7A98);
        return result_s32();
    }
};

TEST_F(RouteSampleLoadTest, FirstReadFails) {
    reads = {{0, 0}};
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(read_u32(R::grid), 0u);
    EXPECT_EQ(g_heap.freed, (std::vector<uint32_t>{0x80486000}));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(reads.empty());
}

TEST_F(RouteSampleLoadTest, FullLoad) {
    reads = {{1, 5}, {1, 6}, {1, 2}, {1, 3}};
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(s32(obj + R::row), 5);
    EXPECT_EQ(s32(obj + R::column), 6);
    EXPECT_EQ(s32(obj + R::sample), 2);
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{12}));
    const uint32_t grid = read_u32(R::grid);
    EXPECT_EQ(grid, g_heap.blocks[0]);
    EXPECT_EQ(read_u32(grid + 8), 0x18u);
    const std::string stream = std::to_string(0x80485000u);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "block " + stream + " " + std::to_string(grid) + " 12");
    EXPECT_EQ(g_log[1].rfind("fields " + std::to_string(obj) + " " + stream + " ", 0), 0u);
}

TEST_F(RouteSamplesTest, FactoryAndSmallRoutines) {
    ScopedFunctionReplacement d(ovl1_func_8013A25C, [](uint8_t*, CpuContext* ctx) { log_call("default", ctx); });
    write_u32(R::grid, 0x80486000);
    call(ovl1_func_801B7A2C);
    const uint32_t o = result_u32();
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x20}));
    EXPECT_EQ(read_u32(o + R::vtable), R::class_vtable);
    EXPECT_EQ(read_u32(R::grid), 0u);
    for (uint32_t f : {R::row, R::column, R::sample}) EXPECT_EQ(s32(o + f), -1);
    ASSERT_EQ(g_log.size(), 1u);
    call(ovl1_func_801B7A20);
    EXPECT_EQ(result_u32(), 0x801FC22Cu);
    for (TranslatedFunction f : {ovl1_func_801B7A10, ovl1_func_801B7A90}) {
        call(f);
        EXPECT_EQ(result_s32(), 1);
    }
    write_u32(0x80487000, 0x80487100);
    for (auto [v, want] : {std::pair{1, 1}, {0, 0}, {-3, 0}}) {
        write_u32(0x80487100 + 0x2C, static_cast<uint32_t>(v));
        set_args({0x80487000});
        call(ovl1_func_801B7FC0);
        EXPECT_EQ(result_s32(), want);
    }
}

} // namespace
