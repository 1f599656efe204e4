#include <cmath>
#include <numbers>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

const float pi = std::numbers::pi_v<float>;

// The game image's constants for the maths routines, planted where the code
// reads them.
class GameMathTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        // sine
        write_f64(0x80028588, -1.6666666641626524e-01);
        write_f64(0x80028590, 8.333329385889463e-03);
        write_f64(0x80028598, -1.9839334836096632e-04);
        write_f64(0x800285A0, 2.718311493989822e-06);
        write_f64(0x800285A8, 1.0 / std::numbers::pi);
        write_f64(0x800285B0, 3.1415926218032837);
        write_f64(0x800285B8, 3.178650954705639e-08);
        write_f32(0x800285C0, 0.0f);
        write_f32(0x800285C4, 0.5f);
        write_f32(0x800285C8, 0.5f);
        write_f32(0x80029200, 12345.0f);
        // look-at with reflection record
        for (uint32_t a : {0x800285CCu, 0x800285D0u, 0x800285D4u, 0x80028608u}) write_f32(a, 1.0f);
        for (uint32_t a = 0x800285D8; a < 0x80028608; a += 8) {
            write_f32(a, 127.0f);
            write_f32(a + 4, 127.0f);
        }
        // maths library
        write_f32(0x8002860C, pi / 2);
        write_f32(0x80028610, 2 * pi);
        for (uint32_t a : {0x80028614u, 0x80028618u, 0x8002861Cu, 0x80028624u, 0x80028634u, 0x80028638u,
                           0x8002863Cu, 0x80028644u, 0x8002864Cu})
            write_f32(a, 1.0f);
        write_f32(0x80028620, pi / 180);
        write_f32(0x80028628, 65536.0f);
        write_f32(0x8002862C, 1.0f / 65536);
        write_f32(0x80028630, 65536.0f);
        write_f32(0x80028640, 1.0f);
        write_f32(0x80028648, 1.0f);
        // transforms and quaternions
        write_f32(0x80028730, 1.0f);
        write_f32(0x80028734, 0.5f);
        write_f32(0x80028738, 1.0f);
        write_f32(0x8002873C, 0.5f);
        write_f32(0x80028740, 1.0f);
        write_f32(0x80028744, 1e-4f);
        write_f32(0x80028748, pi / 2);
        write_f32(0x8002874C, 1.0f);
        write_f32(0x80028750, 1.0f);
        write_f32(0x80028754, 1e-3f);
        write_f64(0x80028758, 1.0);
        write_f32(0x80028760, 1e-6f);
        write_f32(0x80028764, 1.0f);
        for (uint32_t a : {0x80028788u, 0x8002878Cu, 0x80028794u, 0x8002879Cu, 0x800287A0u, 0x800287A4u,
                           0x800287A8u})
            write_f32(a, 1.0f);
        write_f32(0x80028790, 0.5f);
        write_f32(0x80028798, 1e-6f);
        write_f32(0x800287AC, 65536.0f);
        for (uint32_t i = 0; i < 3; ++i) write_u32(0x8005872C + 4 * i, (i + 1) % 3);
        for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    }

    float sin_of(float x) {
        set_f32(&ctx, 12, x);
        call(&func_8002C7E0);
        return result_f32();
    }
    float cos_of(float x) {
        set_f32(&ctx, 12, x);
        call(&func_8002CDF4);
        return result_f32();
    }
    void write_floats(uint32_t a, std::initializer_list<float> v) {
        for (float x : v) {
            write_f32(a, x);
            a += 4;
        }
    }
    std::vector<uint32_t> words(uint32_t a, int n) {
        std::vector<uint32_t> w;
        for (int i = 0; i < n; ++i) w.push_back(read_u32(a + 4 * i));
        return w;
    }
    void rot_transform(uint32_t out, float A, float B, float C, float tx, float ty, float tz) {
        set_args({out, vesk::f32_to_bits(A), vesk::f32_to_bits(B), vesk::f32_to_bits(C)});
        call(&func_800320D0);
        write_floats(out + 0x24, {tx, ty, tz});
    }
    static uint32_t fb(float x) { return vesk::f32_to_bits(x); }
};

} // namespace

