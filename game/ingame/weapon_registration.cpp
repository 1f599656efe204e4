// Registration of the weapon classes built on the weapon bases: each class's
// factory prototype, its record built from the class parameters, and its
// instances. One row per class drives the same nine routines.
#include "ingame/weapon_common.h"

namespace {

// The base a class derives from: its prototype constructor, record
// constructor and destructor, instance constructor and destructor.
struct BaseFns {
    TranslatedFunction proto_ctor, rec_ctor, rec_dtor, inst_ctor, inst_dtor;
};

const BaseFns gun_base{ovl1_func_801A5010, ovl1_func_801A4F80, ovl1_func_801A4F5C, ovl1_func_801A4DAC, ovl1_func_801A4D88};
const BaseFns weapon_base{ovl1_func_801ABAD0, ovl1_func_801ABD28, ovl1_func_801AC408, ovl1_func_801AB008, ovl1_func_801AB104};
const BaseFns charge_base{ovl1_func_801A9AD8, ovl1_func_801A9800, ovl1_func_801A9AB4, ovl1_func_801A9790, ovl1_func_801A9744};
const BaseFns lock_on_base{ovl1_func_8017CF24, ovl1_func_8017CBD0, ovl1_func_8017CED8, ovl1_func_801A6A50, ovl1_func_801A6A2C};
const BaseFns plain_gun_base{ovl1_func_801AC8A4, ovl1_func_801AC86C, ovl1_func_801AC848, ovl1_func_801AC6E4, ovl1_func_801AC6C0};

// A field the prototype routines set.
struct ProtoField {
    enum How : uint8_t { none, f32_from, s32_value, s32_own_14 } how;
    uint32_t offset;
    uint32_t static_src; // game-data float of the static prototype, or the value
    uint32_t at_src;     // game-data float of a prototype built at a0
};

// A tag the build reads after the base constructor, defaulting to the prototype's field.
struct TagRead {
    enum How : uint8_t { none, f32, u16_zext, object_class } how;
    uint32_t tag;
    uint32_t offset;
    uint32_t default_offset;
};

// Instance words the constructor sets.
struct InstWord {
    enum How : uint8_t { none, set, copy } how;
    uint32_t offset;
    uint32_t value; // or the offset copied from
};

struct ClassRow {
    const BaseFns* base;
    uint32_t prototype, record_vtable;
    uint8_t category;
    uint16_t key;
    uint32_t record_size, instance_vtable, instance_size;
    ProtoField proto[3];
    TagRead tags[2];
    InstWord inst[6];
    uint32_t sound_slot;   // instance word released by the destructor, 0 = none
    TranslatedFunction effect_active, effect_stop; // the destructor turns a running effect off
    bool own_rec_ctor;     // the record constructor writes the vtable itself
    bool inline_create;    // the create routine constructs in place
};

constexpr ProtoField no_field{ProtoField::none, 0, 0, 0};
constexpr TagRead no_tag{TagRead::none, 0, 0, 0};
constexpr InstWord no_word{InstWord::none, 0, 0};

const ClassRow rapid_gun_row{&gun_base, 0x801FB0A0, 0x8011E460, 0x49, 0x28, 0x2C, 0x8011E3A4, 0x94,
                         {{ProtoField::f32_from, 0x28, 0x8011E478, 0x8011E47C}, no_field, no_field},
                         {no_tag, no_tag},
                         {{InstWord::set, 0x90, 0xFFFFFFFFu}, no_word, no_word, no_word, no_word, no_word},
                         0x90, nullptr, nullptr, false, false};
const ClassRow lob_launcher_row{&weapon_base, 0x801FB0E0, 0x8011E510, 0x4B, 0x2E, 0x30, 0x8011E4A4, 0x98,
                            {{ProtoField::f32_from, 0x28, 0x8011E528, 0x8011E530},
                             {ProtoField::f32_from, 0x2C, 0x8011E52C, 0x8011E534}, no_field},
                            {{TagRead::f32, 0x20, 0x28, 0x28}, {TagRead::f32, 0xD8, 0x2C, 0x2C}},
                            {{InstWord::set, 0x84, 0}, {InstWord::set, 0x88, 0}, {InstWord::set, 0x8C, 0},
                             {InstWord::set, 0x90, 0}, {InstWord::set, 0x94, 0}, no_word},
                            0, nullptr, nullptr, false, false};
const ClassRow rocket_launcher_row{&weapon_base, 0x801FB120, 0x8011E5B0, 0x4C, 0x30, 0x30, 0x8011E544, 0x90,
                               {{ProtoField::f32_from, 0x28, 0x8011E5C8, 0x8011E5CC},
                                {ProtoField::f32_from, 0x2C, 0x8011E5C8, 0x8011E5CC}, no_field},
                               {{TagRead::f32, 0x20, 0x28, 0x28}, {TagRead::f32, 0xF3, 0x2C, 0x2C}},
                               {{InstWord::set, 0x84, 0}, {InstWord::set, 0x88, 0}, {InstWord::set, 0x8C, 0},
                                no_word, no_word, no_word},
                               0, nullptr, nullptr, false, false};
const ClassRow stealth_device_row{&charge_base, 0x801FB150, 0x8011E650, 0x4D, 0x31, 0x38, 0x8011E5D0, 0x9C,
                              {no_field, no_field, no_field}, {no_tag, no_tag},
                              {no_word, no_word, no_word, no_word, no_word, no_word},
                              0, ovl1_func_801A80E4, ovl1_func_801A80B8, false, false};
const ClassRow guided_launcher_row{&lock_on_base, 0x801FB190, 0x8011E6F8, 0x4E, 0x27, 0x4C, 0x8011E688, 0xB0,
                               {no_field, no_field, no_field},
                               {{TagRead::object_class, 0xF2, GuidedLauncherClassRec::target_class, 0}, no_tag},
                               {no_word, no_word, no_word, no_word, no_word, no_word},
                               0, nullptr, nullptr, false, true};
const ClassRow remote_charge_layer_row{&plain_gun_base, 0x801FB1E0, 0x8011E774, 0x4F, 0x2D, 0x30, 0x8011E714, 0xA4,
                                   {{ProtoField::s32_own_14, 0x2C, 0, 0}, no_field, no_field},
                                   {{TagRead::u16_zext, 0xF4, 0x2C, 0x2E}, no_tag},
                                   {{InstWord::set, 0x90, 0}, {InstWord::set, 0x94, 0}, {InstWord::set, 0x98, 0},
                                    {InstWord::set, 0x9C, 0}, {InstWord::set, 0xA0, 0}, no_word},
                                   0, nullptr, nullptr, false, false};
const ClassRow aimed_gun_row{&gun_base, 0x801FB220, 0x8011E7F0, 0x3F, 0x35, 0x2C, 0x8011E790, 0x90,
                         {no_field, no_field, no_field}, {no_tag, no_tag},
                         {no_word, no_word, no_word, no_word, no_word, no_word},
                         0, nullptr, nullptr, false, false};
// The charge weapon's record constructor is its own (weapon_charge.cpp); the
// sound slot starts empty so the destructor and the stop step find nothing.
const BaseFns charge_weapon_base{ovl1_func_801ABAD0, ovl1_func_801A9800, ovl1_func_801AC408, ovl1_func_801AB008, ovl1_func_801AB104};
const ClassRow charge_weapon_row{&charge_weapon_base, 0x801FB250, 0x8011E8A0, 0x51, 0x56, 0x38, 0x8011E81C, 0x9C,
                             {{ProtoField::s32_value, 0x28, 100, 100}, {ProtoField::s32_value, 0x34, 0, 0},
                              {ProtoField::f32_from, 0x2C, 0x8011E8B8, 0x8011E8BC}},
                             {no_tag, no_tag},
                             {{InstWord::set, 0x84, 0}, {InstWord::set, 0x88, 0}, {InstWord::set, 0x8C, 0},
                              {InstWord::set, 0x94, 0}, {InstWord::copy, 0x90, 0x78}, {InstWord::set, 0x98, 0xFFFFFFFFu}},
                             0x98, nullptr, nullptr, true, false};
const ClassRow plain_gun_row{&gun_base, 0x801FB3F0, 0x8011EBD0, 0x4A, 0x2A, 0x2C, 0x8011EB64, 0x90,
                         {{ProtoField::f32_from, 0x28, 0x8011EBE8, 0x8011EBEC}, no_field, no_field},
                         {no_tag, no_tag},
                         {no_word, no_word, no_word, no_word, no_word, no_word},
                         0, nullptr, nullptr, false, false};

const ClassRow view_mode_device_row{&charge_base, 0x801FB420, 0x8011EC70, 0x53, 0x34, 0x38, 0x8011EBF0, 0xA0,
                                    {no_field, no_field, no_field}, {no_tag, no_tag},
                                    {{InstWord::set, 0x9C, 0}, no_word, no_word, no_word, no_word, no_word},
                                    0, ovl1_func_801ACAF4, ovl1_func_801AC978, false, false};
const ClassRow cloak_device_row{&charge_base, 0x801FB460, 0x8011ED10, 0x48, 0x2F, 0x38, 0x8011EC90, 0x9C,
                                {no_field, no_field, no_field}, {no_tag, no_tag},
                                {no_word, no_word, no_word, no_word, no_word, no_word},
                                0, ovl1_func_801ACDE8, ovl1_func_801ACD58, false, false};

const ClassRow cone_lock_row{&lock_on_base, 0x801FB350, 0x8011EA28, 0x54, 0x2B, 0x4C, 0x8011E9B8, 0xB0,
                             {no_field, no_field, no_field}, {no_tag, no_tag},
                             {no_word, no_word, no_word, no_word, no_word, no_word},
                             0, nullptr, nullptr, false, true};
const ClassRow sight_lock_row{&lock_on_base, 0x801FB4A0, 0x8011ED34, 0x47, 0x33, 0x4C, 0x8011ED4C, 0xB0,
                              {no_field, no_field, no_field}, {no_tag, no_tag},
                              {no_word, no_word, no_word, no_word, no_word, no_word},
                              0, nullptr, nullptr, false, true};

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

// The prototype at p: the base's prototype, then the class's own words.
void make_prototype(uint8_t* rdram, CpuContext* ctx, const ClassRow& c, uint32_t p, bool at_a0) {
    call(rdram, ctx, c.base->proto_ctor, {p});
    st_u32(rdram, p + WeaponClass::vtable, c.record_vtable);
    st_u8(rdram, p + WeaponClass::category, c.category);
    st_u16(rdram, p + WeaponClass::factory_key, c.key);
    for (const ProtoField& f : c.proto) {
        switch (f.how) {
        case ProtoField::none: break;
        case ProtoField::f32_from: st_u32(rdram, p + f.offset, ld_u32(rdram, at_a0 ? f.at_src : f.static_src)); break;
        case ProtoField::s32_value: st_u32(rdram, p + f.offset, f.static_src); break;
        case ProtoField::s32_own_14: st_u32(rdram, p + f.offset, ld_u32(rdram, p + WeaponClass::instance_value)); break;
        }
    }
}

void static_init(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) { make_prototype(rdram, ctx, c, c.prototype, false); }

void static_destroy(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    st_u32(rdram, c.prototype + WeaponClass::vtable, c.record_vtable);
    call(rdram, ctx, c.base->rec_dtor, {c.prototype, 2u});
}

void prototype_at(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t p = reg_u32(ctx, a0);
    make_prototype(rdram, ctx, c, p, true);
    ret_u32(ctx, p);
}

// The record at r of class id from prototype proto.
uint32_t construct_record(uint8_t* rdram, CpuContext* ctx, const ClassRow& c, uint32_t r, uint32_t proto, uint32_t id) {
    call(rdram, ctx, c.base->rec_ctor, {r, proto, id});
    if (c.own_rec_ctor) return r;
    st_u32(rdram, r + WeaponClass::vtable, c.record_vtable);
    if (c.tags[0].how == TagRead::none) return r;
    weapons::Params params(rdram, ctx, id);
    for (const TagRead& t : c.tags) {
        switch (t.how) {
        case TagRead::none: break;
        case TagRead::f32: st_u32(rdram, r + t.offset, params.f32_bits(t.tag, ld_u32(rdram, proto + t.default_offset))); break;
        case TagRead::u16_zext: st_u32(rdram, r + t.offset, params.u16(t.tag, ld_u16(rdram, proto + t.default_offset))); break;
        case TagRead::object_class: {
            const uint16_t cls = params.u16(t.tag, 0);
            if (cls != 0) st_u32(rdram, r + t.offset, call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(cls)}));
            break;
        }
        }
    }
    params.close();
    return r;
}

