// The classes a level uses, gathered into two lists by following each class's
// related classes, and the per-slot records made for them: a name, a cost, a
// range class and a serial number per class and record slot.
#include "translated_functions.h"

#include "records/family_a.h"
#include "records/navigation.h"
#include "records/objects.h"

namespace {

// ObjClassInfo fields read here.
constexpr uint32_t class_table = 0x04;      // u32 first word of the per-slot table
constexpr uint32_t class_table_size = 0x10; // s32 words in the table
constexpr uint32_t class_category = 0x18;   // u8
constexpr uint32_t class_kind = 0x1C;       // s32
constexpr uint32_t class_id = 0x26;         // u16, the name text starts here
constexpr uint32_t class_cost = 0x28;       // u8
constexpr uint32_t class_range = 0xB8;      // f32
constexpr uint32_t class_related = 0x168;   // 9 x u32
constexpr uint32_t gameobj_class = 0x70;    // u32 of a GameObj

constexpr uint32_t list_a = 0x802D6870, list_b = 0x802D6880;
constexpr uint32_t serial_mode = 0x801FC238, last_serial = 0x802D6900, fixed_serial = 0x802D690A;
constexpr uint32_t class_1d = 0x802D6904, plain_word = 0x802D68CC;
constexpr uint32_t start_ids = 0x801FC224, hud_classes = 0x801C0698, hud_row = 0x34;
constexpr uint32_t range_limit = 0x8011F380;
constexpr uint32_t update_item = 0x802D6890, update_vtable = 0x8011F400;
constexpr uint32_t record_vtable = 0x8011F3EC, link_vtable = 0x8011F3DC;
constexpr uint32_t shared_pair = 0x802D68E0, shared_pair_b = 0x802D68F8;

bool linked_category(uint8_t c) { return c == 0x14 || c == 0x0B || c == 0x22; }

uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }

// The word of the current slot in a class's table; 0 when the class has no
// table or the slot lies beyond it (a class built before the slot was handed out).
uint32_t slot_word(uint8_t* rdram, uint32_t cls) {
    const uint32_t table = ld_u32(rdram, cls + class_table);
    const int32_t slot = ld_s32(rdram, WordTable::last_index);
    if (table == 0 || slot < 0 || slot >= ld_s32(rdram, cls + class_table_size)) return 0;
    return table + 4 * static_cast<uint32_t>(slot);
}

uint16_t next_serial(uint8_t* rdram) {
    if (ld_s32(rdram, serial_mode) != 0) return ld_u16(rdram, fixed_serial);
    const int32_t s = ld_s32(rdram, last_serial) + 1;
    st_s32(rdram, last_serial, s);
    return static_cast<uint16_t>(s);
}

// The class's name cut after 8 characters at to, and a copy of it at copy.
void put_name(uint8_t* rdram, CpuContext* ctx, uint32_t cls, uint32_t to, uint32_t copy) {
    uint32_t i = 0;
    for (; i < 8; ++i) {
        const uint8_t b = ld_u8(rdram, cls + class_id + i);
        st_u8(rdram, to + i, b);
        if (b == 0) break;
    }
    st_u8(rdram, to + 8, 0);
    call(rdram, ctx, func_80057170, {copy, to});
}

void append(uint8_t* rdram, CpuContext* ctx, uint32_t vec, uint32_t value) {
    const uint32_t begin = ld_u32(rdram, vec + WordVector::begin), end = ld_u32(rdram, vec + WordVector::end);
    if (begin != 0 && end != ld_u32(rdram, vec + WordVector::limit)) {
        st_u32(rdram, end, value);
        st_u32(rdram, vec + WordVector::end, end + 4);
        return;
    }
    const uint32_t size = begin == 0 ? 0 : (end - begin) / 4;
    const uint32_t cap = begin == 0 ? 1 : size < 2 ? size + 1 : size * 2;
    const uint32_t fresh = alloc(rdram, ctx, cap * 4);
    for (uint32_t i = 0; i < size; ++i) st_u32(rdram, fresh + 4 * i, ld_u32(rdram, begin + 4 * i));
    st_u32(rdram, fresh + 4 * size, value);
    if (begin != 0) call(rdram, ctx, func_8003C380, {begin});
    st_u32(rdram, vec + WordVector::begin, fresh);
    st_u32(rdram, vec + WordVector::end, fresh + 4 * (size + 1));
    st_u32(rdram, vec + WordVector::limit, fresh + 4 * cap);
}