TEST_F(GameMathTest, SinePaths) {
    EXPECT_EQ(sin_of(0.0f), 0.0f);
    EXPECT_EQ(sin_of(1e-5f), 1e-5f);
    EXPECT_NEAR(sin_of(1.0f), std::sin(1.0f), 1e-6f);
    float s = sin_of(pi);
    EXPECT_NEAR(s, 0.0f, 1e-6f);
    EXPECT_NEAR(sin_of(2.5f), std::sin(2.5f), 1e-6f);
    EXPECT_NEAR(sin_of(-7.0f), std::sin(-7.0f), 2e-6f);
    EXPECT_EQ(sin_of(std::numeric_limits<float>::quiet_NaN()), 12345.0f);
    EXPECT_EQ(sin_of(3e8f), 0.0f);
    EXPECT_EQ(sin_of(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST_F(GameMathTest, CosineWrapsOnlyOnce) {
    EXPECT_NEAR(cos_of(0.0f), 1.0f, 1e-5f); // the planted coefficients are close, not the game's
    EXPECT_NEAR(cos_of(2 * pi), 1.0f, 1e-5f);
    // 5 pi + pi/2 wraps once to 3.5 pi + ... and still evaluates the sine there
    float big = 5 * pi;
    set_f32(&ctx, 12, big + pi / 2 - 2 * pi);
    call(&func_8002C7E0);
    EXPECT_EQ(cos_of(big), result_f32());
}

TEST_F(GameMathTest, LookAtMatrixAndReflectionRecord) {
    uint32_t m = 0x80100000, rec = 0x80100100;
    for (uint32_t i = 0; i < 32; ++i) write_u8(rec + i, 0xEE);
    set_args({m, rec, fb(0), fb(0), fb(0), fb(0), fb(0), fb(-1), fb(0), fb(1), fb(0)});
    call(&func_8002C974);
    // Looking down -z from the origin with y up: X = up x L = (1,0,0)... columns X, Y, L.
    EXPECT_NEAR(read_f32(m + 8), 0.0f, 1e-6f);          // L.x in column 2 row 0
    EXPECT_NEAR(read_f32(m + 32 + 8), -1.0f, 1e-6f);    // L.z
    EXPECT_NEAR(read_f32(m + 0), -1.0f, 1e-6f);         // X.x = (up x L).x = 0*-1 - 0*0 ... = -1
    EXPECT_EQ(read_f32(m + 60), 1.0f);
    EXPECT_EQ(read_u8(rec + 0), 0);
    EXPECT_EQ(read_u8(rec + 0x11), 0x80);
    EXPECT_EQ(read_u8(rec + 0x15), 0x80);
    EXPECT_EQ(read_u8(rec + 0x19), 127); // Y.y = 1 scaled to the limit stores 127
    EXPECT_EQ(read_u8(rec + 0x0B), 0xEE); // not written
    // the up vector along the view direction divides by zero
    set_args({m, rec, fb(0), fb(0), fb(0), fb(0), fb(1), fb(0), fb(0), fb(1), fb(0)});
    call(&func_8002C974);
    EXPECT_FALSE(std::isfinite(read_f32(m)));
}

TEST_F(GameMathTest, MatrixLookAtDegenerateGivesNaN) {
    uint32_t m = 0x80100000;
    set_args({m, fb(1), fb(2), fb(3), fb(1), fb(2), fb(3), fb(0), fb(1), fb(0)});
    call(&func_8002CE9C);
    EXPECT_TRUE(std::isnan(read_f32(m + 8)));
    set_args({m, fb(0), fb(0), fb(5), fb(0), fb(0), fb(0), fb(0), fb(1), fb(0)});
    call(&func_8002CE9C);
    EXPECT_NEAR(read_f32(m + 32 + 8), -1.0f, 1e-6f); // L = (0,0,-1)
    EXPECT_NEAR(read_f32(m + 48 + 8), 5.0f, 1e-6f);  // -(e . L)
    EXPECT_EQ(read_f32(m + 12), 0.0f);
    EXPECT_EQ(read_f32(m + 60), 1.0f);
}

TEST_F(GameMathTest, ComposeWithIdentityIsBitExactAndInPlaceMatches) {
    uint32_t x = 0x80100000, id = 0x80100100, out = 0x80100200, tmp = 0x80100300;
    rot_transform(x, 0.3f, -1.1f, 2.0f, 1.5f, -2.25f, 7.0f);
    for (int i = 0; i < 12; ++i) write_u32(id + 4 * i, read_u32(0x80058738 + 4 * i));
    for (auto [first, second] : {std::pair{x, id}, {id, x}}) {
        set_args({out, first, second});
        call(&func_8003137C);
        EXPECT_EQ(words(out, 12), words(x, 12));
    }
    uint32_t y = 0x80100400;
    rot_transform(y, -0.7f, 0.4f, 0.1f, 3.0f, 0.5f, -1.0f);
    set_args({out, x, y});
    call(&func_8003137C);
    std::vector<uint32_t> expect = words(out, 12);
    for (int i = 0; i < 12; ++i) write_u32(tmp + 4 * i, read_u32(x + 4 * i));
    set_args({tmp, tmp, y}); // out = first
    call(&func_8003137C);
    EXPECT_EQ(words(tmp, 12), expect);
    for (int i = 0; i < 12; ++i) write_u32(tmp + 4 * i, read_u32(y + 4 * i));
    set_args({tmp, x, tmp}); // out = second
    call(&func_8003137C);
    EXPECT_EQ(words(tmp, 12), expect);
    // with its inverse: the identity up to rounding
    set_args({tmp, x});
    call(&func_80031860);
    set_args({out, x, tmp});
    call(&func_8003137C);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(read_f32(out + 4 * i), read_f32(id + 4 * i), 1e-5f) << i;
}

TEST_F(GameMathTest, FixedPointConversions) {
    uint32_t x = 0x80100000, fm = 0x80100100;
    for (int i = 0; i < 12; ++i) write_u32(0x80100000 + 4 * i, read_u32(0x80058738 + 4 * i));
    write_floats(x + 0x24, {1.5f, -1.5f, 0.0f});
    set_args({x, fm});
    call(&func_800326A0);
    // element 12 (row 3, col 0) = 1.5 -> 0x00018000; element 13 = -1.5 -> 0xFFFE8000
    EXPECT_EQ(read_u16(fm + 24), 1u);
    EXPECT_EQ(read_u16(fm + 26), 0xFFFEu);
    EXPECT_EQ(read_u16(fm + 32 + 24), 0x8000u);
    EXPECT_EQ(read_u16(fm + 32 + 26), 0x8000u);
    EXPECT_EQ(read_u16(fm + 30), 1u); // element 15 is 1.0
    EXPECT_EQ(read_u16(fm), 1u);      // R[0][0]

    // The forced fourth column, and the full conversion of column 3.
    uint32_t m = 0x80100200;
    for (int i = 0; i < 16; ++i) write_f32(m + 4 * i, static_cast<float>(i) + 0.5f);
    set_args({m, fm});
    call(&func_8002D5A4);
    EXPECT_EQ(read_u16(fm + 6), 0u);       // element 3
    EXPECT_EQ(read_u16(fm + 30), 1u);      // element 15 = 1.0
    EXPECT_EQ(read_u16(fm + 32 + 30), 0u);
    EXPECT_EQ(read_u16(fm + 4), 2u);       // element 2 = 2.5
    EXPECT_EQ(read_u16(fm + 32 + 4), 0x8000u);
    set_args({m, fm});
    call(&func_8002D348);
    EXPECT_EQ(read_u16(fm + 6), 3u); // element 3 = 3.5
    uint32_t back = 0x80100300;
    set_args({back, fm});
    call(&func_8002D3AC);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read_f32(back + 4 * i), static_cast<float>(i) + 0.5f);
}

TEST_F(GameMathTest, MatrixProductsAliasSafely) {
    uint32_t a = 0x80100000, b = 0x80100040, out = 0x80100080, tmp = 0x801000C0;
    for (int i = 0; i < 16; ++i) {
        write_f32(a + 4 * i, static_cast<float>(i % 5) - 1.25f);
        write_f32(b + 4 * i, static_cast<float>((i * 7) % 11) * 0.5f);
    }
    for (TranslatedFunction product : {&func_8002D424, &func_8002D728}) {
        set_args({a, b, out});
        call(product);
        std::vector<uint32_t> expect = words(out, 16);
        for (int i = 0; i < 16; ++i) write_u32(tmp + 4 * i, read_u32(a + 4 * i));
        set_args({tmp, b, tmp});
        call(product);
        EXPECT_EQ(words(tmp, 16), expect);
        for (int i = 0; i < 16; ++i) write_u32(tmp + 4 * i, read_u32(b + 4 * i));
        set_args({a, tmp, tmp});
        call(product);
        EXPECT_EQ(words(tmp, 16), expect);
    }
}

TEST_F(GameMathTest, TransformBuilders) {
    uint32_t out = 0x80100000, v = 0x80100100, w = 0x80100110;
    write_floats(v, {3, 0, 4});
    set_args({w, v});
    call(&func_80031750);
    EXPECT_EQ(read_f32(w), 0.6f);
    EXPECT_EQ(read_f32(w + 4), 0.0f);
    EXPECT_EQ(read_f32(w + 8), 0.8f);
    write_floats(v, {0, 0, 0});
    set_args({w, v});
    call(&func_80031750);
    EXPECT_FALSE(std::isfinite(read_f32(w)));

    write_floats(v, {0, 1, 0});
    write_floats(w, {5, 6, 7});
    set_args({out, w, v});
    call(&func_80030EFC);
    EXPECT_EQ(read_f32(out), 1.0f); // vertical heading: X from the constant
    EXPECT_EQ(read_f32(out + 0x24), 5.0f);
    write_floats(v, {0, 0, 1});
    set_args({out, w, v});
    call(&func_80030EFC);
    EXPECT_EQ(read_f32(out), 1.0f);
    EXPECT_EQ(read_f32(out + 16), 1.0f); // Y row = (0, 1, 0)

    // A quarter turn about Z maps (1, 0, 0) to (0, 1, 0).
    set_args({out, fb(pi / 2)});
    call(&func_800323E8);
    write_floats(v, {1, 0, 0});
    set_args({w, v, out});
    call(&func_80031658);
    EXPECT_NEAR(read_f32(w), 0.0f, 1e-6f);
    EXPECT_NEAR(read_f32(w + 4), 1.0f, 1e-5f);

    // Moving zero points writes nothing.
    write_floats(w, {9, 9, 9});
    set_args({w, v, 0, out});
    call(&func_80031D5C);
    EXPECT_EQ(read_f32(w), 9.0f);

    // A projection along a direction parallel to the plane is refused.
    uint32_t plane = 0x80100200;
    write_floats(plane, {0, 1, 0, 0});
    write_floats(v, {1, 0, 0});
    write_u32(out, 0xABCDABCD);
    set_args({out, plane, v});
    call(&func_80032478);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(out), 0xABCDABCDu);
}

TEST_F(GameMathTest, QuaternionRoundTripsOnBothPaths) {
    uint32_t x = 0x80100000, q = 0x80100100, back = 0x80100200, q2 = 0x80100300;
    for (int i = 0; i < 12; ++i) write_u32(x + 4 * i, read_u32(0x80058738 + 4 * i));
    set_args({q, x});
    call(&func_80030A10);
    EXPECT_EQ(read_f32(q + 12), 1.0f);
    EXPECT_EQ(read_f32(q), 0.0f);

    struct Case {
        float A, B, C;
    } cases[] = {{0.3f, -1.1f, 2.0f}, {0.0f, pi, 0.0f}, {1.4f, 0.2f, -2.9f}};
    for (const Case& c : cases) {
        rot_transform(x, c.A, c.B, c.C, 0, 0, 0);
        set_args({q, x});
        call(&func_80030A10);
        set_args({back, q});
        call(&func_800317A4);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(read_f32(back + 4 * i), read_f32(x + 4 * i), 2e-5f) << i;
        // and quaternion -> rotation -> quaternion, up to sign
        set_args({q2, back});
        call(&func_80030A10);
        float sign = read_f32(q2 + 12) * read_f32(q + 12) < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(read_f32(q2 + 4 * i) * sign, read_f32(q + 4 * i), 2e-5f);
    }
}

TEST_F(GameMathTest, SlerpEndsAndSpecialPaths) {
    uint32_t q1 = 0x80100000, q2 = 0x80100010, out = 0x80100020;
    float h = std::sqrt(0.5f);
    write_floats(q1, {0, 0, 0, 1});
    write_floats(q2, {0, h, 0, h});
    for (auto [t, from] : {std::pair{0.0f, q1}, {1.0f, q2}}) {
        set_args({out, q1, q2, fb(t)});
        call(&func_80030BE4);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(read_f32(out + 4 * i), read_f32(from + 4 * i), 1e-6f) << t;
    }
    // equal ends: linear weights
    set_args({out, q1, q1, fb(0.25f)});
    call(&func_80030BE4);
    EXPECT_NEAR(read_f32(out + 12), 1.0f, 1e-6f);
    // opposite ends: blends q1 with (-y, x, w, z)
    write_floats(q2, {0, 0, 0, -1});
    set_args({out, q1, q2, fb(1.0f)});
    call(&func_80030BE4);
    EXPECT_NEAR(read_f32(out + 8), 1.0f, 1e-5f); // p = (0, 0, 1, 0) at t = 1
    EXPECT_NEAR(read_f32(out + 12), 0.0f, 1e-6f);
}

TEST_F(GameMathTest, TableCursorsWrapAt140) {
    for (uint32_t i = 0; i < 140; ++i) write_u32(0x80058770 + 4 * i, 1000 + i);
    set_args({139, 0});
    call(&func_8003278C);
    set_args({10000});
    call(&func_800327A4);
    EXPECT_EQ(result_u32(), 1139u);
    EXPECT_EQ(read_u32(0x800B8CD0), 140u);
    set_args({10000});
    call(&func_800327A4);
    EXPECT_EQ(result_u32(), 1000u);
    EXPECT_EQ(read_u32(0x800B8CD0), 1u);
    set_args({0});
    call(&func_8003280C);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(0x800B8CD4), 1u);
    set_args({7});
    call(&func_8003280C);
    EXPECT_EQ(result_u32(), 1001u % 7);
}

