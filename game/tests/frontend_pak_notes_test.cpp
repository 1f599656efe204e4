// The front end's pak primitives: polling switches, character sets, the
// note search, load, save, delete and the accessory probe.
#include <deque>

#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

std::deque<int32_t> g_init;
std::vector<std::string> g_log;

void fake_init(uint8_t*, CpuContext* ctx) {
    g_log.push_back("init");
    int32_t r = 0;
    if (!g_init.empty()) r = g_init.front(), g_init.pop_front();
    ret_s32(ctx, r);
}

class NotesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_init.clear();
        g_log.clear();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        write_u32(pak::polling, 1);
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u8(at + i));
        return v;
    }
};

} // namespace

TEST_F(NotesTest, SuspendAndResume) {
    call(&ovl0_func_80124484);
    EXPECT_EQ(read_u32(pak::polling), 0u);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::halt), 1);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::read_request), 0);
    call(&ovl0_func_80124484);
    EXPECT_EQ(fakes.calls({"wait"}).size(), 2u) << "nothing when already paused";
    call(&ovl0_func_8012442C);
    EXPECT_EQ(read_u32(pak::polling), 1u);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::halt), 0);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::read_request), 0xFF);
    call(&ovl0_func_8012442C);
    EXPECT_EQ(fakes.calls({"wait"}), (Calls{"wait 14", "wait 14", "wait 14", "wait 14"}));
}

TEST_F(NotesTest, PakTextToAscii) {
    // Reference: the character set written out.
    std::string want(256, '*');
    want[0] = want[0x0F] = ' ';
    for (int i = 0; i < 10; ++i) want[0x10 + i] = static_cast<char>('0' + i);
    for (int i = 0; i < 26; ++i) want[0x1A + i] = static_cast<char>('A' + i);
    const std::string punct = "!\"#'*+,-./:=?@";
    for (size_t i = 0; i < punct.size(); ++i) want[0x34 + i] = punct[i];
    for (uint32_t i = 0; i < 255; ++i) write_u8(0x80400000 + i, static_cast<uint8_t>(i));
    set_args({255, 0x80400000, 0x80410000});
    call(&ovl0_func_80120B70);
    std::vector<uint8_t> got = bytes(0x80410000, 256);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 255), want.substr(0, 255));
    EXPECT_EQ(got[255], 0);
    write_u8(0x80420000, 0x55);
    set_args({0, 0x80400000, 0x80420000});
    call(&ovl0_func_80120B70);
    EXPECT_EQ(read_u8(0x80420000), 0);
    write_u8(0x80420001 + 255, 0x55);
    set_args({300, 0x80400000, 0x80420001});
    call(&ovl0_func_80120B70);
    EXPECT_EQ(read_u8(0x80420001 + 255), 0) << "the byte counter stops at 255";
}

TEST_F(NotesTest, AsciiToPakText) {
    struct Row {
        const char* text;
        std::vector<uint8_t> want;
    };
    std::vector<uint8_t> ab = {0x1A, 0x1B};
    for (uint8_t c = 0x1C; c <= 0x29; ++c) ab.push_back(c);
    std::vector<uint8_t> mixed = {0x1A + 2, 0x1A + 25};
    for (uint8_t n = 2; n < 16; ++n) mixed.push_back(0x1A + n);
    std::vector<uint8_t> long_one(16, 0x1A + 25);
    for (const Row& row : {Row{"AB", ab}, Row{"c-C 1Z", mixed}, Row{"ZZZZZZZZZZZZZZZZZZZZ", long_one}}) {
        write_string(0x80400000, row.text);
        for (uint32_t i = 0; i < 17; ++i) write_u8(0x80410000 + i, 0xEE);
        set_args({0x80400000, 0x80410000});
        call(&ovl0_func_801247AC);
        EXPECT_EQ(result_u32(), 0x2Au);
        EXPECT_EQ(bytes(0x80410000, 16), row.want) << row.text;
        EXPECT_EQ(read_u8(0x80410010), 0xEE) << "exactly 16 bytes";
    }
}