void add(uint8_t* rdram, CpuContext* ctx, uint32_t cls) {
    if (cls != 0) call(rdram, ctx, ovl1_func_801B6DD4, {cls, 0u});
}

// The slot record of a class for the current slot, made when missing; 0 without a slot.
uint32_t slot_record(uint8_t* rdram, CpuContext* ctx, uint32_t cls) {
    const uint32_t w = slot_word(rdram, cls);
    if (w == 0) return 0;
    uint32_t rec = ld_u32(rdram, w);
    if (rec == 0) {
        rec = call_u32(rdram, ctx, ovl1_func_801B6780, {alloc(rdram, ctx, SlotRecord::size), cls});
        st_u32(rdram, w, rec);
    }
    return rec;
}

void empty_vector(uint8_t* rdram, uint32_t vec) {
    for (uint32_t f : {WordVector::begin, WordVector::end, WordVector::limit}) st_u32(rdram, vec + f, 0);
}

} // namespace

// Static set-up: the module's update item, its empty vectors and the route sample class.
VESK_FUNC(ovl1_func_801B7740) {
    call(rdram, ctx, ovl1_func_8016C4C0, {update_item});
    st_u32(rdram, update_item + 0x24, update_vtable);
    st_s32(rdram, update_item + 4, 20);
    for (uint32_t v : {list_a, list_b, RouteSampleController::pending}) empty_vector(rdram, v);
    call(rdram, ctx, ovl1_func_801B4210, {RouteSampleController::descriptor, RouteSampleController::class_id, 0x801B7A2Cu});
}

// Adds class a0 (reached through a1) to its list and follows its related classes.
VESK_FUNC(ovl1_func_801B6DD4) {
    const uint32_t cls = reg_u32(ctx, a0), parent = reg_u32(ctx, a1);
    const uint32_t vec = linked_category(ld_u8(rdram, cls + class_category)) ? list_a : list_b;
    const uint32_t end = ld_u32(rdram, vec + WordVector::end);
    for (uint32_t p = ld_u32(rdram, vec + WordVector::begin); p != 0 && p != end; p += 4) {
        const uint32_t e = ld_u32(rdram, p);
        if (ld_u32(rdram, e) != cls) continue;
        if (ld_u32(rdram, e + 4) == 0) st_u32(rdram, e + 4, parent);
        return;
    }
    const uint32_t e = alloc(rdram, ctx, 8);
    st_u32(rdram, e, cls);
    st_u32(rdram, e + 4, parent);
    append(rdram, ctx, vec, e);
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t r = ld_u32(rdram, cls + class_related + 4 * i);
        if (r == 0) continue;
        const int32_t kind = ld_s32(rdram, r + class_kind);
        if (kind != 5 && kind != 7) call(rdram, ctx, ovl1_func_801B6DD4, {r, cls});
    }
}