namespace {
int g_normalise_calls;
// Stands in for the game's normalise: writes (7, 8, 9) wherever it is asked to.
void marker_normalise(uint8_t* rdram, CpuContext* ctx) {
    ++g_normalise_calls;
    vesk::st_vec3(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0]), {7.0f, 8.0f, 9.0f});
}
} // namespace

TEST_F(GameMathTest, BuildersNormaliseThroughTheGamesRoutine) {
    vesk::test::ScopedFunctionReplacement fake(&func_80031750, &marker_normalise);
    uint32_t out = 0x80100000, p0 = 0x80100100, p1 = 0x80100110, p2 = 0x80100120;
    write_floats(p0, {0, 0, 0});
    write_floats(p1, {1, 0, 0});
    write_floats(p2, {0, 1, 0});
    struct Case {
        const char* what;
        TranslatedFunction fn;
        std::initializer_list<uint32_t> args;
        uint32_t row; // where the normalised vector lands
        int calls;
    } cases[] = {
        {"triangle normal", &func_80031B64, {out, p0, p1, p2}, out, 1},
        {"plane", &func_80031C2C, {out, p0, p1, p2}, out, 1},
        {"direction and reference (Y row)", &func_800319A0, {out, p1, p2}, out + 12, 2},
        {"position and heading (Z row)", &func_80030EFC, {out, p0, p1}, out + 24, 2},
    };
    for (const Case& c : cases) {
        g_normalise_calls = 0;
        set_args(c.args);
        call(c.fn);
        EXPECT_EQ(g_normalise_calls, c.calls) << c.what;
        EXPECT_EQ(read_f32(c.row), 7.0f) << c.what;
        EXPECT_EQ(read_f32(c.row + 8), 9.0f) << c.what;
    }
}

