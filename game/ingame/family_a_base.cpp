// The family-A object base: buildings and fixed objects that stand on the
// terrain, forward hits on their parts to the root object, keep a looping
// class sound and end in a destruction sequence with effects and debris.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using objects::virtual_call;

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }

// World centre: the entry's local centre under the node's matrix, or for an
// object without an entry the node's centre under its world matrix.
void place_centre(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t node = node_of(rdram, o);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
        return;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
    call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, m});
}

void stop_sound(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const int32_t s = ld_s32(rdram, o + FamilyAObj::sound);
    if (s == -1) return;
    call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(s)});
    st_s32(rdram, o + FamilyAObj::sound, -1);
}

// The owner of the root node when o is a part of a compound; 0 when o is the
// root itself. A part without a root, or a root nobody owns (or that leads
// back to o), gives `broken`.
uint32_t root_owner(uint8_t* rdram, uint32_t o, bool& broken) {
    broken = false;
    const uint32_t root = ld_u32(rdram, o + FamilyAObj::root);
    if (node_of(rdram, o) == root) return 0;
    const uint32_t owner = root != 0 ? ld_u32(rdram, root + SceneNode::object) : 0;
    if (owner == 0 || owner == o) {
        broken = true;
        return 0;
    }
    return owner;
}

void destruction(uint8_t* rdram, CpuContext* ctx, uint32_t o, const FamilyAObj::Limits& lim, bool with_debris) {
    const uint32_t node = node_of(rdram, o);
    call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
    call(rdram, ctx, ovl1_func_8016995C, {VoiceRing::at, o});
    if (node != ld_u32(rdram, o + FamilyAObj::root)) return;
    // a root without an entry counts as the smallest size
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    const float r = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
    const uint32_t centre = o + GameObj::position;
    uint32_t effect = 2;
    if (r > ld_f32(rdram, lim.large)) {
        effect = 418;
        if (r > ld_f32(rdram, lim.very_large)) {
            call(rdram, ctx, ovl1_func_80165090, {centre, node});
            call(rdram, ctx, ovl1_func_80166B48,
                 {FamilyAObj::timed_entries, centre, -10.0f, -100.0f, ld_u32(rdram, lim.duration)});
        }
    } else if (r > ld_f32(rdram, lim.medium)) {
        effect = 423;
    }
    call(rdram, ctx, ovl1_func_801654B0,
         {effect, 0u, ld_u32(rdram, centre), ld_u32(rdram, centre + 4), ld_u32(rdram, centre + 8)});
    call(rdram, ctx, ovl1_func_80167B8C, {DebrisBuffer::at, centre, o + GameObj::velocity, r});
    if (with_debris) {
        if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_no_debris) == 0 &&
            ld_u8(rdram, Session::campaign) != 3) {
            const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
            call(rdram, ctx, ovl1_func_80177980,
                 {ld_u32(rdram, centre), ld_u32(rdram, centre + 4), ld_u32(rdram, centre + 8),
                  static_cast<uint32_t>(ld_u8(rdram, cls + ObjClassInfo::debris))});
        }
        stop_sound(rdram, ctx, o);
    }
    virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
}

} // namespace

// Destruction sequence A: effect, pieces, debris objects, sound stop, removal.
VESK_FUNC(ovl1_func_80175A20) { destruction(rdram, ctx, reg_u32(ctx, a0), FamilyAObj::seq_a, true); }

// Destruction sequence B: the same without debris objects.
VESK_FUNC(ovl1_func_80175BB0) { destruction(rdram, ctx, reg_u32(ctx, a0), FamilyAObj::seq_b, false); }

