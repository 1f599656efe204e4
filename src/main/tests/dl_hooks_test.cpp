#include <gtest/gtest.h>

#include <vector>

#include "dl_hooks.h"
#include "port_display_flags.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t display_frame = 0x800A4748 + 0x20;
constexpr uint32_t frame_record = 0x80300000;
constexpr uint32_t object = 0x80310000; // WorldEntry-like key; position at +24
constexpr uint32_t list = 0x80320000;

class DlHooks : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vd::reset_display_list_hooks();
        vd::set_filter_flags(false, false);
        write_u32(display_frame, frame_record);
        frame_word = 1;
        write_u32(frame_record + 0x58, frame_word);
    }
    void TearDown() override {
        vd::reset_display_list_hooks();
        vd::set_filter_flags(false, false);
    }
    void next_frame() { write_u32(frame_record + 0x58, ++frame_word); }
    void place(float x, float y, float z) {
        write_f32(object + 24, x);
        write_f32(object + 28, y);
        write_f32(object + 32, z);
    }
    uint32_t tag() {
        uint64_t dl = list;
        vd::tag_object_transform(rdram, object, &dl);
        // The group's id is the word after its first command word.
        const uint32_t group = read_u32(list) == 0xE0494C64 ? list + 8 : list;
        EXPECT_EQ(read_u32(group), 0x6400000Cu);
        return read_u32(group + 4);
    }
    std::vector<uint32_t> words(uint32_t at, int count) {
        std::vector<uint32_t> out;
        for (int i = 0; i < count; i++) {
            out.push_back(read_u32(at + i * 4));
        }
        return out;
    }
    uint32_t frame_word = 1;
};

TEST_F(DlHooks, FirstTagOfAFrameEnablesExtendedCommands) {
    place(0, 0, 0);
    uint64_t dl = list;
    vd::tag_object_transform(rdram, object, &dl);
    EXPECT_EQ(words(list, 6),
              (std::vector<uint32_t>{0xE0494C64, 0x10000064, 0x6400000C, object & 0xFFFFFC, 0x02010AAC, 0}));
    EXPECT_EQ(static_cast<uint32_t>(dl), list + 24);
    // A second tag in the same frame writes the group alone.
    dl = list + 0x100;
    vd::tag_object_transform(rdram, object, &dl);
    EXPECT_EQ(static_cast<uint32_t>(dl), list + 0x100 + 16);
    // The backward form reuses the last id, or'ed with 1, 24 bytes back.
    dl = list + 0x200;
    vd::tag_object_transform_back(rdram, &dl);
    EXPECT_EQ(static_cast<uint32_t>(dl), list + 0x200 - 24);
    EXPECT_EQ(words(list + 0x200 - 24, 4), (std::vector<uint32_t>{0xE0494C64, 0x10000064, 0x6400000C, (object & 0xFFFFFC) | 1}));
}

TEST_F(DlHooks, JumpsChangeTheGeneration) {
    struct Case {
        float move;
        bool same;
    };
    // From standing still: 40 units keep the id, 60 start a new generation.
    for (const Case c : {Case{40, true}, Case{60, false}}) {
        vd::reset_display_list_hooks();
        place(0, 0, 0);
        const uint32_t first = tag();
        next_frame();
        place(c.move, 0, 0);
        EXPECT_EQ(tag() == first, c.same) << c.move;
    }
}

TEST_F(DlHooks, SteadyMotionKeepsItsId) {
    place(0, 0, 0);
    const uint32_t first = tag();
    float x = 0;
    for (int frame = 0; frame < 20; frame++) {
        next_frame();
        x += 10.0f;
        place(x, 0, 0);
        EXPECT_EQ(tag(), first) << frame;
    }
    next_frame();
    x += 14.5f; // 4.5 off the prediction: within max(speed / 2, 2) = 5
    place(x, 0, 0);
    EXPECT_EQ(tag(), first);
    next_frame();
    x += 14.5f + 7.5f; // 7.5 off, speed now 14.5: beyond 7.25
    place(x, 0, 0);
    EXPECT_NE(tag(), first);
}

TEST_F(DlHooks, UnseenKeysArePrunedEvery256Frames) {
    place(0, 0, 0);
    tag(); // frame 1
    next_frame();
    place(100, 0, 0);
    const uint32_t moved = tag(); // generation 1 after the jump
    EXPECT_EQ(moved >> 24, 1u);
    const uint32_t other = object + 0x100;
    for (int frame = 3; frame <= 255; frame++) {
        next_frame();
        if (frame <= 200) {
            uint64_t dl = list;
            vd::tag_unit_transform(rdram, other, &dl, &dl);
        } else {
            vd::object_id_frame_tick(rdram);
        }
    }
    EXPECT_EQ(vd::tracked_object_count(), 2u); // frame 255: nothing pruned yet
    next_frame();
    vd::object_id_frame_tick(rdram); // frame 256: the key unseen since frame 2 goes
    EXPECT_EQ(vd::tracked_object_count(), 1u);
    next_frame();
    EXPECT_EQ(tag() >> 24, 0u); // back at generation 0
}

TEST_F(DlHooks, TranslationMatrixIsConsoleFixedPoint) {
    vd::write_translation_matrix(rdram, 0x80330000, 1.5f, -2.25f, 3.0f);
    // Integer halves, then fractions: rows (1,0,0,0) (0,1,0,0) (0,0,1,0) (1.5,-2.25,3,1).
    EXPECT_EQ(words(0x80330000, 8), (std::vector<uint32_t>{0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0x0001FFFD,
                                                            0x00030001}));
    EXPECT_EQ(words(0x80330020, 8), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0x8000C000, 0}));
}