// Bit for bit against the routines' own steps, transcribed here from their
// description with the constants the fixture planted.
namespace {

class GameMathBitsTest : public GameMathTest {
protected:
    float ref_sin(float x) {
        uint32_t b = (vesk::f32_to_bits(x) >> 22) & 0x1FF;
        if (b <= 0xE5) return x;
        float xr = x;
        int32_t n = 0;
        if (b >= 0xFF) {
            if (b >= 0x136) return read_f32(std::isnan(x) ? 0x80029200 : 0x800285C0);
            float q = static_cast<float>(static_cast<double>(x) * read_f64(0x800285A8));
            q = q >= 0.0f ? q + read_f32(0x800285C4) : q - read_f32(0x800285C8);
            n = static_cast<int32_t>(q); // |q| < 2^27 here
            double dn = n;
            float t = static_cast<float>(static_cast<double>(x) - dn * read_f64(0x800285B0));
            xr = static_cast<float>(static_cast<double>(t) - dn * read_f64(0x800285B8));
        }
        float z = xr * xr;
        double dz = z;
        float p = static_cast<float>(
            ((read_f64(0x800285A0) * dz + read_f64(0x80028598)) * dz + read_f64(0x80028590)) * dz + read_f64(0x80028588));
        float r = xr + (z * xr) * p;
        return (n & 1) ? -r : r;
    }
    float ref_cos(float x) {
        float a = x + read_f32(0x8002860C);
        if (a >= read_f32(0x80028610)) a = a - read_f32(0x80028610);
        return ref_sin(a);
    }
};

} // namespace

