// Controller 1's accessory checks: identification by the pak routines'
// answers, the directory pass, the save-file lookup and the default record.
#include <deque>

#include "controller_pak.h"
#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

struct PakScript {
    std::deque<int32_t> init, boxes, choices, checks, motor, states;
    int32_t probe = 0;
    std::vector<std::string> log;
};
inline PakScript ps;

int32_t take(std::deque<int32_t>& q, int32_t last) {
    if (q.empty()) return last;
    const int32_t v = q.front();
    q.pop_front();
    return v;
}

void fake_init(uint8_t*, CpuContext* ctx) { ps.log.push_back("init"); ret_s32(ctx, take(ps.init, 0)); }
void fake_insert(uint8_t*, CpuContext* ctx) { ps.log.push_back("insert"); ret_s32(ctx, take(ps.boxes, 1)); }
void fake_three(uint8_t*, CpuContext* ctx) { ps.log.push_back("three"); ret_s32(ctx, take(ps.choices, 2)); }
void fake_check(uint8_t*, CpuContext* ctx) { ps.log.push_back("check"); ret_s32(ctx, take(ps.checks, 0)); }
void fake_motor(uint8_t*, CpuContext* ctx) {
    ps.log.push_back("motor " + std::to_string(reg_u32(ctx, a1)));
    ret_s32(ctx, take(ps.motor, 0));
}
void fake_motor_init(uint8_t*, CpuContext* ctx) { ps.log.push_back("motor_init"); ret_s32(ctx, 0); }
void fake_probe(uint8_t*, CpuContext* ctx) { ps.log.push_back("probe"); ret_s32(ctx, ps.probe); }
void fake_switch(uint8_t*, CpuContext* ctx) { ps.log.push_back("switch"); ret_s32(ctx, 0); }
void fake_text27(uint8_t*, CpuContext*) { ps.log.push_back("text27"); }
void fake_text28(uint8_t*, CpuContext*) { ps.log.push_back("text28"); }
void fake_file_state(uint8_t*, CpuContext* ctx) {
    ps.log.push_back("state " + std::to_string(reg_u32(ctx, a1)));
    ret_s32(ctx, take(ps.states, 0));
}
void fake_identify(uint8_t* rdram, CpuContext*) {
    ps.log.push_back("identify");
    vesk::st_s32(rdram, pak::kind, 1);
}

class PakCheckTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ps = PakScript{};
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.replace(&func_80054D30, &fake_init);
        fakes.replace(&ovl0_func_801223BC, &fake_insert);
        fakes.replace(&ovl0_func_801221BC, &fake_three);
        fakes.replace(&vd::pak_accessory_check, &fake_check);
        fakes.replace(&func_80053820, &fake_motor);
        fakes.replace(&func_80053964, &fake_motor_init);
        fakes.replace(&func_80052EB0, &fake_probe);
        fakes.replace(&func_800530B0, &fake_switch);
        fakes.replace(&ovl0_func_801245F0, &fake_text27);
        fakes.replace(&ovl0_func_801244D8, &fake_text28);
        write_u8(pak::cont_status + 2, 1);
        write_u8(pak::cont_status + 3, 0);
        write_u32(pak::polling, 1);
    }
    void identify() { call(&ovl0_func_8011FCE8); }
};

} // namespace

