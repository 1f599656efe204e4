// The class units of the craft classes: the driven-craft subclasses with the
// production craft and its production list, the craft units built on them
// (one with four lists of nine classes), and the classes whose records carry
// handling blocks.
#include "translated_functions.h"

#include <array>

#include "ingame/object_class_unit.h"
#include "records/objects.h"

namespace {

using namespace class_units;

constexpr uint32_t class_lookup_tag_base = 0xAC;

// Production list: nine class references from u16 ids, 0 for an id of 0.
constexpr std::array<Field, 9> production_list() {
    std::array<Field, 9> f{};
    for (uint32_t i = 0; i < 9; ++i) f[i] = {0x168 + 4 * i, Read::u16_ref, class_lookup_tag_base + i, ovl1_func_8017BA04, true};
    return f;
}

// Three handling blocks of 13 floats from parameters 0x7C.. in word order.
template <size_t Extra>
constexpr std::array<Field, 39 + Extra> handling(std::array<Field, Extra> more) {
    std::array<Field, 39 + Extra> f{};
    for (uint32_t i = 0; i < 39; ++i) f[i] = {0xFC + 4 * i, Read::f32, 0x7C + i};
    for (size_t i = 0; i < Extra; ++i) f[39 + i] = more[i];
    return f;
}

// The prototypes' handling words: the game-data float at an address, or 0.
constexpr std::array<ProtoValue, 40> handling_values(const uint32_t (&at)[39], uint32_t trailing_off, uint32_t trailing_at) {
    std::array<ProtoValue, 40> v{};
    for (uint32_t i = 0; i < 39; ++i) v[i] = {0xFC + 4 * i, 4, 0, at[i], at[i]};
    v[39] = {trailing_off, 4, 0, trailing_at, trailing_at};
    return v;
}

// --- driven-craft subclasses -------------------------------------------------

#define DRIVEN_PARENTS .parent_proto = ovl1_func_8017C8BC, .parent_ctor = ovl1_func_8017C480, .parent_dtor = ovl1_func_8017C898
#define PRODUCTION_PARENTS .parent_proto = ovl1_func_8017E664, .parent_ctor = ovl1_func_8017E51C, .parent_dtor = ovl1_func_8017E4F8
#define CRAFT_PARENTS .parent_proto = ovl1_func_8017AFAC, .parent_ctor = ovl1_func_8017AEF4, .parent_dtor = ovl1_func_8017AED0

void be0_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_u16(rdram, r + 0x144, 21);
    st_u16(rdram, r + 0x14A, 20);
    st_u16(rdram, r + 0x14C, 22);
}
constexpr ProtoValue be0_values[] = {{0x150, 4, 0, 0x8011AC00, 0x8011AC08}, {0x154, 4, 0, 0x8011AC04, 0x8011AC0C},
                                     {0x158, 4, 0, 0x8011AC04, 0x8011AC0C}};
constexpr Field be0_fields[] = {{0x150, Read::f32, 0xC3}, {0x154, Read::f32, 0x27}, {0x158, Read::f32, 0x28}};
constexpr Unit class_abe0{.vtable = 0x8011ABE0, .prototype = 0x801F9200, DRIVEN_PARENTS, .category = 0x2D, .key = 0x14,
                          .slot_first = 15, .slot_last = 24, .values = be0_values, .fields = be0_fields,
                          .record_size = 0x15C, .object_size = 0x284, .object_ctor = ovl1_func_80192550, .codes = be0_codes};

constexpr Unit class_a8e0{.vtable = 0x8011A8E0, .prototype = 0x801F80F0, .parent_proto = ovl1_func_80180098,
                          .parent_ctor = ovl1_func_8017FFDC, .parent_dtor = ovl1_func_8017FFB8, .category = 0x19,
                          .key = 0x10, .record_size = 0x15C, .object_size = 0x284, .object_ctor = ovl1_func_8018A134,
                          .codes = be0_codes};

