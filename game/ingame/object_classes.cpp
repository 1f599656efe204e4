// Class records: the ObjClassInfo base, the class and prototype lists, the
// lookup of a class by id, object creation at a transform, and the initial
// hit points and build costs of a class.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

void empty_vector(uint8_t* rdram, uint32_t l) {
    st_u8(rdram, l + PtrVector::alloc_byte, 0);
    st_u32(rdram, l + PtrVector::begin, 0);
    st_u32(rdram, l + PtrVector::end, 0);
    st_u32(rdram, l + PtrVector::cap_end, 0);
}

// 1 when team is allied with the player's team.
bool allied_with_player(uint8_t* rdram, CpuContext* ctx, uint32_t team) {
    const uint32_t rec = call_u32(rdram, ctx, ovl1_func_801B4A40, {ld_u32(rdram, ObjPool::player_team)});
    return call_u32(rdram, ctx, ovl1_func_801B473C, {rec, team}) != 0;
}

bool is_model_kind(int32_t k) {
    return (k >= 1 && k <= 8) || k == 10 || k == 13 || k == 14 || k == 15 || k == 80 || k == 82 || k == 83;
}

// Kinds whose creation links the object it makes to the node, so that no link
// means no object; a kind-4 node is linked only through its body record.
bool links_its_object(uint8_t* rdram, uint32_t node, int32_t kind) {
    if (kind == 4) return ld_u32(rdram, node + SceneNode::kind_data) != 0;
    return kind >= 1 && kind <= 7;
}

// Gives back what a creation that ends without an object took, as removing an
// object does: the world entry, then the node.
void release_creation(uint8_t* rdram, CpuContext* ctx, uint32_t node, uint32_t entry) {
    if (entry != 0) call(rdram, ctx, ovl1_func_80127910, {entry});
    call(rdram, ctx, ovl1_func_80128A10, {node});
}

} // namespace

// Base prototype constructor: registers the record in the prototype list and sets the defaults.
VESK_FUNC(ovl1_func_8017B210) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + ObjClassInfo::vtable, WordTable::base_vtable);
    empty_vector(rdram, r);
    st_u32(rdram, r + ObjClassInfo::vtable, ObjClassInfo::base_vtable);
    if (ld_u32(rdram, ClassLists::prototypes) == 0) {
        const uint32_t l = call_u32(rdram, ctx, func_8003C2A0, {PtrVector::size});
        empty_vector(rdram, l);
        st_u32(rdram, ClassLists::prototypes, l);
    }
    objects::ptr_vector_append(rdram, ctx, ld_u32(rdram, ClassLists::prototypes), r);

    st_u8(rdram, r + ObjClassInfo::category, 0x15);
    st_u16(rdram, r + ObjClassInfo::key, 0);
    st_s32(rdram, r + ObjClassInfo::group, 0);
    st_u32(rdram, r + ObjClassInfo::prototype, r);
    st_u16(rdram, r + ObjClassInfo::entry_type, 0);
    st_u16(rdram, r + ObjClassInfo::class_id, 0);
    st_u8(rdram, r + ObjClassInfo::scrap, 255);
    st_u8(rdram, r + ObjClassInfo::debris, 0);
    st_u8(rdram, r + ObjClassInfo::pilots, 0);
    for (uint32_t off : {ObjClassInfo::hit_points, ObjClassInfo::ammo, ObjClassInfo::objective_value,
                         ObjClassInfo::behaviour, ObjClassInfo::behaviour_2, ObjClassInfo::param11})
        st_u16(rdram, r + off, 0);
    st_s32(rdram, r + ObjClassInfo::mount_switches, 11111);
    st_u32(rdram, r + ObjClassInfo::param4, ld_u32(rdram, ClassLists::param4_default));
    st_u32(rdram, r + ObjClassInfo::radius, ld_u32(rdram, ClassLists::radius_default));
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, r + ObjClassInfo::param12 + 4 * i, ld_u32(rdram, ClassLists::param12_default));
    call(rdram, ctx, func_8002A0FC, {r + ObjClassInfo::mount_names, 0u, 20u});
    call(rdram, ctx, func_8002A0FC, {r + ObjClassInfo::mount_weapons, 0u, 20u});
    call(rdram, ctx, func_8002A0FC, {r + ObjClassInfo::box_min, 0u, 24u});
    call(rdram, ctx, func_8002A0FC, {r + ObjClassInfo::box_centre, 0u, 16u});
    st_u32(rdram, r + ObjClassInfo::model_radius, ld_u32(rdram, ClassLists::radius_default));
    st_s32(rdram, r + ObjClassInfo::slot_first, -1);
    st_s32(rdram, r + ObjClassInfo::slot_last, -1);
    st_u32(rdram, r + ObjClassInfo::owned_block, 0);
    ret_u32(ctx, r);
}

