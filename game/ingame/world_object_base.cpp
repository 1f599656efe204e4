// The object pool's slot allocator and the GameObj base: construction,
// destruction and removal from the world.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

bool slot_taken(uint8_t* rdram, int32_t i) { return ld_s32(rdram, ObjPool::in_use_of(static_cast<uint32_t>(i))) != 0; }

uint32_t node_team(uint8_t* rdram, uint32_t node) { return ld_u16(rdram, node + SceneNode::flags) & 7u; }

} // namespace

// Allocate a pool slot. The search runs downward from the slot just handed out
// and wraps from 1 to 126, so 127 comes only after a reset. A next index
// outside the pool or on a taken slot (after slot 0 went out) falls back to
// any free slot; with none left the result is 0 and nothing changes.
VESK_FUNC(ovl1_func_8016D700) {
    int32_t i = ld_s32(rdram, ObjPool::next);
    if (i < 0 || i >= static_cast<int32_t>(GameObj::count) || slot_taken(rdram, i)) {
        i = static_cast<int32_t>(GameObj::count) - 1;
        while (i >= 0 && slot_taken(rdram, i)) --i;
        if (i < 0) {
            ret_u32(ctx, 0);
            return;
        }
        st_s32(rdram, ObjPool::next, i);
    }
    st_s32(rdram, ObjPool::in_use_of(static_cast<uint32_t>(i)), 1);
    ret_u32(ctx, GameObj::of(static_cast<uint32_t>(i)));
    if (ld_s32(rdram, ObjPool::keep_slot) != 0) {
        st_s32(rdram, ObjPool::keep_slot, 0);
        return;
    }
    int32_t n = i - 1;
    while (n > 0 && slot_taken(rdram, n)) --n;
    if (n == 0) {
        n = 126;
        while (n > 0 && slot_taken(rdram, n)) --n;
    }
    st_s32(rdram, ObjPool::next, n);
    st_s32(rdram, ObjPool::countdown, ld_s32(rdram, ObjPool::countdown) - 1);
}

