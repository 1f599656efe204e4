#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nav_fixture.h"

using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

constexpr uint32_t texts = 0x80480000, kinds = 0x80490000, ints = 0x80491000, floats = 0x80492000;
constexpr uint32_t is_int = 0x80493000, int_out = 0x80493004, status = 0x80493008, index_at = 0x80493010;
constexpr uint32_t context = 0xC0C0;
constexpr float error_paren = -999.0f, error_name = -555.0f;

// A token: its text and, for literals, its kind and value.
struct Tok {
    std::string text;
    int32_t kind = 0;
    int32_t i = 0;
    float f = 0;
};

std::vector<Tok> lex(const std::string& s) {
    std::vector<Tok> out;
    size_t p = 0;
    while (p < s.size()) {
        if (s[p] == ' ') {
            ++p;
            continue;
        }
        size_t q = s.find(' ', p);
        if (q == std::string::npos) q = s.size();
        Tok t{s.substr(p, q - p)};
        if (isdigit(static_cast<unsigned char>(t.text[0]))) {
            if (t.text.find('.') != std::string::npos) t.kind = 3, t.f = std::stof(t.text);
            else t.kind = 1, t.i = std::stoi(t.text);
        } else if (isalpha(static_cast<unsigned char>(t.text[0]))) {
            t.kind = 4;
        }
        out.push_back(t);
        p = q;
    }
    return out;
}

std::string text_at(uint8_t* rdram, uint32_t a) {
    std::string s;
    for (char c; (c = static_cast<char>(vesk::ld_u8(rdram, a))) != 0; ++a) s += c;
    return s;
}

std::vector<std::string> g_lookups;
// Lookup n knows the names in its list: "speed" (float 2.5) for the second, "count" (integer 7) for the third.
void lookup(uint8_t* rdram, CpuContext* ctx, int n) {
    EXPECT_EQ(reg_u32(ctx, vesk::reg::a0), context);
    const std::string name = text_at(rdram, reg_u32(ctx, vesk::reg::a1));
    g_lookups.push_back(std::to_string(n) + " " + name);
    const bool known = (n == 2 && name == "speed") || (n == 3 && name == "count");
    vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a2), known ? 0 : 0xFFFFFFFF);
    vesk::gc::ret_f32(ctx, n == 2 ? 2.5f : 9.0f);
    vesk::gc::set_reg(ctx, vesk::reg::v0, n == 3 ? (known ? 7 : 42) : 0x5555);
}

class EvaluatorTest : public nav_test::HeapTest {
protected:
    EvaluatorTest() {
        g_lookups.clear();
        write_string(0x8011F2D0, "==");
        write_string(0x8011F2D4, "!=");
        write_string(0x8011F2DC, ">");
        write_string(0x8011F2E0, "<");
        write_string(0x8011F2E4, "=");
        write_f32(0x8011F2E8, 1.0f);
        write_f32(0x8011F2EC, 1.0f);
        write_f32(0x8011F2F0, 1.0f);
        write_string(0x8011F2F4, "int");
        write_string(0x8011F2F8, "long");
        write_string(0x8011F300, "short");
        write_string(0x8011F308, "float");
        write_string(0x8011F310, "double");
        write_f32(0x8011F318, error_paren);
        write_f32(0x8011F31C, error_name);
    }
    ScopedFunctionReplacement l1{ovl1_func_801B65F0, [](uint8_t* r, CpuContext* c) { lookup(r, c, 1); }},
        l2{ovl1_func_801B65F8, [](uint8_t* r, CpuContext* c) { lookup(r, c, 2); }},
        l3{ovl1_func_801B6600, [](uint8_t* r, CpuContext* c) { lookup(r, c, 3); }};

