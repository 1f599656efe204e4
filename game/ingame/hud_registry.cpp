// The HUD element registry: a main list of every live element and, per view
// mode (the camera mode, 0..10), an update list and a draw list in ascending
// key order. The frame updates and draws only the current mode's lists.
#include <algorithm>
#include <vector>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

constexpr uint32_t player_class = 0x70;        // u32 of a GameObj: its class record
constexpr uint32_t class_kind_word = 0x44;     // u16 of a class record

// Nodes unlinked while a walk is under way are released when the outermost
// walk ends, so that a walk never follows a released node.
struct Walks {
    int depth = 0;
    std::vector<uint32_t> unlinked;
};
Walks& walks() {
    static Walks w;
    return w;
}

void release_node(uint8_t* rdram, CpuContext* ctx, uint32_t node) {
    if (walks().depth > 0)
        walks().unlinked.push_back(node);
    else
        call(rdram, ctx, func_8003C380, {node});
}

bool unlinked_during_walk(uint32_t node) {
    const auto& u = walks().unlinked;
    return std::find(u.begin(), u.end(), node) != u.end();
}

// Visits the value of every node from the first to the head; the successor is
// read after the visit. The outermost walk releases the nodes unlinked meanwhile,
// also when a visit unwinds.
template <class Visit>
void walk(uint8_t* rdram, CpuContext* ctx, uint32_t list, Visit visit) {
    struct Depth {
        uint8_t* rdram;
        CpuContext* ctx;
        Depth(uint8_t* r, CpuContext* c) : rdram(r), ctx(c) { ++walks().depth; }
        ~Depth() {
            if (--walks().depth != 0) return;
            std::vector<uint32_t> done;
            done.swap(walks().unlinked);
            for (uint32_t n : done) call(rdram, ctx, func_8003C380, {n});
        }
    } depth(rdram, ctx);
    const uint32_t head = ld_u32(rdram, list + HudList::head);
    for (uint32_t n = ld_u32(rdram, head + HudListNode::next); n != head; n = ld_u32(rdram, n + HudListNode::next)) {
        if (!unlinked_during_walk(n)) visit(ld_u32(rdram, n + HudListNode::value));
    }
}

uint32_t make_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t l = call_u32(rdram, ctx, func_8003C2A0, {HudList::size});
    const uint32_t head = call_u32(rdram, ctx, func_8003C2A0, {HudListNode::size});
    st_u32(rdram, head + HudListNode::next, head);
    st_u32(rdram, head + HudListNode::prev, head);
    st_u32(rdram, l + HudList::head, head);
    st_u32(rdram, l + HudList::count, 0);
    return l;
}

// Links a new node holding `value` in before `at`.
void link_before(uint8_t* rdram, CpuContext* ctx, uint32_t list, uint32_t at, uint32_t value) {
    const uint32_t node = call_u32(rdram, ctx, func_8003C2A0, {HudListNode::size});
    const uint32_t prev = ld_u32(rdram, at + HudListNode::prev);
    st_u32(rdram, node + HudListNode::next, at);
    st_u32(rdram, node + HudListNode::prev, prev);
    st_u32(rdram, node + HudListNode::value, value);
    st_u32(rdram, prev + HudListNode::next, node);
    st_u32(rdram, at + HudListNode::prev, node);
    st_u32(rdram, list + HudList::count, ld_u32(rdram, list + HudList::count) + 1);
}

void unlink(uint8_t* rdram, CpuContext* ctx, uint32_t list, uint32_t node) {
    const uint32_t next = ld_u32(rdram, node + HudListNode::next);
    const uint32_t prev = ld_u32(rdram, node + HudListNode::prev);
    st_u32(rdram, prev + HudListNode::next, next);
    st_u32(rdram, next + HudListNode::prev, prev);
    release_node(rdram, ctx, node);
    st_u32(rdram, list + HudList::count, ld_u32(rdram, list + HudList::count) - 1);
}

// The list of a mode, or 0 for a mode that has none.
uint32_t mode_list(uint8_t* rdram, uint32_t table, uint32_t mode) {
    return mode < hud::modes ? ld_u32(rdram, table + 4 * mode) : 0;
}

void enter(uint8_t* rdram, CpuContext* ctx, uint32_t table, uint32_t element, uint32_t mode, int32_t key) {
    const uint32_t list = mode_list(rdram, table, mode);
    if (list == 0) return;
    const uint32_t slot = call_u32(rdram, ctx, func_8003C2A0, {HudSlot::size});
    st_s32(rdram, slot + HudSlot::key, key);
    st_u32(rdram, slot + HudSlot::element, element);
    const uint32_t head = ld_u32(rdram, list + HudList::head);
    uint32_t n = ld_u32(rdram, head + HudListNode::next);
    for (; n != head; n = ld_u32(rdram, n + HudListNode::next)) {
        const int32_t k = ld_s32(rdram, ld_u32(rdram, n + HudListNode::value) + HudSlot::key);
        if (key >= -32768 && key < k) break;
    }
    link_before(rdram, ctx, list, n, slot);
}

