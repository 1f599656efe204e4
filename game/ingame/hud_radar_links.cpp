// The command HUD's link lines: for each object the shown page lists, a line
// from its panel row to a vertical bus and one from its radar position to a
// horizontal bus, the buses drawn in one segment per colour as far as that
// colour reaches.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "ingame/hud_radar_setup.h"
#include "main/math_common.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t link_colours = 0x802D5690;
constexpr uint32_t page_kind = 0x801C03B8, page = 0x801C0360, highlighted = 0x801C03B0;
constexpr uint32_t listed = 0x801C023C, listed_count = 0x801C0264;
constexpr uint32_t entries = 0x801BFA14, bus_start = 0x80117CB0;
constexpr uint32_t c_recent = 0x80117CE4;
constexpr radar::Tuning tuning{0x80117CC8, 0x80117CCC, 0x80117CD0, 0x80117CD4, 0x80117CD8, 0x80117CDC, 0x80117CE0};
constexpr uint32_t slot_commandable = 0x88 / 8;

bool small_kind(int32_t k) { return k == 3 || k == 4 || k == 5 || k == 7; }

void line(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c) {
    call(rdram, ctx, ovl1_func_8012AEE0,
         {static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1), static_cast<uint32_t>(y1),
          ld_u32(rdram, link_colours + 4 * static_cast<uint32_t>(c)), 255u});
}

// The row of the entry p that holds the team slot, or -1.
int32_t entry_row(uint8_t* rdram, int32_t p, int32_t slot) {
    if (p < 0 || p > 7) return -1;
    const uint32_t e = entries + 16 * static_cast<uint32_t>(p);
    const int32_t first = ld_s32(rdram, e), last = ld_s32(rdram, e + 4);
    return first <= slot && slot <= last ? slot - first : -1;
}

int32_t listed_index(uint8_t* rdram, uint32_t handle) {
    const int32_t n = ld_s32(rdram, listed_count);
    for (int32_t k = 0; k < n && k < 10; ++k)
        if (ld_u32(rdram, listed + 4 * static_cast<uint32_t>(k)) == handle) return k;
    return -1;
}

} // namespace