TEST_F(GameMathBitsTest, SineAndCosineOverEdgesAndASweep) {
    const uint32_t edge_bits[] = {
        0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, // zeros and subnormals
        0x397FFFFF, 0x39800000, 0xB9800000,             // either side of 2^-12
        0x3727C5AC,                                     // 1e-5
        0x3F800000, 0x3FBFFFFF, 0x3FC00000, 0xBFC00000, // 1, either side of 1.5
        0x40490FDB, 0xC0490FDB, 0x40C90FDB, 0x40200000, 0xC0E00000, // pi, -pi, 2 pi, 2.5, -7
        0x42C80000, 0x49742400, 0x4D7FFFFF, 0xCD7FFFFF, // 100, 1e6, just below 2^28
        0x4D800000, 0x4D8F0D18, 0x7F800000, 0xFF800000, // 2^28, 3e8, infinities
        0x7FC00000, 0xFFC00001,                         // NaNs
    };
    for (uint32_t bits : edge_bits) {
        float x = vesk::bits_to_f32(bits);
        EXPECT_F32_BITS(sin_of(x), ref_sin(x)) << std::hex << bits;
        EXPECT_F32_BITS(cos_of(x), ref_cos(x)) << std::hex << bits;
    }
    // A sweep over [-20, 20]: a single-precision or regrouped polynomial
    // changes the last bit of a good share of these.
    for (int i = -2000; i <= 2000; ++i) {
        float x = static_cast<float>(i) * 0.01f + 0.00037f;
        ASSERT_F32_BITS(sin_of(x), ref_sin(x)) << x;
        ASSERT_F32_BITS(cos_of(x), ref_cos(x)) << x;
    }
}