void a930_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_u16(rdram, r + 0x144, 27);
    st_u16(rdram, r + 0x146, 28);
}
constexpr ProtoValue a930_values[] = {{0x150, 4, 0, 0x8011A950, 0x8011A95C}, {0x154, 4, 0, 0x8011A954, 0x8011A960},
                                      {0x158, 4, 0, 0x8011A958, 0x8011A964}};
constexpr Field a930_fields[] = {{0x150, Read::f32, 0x79}, {0x154, Read::f32, 0x7A}, {0x158, Read::f32, 0x7B}};
constexpr Unit class_a930{.vtable = 0x8011A930, .prototype = 0x801F82A0, DRIVEN_PARENTS, .category = 0x1C, .key = 0x16,
                          .slot_first = 15, .slot_last = 24, .values = a930_values, .fields = a930_fields,
                          .record_size = 0x15C, .object_size = 0x22C, .object_ctor = ovl1_func_8018A648, .codes = a930_codes};

// The production craft: its prototype clears the production list, its
// constructor fills it from the class lookup.
constexpr ProtoValue aa40_values[] = {
    {0x2A, 1, 0}, {0x120, 4, 0, 0x8011AA60, 0x8011AA6C}, {0x150, 4, 0, 0x8011AA64, 0x8011AA70},
    {0x154, 4, 0, 0x8011AA64, 0x8011AA70}, {0x158, 4, 0, 0x8011AA68, 0x8011AA74}, {0x15C, 4, 100}, {0x160, 4, 10},
    {0x164, 4, 0}, {0x168, 4, 0}, {0x16C, 4, 0}, {0x170, 4, 0}, {0x174, 4, 0}, {0x178, 4, 0}, {0x17C, 4, 0},
    {0x180, 4, 0}, {0x184, 4, 0}, {0x188, 4, 0}};
constexpr auto aa40_list = production_list();
constexpr std::array<Field, 15> aa40_fields = [] {
    std::array<Field, 15> f{};
    const Field head[6] = {{0x150, Read::f32, 0x27}, {0x154, Read::f32, 0x28}, {0x158, Read::f32, 0xA9},
                           {0x15C, Read::s32, 0xAA}, {0x160, Read::s32, 0xAB}, {0x164, Read::s32, 0x4F}};
    for (size_t i = 0; i < 6; ++i) f[i] = head[i];
    for (size_t i = 0; i < 9; ++i) f[6 + i] = aa40_list[i];
    return f;
}();
constexpr Unit production{.vtable = 0x8011AA40, .prototype = 0x801F87B0, DRIVEN_PARENTS, .category = 0x21, .key = 0x52,
                          .group = 6, .values = aa40_values, .fields = aa40_fields, .record_size = 0x194,
                          .object_size = 0x280, .object_ctor = ovl1_func_8018D538};

void aa80_codes(uint8_t* rdram, uint32_t r, int32_t) { st_u16(rdram, r + 0x14A, 32); }
constexpr Unit class_aa80{.vtable = 0x8011AA80, .prototype = 0x801F8950, PRODUCTION_PARENTS, .category = 0x22,
                          .key = 0x17, .slot_first = 1, .slot_last = 1, .record_size = 0x194, .object_size = 0x288,
                          .object_ctor = ovl1_func_8018D918, .codes = aa80_codes};

void aad0_codes(uint8_t* rdram, uint32_t r, int32_t id) {
    if (id == 113 || id == 114) st_u16(rdram, r + 0x144, 36);
    if (id == 403) st_u16(rdram, r + 0x144, 111);
    st_u16(rdram, r + 0x152, 109);
}
constexpr ProtoValue aad0_values[] = {{0x150, 2, 3}};
constexpr Field aad0_fields[] = {{0x150, Read::s32_low16, 0xBD}};
constexpr Unit class_aad0{.vtable = 0x8011AAD0, .prototype = 0x801F8BC0, DRIVEN_PARENTS, .category = 0x25, .key = 0x19,
                          .slot_first = 25, .slot_last = 34, .values = aad0_values, .fields = aad0_fields,
                          .record_size = 0x154, .object_size = 0x230, .object_ctor = ovl1_func_8018ECF4, .codes = aad0_codes};