// Base class-record constructor (a0 record, a1 prototype, a2 class id): the
// class parameters with the prototype's values as defaults.
VESK_FUNC(ovl1_func_8017B534) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    const uint32_t id = reg_u32(ctx, a2) & 0xFFFF;
    st_u32(rdram, r + ObjClassInfo::vtable, WordTable::base_vtable);
    empty_vector(rdram, r);
    st_u32(rdram, r + ObjClassInfo::vtable, ObjClassInfo::base_vtable);
    st_u32(rdram, r + ObjClassInfo::prototype, p);
    objects::ptr_vector_append(rdram, ctx, ClassLists::classes, r);
    call(rdram, ctx, ovl1_func_80171100, {r, ld_u32(rdram, WordTable::table_size)});
    st_u8(rdram, r + ObjClassInfo::category, ld_u8(rdram, p + ObjClassInfo::category));
    st_u16(rdram, r + ObjClassInfo::key, ld_u16(rdram, p + ObjClassInfo::key));
    st_u32(rdram, r + ObjClassInfo::group, ld_u32(rdram, p + ObjClassInfo::group));
    st_u16(rdram, r + ObjClassInfo::class_id, static_cast<uint16_t>(id));

    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), word = frame.at(0x20), half = frame.at(0x24);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    auto u16_param = [&](uint32_t tag, uint32_t off, uint32_t dflt) {
        call(rdram, ctx, ovl1_func_80174230, {cursor, tag, r + off, dflt});
    };
    auto word_param = [&](TranslatedFunction reader, uint32_t tag, uint32_t off) {
        call(rdram, ctx, reader, {cursor, tag, r + off, ld_u32(rdram, p + off)});
    };
    auto s32_into = [&](uint32_t tag, uint32_t dflt) {
        call(rdram, ctx, ovl1_func_80174424, {cursor, tag, word, dflt});
        return ld_u32(rdram, word);
    };
    u16_param(0, ObjClassInfo::entry_type, ld_u16(rdram, r + ObjClassInfo::class_id));
    st_u8(rdram, r + ObjClassInfo::scrap, static_cast<uint8_t>(s32_into(1, ld_u8(rdram, p + ObjClassInfo::scrap))));
    st_u8(rdram, r + ObjClassInfo::debris, static_cast<uint8_t>(s32_into(2, ld_u8(rdram, p + ObjClassInfo::debris))));
    st_u8(rdram, r + ObjClassInfo::pilots, static_cast<uint8_t>(s32_into(3, ld_u8(rdram, p + ObjClassInfo::pilots))));
    word_param(ovl1_func_80174398, 4, ObjClassInfo::param4);
    st_u16(rdram, r + ObjClassInfo::hit_points,
           static_cast<uint16_t>(s32_into(5, ld_u16(rdram, p + ObjClassInfo::hit_points))));
    st_u16(rdram, r + ObjClassInfo::ammo, static_cast<uint16_t>(s32_into(6, ld_u16(rdram, p + ObjClassInfo::ammo))));
    u16_param(15, ObjClassInfo::objective_value, 0);
    u16_param(7, ObjClassInfo::behaviour, ld_u16(rdram, p + ObjClassInfo::behaviour));
    u16_param(8, ObjClassInfo::behaviour_2, ld_u16(rdram, p + ObjClassInfo::behaviour_2));
    word_param(ovl1_func_80174424, 9, ObjClassInfo::mount_switches);
    word_param(ovl1_func_80174398, 10, ObjClassInfo::radius);
    u16_param(11, ObjClassInfo::param11, 0);
    for (uint32_t i = 0; i < 3; ++i) word_param(ovl1_func_80174398, 12 + i, ObjClassInfo::param12 + 4 * i);

    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t name = r + ObjClassInfo::mount_names + 4 * i;
        st_u32(rdram, name, 0);
        // A name longer than its four bytes would run into the weapon words: keep four.
        const uint32_t e = objects::param_entry(rdram, cursor, 0x11C + i);
        if (e != 0 && ((ld_u8(rdram, e + ClassParamTable::data_size) << 8) | ld_u8(rdram, e + ClassParamTable::data_size + 1)) > 4)
            call(rdram, ctx, func_8004A0FC, {name, e + ClassParamTable::data, 4u});
        else
            call(rdram, ctx, ovl1_func_801742EC, {cursor, 0x11C + i, name, 0u});
        call(rdram, ctx, ovl1_func_80174230, {cursor, 0x121 + i, half, 0u});
        const uint32_t wid = ld_u16(rdram, half);
        st_u32(rdram, r + ObjClassInfo::mount_weapons + 4 * i, wid != 0 ? call_u32(rdram, ctx, ovl1_func_801AC098, {wid}) : 0);
    }

    for (uint32_t off = ObjClassInfo::box_min; off <= ObjClassInfo::model_radius; off += 4)
        st_u32(rdram, r + off, ld_u32(rdram, p + off));
    st_u32(rdram, r + ObjClassInfo::slot_first, ld_u32(rdram, p + ObjClassInfo::slot_first));
    st_u32(rdram, r + ObjClassInfo::slot_last, ld_u32(rdram, p + ObjClassInfo::slot_last));
    st_u32(rdram, r + ObjClassInfo::owned_block, 0);
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}

