#include "object_fixture.h"

#include "records/craft.h"
#include "records/frontend.h"
#include "records/ingame.h"

namespace objtest {
namespace {

LevelStream g_stream;
uint32_t g_keep_seen[16];
int g_lookups = 0;

void fake_decompress(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("decompress", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    g_stream.write(rdram, arg(ctx, 0));
    ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 0) + static_cast<uint32_t>(g_stream.size()));
}

// The object-list reader consumes two objects' worth of fields.
void fake_object_list(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("objects", {arg(ctx, 0)}));
    StackFrame frame(ctx, 0x20);
    for (int i = 0; i < 2; ++i) vesk::gc::call(rdram, ctx, ovl1_func_80198198, {arg(ctx, 0), frame.at(0x10), 4u});
    ctx->r[vesk::reg::v0] = 1;
}

void fake_lookup(uint8_t* rdram, CpuContext* ctx) {
    if (g_lookups < 16) g_keep_seen[g_lookups] = vesk::ld_u32(rdram, ObjPool::keep_slot);
    ++g_lookups;
    log(call_text("class", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(class_at(1));
}

class LevelLoadTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_lookups = 0;
        g_stream = LevelStream();
        // header: serial counter, one byte, 100 bytes; then two objects
        g_stream.s32(0x1234).field({7}).field(std::vector<uint8_t>(100, 0x41)).s32(11).s32(12);
        write_u32(level_load::terrain_index, 3);
        write_u32(level_load::stream_rom, 0x00A00000);
        write_u32(level_load::stream_size, 0x345);
        write_u8(level_load::framebuffer_index, 1);
        write_u32(level_load::graphics_record, 0x80300000);
        write_u32(0x80300000 + level_load::graphics_block, 0x80301000);
        write_u32(session::arena, 0x80320000);
        write_u16(level_load::preload_count, 0);
        struct R { TranslatedFunction f; const char* name; int n; int32_t r; };
        for (R r : {R{ovl1_func_80131654, "terrain", 1, 1}, R{ovl1_func_80130C3C, "empty", 0, 1},
                    R{ovl1_func_801BB2D0, "tables", 0, 0}, R{func_8002F620, "fixed_gfx", 1, 0},
                    R{func_8002F4F4, "banks", 1, static_cast<int32_t>(0x80330000u)}, R{func_8002A0B0, "clear", 2, 0},
                    R{ovl1_func_801B4714, "step", 0, 1}, R{ovl1_func_80132C78, "script", 1, 1},
                    R{ovl1_func_80139C1C, "groups", 1, 1}, R{ovl1_func_801335F4, "paths", 1, 1},
                    R{ovl1_func_80197874, "resolve", 0, 0}, R{ovl1_func_8014D2DC, "controllers", 1, 1},
                    R{ovl1_func_801B2030, "cinema", 0, 1}, R{ovl1_func_80197938, "final", 0, 0},
                    R{ovl1_func_8013187C, "step2", 0, 0}, R{ovl1_func_80132C44, "loaded", 0, 1},
                    R{ovl1_func_80198608, "preload", 0, 0}, R{ovl1_func_8016F7CC, "attach", 0, 1},
                    R{ovl1_func_801B4A38, "step3", 0, 1}, R{ovl1_func_801B41C0, "cameras", 0, 0},
                    R{func_8003434C, "progress", 1, 0}})
            fakes.record(r.f, r.name, r.n, r.r);
        fakes.replace(func_8002A28C, fake_decompress);
        fakes.replace(ovl1_func_8016E49C, fake_object_list);
    }
    std::vector<std::string> firsts() {
        std::vector<std::string> v;
        for (const std::string& l : fakes.calls()) v.push_back(l.substr(0, l.find(' ')));
        return v;
    }
};

