// The level object list: every stored object created from its record, the
// GameObj base load-state and post-load fix-up, and the controllers given
// once loading is done.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t depth_lift = 0x80118D0C; // f32 taken off the stored transform's last word
constexpr uint32_t object_marker = 0;        // the section check reads nothing and accepts any stream
constexpr uint32_t slot_load_state = 23, slot_fix_up = 24;
constexpr uint32_t reference_size = 8, player_control_size = 0x70;

// The typed field readers of the stream (a0 stream, a1 destination, a2 size).
bool read_s32(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t to) { return call_u32(rdram, ctx, ovl1_func_80198198, {s, to, 4u}) != 0; }
bool read_u16(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t to) { return call_u32(rdram, ctx, ovl1_func_801981C0, {s, to, 2u}) != 0; }
bool read_f32(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t to) { return call_u32(rdram, ctx, ovl1_func_80198120, {s, to, 4u}) != 0; }
bool read_vec3(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t to) { return call_u32(rdram, ctx, ovl1_func_801980D0, {s, to, 12u}) != 0; }
bool read_flag(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t to) { return call_u32(rdram, ctx, ovl1_func_80198238, {s, to, 4u}) != 0; }

} // namespace

// Read the object list section and create every object (a0 stream). A class
// that does not resolve, or a creation that gives no object, stops the list
// with 0: the record's state block would otherwise be read as the next record.
VESK_FUNC(ovl1_func_8016E49C) {
    const uint32_t s = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0xA8);
    const uint32_t count = frame.at(0x18), id = frame.at(0x1C), sequence = frame.at(0x20), unused = frame.at(0x24);
    const uint32_t team = frame.at(0x30), label = frame.at(0x34), player = frame.at(0x38), ref = frame.at(0x3C);
    const uint32_t xf = frame.at(0x40); // 0x30 bytes
    st_u32(rdram, count, 0);
    read_s32(rdram, ctx, s, count);
    const int32_t n = ld_s32(rdram, count);
    for (int32_t i = 0; i < n; ++i) {
        call(rdram, ctx, ovl1_func_801982EC, {s, object_marker});
        const bool head = read_u16(rdram, ctx, s, id) && read_u16(rdram, ctx, s, sequence) && read_vec3(rdram, ctx, s, unused) &&
                          read_s32(rdram, ctx, s, team) && read_u16(rdram, ctx, s, label) && read_s32(rdram, ctx, s, player);
        if (head && call_u32(rdram, ctx, ovl1_func_80197FE8, {s, ref, 4u}) != 0)
            call(rdram, ctx, ovl1_func_80198080, {s, xf, 0x30u});
        st_f32(rdram, xf + 0x2C, ld_f32(rdram, xf + 0x2C) - ld_f32(rdram, depth_lift));
        const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, id))});
        if (cls == 0) {
            ret_u32(ctx, 0);
            return;
        }
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017BAD4,
                                    {cls, xf, ld_u32(rdram, team), ld_u32(rdram, player),
                                     static_cast<int32_t>(ld_s16(rdram, sequence)), static_cast<uint32_t>(ld_u16(rdram, label))});
        if (o == 0) {
            ret_u32(ctx, 0);
            return;
        }
        const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {reference_size});
        call(rdram, ctx, ovl1_func_80197B04, {r, ld_u32(rdram, ref), o});
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_load_state, {s});
        if (ld_u32(rdram, player) != 0) {
            st_u32(rdram, ObjPool::player, o);
            call(rdram, ctx, ovl1_func_8012808C, {ld_u32(rdram, o + GameObj::entry)});
        }
        const uint32_t m = ld_u32(rdram, o + GameObj::node) + SceneNode::local;
        const uint32_t fresh = frame.at(0x70); // 0x30 bytes
        call(rdram, ctx, func_800319A0, {fresh, m + 0x0C, m + 0x18});
        for (uint32_t off = 0x24; off < 0x30; off += 4) st_u32(rdram, fresh + off, ld_u32(rdram, m + off));
        for (uint32_t off = 0; off < 0x30; off += 4) st_u32(rdram, m + off, ld_u32(rdram, fresh + off));
        call(rdram, ctx, ovl1_func_80170D08, {o});
    }
    ret_u32(ctx, 1);
}