// Builds the class lists of the level.
VESK_FUNC(ovl1_func_801B7284) {
    for (uint32_t k = 0; k < 2; ++k) add(rdram, ctx, call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, start_ids + 2 * k))}));
    for (uint32_t row = 0; row < 10; ++row)
        for (uint32_t k = 0; k < 10; ++k) add(rdram, ctx, ld_u32(rdram, hud_classes + row * hud_row + 4 * k));
    const uint32_t objs = ld_u32(rdram, ObjPool::active_list);
    if (objs != 0) {
        for (uint32_t p = ld_u32(rdram, objs + 4); p != 0 && p != ld_u32(rdram, objs + 8); p += 4) {
            const uint32_t obj = ld_u32(rdram, p);
            const uint32_t cls = obj == 0 ? 0 : ld_u32(rdram, obj + gameobj_class);
            if (cls == 0) continue;
            const int32_t kind = ld_s32(rdram, cls + class_kind);
            if (kind == 1 || kind == 6) add(rdram, ctx, cls);
        }
    }
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_8017BA04, {0x1Du});
    st_u32(rdram, class_1d, c);
    add(rdram, ctx, c);
}

// Frees the storage of the three vectors.
VESK_FUNC(ovl1_func_801B7674) {
    for (uint32_t v : {list_a, list_b, RouteSampleController::pending}) {
        call(rdram, ctx, func_8003C380, {ld_u32(rdram, v + WordVector::begin)});
        empty_vector(rdram, v);
    }
}

// v0 = the serial number of class a0's record in the current slot.
VESK_FUNC(ovl1_func_801B73BC) {
    const uint32_t cls = reg_u32(ctx, a0);
    if (linked_category(ld_u8(rdram, cls + class_category))) {
        const uint32_t rec = call_u32(rdram, ctx, ovl1_func_801B693C, {cls, 0u});
        ret_u32(ctx, rec == 0 ? 0 : ld_u16(rdram, rec));
        return;
    }
    const uint32_t rec = slot_record(rdram, ctx, cls);
    ret_u32(ctx, rec == 0 ? 0 : ld_u16(rdram, rec + SlotRecord::serial));
}

// v0 = the record part of the slot record of list B's class a0.
VESK_FUNC(ovl1_func_801B78E4) {
    const int32_t i = reg_s32(ctx, a0);
    const uint32_t begin = ld_u32(rdram, list_b + WordVector::begin);
    const int32_t size = begin == 0 ? 0 : static_cast<int32_t>((ld_u32(rdram, list_b + WordVector::end) - begin) / 4);
    if (i < 0 || i >= size) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t rec = slot_record(rdram, ctx, ld_u32(rdram, ld_u32(rdram, begin + 4 * static_cast<uint32_t>(i))));
    ret_u32(ctx, rec == 0 ? 0 : rec + 4);
}