    int32_t put(const std::vector<Tok>& ts) {
        for (size_t k = 0; k <= ts.size(); ++k) {
            const Tok t = k < ts.size() ? ts[k] : Tok{""}; // one entry beyond the range
            const uint32_t i = static_cast<uint32_t>(k);
            write_string(texts + 0x50 * i, t.text.c_str());
            write_u32(kinds + 4 * i, static_cast<uint32_t>(t.kind));
            write_u32(ints + 4 * i, static_cast<uint32_t>(t.i));
            write_f32(floats + 4 * i, t.f);
        }
        return static_cast<int32_t>(ts.size()) - 1;
    }
    void outs(uint32_t v) {
        write_u32(is_int, v);
        write_u32(int_out, v);
        write_u32(status, v);
    }
    float evaluate(const std::string& expr) {
        const int32_t last = put(lex(expr));
        outs(0x77777777);
        set_args({context, 0, static_cast<uint32_t>(last), ints, floats, texts, kinds, is_int, int_out, status});
        call(ovl1_func_801B6460);
        return result_f32();
    }
    // One level with the record's index word at index_at.
    float level(TranslatedFunction f, const std::vector<Tok>& ts, int32_t first = 0) {
        const int32_t last = put(ts);
        write_u32(index_at, static_cast<uint32_t>(first));
        set_args({context, index_at, static_cast<uint32_t>(last), ints, floats, texts, kinds, is_int, int_out, status});
        call(f);
        return result_f32();
    }
};

TEST_F(EvaluatorTest, Table) {
    struct Case {
        const char* expr;
        bool integer;
        int32_t i;
        float f;
    };
    for (const Case& c : {
             Case{"7 / 2", true, 3, 3.0f},
             {"7 / 2.0", false, 3, 3.5f},
             {"- 7 / 2", true, -3, -3.0f},
             {"1 + 2 * 3", true, 7, 7.0f},
             {"2 ^ 3 ^ 2", true, 512, 512.0f},
             {"- 2 ^ 2", true, 4, 4.0f},
             {"3 > 2", true, 1, 1.0f},
             {"1.5 < 1", true, 0, 0.0f},
             {"2 > = 2", true, 1, 1.0f},
             {"2 < = 1", true, 0, 0.0f},
             {"1 == 1 == 0", true, 1, 1.0f},
             {"( int ) 2.9", true, 2, 2.0f},
             {"( int ) - 2.9", true, -2, -2.0f},
             {"( short ) 7.5 * 2", true, 14, 14.0f},
             {"( float ) 3", false, 3, 3.0f},
             {"( double ) 7 / 2", false, 3, 3.5f},
             {"2 ^ 0", true, 1, 1.0f},
             {"2 ^ - 1", true, 1, 1.0f},
             {"( 1 + 2 ) * 3", true, 9, 9.0f},
             {"3 - 1 - 1", true, 1, 1.0f},
             {"1 ! = 2", true, 1, 1.0f},
             {"1 != 1", true, 0, 0.0f},
             {"1 = = 1", true, 1, 1.0f},
             {"2.0 ^ 3", false, 8, 8.0f},
             {"2.0 ^ - 2", false, 0, 0.25f},
             {"2.5 ^ 0", false, 1, 1.0f},
             {"0.0 ^ 0", false, 0, 0.0f},
             {"- 2.0 ^ 2", false, 4, 4.0f},
             {"count * 2", true, 14, 14.0f},
             {"speed * 2", false, 5, 5.0f},
         }) {
        const float f = evaluate(c.expr);
        EXPECT_F32_BITS(f, c.f) << c.expr;
        EXPECT_EQ(s32(is_int), c.integer ? 1 : 0) << c.expr;
        EXPECT_EQ(s32(int_out), c.i) << c.expr;
        EXPECT_EQ(s32(status), 0) << c.expr;
    }
}

TEST_F(EvaluatorTest, EqualityMakesOneComparisonOnly) {
    level(ovl1_func_801B5220, lex("1 == 1 == 0"));
    EXPECT_EQ(s32(index_at), 3);
    EXPECT_EQ(s32(int_out), 1);
}

TEST_F(EvaluatorTest, MissingClosingParenthesis) {
    outs(0x11);
    EXPECT_F32_BITS(level(ovl1_func_801B5A58, lex("( int 2.9")), error_paren);
    EXPECT_EQ(read_u32(is_int), 0x11u); // the cast leaves the results as they were
    EXPECT_EQ(read_u32(int_out), 0x11u);
    EXPECT_EQ(read_u32(status), 0x11u);
    // Without its parenthesis the inner expression's results stay.
    outs(0x11);
    EXPECT_F32_BITS(level(ovl1_func_801B5A58, lex("( 1 + 2")), error_paren);
    EXPECT_EQ(s32(int_out), 3);
    EXPECT_EQ(s32(is_int), 1);
    EXPECT_F32_BITS(evaluate("( int 2.9"), error_paren);
    EXPECT_EQ(s32(status), 0);
}