constexpr Unit class_ac70{.vtable = 0x8011AC70, .prototype = 0x801F9510, DRIVEN_PARENTS, .category = 0x2F, .key = 0x12,
                          .slot_first = 5, .slot_last = 14, .record_size = 0x150, .object_size = 0x220,
                          .object_ctor = ovl1_func_80194048};

// --- craft units over the driven and production records ----------------------

void a4f0_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_u16(rdram, r + 0x144, 0x11);
    st_u16(rdram, r + 0x146, 0x13);
    st_u16(rdram, r + 0x14A, 0x12);
}
constexpr ProtoValue a4f0_values[] = {{0x150, 4, 0, 0x8011A510, 0x8011A514}, {0x154, 4, 0, 0x8011A510, 0x8011A514},
                                      {0x158, 4, 0}, {0x15C, 4, 1}};
constexpr Field a4f0_fields[] = {{0x150, Read::f32, 0x27}, {0x154, Read::f32, 0x28}, {0x15C, Read::s32, 0x29},
                                 {0x158, Read::u16_ref, 0x2A, ovl1_func_8017BA04, true}};
constexpr Unit class_a4f0{.vtable = 0x8011A4F0, .prototype = 0x801F7320, DRIVEN_PARENTS, .category = 0x0A, .key = 0x0F,
                          .slot_first = 5, .slot_last = 14, .values = a4f0_values, .fields = a4f0_fields,
                          .record_size = 0x160, .object_size = 0x224, .object_ctor = ovl1_func_80181F1C, .codes = a4f0_codes};

constexpr ProtoValue a520_values[] = {{0x194, 4, 0}};
constexpr Unit class_a520{.vtable = 0x8011A520, .prototype = 0x801F7480, PRODUCTION_PARENTS, .category = 0x0B,
                          .key = 0x1A, .slot_first = 3, .slot_last = 3, .values = a520_values, .record_size = 0x198,
                          .object_size = 0x290, .object_ctor = ovl1_func_801834BC, .ctor_for_create = ovl1_func_80179A80};

constexpr Unit class_a620{.vtable = 0x8011A620, .prototype = 0x801F7AC0, PRODUCTION_PARENTS, .category = 0x11,
                          .key = 0x11, .slot_first = 4, .slot_last = 4, .record_size = 0x194, .object_size = 0x284,
                          .object_ctor = ovl1_func_801840C4};

void a670_codes(uint8_t* rdram, uint32_t r, int32_t) { st_u16(rdram, r + 0x144, 0x1D); }
constexpr Unit class_a670{.vtable = 0x8011A670, .prototype = 0x801F7C60, PRODUCTION_PARENTS, .category = 0x14,
                          .key = 0x15, .slot_first = 2, .slot_last = 2, .record_size = 0x194, .object_size = 0x280,
                          .object_ctor = ovl1_func_80176824, .codes = a670_codes};

// --- craft classes with handling blocks -------------------------------------

constexpr uint32_t a9ac_at[39] = {
    0x8011A970, 0x8011A974, 0x8011A978, 0x8011A97C, 0x8011A97C, 0, 0, 0, 0x8011A980, 0x8011A984,
    0x8011A988, 0x8011A970, 0, 0x8011A98C, 0x8011A990, 0x8011A994, 0x8011A97C, 0x8011A97C, 0x8011A998, 0x8011A99C,
    0x8011A99C, 0x8011A980, 0x8011A99C, 0x8011A984, 0x8011A970, 0x8011A970, 0x8011A984, 0x8011A970, 0x8011A9A0, 0x8011A9A4,
    0x8011A9A4, 0x8011A990, 0x8011A974, 0x8011A974, 0x8011A970, 0x8011A984, 0x8011A988, 0x8011A984, 0};