TEST_F(LevelLoadTest, CallOrderOfALoad) {
    write_u32(ObjPool::serial_counter, 77);
    call(ovl1_func_801983B0);
    const std::vector<std::string> want = {
        "terrain", "empty", "tables", "fixed_gfx", "banks", "clear", "decompress", "progress", "objects", "progress",
        "step", "script", "groups", "progress", "paths", "resolve", "controllers", "cinema", "final", "step2",
        "progress", "loaded", "progress", "preload", "progress", "attach", "step3", "cameras", "progress"};
    EXPECT_EQ(firsts(), want);
    const auto c = fakes.calls();
    EXPECT_EQ(c[0], call_text("terrain", {3}));
    EXPECT_EQ(c[3], call_text("fixed_gfx", {0x80301000}));
    EXPECT_EQ(c[4], call_text("banks", {0x80320000}));
    EXPECT_EQ(read_u32(session::arena), 0x80330000u);
    const uint32_t buffer = 0x803B0000 + 0x28000;
    EXPECT_EQ(c[5], call_text("clear", {buffer, 0x1E000}));
    EXPECT_EQ(c[6], call_text("decompress", {buffer, 0x00A00000, 0x345}));
    EXPECT_EQ(c[8], call_text("objects", {buffer}));
    // the header's serial counter wins over what the objects carried
    EXPECT_EQ(read_u32(ObjPool::serial_counter), 0x1234u);
    EXPECT_EQ(read_u32(level_stream::open_flag), 0u);
    EXPECT_EQ(read_u32(level_stream::cursor), 0u);
    std::vector<std::string> progress = fakes.calls({"progress"});
    EXPECT_EQ(progress, (std::vector<std::string>{call_text("progress", {0}), call_text("progress", {10}),
                                                 call_text("progress", {20}), call_text("progress", {40}),
                                                 call_text("progress", {60}), call_text("progress", {80}),
                                                 call_text("progress", {100})}));
}

TEST_F(LevelLoadTest, FailingPathsStillClose) {
    fakes.set_result("paths", 0);
    // a reference left pending by an earlier section
    const uint32_t r = run(func_8003C2A0, {16});
    vesk::gc::call(rdram, &ctx, ovl1_func_80197780, {r, 0x80302000u, 5u, 0u, 0u});
    fakes.clear_calls();
    write_u32(ObjPool::serial_counter, 77);
    call(ovl1_func_801983B0);
    const std::vector<std::string> f = firsts();
    const std::vector<std::string> tail(f.end() - 3, f.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"progress", "paths", "progress"}));
    EXPECT_TRUE(fakes.calls({"attach"}).empty());
    EXPECT_TRUE(fakes.calls({"preload"}).empty());
    EXPECT_EQ(read_u32(ObjPool::serial_counter), 77u);
    EXPECT_EQ(read_u32(level_stream::open_flag), 0u);
    EXPECT_EQ(read_u32(level_stream::fixups), 0u); // freed with the stream
}

TEST_F(LevelLoadTest, AFailingScriptSkipsGroupsAndPaths) {
    fakes.set_result("script", 0);
    call(ovl1_func_801983B0);
    EXPECT_TRUE(fakes.calls({"groups"}).empty());
    EXPECT_TRUE(fakes.calls({"paths"}).empty());
    EXPECT_EQ(fakes.calls({"progress"}).back(), call_text("progress", {100}));
}

class PreloadTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_lookups = 0;
        fakes.replace(ovl1_func_8017BA04, fake_lookup);
        obj = place(3, 9, make_node(1), make_class(1), logging_vtable(1));
        fakes.record(ovl1_func_8017BAD4, "create", 6, static_cast<int32_t>(obj));
        fakes.record(ovl1_func_801B4148, "find", 1, 0x1203);
        fakes.record(ovl1_func_801B3EB8, "remove", 1, 0);
        fakes.record(func_8002DA60, "block", 2, 0);
        write_u32(session::arena, 0x80320000);
        for (uint32_t i = 0; i < 12; ++i) write_u32(0x80058738 + 4 * i, 0x3F800000 + i);
    }
    uint32_t obj = 0;
};

