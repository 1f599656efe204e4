// The mission-script base class every level's script derives from: its event
// list, the won and lost declarations, the per-frame mission step, the class
// registration and the name-keyed mission registry.
#include "translated_functions.h"

#include "records/ingame.h"
#include "records/mission.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

// An empty ring list at l: a fresh sentinel pointing at itself.
void build_ring(uint8_t* rdram, CpuContext* ctx, uint32_t l) {
    const uint32_t s = new_block(rdram, ctx, RingNode::size);
    st_u32(rdram, s + RingNode::next, s);
    st_u32(rdram, s + RingNode::prev, s);
    st_u32(rdram, l + RingList::sentinel, s);
    st_s32(rdram, l + RingList::count, 0);
}

// Appends value v before the sentinel of l.
void ring_append(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t v) {
    const uint32_t s = ld_u32(rdram, l + RingList::sentinel);
    const uint32_t n = new_block(rdram, ctx, RingNode::size);
    const uint32_t last = ld_u32(rdram, s + RingNode::prev);
    st_u32(rdram, n + RingNode::value, v);
    st_u32(rdram, n + RingNode::next, s);
    st_u32(rdram, n + RingNode::prev, last);
    st_u32(rdram, last + RingNode::next, n);
    st_u32(rdram, s + RingNode::prev, n);
    st_s32(rdram, l + RingList::count, ld_s32(rdram, l + RingList::count) + 1);
}

void ring_unlink_free(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t n) {
    const uint32_t next = ld_u32(rdram, n + RingNode::next), prev = ld_u32(rdram, n + RingNode::prev);
    st_u32(rdram, prev + RingNode::next, next);
    st_u32(rdram, next + RingNode::prev, prev);
    call(rdram, ctx, func_8003C380, {n});
    st_s32(rdram, l + RingList::count, ld_s32(rdram, l + RingList::count) - 1);
}

// Frees every node of l (not the values) and its sentinel; the list is left without one.
void ring_free(uint8_t* rdram, CpuContext* ctx, uint32_t l) {
    const uint32_t s = ld_u32(rdram, l + RingList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + RingNode::next);
        call(rdram, ctx, func_8003C380, {n});
        n = next;
    }
    call(rdram, ctx, func_8003C380, {s});
    st_u32(rdram, l + RingList::sentinel, 0);
    st_s32(rdram, l + RingList::count, 0);
}

// Virtual call of slot k of object o, with the slot's this-adjustment.
uint32_t virtual_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    const uint32_t e = VirtualSlot::of(ld_u32(rdram, o + MissionScript::vtable), k);
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + VirtualSlot::function);
    switch (rest.size()) {
    case 0: return call_u32(rdram, ctx, fn, {self});
    case 1: return call_u32(rdram, ctx, fn, {self, rest.begin()[0]});
    default: return call_u32(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
    }
}

void construct_base(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    call(rdram, ctx, ovl1_func_801B4638, {o});
    st_u32(rdram, o + MissionScript::vtable, MissionScript::base_vtable);
    build_ring(rdram, ctx, o + MissionScript::events);
    st_s32(rdram, o + MissionScript::ending, 0);
    st_u32(rdram, o + MissionScript::end_time, 0);
    st_s32(rdram, o + MissionScript::failed, 0);
    st_s32(rdram, o + MissionScript::met, static_cast<int32_t>(MetOutcome::none));
}

// The first outcome a player meets stands: a loss met while a win's message
// or cut scene holds its declaration (or a win during a loss's) would
// otherwise replace the result the player was told. Declaring is a meeting
// too, for scripts that declare at once. The same outcome again may still move
// the end time and message.
bool refused(uint8_t* rdram, uint32_t s, int32_t failed) {
    if (ld_s32(rdram, s + MissionScript::ending) != 0 && ld_s32(rdram, s + MissionScript::failed) != failed)
        return true;
    return !meet_outcome(rdram, s, failed != 0 ? MetOutcome::lost : MetOutcome::won);
}

void declare(uint8_t* rdram, uint32_t s, uint32_t end_time_bits, int32_t failed) {
    st_s32(rdram, s + MissionScript::ending, 1);
    st_u32(rdram, s + MissionScript::end_time, end_time_bits);
    st_s32(rdram, s + MissionScript::failed, failed);
}

