#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;
using B = BuilderController;

namespace {

constexpr uint32_t owner = 0x80468000;
constexpr uint32_t vt33 = 0x801112F0, vt32 = 0x80111340;
constexpr uint32_t class_a = 0x8047C000, class_default10 = 0x8047C200, class_default11 = 0x8047C400;

// A builder controller of class 33 on unit 0 (serial 5); its class vtable is
// made of recording fakes "bc.K" unless a test puts the real hooks in.
class AiBuilderTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_8013A08C, "uc.attach", 3);
        fake(ovl1_func_8013A17C, "uc.dtor", 2);
        fake(ovl1_func_8013A0E0, "uc.read", 2, {}, 1);
        fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0) + 0x100);
        });
        fake(ovl1_func_8017BA04, "class_of", 1, {}, 0x8047A000);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1, ai_test::promote_pending_order);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_80133908, "release", 1);
        fake(ovl1_func_80170358, "resolve", 1);
        fake(ovl1_func_8018CA18, "upkeep", 1);
        fake(ovl1_func_8018328C, "place", 3, [this](uint8_t* r, CpuContext* c) {
            placed_at = vesk::ld_vec3(r, vesk::gc::reg_u32(c, vesk::reg::a2));
            vesk::gc::set_reg(c, vesk::reg::v0, place_result);
        });
        fake(ovl1_func_8012E09C, "height", 0, [this](uint8_t*, CpuContext* c) {
            height_args = {vesk::get_f32(c, 12), vesk::get_f32(c, 14)};
            vesk::set_f32(c, 0, 7.5f);
        });
        fake(ovl1_func_80138D88, "candidate", 1);
        task_vt = fake_vtable("task", 12);
        for (auto [f, name, n] : {std::tuple{&ovl1_func_80158248, "idle", 2}, {&ovl1_func_80157EBC, "circling", 2},
                                  {&ovl1_func_801509EC, "seek", 3}, {&ovl1_func_80150B00, "goto", 3},
                                  {&ovl1_func_80152050, "path", 4}, {&ovl1_func_801502A4, "escort", 3},
                                  {&ovl1_func_80151F80, "topoint", 4}, {&ovl1_func_80150420, "seekfree", 2}})
            fake(f, name, n, [this](uint8_t* r, CpuContext* c) {
                const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a0);
                vesk::st_u32(r, t + 4, task_vt);
                vesk::gc::set_reg(c, vesk::reg::v0, t);
            });
        u = unit(0, 5);
        write_u32(u + 0x284, class_default10);
        write_u32(u + 0x280, class_default11);
        const uint32_t fakes = fake_vtable("bc", 10);
        for (uint32_t vt : {vt33, vt32})
            for (uint32_t k = 0; k < 10; ++k) set_slot(vt, k, slot_function(fakes, k));
        o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013B8D8, {});
        vesk::gc::call(rdram, &ctx, ovl1_func_8013BC1C, {o, owner, u});
        take_trace();
    }
    void real_hooks() {
        map(0x8013BAE4, ovl1_func_8013BAE4);
        map(0x8013BAA0, ovl1_func_8013BAA0);
        map(0x8013BA44, ovl1_func_8013BA44);
        set_slot(vt33, 7, 0x8013BAE4);
        set_slot(vt33, 8, 0x8013BAA0);
        set_slot(vt33, 9, 0x8013BA44);
    }
    void frame() { vesk::gc::call(rdram, &ctx, ovl1_func_8013BB48, {o}); }
    void put(int32_t s) {
        write_u32(o + B::state, static_cast<uint32_t>(s));
        write_u32(o + B::requested, static_cast<uint32_t>(s));
    }
    void pending(uint32_t command, uint32_t path = 0, uint32_t last = 0) {
        write_u32(u + GameObj::pending + OrderRec::command, command);
        write_u32(u + GameObj::pending + OrderRec::path, path);
        write_u32(u + 0x58, last);
    }
    // A course of n points (x = 10 i + 1, z = 10 i + 2) in the arena.
    uint32_t route(int32_t n) {
        const uint32_t r = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {PathRec::size});
        const uint32_t p = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {64u});
        write_u32(r + PathRec::count, static_cast<uint32_t>(n));
        write_u32(r + PathRec::points, p);
        for (int32_t i = 0; i < n; ++i) {
            write_f32(p + 8 * i, 10.0f * i + 1.0f);
            write_f32(p + 8 * i + 4, 10.0f * i + 2.0f);
        }
        return r;
    }
    int32_t requested() { return static_cast<int32_t>(read_u32(o + B::requested)); }
    int32_t state() { return static_cast<int32_t>(read_u32(o + B::state)); }
    std::string voice(uint32_t code) { return "voice " + hex(u) + " " + hex(code) + " 0"; }
    Lines names(std::initializer_list<const char*> prefixes) {
        Lines out;
        for (const std::string& l : trace_of(prefixes)) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }

    uint32_t u = 0, o = 0, task_vt = 0, place_result = 1;
    vesk::Vec3 placed_at{};
    std::pair<float, float> height_args{};
};