VESK_FUNC(ovl1_func_8015A188) {
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player == 0) return;
    const uint32_t sensor = ld_u32(rdram, player + GameObj::sensor);
    if (sensor == 0) return; // as the radar: nothing without a sensor record
    StackFrame frame(ctx, 0x200);
    const radar::Setup su = radar::set_up(rdram, ctx, tuning, player, sensor, frame.at(0x20));
    const uint32_t out = frame.at(0x1E0);
    const float R = su.R;
    const int32_t team = ld_s32(rdram, player + GameObj::team);
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, player + GameObj::target)});
    const uint32_t sx = ld_u8(rdram, DisplayState::at + DisplayState::shift_x);
    const uint32_t sy = ld_u8(rdram, DisplayState::at + DisplayState::shift_y);
    const int32_t ax = ld_s16(rdram, command_hud::link_bytes), ay = ld_s16(rdram, command_hud::link_bytes + 2);
    int32_t reach_x[6], reach_y[6];
    for (uint32_t c = 0; c < 6; ++c) reach_x[c] = ld_s32(rdram, bus_start + 4 * c), reach_y[c] = ay;
    int32_t kind_shown = ld_s32(rdram, page_kind);
    if (kind_shown < 0 || kind_shown > 7) kind_shown = 0;
    const float ex = ld_f32(rdram, player + GameObj::x), ey = ld_f32(rdram, player + GameObj::y),
                ez = ld_f32(rdram, player + GameObj::z);

    const uint32_t list = ld_u32(rdram, ObjPool::active_list); // the list record's address, 0 before any object
    for (uint32_t it = list != 0 ? ld_u32(rdram, list + PtrVector::begin) : 0;
         list != 0 && it != ld_u32(rdram, list + PtrVector::end); it += 4) {
        const uint32_t o = ld_u32(rdram, it);
        float dx = ld_f32(rdram, o + GameObj::x) - ex, dy = ld_f32(rdram, o + GameObj::y) - ey, dz = ld_f32(rdram, o + GameObj::z) - ez;
        const float dist2 = dx * dx + dz * dz;
        const bool inside = R * R > dist2;
        const int32_t kind = ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::group);
        bool placed;
        if (ld_s32(rdram, o + GameObj::objective) != 0 || ld_s32(rdram, o + GameObj::team) == team || kind == 6)
            placed = inside || !small_kind(kind);
        else
            placed = kind == 1 || inside;
        if (!placed) continue;
        if (!inside) {
            const float k = R / gmath::sqrt_of(rdram, ctx, dist2);
            dx = dx * k, dz = dz * k, dy = 0.0f;
        }
        call(rdram, ctx, func_8002D504, {su.P, f32_to_bits(dx), f32_to_bits(dy), f32_to_bits(dz), out, out + 4, out + 8});
        const int32_t px = static_cast<int16_t>(sra32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, out))), sx));
        const int32_t py = static_cast<int16_t>(sra32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, out + 4))), sy));

        const bool allied = call_u32(rdram, ctx, ovl1_func_8017020C, {o, static_cast<uint32_t>(team)}) != 0;
        const bool is_target = o == target;
        const bool recent = allied && ld_f32(rdram, o + 0x160) + ld_f32(rdram, c_recent) > ld_f32(rdram, LevelTimer::game_time);
        const bool linked = allied && ld_u32(rdram, o + GameObj::hooked_flag) != 0;
        const int32_t slot = ld_s32(rdram, o + GameObj::team_slot);
        const int32_t hl = ld_s32(rdram, highlighted);
        int32_t row = -1, colour = -1;
        bool use_header = false;
        switch (kind_shown) {
        case 2:
            if (allied && recent && slot >= 0)
                for (int32_t i = 0; i < 8; ++i)
                    if (entry_row(rdram, i, slot) >= 0) {
                        row = i, colour = 0;
                        break;
                    }
            break;
        case 3:
            if (allied && (row = entry_row(rdram, ld_s32(rdram, page), slot)) >= 0) {
                if (recent) colour = 0;
                else if (row == hl) colour = 1;
                else if (linked) colour = 2;
                else if (ai_virtual::unit_slot(rdram, ctx, o, slot_commandable) != 0 && ld_u32(rdram, o + GameObj::dying) == 0)
                    colour = 3;
                else colour = 5;
            }
            break;
        case 4:
            if (allied && entry_row(rdram, ld_s32(rdram, page), slot) >= 0) {
                use_header = true, row = 0;
                colour = recent ? 0 : linked ? 2 : -1;
            }
            break;
        case 5:
            if (allied && (row = entry_row(rdram, ld_s32(rdram, page), slot)) >= 0)
                colour = recent ? 0 : row == hl ? 1 : is_target ? 2 : 3;
            break;
        case 6:
        case 7: {
            if (!allied && kind_shown == 7) break;
            const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
            const uint32_t handle = serial == 0 ? 0 : (serial << 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
            if ((row = listed_index(rdram, handle)) >= 0)
                colour = row == hl ? 1 : is_target ? 2 : allied ? 3 : 4;
            break;
        }
        default: break;
        }
        if (colour < 0 || row < 0) continue;
        const uint32_t r = use_header ? command_hud::header_rect : command_hud::button_rects + 16 * static_cast<uint32_t>(row);
        const int32_t y = (ld_s32(rdram, r + 4) + ld_s32(rdram, r + 12)) / 2 + 3;
        if (y < reach_y[colour]) reach_y[colour] = y;
        line(rdram, ctx, ld_s32(rdram, r), y, ax, y, colour);
        if (o == player) continue;
        if (px > reach_x[colour]) reach_x[colour] = px;
        line(rdram, ctx, px, ay, px, py, colour);
    }
    int32_t x = ax;
    for (int32_t c = 0; c < 6; ++c)
        if (x < reach_x[c]) {
            line(rdram, ctx, x, ay, reach_x[c], ay, c);
            x = reach_x[c];
        }
    int32_t y = ay;
    for (int32_t c = 0; c < 6; ++c)
        if (y > reach_y[c]) {
            line(rdram, ctx, ax, reach_y[c], ax, y, c);
            y = reach_y[c];
        }
}