// Per-frame base update: the destroyed handler, else the looping class sound
// while the main view is within hearing distance.
VESK_FUNC(ovl1_func_80175CE0) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) {
        virtual_call(rdram, ctx, o, GameObj::vtable, FamilyAObj::slot_destroyed);
        return;
    }
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, o + GameObj::class_info) + FamilyAObj::class_sound);
    if (id == 0) return;
    const float dx = ld_f32(rdram, o + GameObj::x) - ld_f32(rdram, FamilyAObj::main_view_eye);
    const float dy = ld_f32(rdram, o + GameObj::y) - ld_f32(rdram, FamilyAObj::main_view_eye + 4);
    const float dz = ld_f32(rdram, o + GameObj::z) - ld_f32(rdram, FamilyAObj::main_view_eye + 8);
    const float d2 = (dx * dx + dy * dy) + dz * dz;
    if (d2 < ld_f32(rdram, FamilyAObj::hearing_d2)) {
        if (ld_s32(rdram, o + FamilyAObj::sound) == -1) {
            const uint32_t number = ld_u8(rdram, add32(FamilyAObj::sound_bytes, sub32(id, 1000)));
            const int32_t s = call_s32(rdram, ctx, func_800354CC, {number, 0u, 200u, o + FamilyAObj::sound, 0u});
            st_s32(rdram, o + FamilyAObj::sound, s);
            if (s == -1) return;
        }
        call(rdram, ctx, ovl1_func_801AF5D8,
             {ld_u32(rdram, node + SceneNode::object), ld_u32(rdram, o + FamilyAObj::sound), 0.5f, 60u});
        return;
    }
    stop_sound(rdram, ctx, o);
}

// Apply damage: a part passes the record to its root object; the root sums the
// amounts of the mask's types and is destroyed when its ratio drops below zero.
VESK_FUNC(ovl1_func_80175E7C) {
    const uint32_t o = reg_u32(ctx, a0), rec = reg_u32(ctx, a1);
    bool broken = false;
    if (const uint32_t owner = root_owner(rdram, o, broken); owner != 0) {
        ret_u32(ctx, virtual_call(rdram, ctx, owner, GameObj::vtable, FamilyAObj::slot_damage, {rec}));
        return;
    }
    const uint32_t node = node_of(rdram, o);
    if (broken || rec == 0 || (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl1_func_8016E350, {o, rec});
    call(rdram, ctx, ovl1_func_8016F8A0, {o, rec});
    const uint32_t mask = ld_u16(rdram, rec + DamageRec::mask);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if ((mask & (1u << i)) != 0) sum = add32(sum, ld_u32(rdram, rec + DamageRec::amounts + 4 * i));
    virtual_call(rdram, ctx, o, GameObj::vtable, FamilyAObj::slot_hit_points, {neg32(sum)});
    if (ld_f32(rdram, o + GameObj::hp_ratio) < 0.0f) {
        call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// Contact: a part passes it to its root object; the root delivers a contact
// event about its node with the other node's velocity.
VESK_FUNC(ovl1_func_80175F80) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1), contact = reg_u32(ctx, a2);
    bool broken = false;
    if (const uint32_t owner = root_owner(rdram, o, broken); owner != 0) {
        virtual_call(rdram, ctx, owner, GameObj::vtable, FamilyAObj::slot_contact, {other, contact});
        return;
    }
    if (broken) return;
    StackFrame frame(ctx, 0x60);
    const uint32_t props = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80126C94, {props, other});
    call(rdram, ctx, ovl1_func_80131BC4, {node_of(rdram, o), other, props + 0x18, contact + 0x6C, contact + 0x54});
}

// Destroy a holder record and the object it holds.
VESK_FUNC(ovl1_func_80176018) {
    const uint32_t h = reg_u32(ctx, a0);
    const uint32_t o = ld_u32(rdram, h + HolderRec::object);
    if (o != 0) virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_destructor, {3u});
    call(rdram, ctx, func_8003C380, {h});
    st_s32(rdram, FamilyAObj::holder_flag, 1);
    ret_u32(ctx, 1);
}