// Removes the first node of the list whose slot holds the element; false when none.
bool remove_first(uint8_t* rdram, CpuContext* ctx, uint32_t list, uint32_t element) {
    const uint32_t head = ld_u32(rdram, list + HudList::head);
    for (uint32_t n = ld_u32(rdram, head + HudListNode::next); n != head; n = ld_u32(rdram, n + HudListNode::next)) {
        if (ld_u32(rdram, ld_u32(rdram, n + HudListNode::value) + HudSlot::element) == element) {
            unlink(rdram, ctx, list, n);
            return true;
        }
    }
    return false;
}

void leave(uint8_t* rdram, CpuContext* ctx, uint32_t table, uint32_t element, uint32_t mode) {
    const uint32_t list = mode_list(rdram, table, mode);
    if (list != 0) remove_first(rdram, ctx, list, element);
}

void broadcast(uint8_t* rdram, CpuContext* ctx, uint32_t entry, bool with_arg, uint32_t arg) {
    const uint32_t main = ld_u32(rdram, hud::main_list);
    if (main == 0) return; // no element built yet
    walk(rdram, ctx, main, [&](uint32_t element) {
        const BoundEntry b = bind_entry(rdram, element, HudElement::vtable, entry);
        if (with_arg)
            call(rdram, ctx, b.function, {b.self, arg});
        else
            call(rdram, ctx, b.function, {b.self});
    });
}

} // namespace

// Constructor: builds the registry on first use and appends the element to the main list.
VESK_FUNC(ovl1_func_80163080) {
    const uint32_t element = reg_u32(ctx, a0);
    if (ld_u32(rdram, hud::built) == 0) {
        st_u32(rdram, hud::main_list, make_list(rdram, ctx));
        for (uint32_t i = 0; i < hud::modes; ++i) {
            st_u32(rdram, hud::update_lists + 4 * i, make_list(rdram, ctx));
            st_u32(rdram, hud::draw_lists + 4 * i, make_list(rdram, ctx));
        }
        st_u32(rdram, hud::built, 1);
    }
    st_u32(rdram, element + HudElement::word0, 0);
    st_u32(rdram, element + HudElement::vtable, HudElement::base_vtable);
    const uint32_t main = ld_u32(rdram, hud::main_list);
    link_before(rdram, ctx, main, ld_u32(rdram, main + HudList::head), element);
    ret_u32(ctx, element);
}

// Destructor: out of the main list and every mode list; the storage goes when bit 0 of a1 is set.
VESK_FUNC(ovl1_func_80163210) {
    const uint32_t element = reg_u32(ctx, a0);
    const uint32_t flags = reg_u32(ctx, a1);
    st_u32(rdram, element + HudElement::vtable, HudElement::base_vtable);
    const uint32_t main = ld_u32(rdram, hud::main_list);
    const uint32_t head = ld_u32(rdram, main + HudList::head);
    for (uint32_t n = ld_u32(rdram, head + HudListNode::next); n != head; n = ld_u32(rdram, n + HudListNode::next)) {
        if (ld_u32(rdram, n + HudListNode::value) == element) {
            unlink(rdram, ctx, main, n);
            break;
        }
    }
    for (uint32_t m = 0; m < hud::modes; ++m) {
        while (remove_first(rdram, ctx, ld_u32(rdram, hud::update_lists + 4 * m), element)) {}
        while (remove_first(rdram, ctx, ld_u32(rdram, hud::draw_lists + 4 * m), element)) {}
    }
    if (flags & 1) call(rdram, ctx, func_8003C380, {element});
}