TEST_F(AiBuilderTest, ConstructionAttachAndSmallFunctions) {
    EXPECT_EQ(read_u32(o + 4), vt33);
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013BA20, {});
    EXPECT_EQ(read_u32(c + 4), vt32);
    EXPECT_EQ(read_u32(c + B::requested), 3u);
    EXPECT_EQ(read_u32(c + B::check_before), 1u);
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013B74C, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be250 20 8013ba20", "register 801be25c 21 8013b8d8"}));
    for (uint32_t off = 0x14; off < 0x38; off += 4) write_u32(o + off, 0x77);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013BC1C, {o, owner, u});
    EXPECT_EQ(trace(), (Lines{"uc.attach " + hex(o) + " " + hex(owner) + " " + hex(u)}));
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(read_u32(o + B::unit), u);
    for (uint32_t off = 0x20; off < 0x38; off += 4) EXPECT_EQ(read_u32(o + off), 0u) << hex(off);
    write_u32(o + B::target, 0x600);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013BBE0, {o}), 1u);
    EXPECT_EQ(read_u32(o + B::target), 0x700u);
    // The data-word entry ahead of the reader runs as the reader.
    use_stream();
    stream.fail_at = 0;
    stream.u32(ScriptedStream::int32, 1);
    write_u32(o + B::class_info, 0x55);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AD14, {o, ScriptedStream::address}), 0u);
    EXPECT_EQ(read_u32(o + B::class_info), 0u);
    // The destructor leaves the state.
    write_u32(o + B::state, 5);
    write_u32(o + B::task, 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013BD3C, {o, 3u});
    EXPECT_EQ(names({"clear_order", "uc.dtor"}), (Lines{"clear_order", "uc.dtor"}));
    EXPECT_EQ(read_u32(o + 4), B::base_vtable);
}

TEST_F(AiBuilderTest, TheFirstFrameLeavesStateZeroAndEntersIdle) {
    frame();
    EXPECT_EQ(trace(), (Lines{"clear_order " + hex(u), "bc.7 " + hex(o), "unit0.28 " + hex(u), "unit0.29 " + hex(u),
                              "bc.9 " + hex(o)}));
    EXPECT_EQ(state(), 3);
    // State 0 entered: slot 29 picks 1 or 3, then the idle enter.
    for (uint32_t r : {0u, 1u}) {
        write_u32(o + B::state, 0);
        set_result("unit0.29", r);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013AF08, {o});
        EXPECT_EQ(trace(), (Lines{"unit0.29 " + hex(u), "bc.7 " + hex(o)}));
        EXPECT_EQ(requested(), r ? 1 : 3);
    }
}

TEST_F(AiBuilderTest, OrderTable) {
    struct Case {
        uint32_t command;
        int32_t next; // -1 unchanged
        int32_t code;
        uint32_t v0;
    } cases[] = {
        {0, -1, -1, 0}, {2, 3, 21, 1},  {3, 4, 10, 1},  {5, 5, 12, 1},  {7, 1, 10, 1},  {12, 6, 17, 1},
        {13, 6, 19, 1}, {14, 6, 20, 1}, {16, 8, -1, 1}, {18, 7, 18, 1}, {4, -1, -1, 1}, {6, -1, -1, 1},
        {8, -1, -1, 1}, {9, -1, -1, 1}, {15, -1, -1, 1}, {17, -1, -1, 1}, {19, -1, -1, 1}, {20, -1, -1, 1},
        {22, -1, -1, 1}, {40, -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        put(2);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013B3F0, {o, c.command}), c.v0);
        EXPECT_EQ(requested(), c.next < 0 ? 2 : c.next);
        EXPECT_EQ(trace_of({"voice"}), c.code < 0 ? Lines{} : Lines{voice(static_cast<uint32_t>(c.code))});
        EXPECT_EQ(trace_of({"promote"}), Lines{});
    }
}

