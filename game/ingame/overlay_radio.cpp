// The radio reports of the player's units: which event the player hears, the
// voice clip from the unit's class and the event, the voice bank from its type,
// and the last-event pair that keeps a report from repeating at once.
#include "translated_functions.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

constexpr uint32_t last_event = 0x802D6070, last_time = 0x801FC1B0;
constexpr uint32_t repeat_interval = 0x8011F250, start_delay = 0x8011F254;
constexpr uint32_t variants = 0x801FBFD0, categories = 0x801FBFEC;
constexpr uint32_t o_priority = 0x44, o_command = 0x48, o_node = 0x6C, o_class = 0x70, o_team = 0xE8;

} // namespace

// a0 = the unit, a1 = the event code.
VESK_FUNC(ovl1_func_801B4A70) {
    const uint32_t unit = reg_u32(ctx, a0);
    const int32_t event = reg_s32(ctx, a1);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    const uint8_t mode = ld_u8(rdram, Session::game_mode);
    if (ld_u8(rdram, mission_area::variant) != 0 || ld_u8(rdram, Session::demo) != 0 || mode == 1 || mode == 4 || player == 0) return;
    if (ld_s32(rdram, unit + o_team) != ld_s32(rdram, player + o_team)) return;
    if (ld_s32(rdram, unit + o_command) != 0 && ld_s32(rdram, unit + o_priority) != 0) return;
    const float now = ld_f32(rdram, LevelTimer::game_time);
    if (event == ld_s32(rdram, last_event)) {
        if (event >= 0 && event <= 9) return;
        if (now - ld_f32(rdram, last_time) < ld_f32(rdram, repeat_interval)) return;
    }
    if ((event == 22 || event == 23) && now - ld_f32(rdram, ingame::start_time) < ld_f32(rdram, start_delay)) return;
    const uint32_t cls = ld_u32(rdram, unit + o_class);
    const uint8_t category = ld_u8(rdram, categories + ld_u16(rdram, cls + 0x26));
    int16_t clip = -1;
    if (category != 16) {
        const uint8_t variant = ld_u8(rdram, variants + static_cast<uint32_t>(event));
        if (variant != 3) clip = static_cast<int16_t>(category * 3 + variant);
    }
    const uint32_t bank = call_u32(rdram, ctx, ovl1_func_80128800, {static_cast<uint32_t>(ld_u16(rdram, ld_u32(rdram, unit + o_node) + 0xC))});
    if (clip >= 48) {
        ret_s32(ctx, -1);
        return;
    }
    if (clip != -1 && bank < 3) call(rdram, ctx, func_800374E0, {static_cast<int32_t>(clip), bank + 1});
    st_s32(rdram, last_event, event);
    st_f32(rdram, last_time, ld_f32(rdram, LevelTimer::game_time));
}