TEST_F(PreloadTest, FixedClassesWithAnEmptyLevelList) {
    write_u16(level_load::preload_count, 0);
    call(ovl1_func_80198608);
    const auto classes = fakes.calls({"class"});
    const uint32_t ids[] = {1, 0x3B, 0x170, 0x171, 0x10C, 0x10D, 0x10E};
    ASSERT_EQ(classes.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(classes[i], call_text("class", {ids[i]}));
        EXPECT_EQ(g_keep_seen[i], 1u);
    }
    EXPECT_EQ(fakes.calls({"remove"}).size(), 7u);
    EXPECT_EQ(fakes.calls({"remove"})[0], call_text("remove", {0x1203}));
    EXPECT_EQ(fakes.calls({"find"})[0], call_text("find", {2001}));
    // each temporary object is deleted through slot 1 with flags 3
    EXPECT_EQ(fakes.calls({"v1"}).size(), 7u);
    EXPECT_EQ(fakes.calls({"v1"})[0], call_text("v1", {obj, 3}));
    const auto blocks = fakes.calls({"block"});
    const uint32_t want[] = {0x48, 0x44, 0x45, 0x46, 0x47, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x14};
    ASSERT_EQ(blocks.size(), 17u);
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(blocks[i].substr(blocks[i].rfind(' ') + 1), call_text("", {want[i]}).substr(1));
}

TEST_F(PreloadTest, LevelClassesUseNoScratchSlotAndTheCreationArguments) {
    write_u16(level_load::preload_count, 2);
    write_u16(level_load::preload_classes, 0x55);
    write_u16(level_load::preload_classes + 2, 0x66);
    call(ovl1_func_80198608);
    const auto classes = fakes.calls({"class"});
    ASSERT_EQ(classes.size(), 9u);
    EXPECT_EQ(classes[7], call_text("class", {0x55}));
    EXPECT_EQ(classes[8], call_text("class", {0x66}));
    EXPECT_EQ(g_keep_seen[7], 0u);
    EXPECT_EQ(g_keep_seen[8], 0u);
    const std::string c = fakes.calls({"create"})[0];
    // class record, transform on the stack, team 0, 0, -1? no: 0, label 2001
    EXPECT_EQ(c.substr(0, c.find(' ', 7)), call_text("create", {class_at(1)}));
    EXPECT_NE(c.find(" 0 0 0 7d1"), std::string::npos) << c;
}

TEST_F(PreloadTest, OneClassHonoursItsFlags) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80198D60, {0x42u, 0u, 1u});
    EXPECT_EQ(read_u32(ObjPool::keep_slot), 1u);
    EXPECT_TRUE(fakes.calls({"remove"}).empty());
    EXPECT_EQ(fakes.calls({"v1"}).size(), 1u);
    vesk::gc::call(rdram, &ctx, ovl1_func_80198D60, {0x42u, 1u, 0u});
    EXPECT_EQ(g_keep_seen[1], 0u);
    EXPECT_EQ(fakes.calls({"remove"}).size(), 1u);
}

class LevelIndexTest : public ObjectTest {};

TEST_F(LevelIndexTest, IndexTable) {
    struct C { uint8_t mode, sub, campaign, mission; uint32_t index; };
    const C cases[] = {
        {4, 2, 0, 3, 0x59 + 3}, {4, 1, 0, 3, 0x52 + 3}, {4, 3, 2, 0, 0x52},
        {1, 0, 0, 2, 0x28 + 2}, {1, 0, 1, 2, 0x44 + 2}, {1, 0, 2, 5, 5}, {1, 0, 3, 2, 0x36 + 2},
        {0, 0, 0, 4, 4}, {2, 0, 1, 4, 0x11 + 4}, {3, 0, 2, 4, 0x19 + 4}, {0, 0, 3, 4, 0x1E + 4}, {0, 0, 7, 4, 4}};
    for (const C& c : cases) {
        write_u8(Session::game_mode, c.mode);
        write_u8(Session::sub_mode, c.sub);
        write_u8(Session::campaign, c.campaign);
        write_u8(Session::mission, c.mission);
        EXPECT_EQ(run(ovl1_func_80198C44, {}), c.index) << int(c.mode) << " " << int(c.campaign);
        write_u32(level_load::blob_table + 4 * c.index, 0x00B00000 + c.index);
        EXPECT_EQ(run(ovl1_func_80198D30, {}), 0x00B00000 + c.index);
    }
}

TEST_F(LevelIndexTest, GameMode4WithoutABaseHasNoBlob) {
    for (uint8_t sub : {0, 4, 9}) {
        write_u8(Session::game_mode, 4);
        write_u8(Session::sub_mode, sub);
        write_u8(Session::mission, 1);
        write_u32(level_load::blob_table + 4, 0x00B00001);
        EXPECT_EQ(run(ovl1_func_80198D30, {}), 0u) << int(sub);
    }
}

} // namespace
} // namespace objtest