TEST_F(GameMathBitsTest, ASinglePrecisionPolynomialWouldBeCaught) {
    // The sweep's power: evaluating the polynomial in single precision moves
    // the result bits of some inputs, so the comparison above can tell.
    int differ = 0;
    for (int i = 1; i <= 1000; ++i) {
        float x = static_cast<float>(i) * 0.0015f;
        float z = x * x;
        float p = ((static_cast<float>(read_f64(0x800285A0)) * z + static_cast<float>(read_f64(0x80028598))) * z +
                   static_cast<float>(read_f64(0x80028590))) * z + static_cast<float>(read_f64(0x80028588));
        if (vesk::f32_to_bits(x + (z * x) * p) != vesk::f32_to_bits(ref_sin(x))) ++differ;
    }
    EXPECT_GT(differ, 0);
}

TEST_F(GameMathBitsTest, AngleBuiltRotationsBitForBit) {
    // Rotation from three angles, with sines and cosines in the routine's order.
    uint32_t out = 0x80100000;
    struct Angles {
        float A, B, C;
    } cases[] = {{0, 0, 0}, {0.3f, -1.1f, 2.0f}, {pi, pi / 2, -pi}, {1e-5f, 7.0f, -0.5f}};
    for (const Angles& c : cases) {
        write_floats(out + 0x24, {4, 5, 6});
        set_args({out, fb(c.A), fb(c.B), fb(c.C)});
        call(&func_800320D0);
        float sC = ref_sin(c.C), cC = ref_cos(c.C), sB = ref_sin(c.B), cB = ref_cos(c.B), sA = ref_sin(c.A),
              cA = ref_cos(c.A);
        const float want[9] = {(sB * sC) * sA + cC * cB, sC * cA, (cB * sC) * sA - cC * sB,
                               (cC * sB) * sA - cB * sC, cC * cA, (cC * cB) * sA + sB * sC,
                               sB * cA,                  -sA,     cB * cA};
        for (int i = 0; i < 9; ++i) EXPECT_F32_BITS(read_f32(out + 4 * i), want[i]) << c.A << " " << i;
        EXPECT_EQ(read_f32(out + 0x24), 4.0f) << "the position stays";
    }
    // One-axis rotations: the identity, then c and the sign-flipped s.
    for (float a : {0.0f, 0.7f, -2.9f, pi}) {
        float s = ref_sin(a), c = ref_cos(a);
        struct Axis {
            TranslatedFunction fn;
            int p, q;
            bool neg_pq;
        } axes[] = {{&func_800322C8, 0, 2, true}, {&func_80032358, 1, 2, false}, {&func_800323E8, 0, 1, false}};
        for (const Axis& ax : axes) {
            set_args({out, fb(a)});
            call(ax.fn);
            EXPECT_F32_BITS(read_f32(out + 4 * (3 * ax.p + ax.p)), c);
            EXPECT_F32_BITS(read_f32(out + 4 * (3 * ax.p + ax.q)), ax.neg_pq ? -s : s);
            EXPECT_F32_BITS(read_f32(out + 4 * (3 * ax.q + ax.p)), ax.neg_pq ? s : -s);
            EXPECT_F32_BITS(read_f32(out + 4 * (3 * ax.q + ax.q)), c);
        }
    }
}