// Walks the key registry for the record accepting key; its object (or 0) becomes the level's script.
uint32_t create_by_key(uint8_t* rdram, CpuContext* ctx, uint32_t key) {
    uint32_t object = 0;
    const uint32_t l = ld_u32(rdram, mission::key_registry);
    if (l != 0) { // nothing registered yet: no match
        const uint32_t s = ld_u32(rdram, l + RingList::sentinel);
        for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
            const uint32_t r = ld_u32(rdram, n + RingNode::value);
            if (virtual_call(rdram, ctx, r, 1, {key}) != 0) {
                object = virtual_call(rdram, ctx, r, 2);
                break;
            }
        }
    }
    st_u32(rdram, mission::level_script, object);
    return object;
}

} // namespace

// Mission won: a1 = message id, f12 = end time. Nothing once a loss was met.
VESK_FUNC(ovl1_func_80131EC8) {
    const uint32_t s = ld_u32(rdram, mission::current);
    if (refused(rdram, s, 0)) return;
    const uint32_t t = f32_to_bits(get_f32(ctx, 12));
    st_u8(rdram, Session::mission_result, 1);
    st_u16(rdram, mission::result_message, static_cast<uint16_t>(reg_u32(ctx, a1)));
    declare(rdram, s, t, 0);
}

// Mission lost: the demo never records a loss. Nothing once a win was met.
VESK_FUNC(ovl1_func_80131EF8) {
    const uint32_t s = ld_u32(rdram, mission::current);
    if (refused(rdram, s, 1)) return;
    const uint32_t t = f32_to_bits(get_f32(ctx, 12));
    if (ld_u8(rdram, Session::demo) == 0) st_u8(rdram, Session::mission_result, 2);
    st_u16(rdram, mission::result_message, static_cast<uint16_t>(reg_u32(ctx, a1)));
    declare(rdram, s, t, 1);
}

// Lost after a0 time units, the result byte untouched; nothing once a win was met.
VESK_FUNC(ovl1_func_80131F38) {
    const uint32_t s = ld_u32(rdram, mission::current);
    if (refused(rdram, s, 1)) return;
    const float t = ld_f32(rdram, LevelTimer::game_time) + static_cast<float>(reg_s32(ctx, a0));
    st_u16(rdram, mission::result_message, static_cast<uint16_t>(mission::player_gone_message));
    declare(rdram, s, f32_to_bits(t), 1);
}

// Deletes the script (the current one, else the level's), then every registered path.
VESK_FUNC(ovl1_func_80131F98) {
    const uint32_t cur = ld_u32(rdram, mission::current);
    if (cur != 0) {
        virtual_call(rdram, ctx, cur, 1, {3});
        st_u32(rdram, mission::current, 0);
    } else {
        const uint32_t level = ld_u32(rdram, mission::level_script);
        if (level != 0) virtual_call(rdram, ctx, level, 1, {3});
    }
    call(rdram, ctx, ovl1_func_801336C0);
}

// The per-frame mission step. The player's object gone loses at once, unless
// the player met a win first.
VESK_FUNC(ovl1_func_80132010) {
    call(rdram, ctx, ovl1_func_801AFB2C);
    if (ld_u32(rdram, mission::current) == 0) st_u32(rdram, mission::current, ld_u32(rdram, mission::level_script));
    virtual_call(rdram, ctx, ld_u32(rdram, mission::current), 9);
    const uint32_t s = ld_u32(rdram, mission::current);
    if (ld_u32(rdram, ObjPool::player) == 0 && ld_s32(rdram, s + MissionScript::ending) == 0 &&
        outcome_open(rdram, s, MetOutcome::lost)) {
        const float t = ld_f32(rdram, LevelTimer::game_time) + ld_f32(rdram, mission::player_gone_delay);
        set_reg(ctx, a1, mission::player_gone_message);
        set_f32(ctx, 12, t);
        ovl1_func_80131EF8(rdram, ctx);
    }
}

// The current script from the two-character mission key.
VESK_FUNC(ovl1_func_801320A0) {
    const uint32_t s = call_u32(rdram, ctx, ovl1_func_801321A0, {static_cast<uint32_t>(ld_u16(rdram, mission::mission_key))});
    st_u32(rdram, mission::current, s);
}

// A second entry four bytes early: its extra unaligned load feeds nothing.
VESK_FUNC(ovl1_func_801320CC) { ovl1_func_801320D0(rdram, ctx); }

// Appends a0 to the key registry, building the list on first use; v0 = the new count.
VESK_FUNC(ovl1_func_801320D0) {
    const uint32_t r = reg_u32(ctx, a0);
    uint32_t l = ld_u32(rdram, mission::key_registry);
    if (l == 0) {
        l = new_block(rdram, ctx, RingList::size);
        build_ring(rdram, ctx, l);
        st_u32(rdram, mission::key_registry, l);
    }
    ring_append(rdram, ctx, l, r);
    ret_s32(ctx, ld_s32(rdram, l + RingList::count));
}