// Class lookup: the record of a class id, built on first use by the prototype
// whose key is the class's parameter 0x10. No prototype for the key gives 0.
VESK_FUNC(ovl1_func_8017BA04) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFF;
    const uint32_t end = ld_u32(rdram, ClassLists::classes + PtrVector::end);
    for (uint32_t q = ld_u32(rdram, ClassLists::classes + PtrVector::begin); q < end; q += 4) {
        const uint32_t c = ld_u32(rdram, q);
        if (ld_u16(rdram, c + ObjClassInfo::class_id) == id) {
            ret_u32(ctx, c);
            return;
        }
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), key_at = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174230, {cursor, 0x10u, key_at, 0u});
    const uint32_t key = ld_u16(rdram, key_at);
    uint32_t proto = 0;
    if (const uint32_t l = ld_u32(rdram, ClassLists::prototypes); l != 0) {
        const uint32_t pend = ld_u32(rdram, l + PtrVector::end);
        for (uint32_t q = ld_u32(rdram, l + PtrVector::begin); q < pend && proto == 0; q += 4)
            if (ld_u16(rdram, ld_u32(rdram, q) + ObjClassInfo::key) == key) proto = ld_u32(rdram, q);
    }
    const uint32_t rec =
        proto != 0 ? objects::virtual_call(rdram, ctx, proto, ObjClassInfo::vtable, ObjClassInfo::slot_create_class, {id}) : 0;
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, rec);
}

// Object creation (a0 class record, a1 transform, a2 team, a3 player flag,
// stack: entry sequence, label): scene node, model, world entry, object.
VESK_FUNC(ovl1_func_8017BAD4) {
    const uint32_t c = reg_u32(ctx, a0), transform = reg_u32(ctx, a1), team = reg_u32(ctx, a2);
    const uint32_t player = reg_u32(ctx, a3);
    int32_t sequence = arg_s32(rdram, ctx, 4);
    const uint32_t label = arg_u32(rdram, ctx, 5);
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    if (sequence <= 0)
        sequence = static_cast<int16_t>(call_u32(rdram, ctx, ovl1_func_80127A70, {static_cast<uint32_t>(ld_u16(rdram, c + ObjClassInfo::entry_type))}));

    StackFrame frame(ctx, 0x50);
    const uint32_t work = frame.at(0x18);
    for (uint32_t off = 0; off < 0x34; off += 4) st_u32(rdram, work + off, 0);
    const uint32_t node = call_u32(rdram, ctx, ovl1_func_80128864, {0u});
    if (node == 0) { // the scene has no node left
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, work, node);
    st_u16(rdram, node + SceneNode::class_id, ld_u16(rdram, c + ObjClassInfo::class_id));
    for (uint32_t off = 0; off < 0x30; off += 4) st_u32(rdram, node + SceneNode::local + off, ld_u32(rdram, transform + off));
    const int32_t group = ld_s32(rdram, c + ObjClassInfo::group);
    uint32_t flags = sll32(team, SceneNode::team_shift);
    if (player != 0) flags |= SceneNode::flag_player;
    if (group == 4) flags |= SceneNode::flag_no_marking;
    st_u32(rdram, node + SceneNode::flags, flags);
    call(rdram, ctx, ovl1_func_80126A00, {node, static_cast<uint32_t>(group)});

    const int32_t kind = ld_s32(rdram, node + SceneNode::kind);
    if (is_model_kind(kind)) {
        const uint32_t gid = call_u32(rdram, ctx, ovl1_func_801B2A14, {static_cast<uint32_t>(ld_u16(rdram, c + ObjClassInfo::class_id))});
        const bool first_copy = kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 14;
        call(rdram, ctx, first_copy ? func_8002F874 : func_8002F8CC, {work, gid});
        const uint32_t e = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
        const float half = ld_f32(rdram, ClassLists::centre_factor);
        for (uint32_t i = 0; i < 3; ++i) {
            const float lo = ld_f32(rdram, e + GraphicsBounds::corner_1 + 4 * i);
            const float hi = ld_f32(rdram, e + GraphicsBounds::corner_2 + 4 * i);
            st_f32(rdram, c + ObjClassInfo::box_min + 4 * i, lo);
            st_f32(rdram, c + ObjClassInfo::box_max + 4 * i, hi);
            st_f32(rdram, c + ObjClassInfo::box_centre + 4 * i, (hi + lo) * half);
        }
        st_u32(rdram, c + ObjClassInfo::model_radius, ld_u32(rdram, e + GraphicsBounds::radius));
    }
    const uint32_t entry = call_u32(rdram, ctx, ovl1_func_80127080, {node, static_cast<uint32_t>(sequence), kind != 7 ? 1u : 0u});
    // a full entry pool: the node goes before its settling can build an object on it
    if (entry == 0) release_creation(rdram, ctx, node, 0);
    call(rdram, ctx, ovl1_func_801267AC);
    if (entry == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t o = ld_u32(rdram, node + SceneNode::object);
    if (o != 0) {
        st_u16(rdram, o + GameObj::label, static_cast<uint16_t>(label));
    } else if (links_its_object(rdram, node, kind)) {
        // no object made (a full pool, or debris past its cap handing back a
        // piece of its own): nothing would ever remove the node and entry
        release_creation(rdram, ctx, node, entry);
    }
    ret_u32(ctx, o);
}

// Destroy every class record, last first; the list keeps its storage.
VESK_FUNC(ovl1_func_8017BD44) {
    while (ld_u32(rdram, ClassLists::classes + PtrVector::begin) != 0 &&
           ld_u32(rdram, ClassLists::classes + PtrVector::end) !=
               ld_u32(rdram, ClassLists::classes + PtrVector::begin)) {
        const uint32_t last = ld_u32(rdram, ClassLists::classes + PtrVector::end) - 4;
        const uint32_t r = ld_u32(rdram, last);
        if (r != 0) objects::virtual_call(rdram, ctx, r, ObjClassInfo::vtable, ObjClassInfo::slot_destructor, {3});
        st_u32(rdram, ClassLists::classes + PtrVector::end, last);
    }
}

// Static constructor of the class list.
VESK_FUNC(ovl1_func_8017BDEC) {
    empty_vector(rdram, ClassLists::classes);
}

// Static destructor of the class list: the storage goes, the records stay.
VESK_FUNC(ovl1_func_8017BE14) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, ClassLists::classes + PtrVector::begin)});
    empty_vector(rdram, ClassLists::classes);
}

