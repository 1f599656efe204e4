// The moving and fixed collision lists, their shared walk, the creation and
// removal callbacks that keep them, and the motion records' defaults.
#include "records/graphics.h"
#include "records/scene.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t one_value = 0x8011015C;          // f32 default +0x04 and +0x0C
constexpr uint32_t default_second = 0x80110160;     // f32
constexpr uint32_t divide_floor = 0x80110164;       // f32 divisors must exceed it
constexpr uint32_t inverse_numerator = 0x80110168;  // f32
constexpr uint32_t default_ratio = 0x8011016C;      // f32
constexpr uint32_t body_parameter = 0x80110400;     // f32 both parameters of a new body

uint32_t node_of(uint8_t* rdram, uint32_t e) { return ld_u32(rdram, e + WorldEntry::node); }

uint32_t cursor_value(uint8_t* rdram) {
    const uint32_t c = ld_u32(rdram, CollisionLists::cursor);
    return c != 0 ? ld_u32(rdram, c + ListLink::value) : 0;
}

void zero_words(uint8_t* rdram, uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, at + 4 * i, 0);
}

} // namespace

// Level start: both lists empty, then the entry callbacks that keep them.
VESK_FUNC(ovl1_func_80121968) {
    zero_words(rdram, CollisionLists::moving_head, 4);
    call(rdram, ctx, ovl1_func_801278B8, {0x80121D1Cu});
    call(rdram, ctx, ovl1_func_801278E4, {0x801219B4u});
}

// Removal: the entry's link leaves its list; a walk standing on it moves on first.
VESK_FUNC(ovl1_func_801219B4) {
    const uint32_t e = reg_u32(ctx, a0);
    if (e == 0 || ld_u8(rdram, e + WorldEntry::collides) == 0) return;
    const bool moving = call_u32(rdram, ctx, ovl1_func_801296D4, {node_of(rdram, e)}) != 0;
    // The kind picks the list; when it changed since the entry was listed, the
    // entry is in the other one, and no list may keep a destroyed entry.
    for (const uint32_t head : {moving ? CollisionLists::moving_head : CollisionLists::fixed_head,
                                moving ? CollisionLists::fixed_head : CollisionLists::moving_head}) {
        uint32_t l = ld_u32(rdram, head);
        while (l != 0 && ld_u32(rdram, l + ListLink::value) != e) l = ld_u32(rdram, l + ListLink::next);
        if (l == 0) continue;
        if (l == ld_u32(rdram, CollisionLists::cursor)) call(rdram, ctx, ovl1_func_80121C10, {});
        call(rdram, ctx, ovl1_func_8013195C, {head, l});
        return;
    }
}

// MotionRecord reset; the owner's bytes stay.
VESK_FUNC(ovl1_func_80121A74) {
    const uint32_t m = reg_u32(ctx, a0);
    st_u32(rdram, m + MotionRecord::word_00, 0);
    st_u32(rdram, m + MotionRecord::word_04, 0);
    st_u32(rdram, m + MotionRecord::word_6c, 0);
    st_u32(rdram, m + MotionRecord::word_70, 0);
    st_u32(rdram, m + MotionRecord::word_74, 0);
    call(rdram, ctx, ovl1_func_80122170, {m + MotionRecord::props});
}

// First entry of a walk: the moving list's, or the fixed list's when none move.
VESK_FUNC(ovl1_func_80121BBC) {
    const uint32_t head = ld_u32(rdram, CollisionLists::moving_head) != 0 ? CollisionLists::moving_head
                                                                          : CollisionLists::fixed_head;
    st_u32(rdram, CollisionLists::cursor_list, head);
    st_u32(rdram, CollisionLists::cursor, ld_u32(rdram, head));
    ret_u32(ctx, cursor_value(rdram));
}

// Next entry of the walk; the moving list runs on into the fixed list.
VESK_FUNC(ovl1_func_80121C10) {
    uint32_t c = ld_u32(rdram, CollisionLists::cursor);
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    c = ld_u32(rdram, c + ListLink::next);
    if (c == 0 && ld_u32(rdram, CollisionLists::cursor_list) == CollisionLists::moving_head) {
        st_u32(rdram, CollisionLists::cursor_list, CollisionLists::fixed_head);
        c = ld_u32(rdram, CollisionLists::fixed_head);
    }
    st_u32(rdram, CollisionLists::cursor, c);
    ret_u32(ctx, cursor_value(rdram));
}

// Creation: classify, then list the entry; a fixed entry gets its one box now.
VESK_FUNC(ovl1_func_80121D1C) {
    const uint32_t e = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80121E00, {e});
    if (ld_u8(rdram, e + WorldEntry::collides) == 0) return;
    const bool moving = call_u32(rdram, ctx, ovl1_func_801296D4, {node_of(rdram, e)}) != 0;
    const uint32_t head = moving ? CollisionLists::moving_head : CollisionLists::fixed_head;
    const uint32_t l = call_u32(rdram, ctx, ovl1_func_801318F8, {ld_u32(rdram, head), 0u, e});
    if (l != 0) st_u32(rdram, head, l);
    if (!moving) call(rdram, ctx, ovl1_func_80121F90, {e});
}