// Creation by a 16-bit code: its two bytes, high first, as a key string.
VESK_FUNC(ovl1_func_801321A0) {
    StackFrame frame(ctx, 0x20);
    const uint32_t key = frame.at(0x18);
    const uint32_t code = reg_u32(ctx, a0);
    st_u8(rdram, key, static_cast<uint8_t>(code >> 8));
    st_u8(rdram, key + 1, static_cast<uint8_t>(code));
    st_u8(rdram, key + 2, 0);
    ret_u32(ctx, create_by_key(rdram, ctx, key));
}

// Creation by key string.
VESK_FUNC(ovl1_func_80132294) { ret_u32(ctx, create_by_key(rdram, ctx, reg_u32(ctx, a0))); }

// Base destructor: the event list's nodes go, the objects stay.
VESK_FUNC(ovl1_func_80132384) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + MissionScript::vtable, MissionScript::base_vtable);
    ring_free(rdram, ctx, o + MissionScript::events);
    call(rdram, ctx, ovl1_func_801B4608, {o, flags});
}

// Registers an object on the event list.
VESK_FUNC(ovl1_func_801324B8) {
    ring_append(rdram, ctx, reg_u32(ctx, a0) + MissionScript::events, reg_u32(ctx, a1));
}

// Takes the first node holding a1 off the event list.
VESK_FUNC(ovl1_func_8013254C) {
    const uint32_t l = reg_u32(ctx, a0) + MissionScript::events, v = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, l + RingList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        if (ld_u32(rdram, n + RingNode::value) == v) {
            ring_unlink_free(rdram, ctx, l, n);
            return;
        }
    }
}

// Base update: ends the level once the declared end time has passed, else runs the event list.
VESK_FUNC(ovl1_func_8013262C) {
    const uint32_t s = reg_u32(ctx, a0);
    if (ld_s32(rdram, s + MissionScript::ending) != 0 &&
        ld_f32(rdram, LevelTimer::game_time) > ld_f32(rdram, s + MissionScript::end_time) &&
        call_s32(rdram, ctx, ovl1_func_80169570) != 1) {
        call(rdram, ctx, ovl1_func_80124064, {ld_s32(rdram, s + MissionScript::failed) == 0 ? 1u : 0u});
        st_u32(rdram, ingame::running, 0);
        return;
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t finished = frame.at(0x18);
    build_ring(rdram, ctx, finished);
    const uint32_t sentinel = ld_u32(rdram, s + MissionScript::events + RingList::sentinel);
    for (uint32_t n = ld_u32(rdram, sentinel + RingNode::next); n != sentinel;) {
        const uint32_t o = ld_u32(rdram, n + RingNode::value);
        if (ld_s32(rdram, o + ScriptEvent::done) != 0) {
            ring_append(rdram, ctx, finished, o);
        } else {
            virtual_call(rdram, ctx, o, 6);
            if (ld_s32(rdram, o + ScriptEvent::done) != 0) ring_append(rdram, ctx, finished, o);
        }
        n = ld_u32(rdram, n + RingNode::next);
    }
    const uint32_t fs = ld_u32(rdram, finished + RingList::sentinel);
    while (ld_s32(rdram, finished + RingList::count) != 0) {
        const uint32_t n = ld_u32(rdram, fs + RingNode::next);
        const uint32_t o = ld_u32(rdram, n + RingNode::value);
        ring_unlink_free(rdram, ctx, finished, n);
        if (o != 0) virtual_call(rdram, ctx, o, 1, {3});
    }
    ring_free(rdram, ctx, finished);
}

// Default virtual methods.
VESK_FUNC(ovl1_func_80132988) { ret_s32(ctx, 1); }
VESK_FUNC(ovl1_func_80132C08) { ret_s32(ctx, 1); }
VESK_FUNC(ovl1_func_80132C10) {}
VESK_FUNC(ovl1_func_80132C18) { ret_u32(ctx, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_80132CA0) {}
VESK_FUNC(ovl1_func_80132CB8) {}
VESK_FUNC(ovl1_func_80132F18) {}
VESK_FUNC(ovl1_func_80132F20) {}

// Keeps a1..a3 in the caller's argument save words.
VESK_FUNC(ovl1_func_80132CA8) {
    const uint32_t frame = reg_u32(ctx, sp);
    st_u32(rdram, frame + 4, reg_u32(ctx, a1));
    st_u32(rdram, frame + 8, reg_u32(ctx, a2));
    st_u32(rdram, frame + 0xC, reg_u32(ctx, a3));
}

// Static destructor: the group-record list, then the path registry.
VESK_FUNC(ovl1_func_80132998) {
    ring_free(rdram, ctx, mission::group_records);
    ring_free(rdram, ctx, mission::path_registry);
}

// Static initialiser: the two registries of the AI code, then class id 100.
VESK_FUNC(ovl1_func_80132B84) {
    build_ring(rdram, ctx, mission::path_registry);
    build_ring(rdram, ctx, mission::group_records);
    call(rdram, ctx, ovl1_func_801B4210, {mission::base_descriptor, MissionScript::class_id, 0x80132EB0u});
}

// Base load: the section check of the stream.
VESK_FUNC(ovl1_func_80132C20) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801982EC, {reg_u32(ctx, a1), mission::load_section}));
}