// Initial hit points: enemies of the player's team get the difficulty's share
// of ground and driven classes (groups 1 and 6).
VESK_FUNC(ovl1_func_8017BE68) {
    const uint32_t team = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const int32_t h = ld_u16(rdram, c + ObjClassInfo::hit_points);
    const int32_t group = ld_s32(rdram, c + ObjClassInfo::group);
    const int32_t difficulty = ld_s32(rdram, ingame::damage_scale);
    if ((group != 1 && group != 6) || allied_with_player(rdram, ctx, team) || difficulty == 1) {
        ret_s32(ctx, h);
        return;
    }
    const float factor = ld_f32(rdram, difficulty == 2 ? ClassLists::hp_factor_hard : ClassLists::hp_factor_other);
    ret_s32(ctx, trunc_to_s32(static_cast<float>(h) * factor));
}

// Pilots needed to build the class.
VESK_FUNC(ovl1_func_8017BF18) {
    const uint32_t team = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    if (allied_with_player(rdram, ctx, team) && ld_u8(rdram, Cheats::free_build) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, ld_u8(rdram, c + ObjClassInfo::pilots));
}

// Scrap needed to build the class: one less at the lowest difficulty for the player's allies.
VESK_FUNC(ovl1_func_8017BF80) {
    const uint32_t team = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t cost = ld_u8(rdram, c + ObjClassInfo::scrap);
    if (!allied_with_player(rdram, ctx, team)) {
        ret_u32(ctx, cost);
        return;
    }
    if (ld_u8(rdram, Cheats::free_build) != 0)
        ret_u32(ctx, 0);
    else
        ret_u32(ctx, ld_s32(rdram, ingame::damage_scale) == 0 && cost > 0 ? cost - 1 : cost);
}

VESK_FUNC(ovl1_func_8017C000) {
    call(rdram, ctx, ovl1_func_8017BD44);
}

// ObjClassInfo base destructor.
VESK_FUNC(ovl1_func_8017C01C) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + ObjClassInfo::vtable, ObjClassInfo::base_vtable);
    if (const uint32_t b = ld_u32(rdram, r + ObjClassInfo::owned_block); b != 0) call(rdram, ctx, func_8003C380, {b});
    call(rdram, ctx, ovl1_func_8017122C, {r, flags});
}

// Empty methods of the base record.
VESK_FUNC(ovl1_func_8017C070) {}
VESK_FUNC(ovl1_func_8017C078) {}