TEST_F(AiBuilderTest, CommandOneVoices) {
    struct Case {
        uint32_t producing, word, slot28;
        int32_t state;
        uint32_t code;
    } cases[] = {
        {1, 0, 0, 3, 7}, {1, 1, 1, 3, 7}, {1, 1, 2, 3, 0}, {1, 1, 0, 3, 8}, {1, 1, 2, 4, 1},
        {0, 0, 0, 4, 1}, {0, 0, 0, 3, 0}, {0, 1, 0, 3, 8}, {0, 1, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producing * 1000 + c.word * 100 + c.slot28 * 10 + static_cast<uint32_t>(c.state));
        put(c.state);
        write_u32(u + 0x234, c.producing ? class_a : 0);
        write_u32(u + 0x23C, c.word);
        set_result("unit0.28", c.slot28);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013B3F0, {o, 1u}), 0u);
        EXPECT_EQ(trace_of({"voice", "promote"}), (Lines{voice(c.code), "promote " + hex(u)}));
        EXPECT_EQ(requested(), c.state);
    }
}

TEST_F(AiBuilderTest, TheClassOfCommandTwentyOneIsPlacedNotTheDefault) {
    real_hooks();
    put(3);
    const uint32_t r = route(3);
    // Command 21: a voice, the order promoted, the class kept; no state change.
    pending(21, 0, class_a);
    frame();
    EXPECT_EQ(read_u32(o + B::class_info), class_a);
    EXPECT_EQ(trace_of({"voice"}), Lines{voice(3)});
    EXPECT_EQ(state(), 3);
    // Command 10 places it at route point 1 and spends the class.
    pending(10, r);
    take_trace();
    frame();
    EXPECT_EQ(trace_of({"voice"}), Lines{voice(24)});
    EXPECT_EQ(trace_of({"place"}), (Lines{"place " + hex(u) + " " + hex(class_a) + " " + hex(o + 0x38)}));
    EXPECT_EQ(height_args, (std::pair<float, float>{11.0f, 12.0f}));
    EXPECT_F32_BITS(placed_at.x, 11.0f);
    EXPECT_F32_BITS(placed_at.y, 7.5f);
    EXPECT_F32_BITS(placed_at.z, 12.0f);
    EXPECT_EQ(read_u32(o + B::class_info), 0u);
    EXPECT_EQ(read_u32(o + B::path), r);
    EXPECT_EQ(state(), 6);
    EXPECT_EQ(requested(), 2);

    // Alone, 10 and 11 take the unit's defaults.
    for (auto [command, cls] : {std::pair{10u, class_default10}, std::pair{11u, class_default11}}) {
        SCOPED_TRACE(command);
        put(3);
        pending(command, r);
        take_trace();
        frame();
        EXPECT_EQ(trace_of({"place"}), (Lines{"place " + hex(u) + " " + hex(cls) + " " + hex(o + 0x38)}));
        EXPECT_EQ(trace_of({"voice"}), Lines{voice(command == 10 ? 24 : 16)});
    }
}

TEST_F(AiBuilderTest, AFailedPlacementNoRouteOrNoClassClearTheClassAndGoToTwo) {
    struct Case {
        int32_t points;
        uint32_t cls, result;
        bool placed;
    } cases[] = {{3, class_a, 0, true}, {2, class_a, 1, true}, {1, class_a, 1, false}, {0, class_a, 1, false},
                 {-1, class_a, 1, false}, {3, 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points * 10 + static_cast<int32_t>(c.result));
        write_u32(o + B::state, 6);
        write_u32(o + B::requested, 6);
        write_u32(o + B::path, c.points < 0 ? 0 : route(c.points));
        write_u32(o + B::class_info, c.cls);
        place_result = c.result;
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013AF08, {o});
        EXPECT_EQ(trace_of({"place"}).size(), c.placed ? 1u : 0u);
        EXPECT_EQ(trace_of({"height"}).size(), c.placed ? 1u : 0u);
        EXPECT_EQ(read_u32(o + B::class_info), 0u);
        EXPECT_EQ(requested(), 2);
    }
}