// Post-load check of the level's script.
VESK_FUNC(ovl1_func_80132C44) {
    ret_s32(ctx, virtual_call(rdram, ctx, ld_u32(rdram, mission::level_script), 3) != 0 ? 1 : 0);
}

// The level's script from the level object stream.
VESK_FUNC(ovl1_func_80132C78) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_801B4494, {reg_u32(ctx, a0)});
    st_u32(rdram, mission::level_script, o);
    ret_s32(ctx, o != 0 ? 1 : 0);
}

// Gives a world object its AI controller owned by the script, and its default halfword +0x64.
VESK_FUNC(ovl1_func_80132CC0) {
    const uint32_t s = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    // One caller passes a failed creation unchecked.
    if (o == 0) return;
    call(rdram, ctx, ovl1_func_8013A290, {s, o});
    if (ld_u16(rdram, o + 0x64) != 0) return;
    const uint32_t cls = ld_u32(rdram, o + 0x70);
    if (ld_u8(rdram, cls + 0x2A) == 0) return;
    const bool player = o == ld_u32(rdram, ObjPool::player);
    const int16_t kind = ld_s16(rdram, cls + 0x44);
    if (kind == 2) st_u16(rdram, o + 0x64, player ? 370 : 368);
    else if (kind == 1) st_u16(rdram, o + 0x64, player ? 1 : 59);
}

// Construction, then the player object attached when there is one.
VESK_FUNC(ovl1_func_80132D40) {
    const uint32_t o = reg_u32(ctx, a0);
    construct_base(rdram, ctx, o);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player != 0) call(rdram, ctx, ovl1_func_80132CC0, {o, player});
    ret_u32(ctx, o);
}

// Base constructor.
VESK_FUNC(ovl1_func_80132DC0) {
    const uint32_t o = reg_u32(ctx, a0);
    construct_base(rdram, ctx, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80132E30) { ret_u32(ctx, ld_u32(rdram, mission::level_script)); }

// Key test: the strings are equal.
VESK_FUNC(ovl1_func_80132E40) {
    const uint32_t key = ld_u32(rdram, reg_u32(ctx, a0) + ScriptKeyRecord::key);
    ret_s32(ctx, call_s32(rdram, ctx, func_800571E0, {reg_u32(ctx, a1), key}) == 0 ? 1 : 0);
}

// ScriptKeyRecord constructor: registers the record.
VESK_FUNC(ovl1_func_80132E6C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + ScriptKeyRecord::key, reg_u32(ctx, a1));
    st_u32(rdram, r + ScriptKeyRecord::vtable, ScriptKeyRecord::base_vtable);
    call(rdram, ctx, ovl1_func_801320D0, {r});
    ret_u32(ctx, r);
}

VESK_FUNC(ovl1_func_80132EA4) { ret_u32(ctx, mission::base_descriptor); }

// Factory of class id 100.
VESK_FUNC(ovl1_func_80132EB0) {
    const uint32_t o = new_block(rdram, ctx, MissionScript::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132DC0, {o}));
}

// Won and lost with the end time in a1 and the message in a2; the result byte
// untouched. The first outcome stays, as for the routines above.
VESK_FUNC(ovl1_func_80132ED4) {
    const uint32_t s = reg_u32(ctx, a0);
    if (refused(rdram, s, 0)) return;
    st_u16(rdram, mission::result_message, static_cast<uint16_t>(reg_u32(ctx, a2)));
    declare(rdram, s, reg_u32(ctx, a1), 0);
}
VESK_FUNC(ovl1_func_80132EF0) {
    const uint32_t s = reg_u32(ctx, a0);
    if (refused(rdram, s, 1)) return;
    st_u16(rdram, mission::result_message, static_cast<uint16_t>(reg_u32(ctx, a2)));
    declare(rdram, s, reg_u32(ctx, a1), 1);
}

VESK_FUNC(ovl1_func_80132F0C) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + MissionScript::ending)); }
VESK_FUNC(ovl1_func_80132F28) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0))); }