constexpr auto a9ac_handling = handling_values(a9ac_at, 0x1BC, 0x8011A9A8);
constexpr std::array<ProtoValue, 43> a9ac_values = [] {
    std::array<ProtoValue, 43> v{};
    v[0] = {0x28, 1, 0};
    v[1] = {0x29, 1, 0};
    v[2] = {0x2A, 1, 1};
    for (size_t i = 0; i < 40; ++i) v[3 + i] = a9ac_handling[i];
    return v;
}();
constexpr auto a9ac_fields = handling<18>([] {
    std::array<Field, 18> f{};
    for (uint32_t i = 0; i < 14; ++i) f[i] = {0x198 + 2 * i, Read::u16, 0x10A + i};
    f[14] = {0x1B4, Read::u16, 0xC4};
    f[15] = {0x1B6, Read::u16, 0xC5};
    f[16] = {0x1B8, Read::u16, 0xC6};
    f[17] = {0x1BC, Read::f32, 0xC7};
    return f;
}());
constexpr Unit animated{.vtable = 0x8011A9AC, .prototype = 0x801F8400, CRAFT_PARENTS, .category = 0x1D, .key = 0x0E,
                        .group = 4, .values = a9ac_values, .fields = a9ac_fields, .record_size = 0x1C0,
                        .object_size = 0x25C, .object_ctor = ovl1_func_80173140, .ctor_for_create = ovl1_func_8017D46C,
                        .proto_for_static = ovl1_func_8017D2D0};

constexpr ProtoValue aba0_values[] = {{0x2A, 1, 0},
                                      {0xFC, 4, 0, 0x8011ABC0, 0x8011ABD0},
                                      {0x100, 4, 0, 0x8011ABC4, 0x8011ABD4},
                                      {0x104, 4, 0, 0x8011ABC8, 0x8011ABD8},
                                      {0x108, 4, 0, 0x8011ABCC, 0x8011ABDC}};
constexpr Field aba0_fields[] = {{0xFC, Read::f32, 0xC3}, {0x100, Read::f32, 0x5C}, {0x104, Read::f32, 0x5B},
                                 {0x108, Read::f32, 0x5D}};
constexpr Unit class_aba0{.vtable = 0x8011ABA0, .prototype = 0x801F90F0, CRAFT_PARENTS, .category = 0x2C, .key = 0x07,
                          .group = 6, .slot_first = 80, .slot_last = 89, .values = aba0_values, .fields = aba0_fields,
                          .record_size = 0x10C, .object_size = 0x1E8, .object_ctor = ovl1_func_8018FC20};

constexpr uint32_t ac48_at[39] = {
    0x8011AC10, 0x8011AC14, 0x8011AC18, 0x8011AC1C, 0x8011AC1C, 0x8011AC20, 0x8011AC24, 0x8011AC24, 0x8011AC28, 0x8011AC2C,
    0x8011AC2C, 0x8011AC10, 0, 0x8011AC30, 0x8011AC34, 0x8011AC38, 0x8011AC1C, 0x8011AC1C, 0x8011AC20, 0x8011AC24,
    0x8011AC24, 0x8011AC28, 0x8011AC24, 0x8011AC3C, 0x8011AC10, 0x8011AC14, 0x8011AC3C, 0x8011AC10, 0x8011AC2C, 0x8011AC18,
    0x8011AC18, 0x8011AC34, 0x8011AC14, 0x8011AC14, 0x8011AC2C, 0x8011AC3C, 0x8011AC40, 0x8011AC2C, 0};
constexpr auto ac48_values = handling_values(ac48_at, 0x1A0, 0x8011AC44);
constexpr auto ac48_fields = handling<4>(std::array<Field, 4>{
    Field{0x198, Read::u16, 0xC4}, Field{0x19A, Read::u16, 0xC5}, Field{0x19C, Read::u16, 0xC6}, Field{0x1A0, Read::f32, 0xC7}});