TEST_F(NotesTest, DisplayStringsAndSearchMiss) {
    for (uint32_t i = 0; i < 16; ++i) write_u32(pak::entry(i) + pak::st_result, 5);
    const uint32_t e = pak::entry(3);
    write_u32(e + pak::st_result, 0);
    const uint8_t name[16] = {0x1F, 0x1A, 0x27, 0x1D, 0x2B, 0x1E, 0x25, 0x0F, 0x10, 0x11, 0, 0, 0, 0, 0, 0x50};
    for (uint32_t k = 0; k < 16; ++k) write_u8(e + pak::st_name + k, name[k]);
    for (uint32_t k = 0; k < 4; ++k) write_u8(e + pak::st_ext + k, static_cast<uint8_t>(0x1A + k));
    write_string(pak::name_text + 17 * 7, "STALE");
    fakes.record(&ovl0_func_801203DC, "dir", 0, 1);
    write_string(pak::save_name, "VANDREL SAVE");
    write_u32(pak::file_number, 9);
    call(&ovl0_func_80124708);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(pak::file_number), 9u) << "a miss keeps the number";
    EXPECT_EQ(read_u8(pak::name_text + 17 * 7), 0) << "an empty slot shows nothing";
    EXPECT_EQ(read_u8(pak::ext_text + 5 * 7), 0);
    auto str = [&](uint32_t at) {
        std::string s;
        for (uint8_t c; (c = read_u8(at)) != 0; ++at) s += static_cast<char>(c);
        return s;
    };
    EXPECT_EQ(str(pak::name_text + 17 * 3), "FANDREL 01     *");
    EXPECT_EQ(str(pak::ext_text + 5 * 3), "ABCD");
    EXPECT_EQ(read_u8(pak::raw_name + 17 * 3 + 15), 0x50);
    write_string(pak::save_name, "FANDREL 01     ");
    call(&ovl0_func_80124708);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(pak::file_number), 3u);
}

TEST_F(NotesTest, LoadAcceptsOnlyTheTagAndFormat3) {
    write_string(pak::save_magic, "VD64");
    for (uint8_t version : {uint8_t{3}, uint8_t{2}}) {
        SCOPED_TRACE(int{version});
        for (uint32_t i = 0; i < 256; ++i) write_u8(pak::save_record + i, 0x11);
        write_u32(pak::file_number, 4);
        write_u16(pak::entry(4) + pak::st_company, 0x3751);
        write_u32(pak::entry(4) + pak::st_game_code, 0x4E4B5745);
        static uint8_t v;
        v = version;
        fakes.replace(&func_800548D0, [](uint8_t* rdram, CpuContext* ctx) {
            EngineFakes::current().log(call_text("find", {reg_u32(ctx, a1), reg_u32(ctx, a2)}));
            vesk::st_u32(rdram, vesk::ld_u32(rdram, reg_u32(ctx, sp) + 0x14), 6);
            ret_s32(ctx, 0);
        });
        fakes.replace(&func_800542F0, [](uint8_t* rdram, CpuContext* ctx) {
            EngineFakes::current().log(call_text("rw", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)}));
            const uint32_t buf = vesk::ld_u32(rdram, reg_u32(ctx, sp) + 0x14);
            for (uint32_t i = 0; i < 256; ++i) vesk::st_u8(rdram, buf + i, static_cast<uint8_t>(i));
            vesk::st_u8(rdram, buf + 4, 'V');
            vesk::st_u8(rdram, buf + 5, 'D');
            vesk::st_u8(rdram, buf + 6, '6');
            vesk::st_u8(rdram, buf + 7, '4');
            vesk::st_u8(rdram, buf + 9, v);
            ret_s32(ctx, 0);
        });
        fakes.clear_calls();
        call(&ovl0_func_801209C8);
        EXPECT_EQ(result_u32(), 0u);
        EXPECT_EQ(fakes.calls({"find", "rw"}), (Calls{"find 3751 4e4b5745", "rw 6 0 0"}));
        if (version == 3) {
            EXPECT_EQ(read_u8(pak::save_record + 0x80), 0x80);
            EXPECT_EQ(read_u8(pak::save_record + 9), 3);
        } else {
            EXPECT_EQ(bytes(pak::save_record, 256), std::vector<uint8_t>(256, 0x11));
        }
        EXPECT_EQ(read_u32(pak::polling), 1u);
    }
}