// Collision flag by the root node's kind; composite kinds get their tree's classes normalised.
VESK_FUNC(ovl1_func_80121E00) {
    const uint32_t e = reg_u32(ctx, a0);
    const uint32_t root = node_of(rdram, e);
    switch (ld_s32(rdram, root + SceneNode::kind)) {
    case 1: case 3: case 4:
        st_u8(rdram, e + WorldEntry::collides, 1);
        break;
    case 7:
        st_u8(rdram, e + WorldEntry::collides, 0);
        break;
    case 2: case 5: case 6: case 8: case 10: case 13: case 14: case 15:
        st_u8(rdram, e + WorldEntry::collides, 1);
        st_u32(rdram, CollisionLists::default_class, CollisionClass::box);
        call(rdram, ctx, ovl1_func_80121E7C, {root, ModelDraw::identity_xf});
        break;
    default:
        break;
    }
}

// Class of every node of the chain and its descendants: only the sphere classes survive.
VESK_FUNC(ovl1_func_80121E7C) {
    for (uint32_t n = reg_u32(ctx, a0); n != 0; n = ld_u32(rdram, n + SceneNode::next_sibling)) {
        const uint32_t flags = ld_u32(rdram, n + SceneNode::flags);
        uint32_t cls = flags & CollisionClass::mask;
        if (cls == 0) cls = ld_u32(rdram, CollisionLists::default_class);
        if (cls == CollisionClass::none || ld_s32(rdram, n + SceneNode::kind) == 0x37 || (flags & 1) != 0) {
            cls = CollisionClass::none;
        } else if (cls != CollisionClass::sphere && cls != CollisionClass::small_sphere) {
            cls = CollisionClass::none;
        }
        st_u32(rdram, n + SceneNode::flags, (flags & 0xFFFF0FFFu) | cls);
        const uint32_t first = ld_u32(rdram, n + SceneNode::first_child);
        if (first != 0) call(rdram, ctx, ovl1_func_80121E7C, {first, n + SceneNode::local});
    }
}

// Box of an entry: its world centre minus and plus its radius.
VESK_FUNC(ovl1_func_80121F90) {
    const uint32_t e = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t s = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80127EDC, {s, e});
    const float r = ld_f32(rdram, s + 12);
    for (uint32_t i = 0; i < 3; ++i) {
        const float c = ld_f32(rdram, s + 4 * i);
        st_f32(rdram, e + WorldEntry::box_min + 4 * i, c - r);
        st_f32(rdram, e + WorldEntry::box_max + 4 * i, c + r);
    }
}

// BodyProps defaults.
VESK_FUNC(ovl1_func_80122170) {
    const uint32_t p = reg_u32(ctx, a0);
    zero_words(rdram, p, BodyProps::size / 4);
    st_u32(rdram, p + BodyProps::inverse, ld_u32(rdram, one_value));
    st_u32(rdram, p + BodyProps::word_0c, ld_u32(rdram, one_value));
    st_u32(rdram, p + BodyProps::second, ld_u32(rdram, default_second));
}

// The two parameters and the quotients taken from them; tiny divisors are skipped.
VESK_FUNC(ovl1_func_801221DC) {
    const uint32_t p = reg_u32(ctx, a0);
    const float x = reg_f32_bits(ctx, a1), y = reg_f32_bits(ctx, a2);
    const float floor = ld_f32(rdram, divide_floor);
    st_f32(rdram, p + BodyProps::first, x);
    if (x > floor) st_f32(rdram, p + BodyProps::inverse, ld_f32(rdram, inverse_numerator) / x);
    st_f32(rdram, p + BodyProps::second, y);
    if (y > floor) {
        st_f32(rdram, p + BodyProps::ratio, x / y);
    } else {
        st_u32(rdram, p + BodyProps::ratio, ld_u32(rdram, default_ratio));
    }
}

// A new PhysicsBody, or 0 when the heap is full.
VESK_FUNC(ovl1_func_8012A1E0) {
    const uint32_t b = call_u32(rdram, ctx, func_8002C5CC, {PhysicsBody::size});
    if (b == 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, func_8002A0FC, {b, 0u, PhysicsBody::size});
    call(rdram, ctx, ovl1_func_80121A74, {b + PhysicsBody::motion});
    call(rdram, ctx, ovl1_func_80122170, {b + PhysicsBody::props});
    const uint32_t param = ld_u32(rdram, body_parameter);
    call(rdram, ctx, ovl1_func_801221DC, {b + PhysicsBody::props, param, param});
    for (uint32_t off : {0xC4u, 0xD0u, 0xD4u, 0xD8u, 0xDCu, 0xE0u, 0xE4u, 0xE8u, 0xECu, 0xF0u, 0x100u, 0x104u, 0x10Cu})
        st_u32(rdram, b + off, 0);
    ret_u32(ctx, b);
}

VESK_FUNC(ovl1_func_8012A2C0) {}

VESK_FUNC(ovl1_func_8012A2C8) { call(rdram, ctx, func_8002C5F4, {reg_u32(ctx, a0)}); }
