// The vehicle base: the link to its node's physics body, the craft list, the
// team and load operations, the node forwarders and the orders of menu requests.
#include "translated_functions.h"

#include "records/craft.h"
#include "records/graphics.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

// Virtual slot k of object o (vtable word at +0x14), this-adjusted; a1.. as given.
uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    const uint32_t e = ld_u32(rdram, o + GameObj::vtable) + 8 * k;
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
    const uint32_t fn = ld_u32(rdram, e + 4);
    switch (rest.size()) {
    case 0: return call_u32(rdram, ctx, fn, {self});
    case 1: return call_u32(rdram, ctx, fn, {self, rest.begin()[0]});
    default: return call_u32(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
    }
}

uint32_t node_object(uint8_t* rdram, uint32_t node) { return ld_u32(rdram, node + SceneNode::object); }

bool valid_selection_is_1(uint8_t* rdram, uint32_t craft) {
    const int32_t sel = ld_s32(rdram, craft + GameObj::command_selected);
    return sel >= 0 && sel <= 10 && ld_u32(rdram, craft + GameObj::commands + 4 * static_cast<uint32_t>(sel)) == 1;
}

} // namespace

// Command offered for a pointed-at object: 0 none, 3, 4 attack, 5, 15.
VESK_FUNC(ovl1_func_80186BEC) {
    const uint32_t craft = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    uint32_t code = 0;
    if (other != 0 && valid_selection_is_1(rdram, craft) && other != craft) {
        const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
        const uint32_t cat = ld_u8(rdram, cls + ObjClassInfo::category);
        const int32_t role = ld_s32(rdram, cls + ObjClassInfo::group);
        const bool armed = ld_u32(rdram, craft + GameObj::weapons) != 0;
        if (cat == 0x16 || cat == 0x26) code = 0;
        else if (role == 3) code = 3;
        else if (call_u32(rdram, ctx, ovl1_func_80170240, {craft, other}) != 0)
            code = (role == 1 || role == 6) ? 5 : (armed ? 15 : 0);
        else code = armed ? 4 : 0;
    }
    ret_u32(ctx, code);
}

VESK_FUNC(ovl1_func_80186CE4) {
    st_u32(rdram, Craft::list + PtrVector::begin, 0);
    st_u32(rdram, Craft::list + PtrVector::end, 0);
    st_u32(rdram, Craft::list + PtrVector::cap_end, 0);
}

VESK_FUNC(ovl1_func_80186D0C) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, Craft::list + PtrVector::begin)});
    st_u32(rdram, Craft::list + PtrVector::begin, 0);
    st_u32(rdram, Craft::list + PtrVector::end, 0);
    st_u32(rdram, Craft::list + PtrVector::cap_end, 0);
}

VESK_FUNC(ovl1_func_80186D60) { ret_u32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + Craft::mode) == 0 ? 1 : 0); }

VESK_FUNC(ovl1_func_80186D6C) {
    const uint32_t c = reg_u32(ctx, a0);
    const int32_t m = ld_s32(rdram, c + Craft::mode);
    const uint32_t body = ld_u32(rdram, c + Craft::body);
    if (body != 0) st_u32(rdram, body + CraftBody::hold, (m == 1 || m == 2) ? 1 : 0);
}

VESK_FUNC(ovl1_func_80186D98) { ret_u32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + Craft::mode) == 2 ? 1 : 0); }

VESK_FUNC(ovl1_func_80186DA8) {
    const uint32_t c = reg_u32(ctx, a0);
    const int32_t m = ld_s32(rdram, c + Craft::mode);
    const uint32_t body = ld_u32(rdram, c + Craft::body);
    if (body != 0) st_u32(rdram, body + CraftBody::hold, (m == 0 || m == 3) ? 1 : 0);
}

VESK_FUNC(ovl1_func_80186DD8) { ret_u32(ctx, valid_selection_is_1(rdram, reg_u32(ctx, a0)) ? 3 : 0); }

// Puts every occupied mount's node back to the identity rotation, keeping its position.
VESK_FUNC(ovl1_func_80186EE0) {
    const uint32_t mounts = ld_u32(rdram, reg_u32(ctx, a0) + GameObj::weapons);
    if (mounts == 0) return;
    const uint32_t used = ld_u32(rdram, mounts + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t inst = ld_u32(rdram, mounts + WeaponSlotSet::weapons + 4 * i);
        if (!(used & (1u << i)) || inst == 0) continue;
        const uint32_t node = ld_u32(rdram, inst + 8);
        const uint32_t local = node + SceneNode::local;
        const uint32_t x = ld_u32(rdram, local + 0x24), y = ld_u32(rdram, local + 0x28), z = ld_u32(rdram, local + 0x2C);
        for (uint32_t k = 0; k < 48; k += 4) st_u32(rdram, local + k, ld_u32(rdram, ModelDraw::identity_xf + k));
        st_u32(rdram, local + 0x24, x);
        st_u32(rdram, local + 0x28, y);
        st_u32(rdram, local + 0x2C, z);
    }
}