void ac48_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_u16(rdram, r + 0x198, 38);
    st_u16(rdram, r + 0x19A, 38);
    st_u16(rdram, r + 0x19C, 39);
}
constexpr Unit walker{.vtable = 0x8011AC48, .prototype = 0x801F9360, CRAFT_PARENTS, .category = 0x2E, .key = 0x1B,
                      .slot_first = 5, .slot_last = 14, .values = ac48_values, .fields = ac48_fields,
                      .record_size = 0x1A4, .object_size = 0x258, .object_ctor = ovl1_func_80193E18,
                      .ctor_for_create = ovl1_func_80180294, .proto_for_static = ovl1_func_80180110,
                      .codes = ac48_codes};

} // namespace

// Class 0x8011A4F0.
VESK_FUNC(ovl1_func_80179720) { static_ctor(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_80179794) { static_dtor(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_801797C4) { create_object(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_80179808) { create_class(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_80179904) { dtor(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_80179928) { ctor(rdram, ctx, class_a4f0); }
VESK_FUNC(ovl1_func_80179A10) { proto_ctor(rdram, ctx, class_a4f0); }

// Class 0x8011A520: four lists of nine classes in a block of the level arena,
// looked up index by index across the lists; no block, no lists.
VESK_FUNC(ovl1_func_80179A80) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8017E51C, {r, p, id});
    st_u32(rdram, r + ObjClassInfo::vtable, class_a520.vtable);
    StackFrame frame(ctx, 0x78);
    const uint32_t cursor = frame.at(0x18), ids = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    const uint32_t block = call_u32(rdram, ctx, ovl1_func_8011F9B0, {0x90u});
    st_u32(rdram, r + 0x194, block);
    if (block == 0) { // the level arena is spent: the record has no lists
        call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
        ret_u32(ctx, r);
        return;
    }
    call(rdram, ctx, func_8002A0B0, {block, 0x90u});
    for (uint32_t k = 0; k < 72; k += 4) st_u32(rdram, ids + k, 0);
    for (uint32_t i = 0; i < 9; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            call(rdram, ctx, ovl1_func_80174230, {cursor, 0x2B + 9 * c + i, ids + 18 * c + 2 * i, 0u});
    for (uint32_t i = 0; i < 9; ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t cid = ld_u16(rdram, ids + 18 * c + 2 * i);
            st_u32(rdram, block + 0x24 * c + 4 * i, cid != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {cid}) : 0);
        }
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_80179CE0) { static_ctor(rdram, ctx, class_a520); }
VESK_FUNC(ovl1_func_80179D38) { static_dtor(rdram, ctx, class_a520); }
VESK_FUNC(ovl1_func_80179D68) { create_object(rdram, ctx, class_a520); }
VESK_FUNC(ovl1_func_80179DAC) { create_class(rdram, ctx, class_a520); }
VESK_FUNC(ovl1_func_80179DF0) { dtor(rdram, ctx, class_a520); }
VESK_FUNC(ovl1_func_80179E14) { proto_ctor(rdram, ctx, class_a520); }

// Class 0x8011A620.
VESK_FUNC(ovl1_func_8017ABE0) { static_ctor(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017AC34) { static_dtor(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017AC64) { create_object(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017ACA8) { create_class(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017AD08) { dtor(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017AD2C) { ctor(rdram, ctx, class_a620); }
VESK_FUNC(ovl1_func_8017AD64) { proto_ctor(rdram, ctx, class_a620); }

// Class 0x8011A670.
VESK_FUNC(ovl1_func_8017B020) { static_ctor(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B074) { static_dtor(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B0A4) { create_object(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B0E8) { create_class(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B150) { dtor(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B174) { ctor(rdram, ctx, class_a670); }
VESK_FUNC(ovl1_func_8017B1B4) { proto_ctor(rdram, ctx, class_a670); }

// Class 0x8011A8E0.
VESK_FUNC(ovl1_func_8017C9C0) { static_ctor(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CA18) { static_dtor(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CA48) { create_object(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CA8C) { create_class(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CB04) { dtor(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CB28) { ctor(rdram, ctx, class_a8e0); }
VESK_FUNC(ovl1_func_8017CB78) { proto_ctor(rdram, ctx, class_a8e0); }

// Class 0x8011A930.
VESK_FUNC(ovl1_func_8017CFC0) { static_ctor(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D03C) { static_dtor(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D06C) { create_object(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D0B0) { create_class(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D178) { dtor(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D19C) { ctor(rdram, ctx, class_a930); }
VESK_FUNC(ovl1_func_8017D250) { proto_ctor(rdram, ctx, class_a930); }

// Class 0x8011A9AC.
VESK_FUNC(ovl1_func_8017D2D0) { proto_ctor(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017D46C) { ctor(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017D948) { static_ctor(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017D968) { static_dtor(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017D998) { create_class(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017D9DC) { create_object(rdram, ctx, animated); }
VESK_FUNC(ovl1_func_8017DA20) { dtor(rdram, ctx, animated); }

// Class 0x8011AA40, the production craft.
VESK_FUNC(ovl1_func_8017E280) { create_class(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E3DC) { static_ctor(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E484) { static_dtor(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E4B4) { create_object(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E4F8) { dtor(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E51C) { ctor(rdram, ctx, production); }
VESK_FUNC(ovl1_func_8017E664) { proto_ctor(rdram, ctx, production); }

// Class 0x8011AA80.
VESK_FUNC(ovl1_func_8017E710) { static_ctor(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E764) { static_dtor(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E794) { create_object(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E7D8) { create_class(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E840) { dtor(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E864) { ctor(rdram, ctx, class_aa80); }
VESK_FUNC(ovl1_func_8017E8A4) { proto_ctor(rdram, ctx, class_aa80); }

// Class 0x8011AAD0; its static constructor has a second entry two words earlier.
VESK_FUNC(ovl1_func_8017EC08) { static_ctor(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017EC10) { static_ctor(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017EC70) { static_dtor(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017ECA0) { create_object(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017ECE4) { create_class(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017EDD0) { dtor(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017EDF4) { ctor(rdram, ctx, class_aad0); }
VESK_FUNC(ovl1_func_8017EECC) { proto_ctor(rdram, ctx, class_aad0); }

// Class 0x8011ABA0.
VESK_FUNC(ovl1_func_8017FAC0) { static_ctor(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FB54) { static_dtor(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FB84) { create_object(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FBC8) { create_class(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FC94) { dtor(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FCB8) { ctor(rdram, ctx, class_aba0); }
VESK_FUNC(ovl1_func_8017FD70) { proto_ctor(rdram, ctx, class_aba0); }

// Class 0x8011ABE0.
VESK_FUNC(ovl1_func_8017FE00) { static_ctor(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_8017FE74) { static_dtor(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_8017FEA4) { create_object(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_8017FEE8) { create_class(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_8017FFB8) { dtor(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_8017FFDC) { ctor(rdram, ctx, class_abe0); }
VESK_FUNC(ovl1_func_80180098) { proto_ctor(rdram, ctx, class_abe0); }

// Class 0x8011AC48.
VESK_FUNC(ovl1_func_80180110) { proto_ctor(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_80180294) { ctor(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_8018066C) { static_ctor(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_8018068C) { static_dtor(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_801806BC) { create_object(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_80180700) { create_class(rdram, ctx, walker); }
VESK_FUNC(ovl1_func_80180744) { dtor(rdram, ctx, walker); }

// Class 0x8011AC70.
VESK_FUNC(ovl1_func_80180770) { static_ctor(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_801807C8) { static_dtor(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_801807F8) { create_object(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_8018083C) { create_class(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_8018089C) { dtor(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_801808C0) { ctor(rdram, ctx, class_ac70); }
VESK_FUNC(ovl1_func_801808F8) { proto_ctor(rdram, ctx, class_ac70); }