// Remove the object that owns the node.
VESK_FUNC(ovl1_func_8017606C) {
    const uint32_t node = reg_u32(ctx, a0);
    if (node == 0) return;
    const uint32_t o = ld_u32(rdram, node + SceneNode::object);
    // a node nobody owns has nothing to remove
    if (o != 0) virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
}

// An empty holder record.
VESK_FUNC(ovl1_func_801760A0) {
    const uint32_t h = call_u32(rdram, ctx, func_8003C2A0, {HolderRec::size});
    st_u32(rdram, h + HolderRec::object, 0);
    st_u32(rdram, h + HolderRec::second, 0);
    st_s32(rdram, FamilyAObj::holder_flag, 1);
    ret_u32(ctx, h);
}

// The family-A object of a scene node: built by the node's class (or the
// fallback class), tied to the node, its root and its team. An object handed
// back that already stands on a node of its own (a capped class reusing one)
// is left as it was.
VESK_FUNC(ovl1_func_801760D0) {
    const uint32_t node = reg_u32(ctx, a0);
    uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::class_id))});
    if (cls == 0) cls = FamilyAObj::fallback_class;
    const uint32_t o = virtual_call(rdram, ctx, cls, ObjClassInfo::vtable, ObjClassInfo::slot_create_object, {node});
    if (o == 0 || node_of(rdram, o) != node) {
        ret_u32(ctx, o);
        return;
    }
    // a node without its kind's record has nowhere to note the pair
    if (const uint32_t rec = ld_u32(rdram, node + SceneNode::kind_data); rec != 0) {
        st_u32(rdram, rec + 0, o);
        st_u32(rdram, rec + 4, node);
    }
    st_u32(rdram, node + SceneNode::object, o);
    st_u32(rdram, o + FamilyAObj::root, call_u32(rdram, ctx, ovl1_func_80129360, {node}));
    virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_join_team,
                 {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::flags) & 7)});
    ret_u32(ctx, o);
}

// Load state: the base state, then the world centre again.
VESK_FUNC(ovl1_func_8017616C) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t ok = call_u32(rdram, ctx, ovl1_func_8016E764, {o, reg_u32(ctx, a1)});
    place_centre(rdram, ctx, o);
    ret_u32(ctx, ok != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801761E4) { call(rdram, ctx, ovl1_func_80170064, {reg_u32(ctx, a0)}); }

VESK_FUNC(ovl1_func_80176200) { call(rdram, ctx, ovl1_func_801700C4, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

// Destructor: the sound slot forgets its owner word (the sound keeps playing).
VESK_FUNC(ovl1_func_8017621C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, FamilyAObj::vtable_value);
    const int32_t s = ld_s32(rdram, o + FamilyAObj::sound);
    if (s != -1) call(rdram, ctx, func_800371D0, {static_cast<uint32_t>(s)});
    call(rdram, ctx, ovl1_func_8016DF18, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Constructor: top-level nodes stand on the terrain; class 15 points +0x198 at itself.
VESK_FUNC(ovl1_func_8017627C) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8016D7EC, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, FamilyAObj::vtable_value);
    if (ld_u16(rdram, cls + ObjClassInfo::class_id) == 15) st_u32(rdram, o + GameObj::family_self, o);
    if (ld_u32(rdram, node + SceneNode::back) == 0) {
        const float h = call_f32(rdram, ctx, ovl1_func_8012E09C,
                                 {ld_f32(rdram, node + SceneNode::position), ld_f32(rdram, node + SceneNode::position + 8)});
        st_f32(rdram, node + SceneNode::position + 4, h);
    }
    place_centre(rdram, ctx, o);
    st_s32(rdram, o + FamilyAObj::sound, -1);
    st_s32(rdram, o + FamilyAObj::word_1ac, 1);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80176354) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + FamilyAObj::word_1ac)); }

VESK_FUNC(ovl1_func_80176360) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + FamilyAObj::root)); }