TEST_F(DlHooks, FractionalTerrainOrigin) {
    write_u32(frame_record + 0x78, list);
    vd::inject_camera_matrix_fraction(rdram, frame_record, 10.25f, 3.5f, -1.75f);
    EXPECT_EQ(words(list, 10), (std::vector<uint32_t>{0xE0494C64, 0x10000064, 0x6400000C, 0, 0, 0, 0xDA380003,
                                                       list + 0x28, 0xDE010000, list + 0x68}));
    EXPECT_EQ(read_u32(frame_record + 0x78), list + 0x68);
    // Translation (0.25, 3 - 3.5, -1.75 + 1): fractions of row 4.
    EXPECT_EQ(read_u32(list + 0x28 + 24), 0x0000FFFFu); // integer halves of 0.25 and -0.5
    EXPECT_EQ(read_u32(list + 0x28 + 56), 0x40008000u); // their fractions
}

TEST_F(DlHooks, UntagForms) {
    uint64_t dl = list;
    vd::untag_object_transform_reload(rdram, &dl);
    EXPECT_EQ(words(list, 6), (std::vector<uint32_t>{0x6400000C, 0xFFFFFFFF, 0x02031554, 0, 0xDA380003, 0x0A000000}));
    EXPECT_EQ(static_cast<uint32_t>(dl), list + 24);
    vd::untag_object_transform_back(rdram, &dl);
    EXPECT_EQ(static_cast<uint32_t>(dl), list + 8);
}

// A display list: an other-mode command that sets bilinear filtering, then a
// triangle that uses it.
class FilterPatch : public DlHooks {
protected:
    static constexpr uint32_t task = 0x80340000;
    static constexpr uint32_t dl = 0x80350000;
    void SetUp() override {
        DlHooks::SetUp();
        write_u32(task, 1);
        write_u32(task + 0x30, dl & 0x1FFFFFFF);
        command(0, 0xE3001201, 0x00002000); // other-mode high: texture filter bits
        command(1, 0x05000000, 0);          // triangle
        command(2, 0xDF000000, 0);
    }
    void command(int index, uint32_t w0, uint32_t w1, uint32_t base = dl) {
        write_u32(base + index * 8, w0);
        write_u32(base + index * 8 + 4, w1);
    }
};

TEST_F(FilterPatch, SharpPatchesAndSmoothRestores) {
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0x00002000u); // no flag: untouched
    vd::set_filter_flags(true, false);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0u);
    vd::set_filter_flags(false, false);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0x00002000u); // restored
    // A command the game rewrote meanwhile is not restored to the old words.
    vd::set_filter_flags(true, false);
    vd::patch_display_list_filters(rdram, task);
    write_u32(dl + 4, 0x00003000);
    vd::set_filter_flags(false, false);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0x00003000u);
}

TEST_F(FilterPatch, RectanglesUseTheHudFlagAndOtherTasksAreLeftAlone) {
    command(1, 0xE4000000, 0); // a rectangle instead of the triangle
    vd::set_filter_flags(true, false);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0x00002000u);
    vd::set_filter_flags(false, true);
    write_u32(task, 2); // an audio task
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0x00002000u);
    write_u32(task, 1);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(dl + 4), 0u);
}

TEST_F(FilterPatch, NestingStopsAtDepthTwelve) {
    // 13 lists, each calling the next; the last holds the commands.
    const uint32_t base = 0x80360000;
    for (int depth = 0; depth <= 13; depth++) {
        const uint32_t here = base + depth * 0x100;
        command(0, 0xDE000000, here + 0x100, here);
        command(1, 0xDF000000, 0, here);
    }
    const uint32_t deepest = base + 13 * 0x100;
    command(0, 0xE3001201, 0x00002000, deepest);
    command(1, 0x05000000, 0, deepest);
    command(2, 0xDF000000, 0, deepest);
    write_u32(task + 0x30, base & 0x1FFFFFFF);
    vd::set_filter_flags(true, true);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(deepest + 4), 0x00002000u); // depth 13: not walked
    const uint32_t twelfth = base + 12 * 0x100;
    command(0, 0xE3001201, 0x00002000, twelfth);
    command(1, 0x05000000, 0, twelfth);
    command(2, 0xDF000000, 0, twelfth);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(twelfth + 4), 0u);
}

TEST_F(FilterPatch, TheWalkStopsAfterAMillionCommands) {
    // A list that branches to itself never ends on its own.
    command(0, 0xDE010000, dl);
    vd::set_filter_flags(true, true);
    vd::patch_display_list_filters(rdram, task); // returns: the cap holds
    SUCCEED();
}

TEST_F(FilterPatch, SegmentedCallsResolve) {
    const uint32_t sub = 0x80370000;
    command(0, 0xDB060008, sub & 0x1FFFFFFF);       // segment 2 = sub
    command(1, 0xDE000000, 0x02000000);            // call segment 2 offset 0
    command(2, 0xDF000000, 0);
    command(0, 0xEF000000 | 0x3000, 0, sub);       // full other-mode with filter bits
    command(1, 0x06000000, 0, sub);
    command(2, 0xDF000000, 0, sub);
    vd::set_filter_flags(true, false);
    vd::patch_display_list_filters(rdram, task);
    EXPECT_EQ(read_u32(sub), 0xEF000000u);
}

} // namespace