// GameObj load-state (a0 object, a1 stream): five groups, each of 2 to 4 read
// only after the whole group before it; v0 = 1 when group 5 was read whole.
VESK_FUNC(ovl1_func_8016E764) {
    const uint32_t o = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x60);
    const uint32_t text = frame.at(0x18), objective = frame.at(0x38), unused = frame.at(0x3C), controlled = frame.at(0x40);
    st_u32(rdram, objective, 0);
    st_u32(rdram, controlled, 0);
    const bool g1 = read_f32(rdram, ctx, s, o + GameObj::display_timer) && read_vec3(rdram, ctx, s, o + GameObj::position) &&
                    call_u32(rdram, ctx, ovl1_func_80197E14, {s, o + GameObj::motion}) != 0 &&
                    read_s32(rdram, ctx, s, o + GameObj::serial);
    // a loaded object starts at rest
    for (uint32_t off = 0; off < 0x48; off += 4) st_u32(rdram, o + GameObj::motion + off, 0);
    const bool g2 = g1 && call_u32(rdram, ctx, ovl1_func_801982C4, {s, text, 32u}) != 0 && read_flag(rdram, ctx, s, objective) &&
                    read_flag(rdram, ctx, s, unused) && read_s32(rdram, ctx, s, o + GameObj::seen_now) &&
                    read_s32(rdram, ctx, s, o + GameObj::seen_ever);

    // The highlighted-objective list holds 12: a 13th is not stored, the flag still is.
    const uint32_t stored = ld_u32(rdram, objective);
    const uint32_t had = ld_u32(rdram, o + GameObj::objective);
    const int32_t count = ld_s32(rdram, ObjPool::objective_count);
    if (stored != 0 && had == 0) {
        if (count >= 0 && count < static_cast<int32_t>(ObjPool::objective_room)) {
            st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(count), o);
            st_s32(rdram, ObjPool::objective_count, count + 1);
        }
    } else if (stored == 0 && had != 0) {
        const int32_t kept = count < static_cast<int32_t>(ObjPool::objective_room) ? count : ObjPool::objective_room;
        for (int32_t i = 0; i < kept; ++i) {
            const uint32_t at = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
            if (ld_u32(rdram, at) != o) continue;
            st_u32(rdram, at, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(kept - 1)));
            st_s32(rdram, ObjPool::objective_count, count - 1);
            break;
        }
    }
    st_u32(rdram, o + GameObj::objective, stored);

    const bool g3 = g2 && read_f32(rdram, ctx, s, o + GameObj::hp_ratio) && read_s32(rdram, ctx, s, o + GameObj::hp) &&
                    read_s32(rdram, ctx, s, o + GameObj::hp_max) && read_f32(rdram, ctx, s, o + GameObj::ammo_ratio) &&
                    read_s32(rdram, ctx, s, o + GameObj::ammo) && read_s32(rdram, ctx, s, o + GameObj::ammo_max);
    if (g3 && call_u32(rdram, ctx, ovl1_func_80131E00, {o + GameObj::pending, s}) != 0) read_flag(rdram, ctx, s, controlled);
    const bool g5 = read_flag(rdram, ctx, s, o + GameObj::dying) && read_s32(rdram, ctx, s, o + GameObj::state_word) &&
                    read_u16(rdram, ctx, s, o + GameObj::crew) && read_s32(rdram, ctx, s, o + GameObj::apparent_team);
    const bool has_controller = ld_u32(rdram, controlled) != 0;
    if (!has_controller) st_u16(rdram, o + GameObj::crew, 0);
    st_u32(rdram, o + GameObj::controller, has_controller ? 1 : 0);

    const int32_t team = ld_s32(rdram, o + GameObj::team);
    const uint32_t player_rec = ld_u32(rdram, ObjPool::player_team_rec);
    int32_t code;
    if (ld_s32(rdram, o + GameObj::team_slot) < 0 && ld_s32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::kind) == 3)
        code = 0;
    else if (team == 0)
        code = 2;
    else if (team == ld_s32(rdram, ObjPool::player_team))
        code = 4;
    else if (player_rec != 0 && call_u32(rdram, ctx, ovl1_func_801B473C, {player_rec, static_cast<uint32_t>(team)}) != 0)
        code = 6;
    else
        code = 8;
    st_s32(rdram, o + GameObj::relation, code);
    st_s32(rdram, o + GameObj::relation_dead, code + 1);
    ret_u32(ctx, g5 ? 1 : 0);
}

// Post-load fix-up: stored order targets become live handles.
VESK_FUNC(ovl1_func_8016F78C) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t at : {o + GameObj::order + OrderRec::target, o + GameObj::pending + OrderRec::target})
        st_u32(rdram, at, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, at)}));
    ret_u32(ctx, 1);
}

// Controllers after loading, then every object's fix-up; the first failing fix-up stops it with 0.
VESK_FUNC(ovl1_func_8016F7CC) {
    const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30);
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l != 0) {
        for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < ld_u32(rdram, l + PtrVector::end); p += 4) {
            const uint32_t o = ld_u32(rdram, p);
            if (ld_u32(rdram, o + GameObj::controller) != 0) {
                st_u32(rdram, o + GameObj::controller, 0);
                if (ld_u32(rdram, ObjPool::player) == o) {
                    const uint32_t c = call_u32(rdram, ctx, func_8003C2A0, {player_control_size});
                    call(rdram, ctx, ovl1_func_8014B6A8, {c, script, o});
                } else {
                    call(rdram, ctx, ovl1_func_8013A290, {script, o});
                }
            }
            if (objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_fix_up) == 0) {
                ret_u32(ctx, 0);
                return;
            }
        }
    }
    ret_u32(ctx, 1);
}
