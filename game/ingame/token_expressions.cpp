// A recursive-descent evaluator over a range of already cut tokens: integers
// stay integers, any float operand makes the operation a float one, and
// comparisons give the integers 0 or 1. Identifiers go to the settings lookups.
#include <cmath>
#include <cstdint>

#include "translated_functions.h"

#include "main/math_common.h"

namespace {

constexpr uint32_t text_size = 0x50;
constexpr int32_t kind_int = 1, kind_float = 3, kind_name = 4;
// Whole-token texts and constants in the module's data.
constexpr uint32_t text_eq = 0x8011F2D0, text_ne = 0x8011F2D4, text_gt = 0x8011F2DC, text_lt = 0x8011F2E0;
constexpr uint32_t text_or_equal = 0x8011F2E4;
constexpr uint32_t int_casts[3] = {0x8011F2F4, 0x8011F2F8, 0x8011F300};
constexpr uint32_t float_casts[2] = {0x8011F308, 0x8011F310};
constexpr uint32_t power_zero = 0x8011F2E8, power_step = 0x8011F2EC, power_neg_step = 0x8011F2F0;
constexpr uint32_t missing_paren = 0x8011F318, unknown_name = 0x8011F31C;

// The evaluation record: a0..a3 and the stack words +0x10..+0x24.
struct Rec {
    uint32_t context, index, last, ints, floats, texts, kinds, is_int, int_out, status;
};

Rec read_rec(uint8_t* rdram, CpuContext* ctx) {
    Rec r;
    r.context = reg_u32(ctx, a0);
    r.index = reg_u32(ctx, a1);
    r.last = reg_u32(ctx, a2);
    r.ints = reg_u32(ctx, a3);
    r.floats = arg_u32(rdram, ctx, 4);
    r.texts = arg_u32(rdram, ctx, 5);
    r.kinds = arg_u32(rdram, ctx, 6);
    r.is_int = arg_u32(rdram, ctx, 7);
    r.int_out = arg_u32(rdram, ctx, 8);
    r.status = arg_u32(rdram, ctx, 9);
    return r;
}

struct Value {
    float f;
    int32_t i;
    bool is_int;
};

Value int_value(int32_t i) { return {static_cast<float>(i), i, true}; }
Value float_value(float f) { return {f, trunc_to_s32(f), false}; }

// Calls one level and reads back what it left.
Value eval(uint8_t* rdram, CpuContext* ctx, TranslatedFunction level, const Rec& r) {
    call(rdram, ctx, level, {r.context, r.index, r.last, r.ints, r.floats, r.texts, r.kinds, r.is_int, r.int_out, r.status});
    return {get_f32(ctx, 0), ld_s32(rdram, r.int_out), ld_s32(rdram, r.is_int) != 0};
}

void give(uint8_t* rdram, CpuContext* ctx, const Rec& r, Value v) {
    st_s32(rdram, r.is_int, v.is_int ? 1 : 0);
    st_s32(rdram, r.int_out, v.i);
    ret_f32(ctx, v.f);
}

int32_t cur(uint8_t* rdram, const Rec& r) { return ld_s32(rdram, r.index); }
void consume(uint8_t* rdram, const Rec& r) { st_s32(rdram, r.index, cur(rdram, r) + 1); }
bool beyond(uint8_t* rdram, const Rec& r) { return cur(rdram, r) > static_cast<int32_t>(r.last); }
uint32_t text(const Rec& r, int32_t i) { return r.texts + static_cast<uint32_t>(i) * text_size; }
uint8_t first_char(uint8_t* rdram, const Rec& r, int32_t i) { return ld_u8(rdram, text(r, i)); }
bool is_text(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t other) {
    return call_s32(rdram, ctx, func_800571E0, {t, other}) == 0;
}

Value negate(Value v) { return v.is_int ? int_value(static_cast<int32_t>(neg32(static_cast<uint32_t>(v.i)))) : float_value(gmath::neg(v.f)); }

bool compare(Value l, Value r, int op) {
    if (l.is_int && r.is_int) {
        switch (op) {
        case 0: return l.i == r.i;
        case 1: return l.i != r.i;
        case 2: return l.i > r.i;
        case 3: return l.i < r.i;
        case 4: return l.i >= r.i;
        default: return l.i <= r.i;
        }
    }
    switch (op) {
    case 0: return l.f == r.f;
    case 1: return l.f != r.f;
    case 2: return l.f > r.f;
    case 3: return l.f < r.f;
    case 4: return l.f >= r.f;
    default: return l.f <= r.f;
    }
}

// A float power: r = b, then one more factor per step of the exponent counted to exactly 0.
// A count that would never reach 0 (a fraction of a step, a non-finite exponent) is an error.
bool float_power(uint8_t* rdram, float b, float e, float& out) {
    if (!std::isfinite(e)) return false;
    if (e > 0.0f) {
        const float s = ld_f32(rdram, power_step);
        float r = b;
        for (float t = e - s; t != 0.0f;) {
            const float next = t - s;
            if (!(t > 0.0f) || !(next < t)) return false;
            r = r * b;
            t = next;
        }
        out = r;
        return true;
    }
    const float c = ld_f32(rdram, power_neg_step);
    float r = c;
    float t = e;
    do {
        const float next = t + c;
        if (!(t < 0.0f) || !(next > t)) return false;
        r = r / b;
        t = next;
    } while (t != 0.0f);
    out = r;
    return true;
}

} // namespace