TEST_F(AiBuilderTest, CommandFourReentersTheStateWithTheOrderPromoted) {
    real_hooks();
    put(2);
    write_u32(o + B::task, 0);
    pending(4);
    write_u32(u + GameObj::current_command, 9);
    frame();
    EXPECT_EQ(names({"clear_order", "promote", "idle", "task", "unit0.27"}),
              (Lines{"clear_order", "promote", "idle", "task.7"}));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(read_u32(u + GameObj::current_command), 4u);
}

TEST_F(AiBuilderTest, OrdersThatMoveTheUnitPackUpFromStateTwo) {
    real_hooks();
    struct Case {
        uint32_t command;
        int32_t from, to;
        bool pack;
    } cases[] = {{7, 2, 1, true},  {3, 2, 4, true},  {5, 2, 5, true},   {16, 2, 8, true},
                 {2, 2, 3, false}, {18, 2, 7, false}, {12, 2, 6, false}, {3, 3, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command * 10 + static_cast<uint32_t>(c.from));
        put(c.from);
        write_u32(o + B::task, 0);
        pending(c.command);
        take_trace();
        frame();
        EXPECT_EQ(state(), c.to);
        // The exit clears the order, the order is promoted, then the pack-up.
        const Lines tr = names({"unit0.27", "promote", "clear_order"});
        ASSERT_GE(tr.size(), 2u);
        EXPECT_EQ(Lines(tr.begin(), tr.begin() + 2), (Lines{"clear_order", "promote"}));
        EXPECT_EQ(names({"unit0.27", "promote"}), c.pack ? (Lines{"promote", "unit0.27"}) : (Lines{"promote"}));
    }
}

TEST_F(AiBuilderTest, StateSevensEndKeepsThePreviousCheckInThatFrame) {
    write_f32(0x80111270, 25.0f);
    const uint32_t c = unit(3, 0x11);
    write_f32(c + GameObj::x, 3.0f);
    write_f32(c + GameObj::z, 3.0f);
    set_result("candidate", c);
    put(7);
    write_u32(o + B::task, 0);
    write_u32(o + B::check_before, 0);
    write_u32(u + GameObj::current_command, 18);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013B204, {o});
    EXPECT_EQ(read_u32(o + B::check), 1u);
    EXPECT_EQ(read_u32(o + B::check_before), 0u); // not copied on the end path
    EXPECT_EQ(read_u32(u + 0x1B0), 1u);
    EXPECT_EQ(trace_of({"clear_order"}), Lines{"clear_order " + hex(u)});
    EXPECT_EQ(requested(), 3);
    // Any other state copies it.
    put(1);
    write_u32(o + B::check_before, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013B204, {o});
    EXPECT_EQ(read_u32(o + B::check_before), 1u);
}

TEST_F(AiBuilderTest, TheUnitCheckVoiceOnlyWhenTheFlagFalls) {
    put(6);
    struct Case {
        uint32_t before, slot28, slot29;
        int32_t code;
    } cases[] = {{1, 0, 0, -1}, {1, 0, 1, 23}, {1, 3, 0, 22}, {0, 3, 0, -1}, {0, 0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before * 100 + c.slot28 * 10 + c.slot29);
        write_u32(o + B::check_before, c.before);
        set_result("unit0.28", c.slot28);
        set_result("unit0.29", c.slot29);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013B204, {o});
        EXPECT_EQ(trace_of({"voice"}), c.code < 0 ? Lines{} : Lines{voice(static_cast<uint32_t>(c.code))});
        EXPECT_EQ(trace_of({"unit0.29"}).size(), c.slot28 == 0 ? 1u : 0u);
    }
}