// v0 = the record linked to class a0 in the current slot; links a1 when given.
VESK_FUNC(ovl1_func_801B693C) {
    const uint32_t cls = reg_u32(ctx, a0), rec = reg_u32(ctx, a1);
    const uint32_t w = slot_word(rdram, cls);
    if (w != 0 && ld_u32(rdram, w) != 0) {
        ret_u32(ctx, ld_u32(rdram, ld_u32(rdram, w) + 4));
        return;
    }
    if (rec == 0) {
        const uint32_t pw = slot_word(rdram, FamilyAObj::fallback_class);
        ret_u32(ctx, pw == 0 || ld_u32(rdram, pw) == 0 ? 0 : ld_u32(rdram, ld_u32(rdram, pw) + 4));
        return;
    }
    if (w == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t link = alloc(rdram, ctx, 8);
    st_u32(rdram, link, link_vtable);
    st_u32(rdram, link + 4, rec);
    st_u32(rdram, w, link);
    st_u16(rdram, rec, next_serial(rdram));
    for (uint32_t off : {0x04u, 0x08u, 0x2Cu, 0x30u}) st_u32(rdram, rec + off, 0);
    for (uint32_t off : {0x0Cu, 0x0Eu, 0x10u, 0x16u, 0x18u}) st_u16(rdram, rec + off, 0);
    st_u32(rdram, rec + 0x20, ld_u8(rdram, cls + class_cost));
    const bool linked = linked_category(ld_u8(rdram, cls + class_category));
    st_u32(rdram, rec + 0x24, (ld_u32(rdram, rec + 0x24) & 0x3FFFFFFFu) | (linked ? 0x40000000u : 0u));
    put_name(rdram, ctx, cls, rec + 0x40, rec + 0x60);
    ret_u32(ctx, rec);
}

// Slot record constructor: a0 = 0x8C-byte block, a1 = class.
VESK_FUNC(ovl1_func_801B6780) {
    const uint32_t r = reg_u32(ctx, a0), cls = reg_u32(ctx, a1);
    st_u32(rdram, r + SlotRecord::vtable, record_vtable);
    st_u32(rdram, r + 0x08, 1);
    st_u32(rdram, r + 0x0C, shared_pair);
    st_u32(rdram, shared_pair, 1);
    st_u32(rdram, shared_pair + 4, shared_pair_b);
    st_u32(rdram, shared_pair_b, 1);
    st_u32(rdram, shared_pair_b + 4, 1);
    put_name(rdram, ctx, cls, r + SlotRecord::name, r + SlotRecord::name_copy);
    const int32_t kind = ld_s32(rdram, cls + class_kind);
    const uint16_t id = ld_u16(rdram, cls + class_id);
    const float range = ld_f32(rdram, cls + class_range);
    uint8_t range_class = 0;
    if (!(kind == 2 || kind == 5 || kind == 7 || id == 0x0B || id == 0x10B || id == 0x130 || id == 0x16F ||
          range < 0.0f || range > ld_f32(rdram, range_limit)))
        range_class = static_cast<uint8_t>(trunc_to_s32(range) >> 5);
    st_u8(rdram, r + SlotRecord::range_class, range_class);
    st_u16(rdram, r + SlotRecord::cost, ld_u8(rdram, cls + class_cost));
    st_u16(rdram, r + SlotRecord::serial, next_serial(rdram));
    for (uint32_t off : {0x60u, 0x62u, 0x64u, 0x6Au, 0x6Cu}) st_u16(rdram, r + off, 0);
    st_u32(rdram, r + SlotRecord::flags, ld_u32(rdram, r + SlotRecord::flags) & 0x3FFFFFFFu);
    st_u32(rdram, r + 0x78, ld_u8(rdram, cls + class_category) == 0x25 ? 3 : 0);
    for (uint32_t off : {0x7Cu, 0x80u, 0x84u, 0x88u}) st_u32(rdram, r + off, 0);
    ret_u32(ctx, r);
}

VESK_FUNC(ovl1_func_801B7980) { ret_u32(ctx, ld_u32(rdram, plain_word)); }

namespace {

uint32_t active_begin(uint8_t* rdram) {
    const uint32_t v = ld_u32(rdram, ObjPool::active_list);
    return v == 0 ? 0 : ld_u32(rdram, v + 4);
}

void start_iterator(uint8_t* rdram, uint32_t it, uint32_t mode, uint32_t filter) {
    st_u32(rdram, it, active_begin(rdram));
    st_u32(rdram, it + 4, mode);
    st_u32(rdram, it + 8, filter);
}

} // namespace

VESK_FUNC(ovl1_func_801B7990) {
    start_iterator(rdram, reg_u32(ctx, a0), 1, reg_u32(ctx, a1));
    ret_s32(ctx, 1);
}
VESK_FUNC(ovl1_func_801B79B0) {
    start_iterator(rdram, reg_u32(ctx, a0), 1, 0xFFFFFFFFu);
    ret_s32(ctx, -1);
}
VESK_FUNC(ovl1_func_801B79D4) {
    start_iterator(rdram, reg_u32(ctx, a0), 0, reg_u32(ctx, a1));
    ret_u32(ctx, active_begin(rdram));
}
VESK_FUNC(ovl1_func_801B79F0) {
    start_iterator(rdram, reg_u32(ctx, a0), 0, 0xFFFFFFFFu);
    ret_s32(ctx, -1);
}