// Entry: a1 = first token, a2 = last token (by value), the rest of the record as the levels take it.
VESK_FUNC(ovl1_func_801B6460) {
    const int32_t first = reg_s32(ctx, a1), last = reg_s32(ctx, a2);
    const uint32_t status = arg_u32(rdram, ctx, 9);
    st_s32(rdram, status, 0);
    if (last < first) {
        st_s32(rdram, status, -1);
        ret_s32(ctx, -1);
        return;
    }
    Rec r = read_rec(rdram, ctx);
    r.last = static_cast<uint32_t>(last);
    StackFrame frame(ctx, 0x40);
    r.index = frame.at(0x38);
    st_s32(rdram, r.index, first);
    eval(rdram, ctx, ovl1_func_801B5220, r);
}

// Equality: one comparison at most.
VESK_FUNC(ovl1_func_801B5220) {
    const Rec r = read_rec(rdram, ctx);
    const Value l = eval(rdram, ctx, ovl1_func_801B548C, r);
    if (beyond(rdram, r)) {
        give(rdram, ctx, r, l);
        return;
    }
    const int32_t t = cur(rdram, r);
    const uint8_t c0 = first_char(rdram, r, t), c1 = first_char(rdram, r, t + 1);
    int op;
    int tokens = 1;
    if (c0 == '!' && c1 == '=') op = 1, tokens = 2;
    else if (c0 == '=' && c1 == '=') op = 0, tokens = 2;
    else if (is_text(rdram, ctx, text(r, t), text_eq)) op = 0;
    else if (is_text(rdram, ctx, text(r, t), text_ne)) op = 1;
    else {
        give(rdram, ctx, r, l);
        return;
    }
    st_s32(rdram, r.index, t + tokens);
    const Value rv = eval(rdram, ctx, ovl1_func_801B548C, r);
    give(rdram, ctx, r, int_value(compare(l, rv, op) ? 1 : 0));
}

// Relational: greater or less, with the or-equal token after it; one comparison at most.
VESK_FUNC(ovl1_func_801B548C) {
    const Rec r = read_rec(rdram, ctx);
    const Value l = eval(rdram, ctx, ovl1_func_801B6284, r);
    if (beyond(rdram, r)) {
        give(rdram, ctx, r, l);
        return;
    }
    int op;
    if (is_text(rdram, ctx, text(r, cur(rdram, r)), text_gt)) op = 2;
    else if (is_text(rdram, ctx, text(r, cur(rdram, r)), text_lt)) op = 3;
    else {
        give(rdram, ctx, r, l);
        return;
    }
    consume(rdram, r);
    if (is_text(rdram, ctx, text(r, cur(rdram, r)), text_or_equal)) {
        consume(rdram, r);
        op += 2;
    }
    const Value rv = eval(rdram, ctx, ovl1_func_801B6284, r);
    give(rdram, ctx, r, int_value(compare(l, rv, op) ? 1 : 0));
}