TEST_F(AiBuilderTest, OnlyTheFirstClassIdleEnterSeeksWithoutATarget) {
    write_f32(0x801113E0, 1.0f);
    write_f32(0x801113E4, 2.0f);
    struct Case {
        TranslatedFunction f;
        float threshold;
        int32_t without;
    } cases[] = {{ovl1_func_8013B790, 1.0f, 8}, {ovl1_func_8013B8FC, 2.0f, 3}};
    for (const Case& c : cases) {
        for (float v : {c.threshold, c.threshold + 0.25f}) {
            for (uint32_t target : {0u, 1u}) {
                SCOPED_TRACE(v * 10 + static_cast<float>(target));
                write_f32(u + GameObj::vy, v);
                set_result("upkeep", target);
                take_trace();
                vesk::gc::call(rdram, &ctx, c.f, {o});
                const char* idle = v > c.threshold ? "circling" : "idle";
                EXPECT_EQ(names({"upkeep", "unit0.26", "idle", "circling"}),
                          target ? (Lines{"upkeep", "unit0.26", idle}) : (Lines{"upkeep", idle}));
                EXPECT_EQ(requested(), target ? 2 : c.without);
            }
        }
    }
    set_result("upkeep", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013BAE4, {o}), 0u);
    EXPECT_EQ(requested(), 3);
    set_result("upkeep", 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013BAE4, {o}), 1u);
    EXPECT_EQ(requested(), 2);
}

TEST_F(AiBuilderTest, TheReaderSetsTheClassEvenAfterAFailedRead) {
    using T = ScriptedStream;
    use_stream();
    auto script = [this] {
        stream = {};
        stream.u32(T::int32, 4).u32(T::int32, 4).ref(0x1C).u32(T::flag, 1).ref(0x24).u32(T::int32, 0x28);
        stream.ref(0x2C).u16(9).v3(1.0f, 2.0f, 3.0f).u32(T::flag, 1).u32(T::flag, 0);
    };
    script();
    write_u32(o + B::word34, 5);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AD20, {o, ScriptedStream::address}), 1u);
    EXPECT_EQ(stream.next, stream.fields.size());
    EXPECT_EQ(read_u32(o + B::class_info), 0x8047A000u);
    EXPECT_EQ(read_u32(o + B::word34), 0u);
    EXPECT_EQ(read_f32(o + B::point + 8), 3.0f);
    EXPECT_EQ(read_u32(o + B::check), 1u);
    std::vector<uint32_t> records;
    for (const auto& f : stream.fixups) records.push_back(f.record);
    EXPECT_EQ(records, (std::vector<uint32_t>{0x801111F0, 0x801111F8, 0x80111200}));
    // A failure after the class id: the class still set, +0x34 cleared, the base not asked.
    script();
    stream.fail_at = 9;
    write_u32(o + B::word34, 5);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AD20, {o, ScriptedStream::address}), 0u);
    EXPECT_EQ(stream.next, 10u);
    EXPECT_EQ(read_u32(o + B::class_info), 0x8047A000u);
    EXPECT_EQ(read_u32(o + B::word34), 0u);
    EXPECT_EQ(trace_of({"uc.read"}), Lines{});
    EXPECT_EQ(trace_of({"class_of"}), Lines{"class_of 9"});
}

TEST_F(AiBuilderTest, StatesFourToEightAndTheirExits) {
    const uint32_t seekable = unit(3, 0x11);
    write_u8(class_record(3) + ObjClassInfo::category, 22);
    write_u32(seekable + GameObj::class_info, class_record(3));
    set_result("resolve", seekable);
    struct Case {
        int32_t state;
        const char* ctor;
    } cases[] = {{4, "seek"}, {5, "escort"}, {8, "seekfree"}, {1, "idle"}, {2, "idle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        write_u32(o + B::state, static_cast<uint32_t>(c.state));
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013AF08, {o});
        EXPECT_EQ(names({"seek", "escort", "idle", "goto", "path", "seekfree"}), Lines{c.ctor});
        const uint32_t t = read_u32(o + B::task);
        ASSERT_NE(t, 0u);
        write_u32(o + B::path_release, 1);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013B128, {o});
        const Lines want = c.state <= 2 ? Lines{"bc.8", "clear_order"}
                           : c.state == 4 ? Lines{"release", "task.1", "clear_order"}
                                          : Lines{"task.1", "clear_order"};
        EXPECT_EQ(names({"bc.", "release", "task.", "clear_order"}), want);
        if (c.state > 2) {
            EXPECT_EQ(read_u32(o + B::task), 0u);
        }
    }
    // State 6 and values out of range only clear the order.
    for (int32_t s : {6, 0, 9}) {
        write_u32(o + B::state, static_cast<uint32_t>(s));
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013B128, {o});
        EXPECT_EQ(trace(), Lines{"clear_order " + hex(u)});
    }
}

} // namespace