// GameObj base constructor (a0 slot, a1 scene node, a2 class record).
VESK_FUNC(ovl1_func_8016D7EC) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    st_u32(rdram, o + GameObj::vtable, WordTable::base_vtable);
    st_u32(rdram, o + PtrVector::begin, 0);
    st_u32(rdram, o + PtrVector::end, 0);
    st_u32(rdram, o + PtrVector::cap_end, 0);
    st_u32(rdram, o + GameObj::vtable, GameObj::base_vtable);
    st_u32(rdram, o + GameObj::node, node);
    st_u32(rdram, o + GameObj::class_info, cls);

    call(rdram, ctx, ovl1_func_80170EA4, {o + GameObj::commands});
    st_s32(rdram, o + GameObj::command_selected, -1);

    if (ld_u32(rdram, ObjPool::active_list) == 0) {
        const uint32_t l = call_u32(rdram, ctx, func_8003C2A0, {PtrVector::size});
        for (uint32_t off = 0; off < PtrVector::size; off += 4) st_u32(rdram, l + off, 0);
        st_u32(rdram, ObjPool::active_list, l);
    }

    const uint32_t flags = ld_u32(rdram, node + SceneNode::flags);
    if (flags & SceneNode::flag_player) {
        st_u32(rdram, ObjPool::player, o);
        st_u8(rdram, o + GameObj::player_number, 1);
        const uint32_t team = node_team(rdram, node);
        st_s32(rdram, ObjPool::player_team, static_cast<int32_t>(team));
        st_u32(rdram, ObjPool::player_team_rec, call_u32(rdram, ctx, ovl1_func_801B4A40, {team}));
    } else {
        st_u8(rdram, o + GameObj::player_number, 0);
    }

    st_u32(rdram, o + GameObj::seen_ever, 0);
    st_u32(rdram, o + GameObj::team_bits, 0);
    st_u32(rdram, o + GameObj::team_rec, 0);
    st_s32(rdram, o + GameObj::team, -1);
    st_s32(rdram, o + GameObj::team_slot, -1);
    const int32_t serial = ld_s32(rdram, ObjPool::serial_counter);
    st_s32(rdram, o + GameObj::serial, serial);
    st_s32(rdram, ObjPool::serial_counter, static_cast<int32_t>(add32(static_cast<uint32_t>(serial), 1)));
    call(rdram, ctx, ovl1_func_8017026C, {o, node_team(rdram, node)});

    if (ld_u32(rdram, node + SceneNode::back) != 0) {
        st_u32(rdram, o + GameObj::entry, 0);
    } else {
        st_u32(rdram, o + GameObj::entry, call_u32(rdram, ctx, ovl1_func_80127E8C, {node}));
        objects::ptr_vector_append(rdram, ctx, ld_u32(rdram, ObjPool::active_list), o);
    }

    st_u32(rdram, o + GameObj::dying, 0);
    st_u32(rdram, o + GameObj::linked, 0);
    for (uint32_t off = 0; off < OrderRec::size; off += 4) st_u32(rdram, o + GameObj::pending + off, 0);
    for (uint32_t off = 0; off < OrderRec::size; off += 4)
        st_u32(rdram, o + GameObj::order + off, ld_u32(rdram, o + GameObj::pending + off));

    st_u32(rdram, o + GameObj::controller, 0);
    st_u16(rdram, o + GameObj::label, 0);
    st_s32(rdram, o + GameObj::state_word, 1);
    st_u16(rdram, o + GameObj::crew, 0);
    st_u16(rdram, o + GameObj::objective_value, ld_u16(rdram, cls + ObjClassInfo::objective_value));
    st_u32(rdram, o + GameObj::attacker, 0);
    st_u32(rdram, o + GameObj::hit_clear, 0);
    st_u32(rdram, o + GameObj::attacked, 0);

    const uint32_t stamp = ld_u32(rdram, ObjPool::hit_time_init);
    for (uint32_t i = 0; i < 6; ++i) st_u32(rdram, o + GameObj::hit_times + 4 * i, stamp);
    st_u32(rdram, o + GameObj::attack_time, stamp);

    const int32_t hp = call_s32(rdram, ctx, ovl1_func_8017BE68, {node_team(rdram, node), cls});
    st_s32(rdram, o + GameObj::hp_max, hp);
    st_s32(rdram, o + GameObj::hp, hp);
    st_f32(rdram, o + GameObj::hp_ratio, hp > 0 ? ld_f32(rdram, ObjPool::hp_ratio_init) : 0.0f);

    const int32_t ammo = ld_u16(rdram, cls + ObjClassInfo::ammo);
    st_s32(rdram, o + GameObj::ammo_max, ammo);
    st_s32(rdram, o + GameObj::ammo, ammo);
    st_f32(rdram, o + GameObj::ammo_ratio, ammo > 0 ? ld_f32(rdram, ObjPool::ammo_ratio_init) : 0.0f);

    // Five decimal digits, least significant first, become bits 0..4.
    uint32_t digits = ld_u32(rdram, cls + ObjClassInfo::mount_switches);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const HiLo d = div32(digits, 10);
        mask = (mask >> 1) | (static_cast<int32_t>(d.hi) > 0 ? 0x10u : 0u);
        digits = static_cast<uint32_t>(d.lo);
    }
    st_u32(rdram, o + GameObj::mount_mask, mask);

    const float class_radius = ld_f32(rdram, cls + ObjClassInfo::radius);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (class_radius > 0.0f)
        st_f32(rdram, o + GameObj::radius, class_radius);
    else if (entry != 0)
        st_u32(rdram, o + GameObj::radius, ld_u32(rdram, entry + WorldEntry::radius));
    else
        st_u32(rdram, o + GameObj::radius, ld_u32(rdram, node + SceneNode::radius));

    st_u32(rdram, o + GameObj::sensor, 0);
    st_u32(rdram, o + GameObj::concealment, 0);
    st_u32(rdram, o + GameObj::weapons, 0);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        if (ld_u8(rdram, cls + ObjClassInfo::mount_names + 4 * i) == 0) continue;
        uint32_t set = ld_u32(rdram, o + GameObj::weapons);
        if (set == 0) {
            set = call_u32(rdram, ctx, func_8003C2A0, {WeaponSlotSet::size});
            st_u32(rdram, set + WeaponSlotSet::owner, o);
            for (uint32_t off = WeaponSlotSet::holders; off < WeaponSlotSet::snapshot; off += 4) st_u32(rdram, set + off, 0);
            st_u32(rdram, o + GameObj::weapons, set);
        }
        const uint32_t wclass = ld_u32(rdram, cls + ObjClassInfo::mount_weapons + 4 * i);
        const uint32_t own = ld_u32(rdram, o + GameObj::node);
        const uint32_t weapon = wclass != 0 ? call_u32(rdram, ctx, ovl1_func_801AC2E0, {wclass, own, own}) : 0;
        st_u32(rdram, set + WeaponSlotSet::holders + 4 * i, own);
        st_u32(rdram, set + WeaponSlotSet::weapons + 4 * i, weapon);
        const uint32_t fitted = ld_u32(rdram, set + WeaponSlotSet::fitted);
        st_u32(rdram, set + WeaponSlotSet::fitted, weapon != 0 ? fitted | (1u << i) : fitted & ~(1u << i));
    }
    if (const uint32_t set = ld_u32(rdram, o + GameObj::weapons); set != 0) {
        const uint32_t fitted = ld_u32(rdram, set + WeaponSlotSet::fitted);
        const uint32_t before = ld_u32(rdram, set + WeaponSlotSet::announced);
        st_u32(rdram, set + WeaponSlotSet::snapshot, fitted);
        const uint32_t added = fitted & ~before, dropped = before & ~fitted;
        st_u32(rdram, set + WeaponSlotSet::announced, fitted);
        for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
            const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
            if (added & (1u << i))
                objects::virtual_call(rdram, ctx, w, WeaponSlotSet::weapon_vtable, WeaponSlotSet::slot_fitted);
            else if (dropped & (1u << i))
                objects::virtual_call(rdram, ctx, w, WeaponSlotSet::weapon_vtable, WeaponSlotSet::slot_dropped);
        }
    }

    st_u32(rdram, o + GameObj::display_timer, 0);
    st_u32(rdram, o + GameObj::target, 0);
    st_u32(rdram, o + GameObj::second_link, 0);
    st_u32(rdram, o + GameObj::family_self, 0);

    call(rdram, ctx, ovl1_func_80171100, {o, static_cast<uint32_t>(ld_s32(rdram, WordTable::table_size))});

    st_s32(rdram, o + GameObj::objective, 0);
    st_s32(rdram, o + GameObj::hooked_flag, 0);
    st_u32(rdram, o + GameObj::seen_now, 0);
    call(rdram, ctx, ovl1_func_80122170, {o + GameObj::motion});

    if (entry != 0)
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
    else {
        StackFrame frame(ctx, 0x48);
        const uint32_t m = frame.at(0x10);
        call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
        call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, m});
    }

    call(rdram, ctx, ovl1_func_8016C7AC, {o});
    ret_u32(ctx, o);
}