// Menu request to an order on the craft. v0 = 0 for request 1, which keeps the
// command HUD's selection, and 1 for every other request.
VESK_FUNC(ovl1_func_801871D0) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    const int32_t request = reg_s32(ctx, a1);
    switch (request) {
    case 2: call(rdram, ctx, ovl1_func_8016FCC0, {c, 5, player}); break;
    case 5: call(rdram, ctx, ovl1_func_8016FD64, {c, 10}); break;
    case 6: call(rdram, ctx, ovl1_func_8016FD64, {c, 11}); break;
    case 7: call(rdram, ctx, ovl1_func_8016FCC0, {c, 17, player}); break;
    case 8: call(rdram, ctx, ovl1_func_8016FCC0, {c, 18, c}); break;
    default: break;
    }
    ret_u32(ctx, request == 1 ? 0 : 1);
}

VESK_FUNC(ovl1_func_80187268) { call(rdram, ctx, ovl1_func_8016E0B4, {reg_u32(ctx, a0)}); }

VESK_FUNC(ovl1_func_80187300) {
    const uint32_t c = reg_u32(ctx, a0);
    st_u32(rdram, c + Craft::linked, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, c + Craft::linked)}));
    call(rdram, ctx, ovl1_func_8016F78C, {c});
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_8018733C) {
    const uint32_t c = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    uint32_t ok = 0;
    if (call_u32(rdram, ctx, ovl1_func_80198198, {s, c + Craft::linked, 4}) != 0)
        ok = call_u32(rdram, ctx, ovl1_func_8016E764, {c, s});
    ret_u32(ctx, ok);
}

VESK_FUNC(ovl1_func_8018738C) { call(rdram, ctx, ovl1_func_80170064, {reg_u32(ctx, a0)}); }

VESK_FUNC(ovl1_func_801873A8) {
    const uint32_t c = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801700C4, {c, reg_u32(ctx, a1)});
    if (c == ld_u32(rdram, ObjPool::player)) call(rdram, ctx, ovl1_func_8015B878, {FlashRec::at});
}

VESK_FUNC(ovl1_func_801873E8) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    if (o != 0) call(rdram, ctx, ovl1_func_80170274, {o, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_80187414) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    if (o != 0) vcall(rdram, ctx, o, 40);
}

VESK_FUNC(ovl1_func_80187448) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    if (o != 0) vcall(rdram, ctx, o, 39);
}

VESK_FUNC(ovl1_func_8018747C) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    if (o == 0) return;
    StackFrame frame(ctx, 0x20);
    const uint32_t sc = frame.at(0x18);
    call(rdram, ctx, func_80032720, {sc, reg_u32(ctx, a1)});
    vcall(rdram, ctx, o, 38, {ld_u32(rdram, sc), ld_u32(rdram, sc + 4)});
}

VESK_FUNC(ovl1_func_8018750C) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    if (o != 0) vcall(rdram, ctx, o, 37, {reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_80187548) {}

// The class role of a class id; the lookup finds no record for an id whose
// factory key no prototype has, and that id has role 0.
VESK_FUNC(ovl1_func_801875B8) {
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {ld_u16(rdram, reg_u32(ctx, a0))});
    ret_u32(ctx, cls != 0 ? ld_u32(rdram, cls + ObjClassInfo::group) : 0);
}

VESK_FUNC(ovl1_func_801875DC) {}
VESK_FUNC(ovl1_func_801875E4) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801875EC) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_801875F8) {}
VESK_FUNC(ovl1_func_80187600) {
    st_u32(rdram, reg_u32(ctx, a0) + Craft::remove_request, 1);
    ret_u32(ctx, 1);
}
VESK_FUNC(ovl1_func_8018760C) { ret_u32(ctx, ld_u16(rdram, reg_u32(ctx, a0) + GameObj::crew) != 0 ? 1 : 0); }
VESK_FUNC(ovl1_func_80187618) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_80187624) { ret_f32(ctx, 0.0f); }

namespace {

// Appends o at the end of the craft list, growing the storage by doubling.
void list_append(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    uint32_t begin = ld_u32(rdram, Craft::list + PtrVector::begin), end = ld_u32(rdram, Craft::list + PtrVector::end);
    if (end == ld_u32(rdram, Craft::list + PtrVector::cap_end)) {
        const uint32_t n = (end - begin) / 4;
        const uint32_t room = n == 0 ? 1 : 2 * n;
        const uint32_t store = call_u32(rdram, ctx, func_8003C2A0, {4 * room});
        for (uint32_t i = 0; i < n; ++i) st_u32(rdram, store + 4 * i, ld_u32(rdram, begin + 4 * i));
        if (begin != 0) call(rdram, ctx, func_8003C380, {begin});
        begin = store;
        end = store + 4 * n;
        st_u32(rdram, Craft::list + PtrVector::begin, begin);
        st_u32(rdram, Craft::list + PtrVector::cap_end, store + 4 * room);
    }
    st_u32(rdram, end, o);
    st_u32(rdram, Craft::list + PtrVector::end, end + 4);
}

// Takes the first occurrence of o out of the craft list, keeping the order.
void list_remove(uint8_t* rdram, uint32_t o) {
    const uint32_t end = ld_u32(rdram, Craft::list + PtrVector::end);
    for (uint32_t p = ld_u32(rdram, Craft::list + PtrVector::begin); p < end; p += 4) {
        if (ld_u32(rdram, p) != o) continue;
        for (uint32_t q = p; q + 4 < end; q += 4) st_u32(rdram, q, ld_u32(rdram, q + 4));
        st_u32(rdram, Craft::list + PtrVector::end, end - 4);
        return;
    }
}

} // namespace