TEST_F(PakCheckTest, IdentificationByTheInitAnswer) {
    struct Row {
        std::deque<int32_t> init, boxes, choices, checks, motor;
        uint8_t rumble;
        int32_t probe;
        int32_t kind;
        uint8_t cancel;
        std::vector<std::string> log;
    };
    const std::vector<Row> rows = {
        {{0}, {}, {}, {}, {}, 0, 0, 1, 0, {"init"}},
        {{1}, {2}, {}, {}, {}, 0, 0, 0, 1, {"init", "insert"}},
        {{1, 0}, {1}, {}, {}, {}, 0, 0, 1, 0, {"init", "insert", "init"}},
        {{2, 0}, {}, {}, {}, {}, 0, 0, 1, 0, {"init", "init"}},
        {{10}, {}, {2}, {}, {}, 0, 0, 0, 1, {"init", "three"}},
        {{10, 10, 10}, {}, {3, 2}, {2, 5}, {}, 0, 0, 0, 1,
         {"init", "three", "check", "init", "check", "text27", "init", "three"}},
        {{10, 10}, {}, {3, 2}, {1}, {}, 0, 0, 0, 1, {"init", "three", "check", "text28", "init", "three"}},
        {{11}, {}, {}, {}, {0, 0}, 1, 11, 2, 0, {"init", "motor_init", "motor 1", "motor 0"}},
        {{11}, {}, {}, {}, {}, 0, 4, 3, 0, {"init", "motor_init", "probe", "switch"}},
        {{11}, {}, {}, {}, {1}, 1, 0, 3, 0, {"init", "motor_init", "motor 1", "probe", "switch"}},
        {{11}, {}, {2}, {}, {}, 0, 11, 0, 1, {"init", "motor_init", "probe", "three"}},
        {{11, 0}, {}, {3}, {5}, {}, 0, 11, 1, 0,
         {"init", "motor_init", "probe", "three", "check", "text28", "init"}},
        {{11, 0}, {}, {3}, {0}, {}, 0, 11, 1, 0,
         {"init", "motor_init", "probe", "three", "check", "text27", "init"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        ps = PakScript{};
        ps.init = row.init, ps.boxes = row.boxes, ps.choices = row.choices, ps.checks = row.checks;
        ps.motor = row.motor, ps.probe = row.probe;
        write_u8(pak::rumble_flag, row.rumble);
        write_u32(pak::kind, 7);
        write_u8(pak::cancel, 9);
        write_u32(pak::new_pack, 0);
        write_u32(pak::polling, 1);
        identify();
        EXPECT_EQ(static_cast<int32_t>(read_u32(pak::kind)), row.kind);
        EXPECT_EQ(read_u8(pak::cancel), row.cancel);
        EXPECT_EQ(ps.log, row.log);
        EXPECT_EQ(read_u32(pak::polling), 1u) << "ends with polling resumed";
    }
    EXPECT_EQ(read_u32(pak::new_pack), 0u);
}

TEST_F(PakCheckTest, ChangedPakIsNotedAndPollingPausedAroundTheAccess) {
    ps.init = {2, 0};
    identify();
    EXPECT_EQ(read_u32(pak::new_pack), 1u);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::halt), 0);
    EXPECT_EQ(read_u8(FrameState::at + FrameState::read_request), 0xFF);
    // pause: 20, 20; after each answer 10; resume 20, 20.
    EXPECT_EQ(fakes.calls({"wait"}), (Calls{"wait 14", "wait 14", "wait a", "wait a", "wait 14", "wait 14"}));
}

TEST_F(PakCheckTest, NoPakReportedReturnsAtOnce) {
    for (auto [status, error] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}}) {
        ps = PakScript{};
        write_u8(pak::cont_status + 2, static_cast<uint8_t>(status));
        write_u8(pak::cont_status + 3, static_cast<uint8_t>(error));
        write_u32(pak::kind, 1);
        identify();
        EXPECT_EQ(read_u32(pak::kind), 0u);
        EXPECT_TRUE(ps.log.empty());
    }
}