TEST_F(GameMathBitsTest, PointsDirectionsAndNormalsBitForBit) {
    uint32_t x = 0x80100000, p = 0x80100100, out = 0x80100200;
    rot_transform(x, 0.3f, -1.1f, 2.0f, 1.5f, -2.25f, 7.0f);
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-0.1f, 1e-7f, 1e7f}, {3, 0, 4}};
    for (const auto& v : points) {
        write_floats(p, {v[0], v[1], v[2]});
        float r[9], t[3];
        for (int i = 0; i < 9; ++i) r[i] = read_f32(x + 4 * i);
        for (int j = 0; j < 3; ++j) t[j] = read_f32(x + 0x24 + 4 * j);
        set_args({out, p, x});
        call(&func_8003190C);
        for (int j = 0; j < 3; ++j)
            EXPECT_F32_BITS(read_f32(out + 4 * j), ((v[0] * r[j] + v[1] * r[3 + j]) + v[2] * r[6 + j]) + t[j]);
        set_args({out, p, x});
        call(&func_80031658);
        for (int j = 0; j < 3; ++j)
            EXPECT_F32_BITS(read_f32(out + 4 * j), (v[0] * r[j] + v[1] * r[3 + j]) + v[2] * r[6 + j]);
        set_args({out, p, x});
        call(&func_800316D4);
        for (int i = 0; i < 3; ++i)
            EXPECT_F32_BITS(read_f32(out + 4 * i), (v[0] * r[3 * i] + v[1] * r[3 * i + 1]) + v[2] * r[3 * i + 2]);
        set_args({out, p});
        call(&func_80031750);
        float k = read_f32(0x80028788) / std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
        for (int j = 0; j < 3; ++j) EXPECT_F32_BITS(read_f32(out + 4 * j), v[j] * k);
    }
}