// Constructor (slot, scene node, class record). A node without a body (a kind
// the creation paths never use) leaves the body steps out instead of writing
// at address 0.
VESK_FUNC(ovl1_func_80184120) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8016D7EC, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, Craft::vtable_address);
    call(rdram, ctx, ovl1_func_8012A288, {ld_u32(rdram, o + GameObj::node)});
    st_u32(rdram, o + Craft::mode, 0);
    st_u32(rdram, o + Craft::linked, 0);
    const uint32_t body = call_u32(rdram, ctx, ovl1_func_80129718, {ld_u32(rdram, o + GameObj::node)});
    st_u32(rdram, o + Craft::body, body);
    if (body != 0) st_u32(rdram, body + CraftBody::entry, ld_u32(rdram, o + GameObj::entry));
    call(rdram, ctx, ovl1_func_8016FD64, {o, 0});
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    if (ld_f32(rdram, info + CraftClass::sensor_range) > 0.0f) {
        const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {20});
        call(rdram, ctx, ovl1_func_80174560, {r, o});
        st_u32(rdram, o + GameObj::sensor, r);
        st_u32(rdram, r, ld_u32(rdram, info + CraftClass::sensor_range));
        st_u32(rdram, r + 4, ld_u32(rdram, info + CraftClass::sensor_second));
    }
    st_u32(rdram, o + Craft::tuning, ld_u32(rdram, info + CraftClass::tuning));
    if (ld_f32(rdram, info + CraftClass::conceal_limit) > 0.0f) {
        const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {8});
        st_f32(rdram, r, 0.0f);
        st_u32(rdram, r + 4, o);
        st_u32(rdram, o + GameObj::concealment, r);
        st_u32(rdram, r, ld_u32(rdram, info + CraftClass::conceal_limit));
    }
    if (body != 0) {
        for (uint32_t i = 0; i < 0x48; i += 4) st_u32(rdram, o + GameObj::motion + i, ld_u32(rdram, body + CraftBody::props + i));
        st_u32(rdram, body + CraftBody::burn_timer, ld_u32(rdram, CraftClass::burn_time));
    }
    st_u8(rdram, o + Craft::grade, 1);
    st_u32(rdram, o + Craft::remove_request, 0);
    st_s16(rdram, o + Craft::wake_timer, 0);
    list_append(rdram, ctx, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80184460) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, Craft::vtable_address);
    const uint32_t ctl = ld_u32(rdram, o + GameObj::controller);
    if (ctl != 0) {
        const uint32_t e = ld_u32(rdram, ctl + 4) + 8;
        const uint32_t self = add32(ctl, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
        call(rdram, ctx, ld_u32(rdram, e + 4), {self, 3});
    }
    list_remove(rdram, o);
    call(rdram, ctx, ovl1_func_8016DF18, {o, 0});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// The craft of a scene node of kind 1 or 6. A class id without a record gives no craft.
VESK_FUNC(ovl1_func_80187284) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {ld_u16(rdram, node + SceneNode::class_id)});
    if (cls == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t e = ld_u32(rdram, cls + ObjClassInfo::vtable) + 8 * 2;
    const uint32_t self = add32(cls, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
    const uint32_t o = call_u32(rdram, ctx, ld_u32(rdram, e + 4), {self, node});
    const uint32_t body = ld_u32(rdram, node + SceneNode::kind_data);
    if (body != 0) st_u32(rdram, body + CraftBody::owner, o);
    st_u32(rdram, node + SceneNode::object, o);
    if (o != 0) vcall(rdram, ctx, o, GameObj::slot_join_team, {(ld_u32(rdram, node + SceneNode::flags) >> 16) & 7});
    ret_u32(ctx, o);
}

// Body callbacks of the craft's node kinds: a destroyed body deletes its craft.
VESK_FUNC(ovl1_func_80187550) {
    const uint32_t body = reg_u32(ctx, a0);
    const uint32_t owner = ld_u32(rdram, body + CraftBody::owner);
    if (owner != 0) vcall(rdram, ctx, owner, GameObj::slot_destructor, {3});
    st_u32(rdram, body + CraftBody::owner, 0);
    call(rdram, ctx, ovl1_func_8012A2C8, {body});
}

VESK_FUNC(ovl1_func_8018759C) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8012A1E0, {})); }