TEST_F(EvaluatorTest, EmptyRange) {
    put(lex("1"));
    outs(0x77);
    set_args({context, 3, 2, ints, floats, texts, kinds, is_int, int_out, status});
    call(ovl1_func_801B6460);
    EXPECT_EQ(result_s32(), -1);
    EXPECT_EQ(s32(status), -1);
    EXPECT_EQ(read_u32(is_int), 0x77u);
}

TEST_F(EvaluatorTest, UnknownIdentifier) {
    outs(0);
    EXPECT_F32_BITS(level(ovl1_func_801B5D48, lex("x + 1")), error_name);
    EXPECT_EQ(s32(status), -1);
    EXPECT_EQ(s32(is_int), 0);
    EXPECT_EQ(s32(int_out), 42); // what the third lookup left in v0
    EXPECT_EQ(s32(index_at), 0); // not consumed
    EXPECT_EQ(g_lookups, (std::vector<std::string>{"1 x", "2 x", "3 x"}));
    g_lookups.clear();
    evaluate("speed");
    EXPECT_EQ(g_lookups, (std::vector<std::string>{"1 speed", "2 speed"}));
    EXPECT_EQ(s32(status), 0);
}

TEST_F(EvaluatorTest, TokenWithoutValueIsConsumed) {
    level(ovl1_func_801B5D48, lex("; 1"));
    EXPECT_EQ(s32(index_at), 1);
}

TEST_F(EvaluatorTest, IntegerDivisionFaultsAreErrors) {
    for (const char* e : {"7 / 0", "0 / 0"}) {
        const float f = evaluate(e);
        EXPECT_F32_BITS(f, 0.0f) << e;
        EXPECT_EQ(s32(is_int), 1) << e;
        EXPECT_EQ(s32(int_out), 0) << e;
        EXPECT_EQ(s32(status), -1) << e;
    }
    std::vector<Tok> ts = lex("m / 1");
    ts[0] = {"m", 1, INT32_MIN};
    ts[2] = {"1", 1, -1};
    const int32_t last = put(ts);
    outs(0);
    set_args({context, 0, static_cast<uint32_t>(last), ints, floats, texts, kinds, is_int, int_out, status});
    call(ovl1_func_801B6460);
    EXPECT_EQ(s32(int_out), 0);
    EXPECT_EQ(s32(status), -1);
    EXPECT_F32_BITS(evaluate("7 / 2.0 / 0.0"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(s32(status), 0);
}

TEST_F(EvaluatorTest, FloatExponentsThatNeverCountDownAreErrors) {
    for (const char* e : {"2.0 ^ 0.5", "2.0 ^ - 1.5", "3 ^ 2.25"}) {
        EXPECT_F32_BITS(evaluate(e), 0.0f) << e;
        EXPECT_EQ(s32(status), -1) << e;
        EXPECT_EQ(s32(is_int), 0) << e;
    }
    std::vector<Tok> ts = lex("2.0 ^ 1.0");
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        ts[2].f = bad;
        const int32_t last = put(ts);
        outs(0);
        set_args({context, 0, static_cast<uint32_t>(last), ints, floats, texts, kinds, is_int, int_out, status});
        call(ovl1_func_801B6460);
        EXPECT_F32_BITS(result_f32(), 0.0f);
        EXPECT_EQ(s32(status), -1);
    }
    // A negative base with a fraction is 0 without an error.
    EXPECT_F32_BITS(evaluate("( float ) - 2 ^ 0.5"), 0.0f);
    EXPECT_EQ(s32(status), 0);
}

TEST_F(EvaluatorTest, CastKinds) {
    for (auto [t, k] : {std::pair{"int", 1}, {"long", 1}, {"short", 1}, {"float", 2}, {"double", 2}, {"char", 0}, {"in", 0}}) {
        write_string(0x80494000, t);
        set_args({0x80494000});
        call(ovl1_func_801B5F18);
        EXPECT_EQ(result_s32(), k) << t;
    }
}

} // namespace