VESK_FUNC(ovl1_func_80163954) {
    enter(rdram, ctx, hud::update_lists, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_s32(ctx, a2));
}
VESK_FUNC(ovl1_func_80163B0C) {
    enter(rdram, ctx, hud::draw_lists, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_s32(ctx, a2));
}
VESK_FUNC(ovl1_func_80163CC4) { leave(rdram, ctx, hud::update_lists, reg_u32(ctx, a0), reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_80163DE4) { leave(rdram, ctx, hud::draw_lists, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

VESK_FUNC(ovl1_func_8016446C) {
    const uint32_t e = reg_u32(ctx, a0), m = reg_u32(ctx, a1), k = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80163954, {e, m, k});
    call(rdram, ctx, ovl1_func_80163B0C, {e, m, k});
}
VESK_FUNC(ovl1_func_80164430) {
    const uint32_t e = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80163CC4, {e, m});
    call(rdram, ctx, ovl1_func_80163DE4, {e, m});
}

// World-entry callbacks and the level broadcasts over the main list.
VESK_FUNC(ovl1_func_80163570) { broadcast(rdram, ctx, HudElement::entry_entry_created, true, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80163634) { broadcast(rdram, ctx, HudElement::entry_entry_removed, true, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_801636F8) {
    st_s32(rdram, hud::debug_number, 0);
    st_s32(rdram, hud::debug_y, 20);
    st_s32(rdram, hud::debug_x, 20);
    st_u32(rdram, hud::debug_font, ld_u32(rdram, hud::font_source));
    broadcast(rdram, ctx, HudElement::entry_setup, false, 0);
    call(rdram, ctx, ovl1_func_801278B8, {0x80163570u});
    call(rdram, ctx, ovl1_func_801278E4, {0x80163634u});
}
VESK_FUNC(ovl1_func_801637EC) { broadcast(rdram, ctx, HudElement::entry_level_start, false, 0); }
VESK_FUNC(ovl1_func_801638A0) { broadcast(rdram, ctx, HudElement::entry_extra, false, 0); }

// Update pass of a mode (a1 = the time step's bits).
VESK_FUNC(ovl1_func_80163F04) {
    const uint32_t mode = reg_u32(ctx, a0), step = reg_u32(ctx, a1);
    st_u32(rdram, hud::main_view, ingame::main_view);
    st_u32(rdram, hud::draw_context, ld_u32(rdram, ingame::main_view + 0x3C));
    const uint32_t list = mode_list(rdram, hud::update_lists, mode);
    if (list == 0) return;
    walk(rdram, ctx, list, [&](uint32_t slot) {
        const BoundEntry b =
            bind_entry(rdram, ld_u32(rdram, slot + HudSlot::element), HudElement::vtable, HudElement::entry_update);
        call(rdram, ctx, b.function, {b.self, step});
    });
}

// Draw pass of a mode: each element inside the port's wide-mode choice, the
// 2D depth put back after each.
VESK_FUNC(ovl1_func_80163FEC) {
    const uint32_t mode = reg_u32(ctx, a0);
    const uint32_t depth = ld_u32(rdram, hud::draw_depth);
    const uint32_t list = mode_list(rdram, hud::draw_lists, mode);
    if (list != 0) {
        walk(rdram, ctx, list, [&](uint32_t slot) {
            const uint32_t element = ld_u32(rdram, slot + HudSlot::element);
            vd::choose_wide_mode(rdram, element);
            const BoundEntry b = bind_entry(rdram, element, HudElement::vtable, HudElement::entry_draw);
            call(rdram, ctx, b.function, {b.self});
            vd::end_wide_mode(rdram);
            st_u32(rdram, hud::draw_depth, depth);
        });
    }
    const int32_t number = ld_s32(rdram, hud::debug_number);
    if (number > 0) {
        call(rdram, ctx, ovl1_func_8012AFB8,
             {ld_u32(rdram, hud::draw_context), number, static_cast<int32_t>(ld_s16(rdram, hud::debug_at_x)),
              static_cast<int32_t>(ld_s16(rdram, hud::debug_at_y)), 0x250001u});
        st_s32(rdram, hud::debug_number, 0);
    }
}

VESK_FUNC(ovl1_func_80164364) { call(rdram, ctx, ovl1_func_80163FEC, {ld_u32(rdram, ingame::camera_mode)}); }
VESK_FUNC(ovl1_func_80164388) {
    call(rdram, ctx, ovl1_func_80163F04, {ld_u32(rdram, ingame::camera_mode), ld_u32(rdram, LevelTimer::step)});
}
VESK_FUNC(ovl1_func_801643B4) { call(rdram, ctx, ovl1_func_801638A0); }

// Level start: the broadcast, then whether the player's class is of kind 2
// (no player object: 0).
VESK_FUNC(ovl1_func_801643D0) {
    call(rdram, ctx, ovl1_func_801637EC);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    uint32_t flag = 0;
    if (player != 0) flag = ld_u16(rdram, ld_u32(rdram, player + player_class) + class_kind_word) == 2 ? 1 : 0;
    st_u8(rdram, Session::cockpit_flag, static_cast<uint8_t>(flag));
    ret_u32(ctx, flag);
}
VESK_FUNC(ovl1_func_80164414) { call(rdram, ctx, ovl1_func_801636F8); }
VESK_FUNC(ovl1_func_8016440C) {}
VESK_FUNC(ovl1_func_801644C0) { st_u32(rdram, hud::debug_number, reg_u32(ctx, a1)); }
