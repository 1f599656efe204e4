// Two class units over the weapons' record families: a weapon class whose
// default reach follows the ordnance it fires, with a list of ids it owns, and
// the launcher-part class with its range, muzzle effect and ordnance.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"

namespace {

using namespace class_units;

namespace wc {
constexpr uint32_t vtable = 0x24;    // u32
constexpr uint32_t ordnance = 0x0C;  // u32 ordnance-class record or 0
constexpr uint32_t base_word = 0x14; // u32; its low half is a default
constexpr uint32_t reach = 0x28;     // f32
constexpr uint32_t count = 0x44;     // s32
constexpr uint32_t list = 0x48;      // u32
constexpr uint32_t ord_a = 0x28, ord_speed = 0x2C; // f32 of the ordnance-class record
} // namespace wc

constexpr ProtoValue weapon_values[] = {{0x12, 2, 60}, {0x28, 4, 0}, {0x40, 2, 0}, {0x42, 2, 0}, {0x44, 4, 0}, {0x48, 4, 0},
                                        {0x2C, 4, 0, 0x8011A918, 0x8011A924}, {0x30, 4, 0, 0x8011A91C, 0x8011A928},
                                        {0x34, 4, 0, 0x8011A920, 0x8011A92C}};
constexpr Unit weapon{.vtable = 0x8011A900, .prototype = 0x801F8250, .parent_proto = ovl1_func_801ABAD0,
                      .parent_ctor = ovl1_func_801ABD28, .parent_dtor = ovl1_func_801AC408, .category = 0x1A,
                      .key = 0x4F, .values = weapon_values, .record_size = 0x4C, .object_size = 0xB0,
                      .object_ctor = ovl1_func_801A6A50, .ctor_for_create = ovl1_func_8017CBD0, .vtable_at = wc::vtable,
                      .category_at = 0x04, .key_at = 0x06, .heap_objects = true};

constexpr ProtoValue part_values[] = {{0x24, 4, 10}, {0x68, 4, 0}, {0x6C, 4, 0}, {0x64, 4, 0, 0x8011A9E8, 0x8011A9EC}};
constexpr Field part_fields[] = {{0x64, Read::f32, 0xA3},
                                 {0x68, Read::u16_ref, 0xA4, ovl1_func_80165C84},
                                 {0x6C, Read::u16_ref, 0xA5, ovl1_func_801A0644}};
constexpr Unit part{.vtable = 0x8011A9D0, .prototype = 0x801F85C0, .parent_proto = ovl1_func_8019E880,
                    .parent_ctor = ovl1_func_8019E848, .parent_dtor = ovl1_func_8019E824, .category = 0x1E, .key = 0x3E,
                    .values = part_values, .fields = part_fields, .record_size = 0x70, .object_size = 0x94,
                    .object_ctor = ovl1_func_80173818, .vtable_at = 0x44, .category_at = 0x04, .key_at = 0x06,
                    .heap_objects = true};

// The prototype's +0x38 and +0x3C take the base word as the base constructor left it.
void weapon_proto(uint8_t* rdram, CpuContext* ctx, uint32_t r, bool from_static) {
    call(rdram, ctx, ovl1_func_801ABAD0, {r});
    apply_values(rdram, weapon, r, from_static);
    st_u32(rdram, r + 0x38, ld_u32(rdram, r + wc::base_word));
    st_u32(rdram, r + 0x3C, ld_u32(rdram, r + wc::base_word));
}

// Weapon-class constructor. A negative count of the list counts as none.
void weapon_ctor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801ABD28, {r, p, id});
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), local = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    st_u32(rdram, r + wc::vtable, weapon.vtable);
    const uint32_t ord = ld_u32(rdram, r + wc::ordnance);
    st_f32(rdram, r + wc::reach, ord != 0 ? ld_f32(rdram, ord + wc::ord_a) * ld_f32(rdram, ord + wc::ord_speed) : 0.0f);
    const auto f32 = [&](uint32_t tag, uint32_t off, uint32_t deflt) {
        call(rdram, ctx, ovl1_func_80174398, {cursor, tag, r + off, deflt});
    };
    const auto u16 = [&](uint32_t tag, uint32_t to, uint32_t deflt) {
        st_u16(rdram, to, static_cast<uint16_t>(deflt));
        call(rdram, ctx, ovl1_func_80174230, {cursor, tag, to, deflt});
    };
    f32(0x71, wc::reach, ld_u32(rdram, r + wc::reach));
    f32(0x20, 0x2C, ld_u32(rdram, p + 0x2C));
    f32(0x72, 0x30, ld_u32(rdram, p + 0x30));
    f32(0x73, 0x34, ld_u32(rdram, p + 0x34));
    u16(0x74, r + 0x40, ld_u16(rdram, p + 0x40));
    u16(0x75, local, ld_u16(rdram, r + 0x16));
    st_u32(rdram, r + 0x38, ld_u16(rdram, local));
    u16(0x76, r + 0x42, ld_u16(rdram, p + 0x42));
    u16(0x77, local, ld_u16(rdram, r + 0x16));
    st_u32(rdram, r + 0x3C, ld_u16(rdram, local));
    call(rdram, ctx, ovl1_func_80174424, {cursor, 0x139u, r + wc::count, 0u});
    if (ld_s32(rdram, r + wc::count) < 0) st_s32(rdram, r + wc::count, 0);
    const uint32_t n = ld_u32(rdram, r + wc::count);
    const uint32_t list = call_u32(rdram, ctx, func_8003C310, {mul32(n, 4)});
    st_u32(rdram, r + wc::list, list);
    for (uint32_t i = 0; i < n; ++i) {
        u16(0x12E + i, local, 0);
        st_u32(rdram, list + 4 * i, ld_u16(rdram, local));
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}

void weapon_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t flags) {
    st_u32(rdram, r + wc::vtable, weapon.vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, r + wc::list)});
    call(rdram, ctx, ovl1_func_801AC408, {r, flags});
}

} // namespace

// Weapon class 0x8011A900; its constructor has a second entry one word earlier.
VESK_FUNC(ovl1_func_8017CBCC) { weapon_ctor(rdram, ctx); }
VESK_FUNC(ovl1_func_8017CBD0) { weapon_ctor(rdram, ctx); }
VESK_FUNC(ovl1_func_8017CD78) { weapon_proto(rdram, ctx, weapon.prototype, true); }
VESK_FUNC(ovl1_func_8017CE0C) { weapon_dtor(rdram, ctx, weapon.prototype, 2); }
VESK_FUNC(ovl1_func_8017CE50) { create_object(rdram, ctx, weapon); }
VESK_FUNC(ovl1_func_8017CE94) { create_class(rdram, ctx, weapon); }
VESK_FUNC(ovl1_func_8017CED8) { weapon_dtor(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_8017CF24) {
    const uint32_t r = reg_u32(ctx, a0);
    weapon_proto(rdram, ctx, r, false);
    ret_u32(ctx, r);
}

// Launcher-part class 0x8011A9D0.
VESK_FUNC(ovl1_func_8017DA50) { static_ctor(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DAB4) { static_dtor(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DAE4) { create_object(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DB28) { create_class(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DC28) { dtor(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DC4C) { ctor(rdram, ctx, part); }
VESK_FUNC(ovl1_func_8017DD38) { proto_ctor(rdram, ctx, part); }