// The test read's error ends the save before the write; otherwise the write's
// own result is the answer, so a save that did not happen is never 0.
TEST_F(NotesTest, SaveWritesOnlyAfterAGoodReadAndAnswersWhatThePakSaid) {
    write_u32(pak::file_number, 2);
    fakes.replace(&func_800542F0, +[](uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("rw", {arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2),
                                                    arg_u32(rdram, ctx, 3)}));
        int32_t r = 0;
        if (!g_init.empty()) r = g_init.front(), g_init.pop_front();
        ret_s32(ctx, r);
    });
    const Calls read_only{call_text("rw", {pak::handle, 2, 0, 0})};
    const Calls read_then_write{call_text("rw", {pak::handle, 2, 0, 0}), call_text("rw", {pak::handle, 2, 1, 0})};
    struct Case {
        int32_t read, write, result;
        bool writes;
    } cases[] = {{0, 0, 0, true}, {0, 4, 4, true}, {2, 0, 2, false}, {1, 0, 1, false}, {4, 0, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read * 10 + c.write);
        g_init = {c.read, c.write};
        fakes.clear_calls();
        write_u32(pak::polling, 1);
        call(&ovl0_func_80120CC4);
        EXPECT_EQ(result_s32(), c.result);
        EXPECT_EQ(fakes.calls({"rw"}), c.writes ? read_then_write : read_only);
        EXPECT_EQ(read_u32(pak::polling), 1u) << "polling resumed";
    }
}

TEST_F(NotesTest, ProbeFindsTheRumblePakAndRetriesANewPack) {
    fakes.replace(&func_80054D30, &fake_init);
    fakes.record(&func_80053964, "motor_init", 3);
    fakes.record(&func_80053820, "motor", 2, 0);
    write_u8(pak::cont_status + 2, 1);
    write_u8(pak::rumble_flag, 1);
    g_init = {11};
    call(&ovl0_func_80123BCC);
    EXPECT_EQ(read_u32(pak::kind), 2u);
    EXPECT_EQ(fakes.calls({"motor"}), (Calls{call_text("motor", {pak::handle, 1}), call_text("motor", {pak::handle, 0})}));
    g_init = {2, 2, 0};
    g_log.clear();
    write_u32(pak::new_pack, 0);
    call(&ovl0_func_80123BCC);
    EXPECT_EQ(g_log.size(), 3u);
    EXPECT_EQ(read_u32(pak::kind), 1u);
    EXPECT_EQ(read_u32(pak::new_pack), 1u);
    EXPECT_EQ(read_u32(pak::polling), 1u);
}

// The two loop entries run the probe's loop from its new-pack and its
// other-device case, then carry on probing as the loop does.
TEST_F(NotesTest, LoopEntriesStartAtTheirCase) {
    fakes.replace(&func_80054D30, &fake_init);
    fakes.record(&func_80053964, "motor_init", 3);
    fakes.record(&func_80053820, "motor", 2, 0);
    write_u8(pak::rumble_flag, 1);
    write_u32(pak::new_pack, 0);
    write_u32(pak::kind, 0);
    g_init = {0};
    call(&ovl0_func_80123CB0);
    EXPECT_EQ(read_u32(pak::new_pack), 1u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init"}));  // the entry's pass probes nothing
    EXPECT_EQ(read_u32(pak::kind), 1u);
    EXPECT_EQ(read_u32(pak::polling), 1u);

    g_log.clear();
    write_u32(pak::kind, 0);
    call(&ovl0_func_80123CB8);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(read_u32(pak::kind), 2u);
    EXPECT_EQ(fakes.calls({"motor"}), (Calls{call_text("motor", {pak::handle, 1}), call_text("motor", {pak::handle, 0})}));
}