void build(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, c.record_size);
    ret_u32(ctx, construct_record(rdram, ctx, c, r, proto, id));
}

void record_in_place(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t r = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    ret_u32(ctx, construct_record(rdram, ctx, c, r, proto, id));
}

void record_destroy(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + WeaponClass::vtable, c.record_vtable);
    call(rdram, ctx, c.base->rec_dtor, {r, flags});
}

void construct_instance_steps(uint8_t* rdram, CpuContext* ctx, const ClassRow& c, uint32_t inst, uint32_t node, uint32_t r) {
    call(rdram, ctx, c.base->inst_ctor, {inst, node, r});
    st_u32(rdram, inst + WeaponInstance::vtable, c.instance_vtable);
    for (const InstWord& w : c.inst) {
        switch (w.how) {
        case InstWord::none: break;
        case InstWord::set: st_u32(rdram, inst + w.offset, w.value); break;
        case InstWord::copy: st_u32(rdram, inst + w.offset, ld_u32(rdram, inst + w.value)); break;
        }
    }
}

void create_instance(uint8_t* rdram, CpuContext* ctx, const ClassRow& c, TranslatedFunction own_ctor) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = new_block(rdram, ctx, c.instance_size);
    if (c.inline_create) {
        construct_instance_steps(rdram, ctx, c, inst, node, r);
        ret_u32(ctx, inst);
    } else {
        ret_u32(ctx, call_u32(rdram, ctx, own_ctor, {inst, node, r}));
    }
}