TEST_F(PakCheckTest, DirectoryPassRestartsOnAChangedPak) {
    fakes.replace(&func_80054730, &fake_file_state);
    fakes.replace(&ovl0_func_8011FCE8, &fake_identify);
    fakes.record(&func_80054B20, "free", 2);
    fakes.replace(&vd::pak_copy_label, [](uint8_t* rdram, CpuContext* ctx) {
        vesk::st_s32(rdram, reg_u32(ctx, a2), 40); // a stray length is held to the label area
        vesk::st_u8(rdram, pak::label + 32, 'x');
        ret_s32(ctx, 0);
    });
    fakes.record(&osPfsNumFiles_vesk, "files", 3);
    write_u32(pak::kind, 1);
    ps.states = {0, 0, 2};
    call(&ovl0_func_801203DC);
    EXPECT_EQ(result_u32(), 1u);
    std::vector<std::string> want = {"state 0", "state 1", "state 2", "identify"};
    for (int i = 0; i < 16; ++i) want.push_back("state " + std::to_string(i));
    EXPECT_EQ(ps.log, want);
    EXPECT_EQ(read_u32(pak::entry(2) + pak::st_result), 0u);
    EXPECT_EQ(read_u8(pak::label + 32), 0);
    EXPECT_EQ(fakes.calls({"free", "files"}),
              (Calls{call_text("free", {pak::handle, pak::free_bytes}),
                     call_text("files", {pak::handle, pak::max_files, pak::files_used})}));
    write_u32(pak::kind, 2);
    call(&ovl0_func_801203DC);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(PakCheckTest, SaveLookupResults) {
    fakes.record(&ovl0_func_801203DC, "dir", 0, 1);
    fakes.record(&ovl0_func_80120828, "names", 0);
    fakes.replace(&ovl0_func_8011FCE8, &fake_identify);
    write_string(pak::save_name, "VANDRELSAVEGAME");
    struct Row {
        int32_t read;
        uint32_t expected;
    };
    for (const Row& row : {Row{0, 4}, Row{6, 4}, Row{1, 3}, Row{5, 3}}) {
        SCOPED_TRACE(row.read);
        fakes.record(&ovl0_func_801209C8, "read", 0, row.read);
        for (uint32_t i = 0; i < 16; ++i) write_u8(pak::name_text + 17 * i, 0);
        write_string(pak::name_text + 17 * 5, "VANDRELSAVEGAMEX"); // only 15 compared
        write_u32(pak::file_number, 0xFFFFFFFF);
        write_u32(pak::kind, 1);
        call(&ovl0_func_801202C0);
        EXPECT_EQ(result_u32(), row.expected);
        EXPECT_EQ(read_u32(pak::file_number), 5u);
    }
    for (uint32_t i = 0; i < 16; ++i) write_string(pak::name_text + 17 * i, "OTHER");
    call(&ovl0_func_801202C0);
    EXPECT_EQ(result_u32(), 2u) << "no file of the game";
    write_u32(pak::kind, 0);
    call(&ovl0_func_801202C0);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(PakCheckTest, DefaultSaveRecord) {
    for (uint32_t i = 0; i < 256; ++i) write_u8(pak::save_record + i, 0xEE);
    write_u32(0x80110B94, 0x3F000000);
    write_u32(0x80110B98, 0x3F400000);
    write_u8(DisplayState::at + DisplayState::expansion, 1);
    const char* names[5] = {"ABCDE", "XY", "", "PQR", "LMNOP"};
    for (uint32_t i = 0; i < 5; ++i) {
        write_u32(0x80110B58 + 4 * i, 1000 - 100 * i);
        write_u32(0x80110B80 + 4 * i, 0x80400000 + 16 * i);
        write_string(0x80400000 + 16 * i, names[i]);
    }
    call(&ovl0_func_80120E1C);
    std::vector<uint8_t> want(256, 0);
    want[4] = 'V', want[5] = 'D', want[6] = '6', want[7] = '4', want[8] = 1, want[9] = 3;
    want[0x0C] = 0x3F, want[0x10] = 0x3F, want[0x11] = 0x40;
    want[0x15] = 1, want[0x1A] = 0xFF, want[0x1B] = 1, want[0x20] = 1;
    for (uint32_t t : {0x24u, 0x4Cu, 0x74u})
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t v = 1000 - 100 * i;
            want[t + 8 * i + 2] = static_cast<uint8_t>(v >> 8);
            want[t + 8 * i + 3] = static_cast<uint8_t>(v);
            for (uint32_t k = 0; k < 3 && k < std::strlen(names[i]); ++k) want[t + 8 * i + 4 + k] = names[i][k];
        }
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < 256; ++i) got.push_back(read_u8(pak::save_record + i));
    EXPECT_EQ(got, want);
}