// GameObj base destructor (a0 object, a1 flags).
VESK_FUNC(ovl1_func_8016DF18) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + GameObj::vtable, GameObj::base_vtable);
    if (const uint32_t l = ld_u32(rdram, ObjPool::active_list); l != 0) objects::ptr_vector_erase(rdram, l, o);

    const int32_t count = ld_s32(rdram, ObjPool::objective_count);
    if (ld_s32(rdram, o + GameObj::objective) != 0 && count > 0) {
        const int32_t kept = count < static_cast<int32_t>(ObjPool::objective_room) ? count : ObjPool::objective_room;
        for (int32_t i = 0; i < kept; ++i) {
            const uint32_t at = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
            if (ld_u32(rdram, at) != o) continue;
            st_u32(rdram, at, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(kept - 1)));
            st_s32(rdram, ObjPool::objective_count, count - 1);
            break;
        }
    }
    st_s32(rdram, o + GameObj::objective, 0);

    if (const int32_t ts = ld_s32(rdram, o + GameObj::team_slot); ts != -1)
        call(rdram, ctx, ovl1_func_801B4A28, {ld_u32(rdram, o + GameObj::team_rec), static_cast<uint32_t>(ts), 0u});
    if (const uint32_t c = ld_u32(rdram, o + GameObj::controller); c != 0)
        objects::virtual_call(rdram, ctx, c, 4, 1, {3});
    if (const uint32_t s = ld_u32(rdram, o + GameObj::sensor); s != 0) call(rdram, ctx, ovl1_func_80174B9C, {s, 3u});
    if (const uint32_t b = ld_u32(rdram, o + GameObj::concealment); b != 0) call(rdram, ctx, func_8003C380, {b});
    if (ld_u32(rdram, ObjPool::player) == o) st_u32(rdram, ObjPool::player, 0);
    if (const uint32_t l = ld_u32(rdram, o + GameObj::linked); l != 0) st_u32(rdram, l + GameObj::back_link, 0);
    call(rdram, ctx, ovl1_func_8017122C, {o, 0u});
}

// Remove the object from the world: its handles die, its slot is free, its
// node and entry go. An object whose slot is already free was removed before
// (a cull or remove-all ahead of its destructor) and is left alone.
VESK_FUNC(ovl1_func_8016E0B4) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t index = (o - GameObj::pool) / GameObj::size;
    if (index < GameObj::count && ld_s32(rdram, ObjPool::in_use_of(index)) == 0) return;
    call(rdram, ctx, ovl1_func_8016C73C, {o});
    call(rdram, ctx, ovl1_func_8012917C, {ld_u32(rdram, o + GameObj::node), SceneNode::flag_destroyed});
    if (index < GameObj::count) st_s32(rdram, ObjPool::in_use_of(index), 0);
    if (const uint32_t c = ld_u32(rdram, o + GameObj::controller); c != 0)
        objects::virtual_call(rdram, ctx, c, 4, 1, {3});
    if (const uint32_t set = ld_u32(rdram, o + GameObj::weapons); set != 0) {
        for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
            const uint32_t fitted = ld_u32(rdram, set + WeaponSlotSet::fitted);
            const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
            if (!(fitted & (1u << i)) || w == 0) continue;
            st_u32(rdram, set + WeaponSlotSet::weapons + 4 * i, 0);
            st_u32(rdram, set + WeaponSlotSet::fitted, fitted & ~(1u << i));
            call(rdram, ctx, ovl1_func_801AB65C, {w, set});
        }
        call(rdram, ctx, func_8003C380, {set});
        st_u32(rdram, o + GameObj::weapons, 0);
    }
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_leave_team);
    if (const uint32_t e = ld_u32(rdram, o + GameObj::entry); e != 0) call(rdram, ctx, ovl1_func_80127910, {e});
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    st_u32(rdram, node + SceneNode::object, 0);
    call(rdram, ctx, ovl1_func_80128A10, {node});
}

// Empty virtual of the base.
VESK_FUNC(ovl1_func_8016FA80) {}