void construct_instance(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t inst = reg_u32(ctx, a0), node = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    construct_instance_steps(rdram, ctx, c, inst, node, r);
    ret_u32(ctx, inst);
}

void destroy_instance(uint8_t* rdram, CpuContext* ctx, const ClassRow& c) {
    const uint32_t inst = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, inst + WeaponInstance::vtable, c.instance_vtable);
    if (c.sound_slot != 0) weapons::release_sound_slot(rdram, ctx, ld_s32(rdram, inst + c.sound_slot));
    if (c.effect_active != nullptr && call_u32(rdram, ctx, c.effect_active, {inst}) != 0) call(rdram, ctx, c.effect_stop, {inst});
    call(rdram, ctx, c.base->inst_dtor, {inst, flags});
}

} // namespace

// Rapid-fire gun.
VESK_FUNC(ovl1_func_801A6F00) { static_init(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A6F54) { static_destroy(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A7084) { prototype_at(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A6FC8) { build(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A704C) { record_in_place(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A7028) { record_destroy(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A6F84) { create_instance(rdram, ctx, rapid_gun_row, ovl1_func_801A6EBC); }
VESK_FUNC(ovl1_func_801A6EBC) { construct_instance(rdram, ctx, rapid_gun_row); }
VESK_FUNC(ovl1_func_801A6E70) { destroy_instance(rdram, ctx, rapid_gun_row); }

// Lobbing launcher.
VESK_FUNC(ovl1_func_801A77E0) { static_init(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A7840) { static_destroy(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A7A0C) { prototype_at(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A78B4) { build(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A797C) { record_in_place(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A7958) { record_destroy(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A7870) { create_instance(rdram, ctx, lob_launcher_row, ovl1_func_801A778C); }
VESK_FUNC(ovl1_func_801A778C) { construct_instance(rdram, ctx, lob_launcher_row); }
VESK_FUNC(ovl1_func_801A7768) { destroy_instance(rdram, ctx, lob_launcher_row); }

// Rocket launcher.
VESK_FUNC(ovl1_func_801A7DC0) { static_init(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7E18) { static_destroy(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7FE4) { prototype_at(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7E8C) { build(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7F54) { record_in_place(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7F30) { record_destroy(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7E48) { create_instance(rdram, ctx, rocket_launcher_row, ovl1_func_801A7D7C); }
VESK_FUNC(ovl1_func_801A7D7C) { construct_instance(rdram, ctx, rocket_launcher_row); }
VESK_FUNC(ovl1_func_801A7D58) { destroy_instance(rdram, ctx, rocket_launcher_row); }

// Stealth device.
VESK_FUNC(ovl1_func_801A8040) { static_init(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A8088) { static_destroy(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A8280) { prototype_at(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A81C4) { build(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A8248) { record_in_place(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A8224) { record_destroy(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A8180) { create_instance(rdram, ctx, stealth_device_row, ovl1_func_801A814C); }
VESK_FUNC(ovl1_func_801A814C) { construct_instance(rdram, ctx, stealth_device_row); }
VESK_FUNC(ovl1_func_801A80F4) { destroy_instance(rdram, ctx, stealth_device_row); }

// Guided-missile launcher.
VESK_FUNC(ovl1_func_801A8828) { static_init(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A8870) { static_destroy(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A8A54) { prototype_at(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A8900) { build(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A89CC) { record_in_place(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A89A8) { record_destroy(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A88A0) { create_instance(rdram, ctx, guided_launcher_row, ovl1_func_801A8ADC); }
VESK_FUNC(ovl1_func_801A8ADC) { construct_instance(rdram, ctx, guided_launcher_row); }
VESK_FUNC(ovl1_func_801A8AB8) { destroy_instance(rdram, ctx, guided_launcher_row); }

// Remote-charge layer.
VESK_FUNC(ovl1_func_801A8E48) { static_init(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A8E98) { static_destroy(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A90F0) { prototype_at(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A8FB0) { build(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A906C) { record_in_place(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A9048) { record_destroy(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A8F6C) { create_instance(rdram, ctx, remote_charge_layer_row, ovl1_func_801A8F18); }
VESK_FUNC(ovl1_func_801A8F18) { construct_instance(rdram, ctx, remote_charge_layer_row); }
VESK_FUNC(ovl1_func_801A8EF4) { destroy_instance(rdram, ctx, remote_charge_layer_row); }

// Aimed gun.
VESK_FUNC(ovl1_func_801A9140) { static_init(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A9188) { static_destroy(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A93D4) { prototype_at(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A9318) { build(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A939C) { record_in_place(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A9378) { record_destroy(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A92D4) { create_instance(rdram, ctx, aimed_gun_row, ovl1_func_801A92A0); }
VESK_FUNC(ovl1_func_801A92A0) { construct_instance(rdram, ctx, aimed_gun_row); }
VESK_FUNC(ovl1_func_801A927C) { destroy_instance(rdram, ctx, aimed_gun_row); }

// Charge weapon (its record constructor is ovl1_func_801A9800).
VESK_FUNC(ovl1_func_801A999C) { static_init(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A99FC) { static_destroy(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A9AD8) { prototype_at(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A9A70) { build(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A9AB4) { record_destroy(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A9A2C) { create_instance(rdram, ctx, charge_weapon_row, ovl1_func_801A9790); }
VESK_FUNC(ovl1_func_801A9790) { construct_instance(rdram, ctx, charge_weapon_row); }
VESK_FUNC(ovl1_func_801A9744) { destroy_instance(rdram, ctx, charge_weapon_row); }

// Plain gun.
VESK_FUNC(ovl1_func_801AC720) { static_init(rdram, ctx, plain_gun_row); }
// An earlier entry over two data words; it runs the initialiser.
VESK_FUNC(ovl1_func_801AC718) { ovl1_func_801AC720(rdram, ctx); }
VESK_FUNC(ovl1_func_801AC774) { static_destroy(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC8A4) { prototype_at(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC7E8) { build(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC86C) { record_in_place(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC848) { record_destroy(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC7A4) { create_instance(rdram, ctx, plain_gun_row, ovl1_func_801AC6E4); }
VESK_FUNC(ovl1_func_801AC6E4) { construct_instance(rdram, ctx, plain_gun_row); }
VESK_FUNC(ovl1_func_801AC6C0) { destroy_instance(rdram, ctx, plain_gun_row); }

// View-mode device.
VESK_FUNC(ovl1_func_801AC900) { static_init(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801AC948) { static_destroy(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACC90) { prototype_at(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACBD4) { build(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACC58) { record_in_place(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACC34) { record_destroy(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACB90) { create_instance(rdram, ctx, view_mode_device_row, ovl1_func_801ACB58); }
VESK_FUNC(ovl1_func_801ACB58) { construct_instance(rdram, ctx, view_mode_device_row); }
VESK_FUNC(ovl1_func_801ACB00) { destroy_instance(rdram, ctx, view_mode_device_row); }

// Cloak device.
VESK_FUNC(ovl1_func_801ACCE0) { static_init(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACD28) { static_destroy(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACF88) { prototype_at(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACECC) { build(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACF50) { record_in_place(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACF2C) { record_destroy(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACE88) { create_instance(rdram, ctx, cloak_device_row, ovl1_func_801ACE54); }
VESK_FUNC(ovl1_func_801ACE54) { construct_instance(rdram, ctx, cloak_device_row); }
VESK_FUNC(ovl1_func_801ACDFC) { destroy_instance(rdram, ctx, cloak_device_row); }

// Cone-search lock-on launcher.
VESK_FUNC(ovl1_func_801AAC18) { static_init(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AAC60) { static_destroy(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AADAC) { prototype_at(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AACF0) { build(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AAD74) { record_in_place(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AAD50) { record_destroy(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AAC90) { create_instance(rdram, ctx, cone_lock_row, ovl1_func_801AAE34); }
VESK_FUNC(ovl1_func_801AAE34) { construct_instance(rdram, ctx, cone_lock_row); }
VESK_FUNC(ovl1_func_801AAE10) { destroy_instance(rdram, ctx, cone_lock_row); }

// Line-of-fire lock-on launcher.
VESK_FUNC(ovl1_func_801AD2B4) { static_init(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD2FC) { static_destroy(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD448) { prototype_at(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD38C) { build(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD410) { record_in_place(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD3EC) { record_destroy(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD32C) { create_instance(rdram, ctx, sight_lock_row, ovl1_func_801AD4D0); }
VESK_FUNC(ovl1_func_801AD4D0) { construct_instance(rdram, ctx, sight_lock_row); }
VESK_FUNC(ovl1_func_801AD4AC) { destroy_instance(rdram, ctx, sight_lock_row); }