// Additive, left to right.
VESK_FUNC(ovl1_func_801B6284) {
    const Rec r = read_rec(rdram, ctx);
    Value l = eval(rdram, ctx, ovl1_func_801B607C, r);
    while (!beyond(rdram, r)) {
        const uint8_t c = first_char(rdram, r, cur(rdram, r));
        if (c != '+' && c != '-') break;
        consume(rdram, r);
        const Value rv = eval(rdram, ctx, ovl1_func_801B607C, r);
        if (l.is_int && rv.is_int)
            l = int_value(static_cast<int32_t>(c == '+' ? add32(static_cast<uint32_t>(l.i), static_cast<uint32_t>(rv.i))
                                                        : sub32(static_cast<uint32_t>(l.i), static_cast<uint32_t>(rv.i))));
        else
            l = float_value(c == '+' ? l.f + rv.f : l.f - rv.f);
    }
    give(rdram, ctx, r, l);
}

// Multiplicative, left to right; integer division truncates toward zero.
VESK_FUNC(ovl1_func_801B607C) {
    const Rec r = read_rec(rdram, ctx);
    Value l = eval(rdram, ctx, ovl1_func_801B5790, r);
    while (!beyond(rdram, r)) {
        const uint8_t c = first_char(rdram, r, cur(rdram, r));
        if (c != '*' && c != '/') break;
        consume(rdram, r);
        const Value rv = eval(rdram, ctx, ovl1_func_801B5790, r);
        if (l.is_int && rv.is_int) {
            if (c == '*') {
                l = int_value(static_cast<int32_t>(mul32(static_cast<uint32_t>(l.i), static_cast<uint32_t>(rv.i))));
            } else if (rv.i == 0 || (l.i == INT32_MIN && rv.i == -1)) {
                // The console would trap here; the expression is in error instead.
                st_s32(rdram, r.status, -1);
                l = int_value(0);
            } else {
                l = int_value(l.i / rv.i);
            }
        } else {
            l = float_value(c == '*' ? l.f * rv.f : l.f / rv.f);
        }
    }
    give(rdram, ctx, r, l);
}

// Power, right-associative.
VESK_FUNC(ovl1_func_801B5790) {
    const Rec r = read_rec(rdram, ctx);
    const Value b = eval(rdram, ctx, ovl1_func_801B5FAC, r);
    if (first_char(rdram, r, cur(rdram, r)) != '^') {
        give(rdram, ctx, r, b);
        return;
    }
    consume(rdram, r);
    const Value e = eval(rdram, ctx, ovl1_func_801B5790, r);
    if (b.is_int && e.is_int) {
        if (e.i <= 0) {
            give(rdram, ctx, r, int_value(1));
            return;
        }
        const int32_t base = trunc_to_s32(b.f);
        uint32_t v = static_cast<uint32_t>(base);
        for (int32_t k = 1; static_cast<float>(k) < e.f; ++k) v = mul32(v, static_cast<uint32_t>(base));
        give(rdram, ctx, r, int_value(static_cast<int32_t>(v)));
        return;
    }
    const float bf = b.f, ef = e.f;
    float out = 0.0f;
    if (bf != 0.0f && ef == 0.0f) out = ld_f32(rdram, power_zero);
    else if (bf == 0.0f) out = 0.0f;
    else if (bf < 0.0f && static_cast<float>(trunc_to_s32(ef)) != ef) out = 0.0f;
    else if (!float_power(rdram, bf, ef, out)) {
        st_s32(rdram, r.status, -1);
        out = 0.0f;
    }
    give(rdram, ctx, r, float_value(out));
}

// Unary minus.
VESK_FUNC(ovl1_func_801B5FAC) {
    const Rec r = read_rec(rdram, ctx);
    if (first_char(rdram, r, cur(rdram, r)) != '-') {
        give(rdram, ctx, r, eval(rdram, ctx, ovl1_func_801B5A58, r));
        return;
    }
    consume(rdram, r);
    give(rdram, ctx, r, negate(eval(rdram, ctx, ovl1_func_801B5A58, r)));
}