TEST_F(GameMathBitsTest, SlerpFollowsItsWritesAndReads) {
    uint32_t q1 = 0x80100000, q2 = 0x80100010, out = 0x80100020;
    float one = read_f32(0x80028740);
    // The nearly-opposite path: p = (-y, x, w, z) goes to the output first.
    const float a_q1[4] = {0.1f, 0.2f, 0.3f, 0.927362f};
    float t = 0.3f;
    float P = read_f32(0x80028748), Q = read_f32(0x8002874C);
    float sa = ref_sin((P * (one - t)) * Q), sb = ref_sin((t * P) * Q);
    const float p[4] = {-a_q1[1], a_q1[0], a_q1[3], a_q1[2]};
    auto corrected = [&](float o[4]) {
        float len = ((o[1] * o[1] + o[0] * o[0]) + o[2] * o[2]) + o[3] * o[3];
        if (read_f32(0x80028750) - len > read_f32(0x80028754)) {
            float k = static_cast<float>(read_f64(0x80028758) / static_cast<double>(std::sqrt(len)));
            for (int n = 0; n < 4; ++n) o[n] = o[n] * k;
        }
    };
    struct Case {
        const char* what;
        uint32_t out;
        bool in_place;
    } cases[] = {{"separate output", out, false}, {"output at q1", q1, true}};
    for (const Case& c : cases) {
        write_floats(q1, {a_q1[0], a_q1[1], a_q1[2], a_q1[3]});
        write_floats(q2, {-a_q1[0], -a_q1[1], -a_q1[2], -a_q1[3]});
        set_args({c.out, q1, q2, fb(t)});
        call(&func_80030BE4);
        float o[4];
        for (int n = 0; n < 4; ++n) o[n] = p[n] * sb + (c.in_place ? p[n] : a_q1[n]) * sa;
        corrected(o);
        for (int n = 0; n < 4; ++n) EXPECT_F32_BITS(read_f32(c.out + 4 * n), o[n]) << c.what << " " << n;
    }
    // The general path in place gives what a separate output gets.
    write_floats(q1, {0, 0, 0, 1});
    float h = std::sqrt(0.5f);
    write_floats(q2, {0, h, 0, h});
    set_args({out, q1, q2, fb(0.4f)});
    call(&func_80030BE4);
    std::vector<uint32_t> separate = words(out, 4);
    set_args({q1, q1, q2, fb(0.4f)});
    call(&func_80030BE4);
    EXPECT_EQ(words(q1, 4), separate);
}