// Primary: a parenthesised expression, a cast, or an atom.
VESK_FUNC(ovl1_func_801B5A58) {
    const Rec r = read_rec(rdram, ctx);
    if (first_char(rdram, r, cur(rdram, r)) != '(') {
        give(rdram, ctx, r, eval(rdram, ctx, ovl1_func_801B5D48, r));
        return;
    }
    consume(rdram, r);
    const int32_t cast = call_s32(rdram, ctx, ovl1_func_801B5F18, {text(r, cur(rdram, r))});
    if (cast == 1 || cast == 2) {
        consume(rdram, r);
        if (first_char(rdram, r, cur(rdram, r)) != ')') {
            ret_f32(ctx, ld_f32(rdram, missing_paren));
            return;
        }
        consume(rdram, r);
        bool neg = false;
        if (first_char(rdram, r, cur(rdram, r)) == '-') {
            consume(rdram, r);
            neg = true;
        }
        Value v = eval(rdram, ctx, ovl1_func_801B5A58, r);
        if (neg) v = negate(v);
        if (cast == 1) give(rdram, ctx, r, int_value(v.is_int ? v.i : trunc_to_s32(v.f)));
        else give(rdram, ctx, r, float_value(v.is_int ? static_cast<float>(v.i) : v.f));
        return;
    }
    const Value v = eval(rdram, ctx, ovl1_func_801B5220, r);
    if (first_char(rdram, r, cur(rdram, r)) != ')') {
        ret_f32(ctx, ld_f32(rdram, missing_paren));
        return;
    }
    consume(rdram, r);
    give(rdram, ctx, r, v);
}

// Atom: a literal, or an identifier the settings lookups know.
VESK_FUNC(ovl1_func_801B5D48) {
    const Rec r = read_rec(rdram, ctx);
    const int32_t t = cur(rdram, r);
    const int32_t kind = ld_s32(rdram, r.kinds + 4 * static_cast<uint32_t>(t));
    if (kind == kind_int) {
        consume(rdram, r);
        give(rdram, ctx, r, int_value(ld_s32(rdram, r.ints + 4 * static_cast<uint32_t>(t))));
        return;
    }
    if (kind == kind_float) {
        consume(rdram, r);
        give(rdram, ctx, r, float_value(ld_f32(rdram, r.floats + 4 * static_cast<uint32_t>(t))));
        return;
    }
    if (kind != kind_name) {
        consume(rdram, r);
        ret_f32(ctx, 0.0f);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t found = frame.at(0x18);
    // A lookup that does not touch the word leaves the name unknown.
    st_s32(rdram, found, -1);
    const float f1 = call_f32(rdram, ctx, ovl1_func_801B65F0, {r.context, text(r, t), found});
    if (ld_s32(rdram, found) != -1) {
        consume(rdram, r);
        give(rdram, ctx, r, float_value(f1));
        return;
    }
    const float f2 = call_f32(rdram, ctx, ovl1_func_801B65F8, {r.context, text(r, t), found});
    if (ld_s32(rdram, found) != -1) {
        consume(rdram, r);
        give(rdram, ctx, r, float_value(f2));
        return;
    }
    const int32_t i3 = call_s32(rdram, ctx, ovl1_func_801B6600, {r.context, text(r, t), found});
    if (ld_s32(rdram, found) != -1) {
        consume(rdram, r);
        give(rdram, ctx, r, int_value(i3));
        return;
    }
    st_s32(rdram, r.status, -1);
    st_s32(rdram, r.is_int, 0);
    st_s32(rdram, r.int_out, i3);
    ret_f32(ctx, ld_f32(rdram, unknown_name));
}

// v0 = 1 for an integer type name, 2 for a float type name, else 0.
VESK_FUNC(ovl1_func_801B5F18) {
    const uint32_t t = reg_u32(ctx, a0);
    for (uint32_t n : int_casts)
        if (is_text(rdram, ctx, t, n)) {
            ret_s32(ctx, 1);
            return;
        }
    for (uint32_t n : float_casts)
        if (is_text(rdram, ctx, t, n)) {
            ret_s32(ctx, 2);
            return;
        }
    ret_s32(ctx, 0);
}
