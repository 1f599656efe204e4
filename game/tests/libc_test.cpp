#include <cmath>
#include <numbers>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

class LibcTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t s1 = 0x80100000, s2 = 0x80100100, buf = 0x80100200;
    std::string read_string(uint32_t addr) {
        std::string s;
        for (uint8_t c; (c = read_u8(addr++)) != 0;) s += static_cast<char>(c);
        return s;
    }
    int32_t call2(TranslatedFunction f, uint32_t x, uint32_t y, uint32_t z = 0) {
        set_args({x, y, z});
        call(f);
        return result_s32();
    }
};

class LibmTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        // The constants the game image holds for these routines.
        const double pi = std::numbers::pi, half_pi = pi / 2, ln2 = std::numbers::ln2;
        write_f64(0x80029530, half_pi);
        write_f64(0x80029540, -half_pi);
        write_f64(0x80029548, half_pi);
        write_f64(0x80029550, 1.0);
        write_f64(0x80029558, 1.0);
        write_f64(0x80029560, half_pi);
        write_f64(0x80029568, -1.0);
        write_f64(0x80029570, -half_pi);
        write_f64(0x80029578, pi);
        write_f64(0x80029580, pi);
        write_f64(0x80029590, half_pi);
        write_f64(0x80029598, -half_pi);
        write_f64(0x800295A0, pi);
        write_f64(0x800295A8, pi);
        write_f32(0x800295B0, std::numeric_limits<float>::infinity());
        write_f64(0x800295B8, 1e-10);
        write_f64(0x800295C0, ln2);
        write_f64(0x800295C8, ln2);
    }
    float f1(TranslatedFunction f, float x) {
        set_f32(&ctx, 12, x);
        call(f);
        return result_f32();
    }
    float f2(TranslatedFunction f, float y, float x) {
        set_f32(&ctx, 12, y);
        set_f32(&ctx, 14, x);
        call(f);
        return result_f32();
    }
};

} // namespace

TEST_F(LibcTest, CopiesAndAppends) {
    write_string(s1, "abcdef");
    write_string(s2, "XY");
    EXPECT_EQ(call2(&func_80057170, buf, s1), static_cast<int32_t>(buf));
    EXPECT_EQ(read_string(buf), "abcdef");
    call2(&func_80057270, buf, s2);
    EXPECT_EQ(read_string(buf), "abcdefXY");

    struct Case {
        uint32_t n;
        const char* result;
        uint32_t touched; // bytes written including the 0
    } bounded[] = {{3, "abc", 4}, {10, "abcdef", 7}, {0, "", 1}};
    for (const Case& c : bounded) {
        for (uint32_t i = 0; i < 16; ++i) write_u8(buf + i, 0xEE);
        EXPECT_EQ(call2(&func_800571A0, buf, s1, c.n), static_cast<int32_t>(buf));
        EXPECT_EQ(read_string(buf), c.result) << c.n;
        EXPECT_EQ(read_u8(buf + c.touched), 0xEE) << c.n;
    }
}

TEST_F(LibcTest, ComparesAsUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n; // 0: whole-string compare
        int32_t result;
    } cases[] = {
        {"ab", "abc", 0, -0x63}, {"abc", "abc", 0, 0}, {"\xE9", "A", 0, 168}, {"", "", 0, 0},
        {"abX", "abY", 2, 0},    {"abX", "abY", 3, 'X' - 'Y'}, {"a", "b", 0, -1}, {"ab", "ab", 5, 0},
    };
    for (const Case& c : cases) {
        write_string(s1, c.a);
        write_string(s2, c.b);
        if (c.n)
            EXPECT_EQ(call2(&func_80057220, s1, s2, c.n), c.result) << c.a << " " << c.b;
        else
            EXPECT_EQ(call2(&func_800571E0, s1, s2), c.result) << c.a << " " << c.b;
    }
    write_string(s1, "x");
    write_string(s2, "y");
    EXPECT_EQ(call2(&func_80057220, s1, s2, 0), 0);
}

TEST_F(LibcTest, MovesOverlappingAreasBothWays) {
    struct Case {
        uint32_t dst, src;
        const char* after; // the 8 bytes at 0x80100000
    } cases[] = {
        {0x80100002, 0x80100000, "ababcdgh"}, // upward overlap copies from the top down
        {0x80100000, 0x80100002, "cdefefgh"}, // downward overlap copies from the bottom up
        {0x80100000, 0x80100000, "abcdefgh"},
    };
    for (const Case& c : cases) {
        write_bytes(0x80100000, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
        EXPECT_EQ(call2(&func_80057370, c.dst, c.src, 4), static_cast<int32_t>(c.dst));
        std::string got;
        for (uint32_t i = 0; i < 8; ++i) got += static_cast<char>(read_u8(0x80100000 + i));
        EXPECT_EQ(got, c.after) << std::hex << c.dst;
    }
}

TEST_F(LibcTest, FillsCopiesFindsAndMeasures) {
    write_u32(buf, 0);
    call2(&func_80057400, buf, 0x1234, 3);
    EXPECT_EQ(read_u32(buf), 0x34343400u);
    call2(&func_80057400, buf, 0x77, 0);
    EXPECT_EQ(read_u32(buf), 0x34343400u);

    write_string(s1, "hello");
    call2(&func_8004A0FC, buf, s1, 3);
    EXPECT_EQ(read_u32(buf), 0x68656C00u);

    EXPECT_EQ(call2(&func_8004A0A0, s1, 'l'), static_cast<int32_t>(s1 + 2));
    EXPECT_EQ(call2(&func_8004A0A0, s1, 0x100 | 'o'), static_cast<int32_t>(s1 + 4)); // low 8 bits only
    EXPECT_EQ(call2(&func_8004A0A0, s1, 0), static_cast<int32_t>(s1 + 5));
    EXPECT_EQ(call2(&func_8004A0A0, s1, 'z'), 0);
    EXPECT_EQ(call2(&func_8004A0D8, s1, 0), 5);
    write_string(s2, "");
    EXPECT_EQ(call2(&func_8004A0D8, s2, 0), 0);
}

// Strings and blocks at addresses from game data or mods, which may run to
// the last byte of console memory (the mod heap ends there) or lie outside it:
// a string ends at the end of memory as if its 0 came next, a block is cut
// there, and nothing outside memory is read or written.
TEST_F(LibcTest, StringsAndBlocksThatRunToTheEndOfConsoleMemoryEndThere) {
    constexpr uint32_t end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
    constexpr uint32_t tail = end - 16; // 16 'A's, the last bytes of memory
    constexpr uint32_t outside[] = {0x00000000u, 0x7FFFFFF0u, end, 0xFFFFFFF0u};
    const std::string a16(16, 'A');
    auto reset = [&] {
        for (uint32_t i = 0; i < 16; ++i) write_u8(tail + i, 'A');
        for (uint32_t i = 0; i < 64; ++i) write_u8(buf + i, 0xEE);
        write_string(s1, "hello");
        write_string(s2, a16.c_str());
    };
    // What the last 16 bytes of memory hold afterwards.
    auto tail_text = [&] {
        std::string t;
        for (uint32_t i = 0; i < 16; ++i) t += static_cast<char>(read_u8(tail + i));
        return t;
    };
    struct Row {
        const char* what;
        TranslatedFunction f;
        uint32_t a, b, c;
        int32_t result;
        std::string at_buf;  // the string at buf afterwards ("" when untouched)
        std::string at_tail; // the last 16 bytes afterwards
    } rows[] = {
        {"strlen", &func_8004A0D8, tail, 0, 0, 16, "", a16},
        {"strlen of the last byte", &func_8004A0D8, end - 1, 0, 0, 1, "", a16},
        {"strchr of an absent byte", &func_8004A0A0, tail, 'B', 0, 0, "", a16},
        {"strchr of 0", &func_8004A0A0, tail, 0, 0, 0, "", a16},
        {"strchr of a present byte", &func_8004A0A0, tail, 'A', 0, static_cast<int32_t>(tail), "", a16},
        {"strcpy from", &func_80057170, buf, tail, 0, static_cast<int32_t>(buf), a16, a16},
        {"strcpy to", &func_80057170, end - 4, s1, 0, static_cast<int32_t>(end - 4), "", std::string(12, 'A') + "hell"},
        {"strncpy from", &func_800571A0, buf, tail, 32, static_cast<int32_t>(buf), a16, a16},
        {"strncpy to", &func_800571A0, end - 3, s1, 10, static_cast<int32_t>(end - 3), "", std::string(13, 'A') + "hel"},
        {"strncpy to, the 0 the last byte", &func_800571A0, end - 3, s1, 2, static_cast<int32_t>(end - 3), "",
         std::string(13, 'A') + std::string("he\0", 3)},
        {"strcmp equal", &func_800571E0, tail, s2, 0, 0, "", a16},
        {"strcmp shorter", &func_800571E0, s2 + 1, tail, 0, -'A', "", a16},
        {"strncmp", &func_80057220, tail, s2, 100, 0, "", a16},
        {"strcat onto the tail, which has no room", &func_80057270, tail, s1, 0, static_cast<int32_t>(tail), "", a16},
        {"memmove from", &func_80057370, buf, tail, 32, static_cast<int32_t>(buf), a16, a16},
        {"memmove to", &func_80057370, end - 8, buf, 32, static_cast<int32_t>(end - 8), "",
         std::string(8, 'A') + std::string(8, '\xEE')},
        {"memset", &func_80057400, end - 4, 'z', 100, static_cast<int32_t>(end - 4), "", std::string(12, 'A') + "zzzz"},
        {"bcopy from", &func_8004A0FC, buf, tail, 32, static_cast<int32_t>(buf), a16, a16},
        {"bcopy to", &func_8004A0FC, end - 2, s1, 16, static_cast<int32_t>(end - 2), "", std::string(14, 'A') + "he"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        if (r.f == &func_8004A0FC || r.f == &func_80057370) write_u8(buf + 16, 0); // the copy carries no 0
        EXPECT_EQ(call2(r.f, r.a, r.b, r.c), r.result);
        if (r.at_buf.empty()) {
            EXPECT_EQ(read_u8(buf), 0xEE);
        } else {
            EXPECT_EQ(read_string(buf), r.at_buf);
        }
        EXPECT_EQ(tail_text(), r.at_tail);
    }

    // strcat onto a string near the end: what fits, and no 0 behind it.
    reset();
    write_string(end - 8, "xyz");
    EXPECT_EQ(call2(&func_80057270, end - 8, s1), static_cast<int32_t>(end - 8));
    EXPECT_EQ(tail_text(), std::string(8, 'A') + "xyzhello");

    // Outside memory: nothing read or written, the neutral results.
    for (uint32_t o : outside) {
        SCOPED_TRACE(o);
        reset();
        EXPECT_EQ(call2(&func_8004A0D8, o, 0), 0);
        EXPECT_EQ(call2(&func_8004A0A0, o, 0), 0);
        EXPECT_EQ(call2(&func_800571E0, o, s1), -'h');
        EXPECT_EQ(call2(&func_80057220, s1, o, 3), 'h');
        for (TranslatedFunction f : {&func_80057170, &func_80057270, &func_800571A0, &func_80057370,
                                     &func_8004A0FC}) {
            call2(f, o, s1, 8);
            call2(f, buf, o, 8);
        }
        call2(&func_80057400, o, 'z', 8);
        EXPECT_EQ(read_string(buf), ""); // the string copies wrote the 0 they read
        EXPECT_EQ(read_u8(buf + 1), 0xEE);
    }
}

TEST_F(LibmTest, RandomNumbersFromTheSeed) {
    call(&func_800572CC);
    EXPECT_EQ(result_u32(), 0u);
    call(&func_800572CC);
    EXPECT_EQ(result_u32(), 3782u);
    set_args({0x3039});
    call(&func_800572C0);
    call(&func_800572CC);
    EXPECT_EQ(result_u32(), 3782u);
}

TEST_F(LibmTest, AbsoluteValueWraps) {
    for (auto [in, out] : {std::pair{-5, 5}, {5, 5}, {0, 0}, {INT32_MIN, INT32_MIN}}) {
        set_args({static_cast<uint32_t>(in)});
        call(&func_80057150);
        EXPECT_EQ(result_s32(), out);
    }
}

TEST_F(LibmTest, RemainderAndFloor) {
    EXPECT_EQ(f2(&func_80057320, 7.5f, 2.0f), 1.5f);
    EXPECT_EQ(f2(&func_80057320, -7.5f, 2.0f), -1.5f);
    EXPECT_EQ(f2(&func_80057320, 7.5f, 0.0f), 0.0f);
    EXPECT_EQ(f1(&func_80057A20, -0.5f), -1.0f);
    EXPECT_EQ(f1(&func_80057A20, 2.0f), 2.0f);
    EXPECT_EQ(f1(&func_80057A20, 2.75f), 2.0f);
}

TEST_F(LibmTest, ArcTangentInEveryQuadrant) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        float y, x, expect;
    } cases[] = {
        {0, 0, 0},
        {1, 0, vesk::bits_to_f32(0x3FC90FDB)},
        {-1, 0, vesk::bits_to_f32(0xBFC90FDB)},
        {0, -1, -pi},
        {1, 1, pi / 4},
        {1, -1, 3 * pi / 4},
        {-1, -1, -3 * pi / 4},
        {-1, 1, -pi / 4},
        {3, 1, std::atan2(3.0f, 1.0f)},
        {-0.25f, 2, std::atan2(-0.25f, 2.0f)},
    };
    for (const Case& c : cases) EXPECT_NEAR(f2(&func_80057710, c.y, c.x), c.expect, 2e-6f) << c.y << "," << c.x;
    EXPECT_NEAR(f1(&func_800576E0, 1.0f), pi / 4, 1e-6f);
}

TEST_F(LibmTest, DoubleArcTangentAndArcCosine) {
    set_f64(&ctx, 12, -1.0);
    set_f64(&ctx, 14, -1.0);
    call(&func_80057510);
    EXPECT_NEAR(result_f64(), -3 * std::numbers::pi / 4, 1e-10); // 14 levels of the fraction
    const float pi = std::numbers::pi_v<float>;
    EXPECT_EQ(f1(&func_80057440, 1.5f), 0.0f);
    EXPECT_EQ(f1(&func_80057440, 1.0f), 0.0f);
    EXPECT_EQ(f1(&func_80057440, -1.0f), vesk::bits_to_f32(0x40490FDB));
    EXPECT_NEAR(f1(&func_80057440, 0.5f), pi / 3, 2e-6f);
    EXPECT_NEAR(f1(&func_80057440, 0.0f), pi / 2, 2e-6f);
}

TEST_F(LibmTest, Exponential) {
    EXPECT_EQ(f1(&func_800578F0, 1e-12f), 1.0f);
    EXPECT_EQ(f1(&func_800578F0, -1e-12f), 1.0f);
    float e = f1(&func_800578F0, 1.0f);
    EXPECT_NEAR(e, std::numbers::e_v<float>, 1e-5f);
    EXPECT_EQ(f1(&func_800578F0, -1.0f), 1.0f / e);
    EXPECT_NEAR(f1(&func_800578F0, 5.5f), std::exp(5.5f), 1e-3f);
    EXPECT_EQ(f1(&func_800578F0, 800.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(f1(&func_800578F0, -800.0f), 0.0f);
}

TEST_F(LibmTest, SquareRoot) {
    EXPECT_EQ(f1(&func_800494B0, 4.0f), 2.0f);
    EXPECT_TRUE(std::isnan(f1(&func_800494B0, -1.0f)));
    float z = f1(&func_800494B0, -0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_TRUE(std::signbit(z));
}

class OsLowTest : public vesk::test::GameTest {};

TEST_F(OsLowTest, VectorsInstallAndRestore) {
    for (uint32_t i = 0; i < 5; ++i) {
        write_u32(0x80000180 + 4 * i, 0x100 + i);
        write_u32(0x80000000 + 4 * i, 0x200 + i);
        write_u32(0x8003E400 + 4 * i, 0x300 + i);
        write_u32(0x8003E438 + 4 * i, 0x400 + i);
    }
    call(&func_8003E470);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(read_u32(0x80000180 + 4 * i), 0x300 + i);
        EXPECT_EQ(read_u32(0x8003E414 + 4 * i), 0x100 + i);
        EXPECT_EQ(read_u32(0x80000000 + 4 * i), 0x400 + i);
        EXPECT_EQ(read_u32(0x8003E44C + 4 * i), 0x200 + i);
    }
    EXPECT_EQ(read_u32(0x80108D38), 0xFFFFF7FEu);
    call(&func_8003EA78);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(read_u32(0x80000180 + 4 * i), 0x100 + i);
        EXPECT_EQ(read_u32(0x80000000 + 4 * i), 0x200 + i);
    }
}

TEST_F(OsLowTest, EmptyRoutinesChangeNothing) {
    for (int r = 1; r < 32; ++r) ctx.r[r] = 0x1000 + r;
    ctx.r[vesk::reg::sp] = vesk::sext32(stack_top - 0x40);
    write_u32(0x80100000, 0xDEADBEEF);
    CpuContext before = ctx;
    for (TranslatedFunction f : {&func_8003E51C, &func_8003E538, &func_8003E56C, &func_80048E90, &func_8003E438,
                                 &func_8003E5F0, &func_8003E7A0, &func_8003EB3C, &func_8004CCA0, &func_8004CD44}) {
        call(f);
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
    }
    EXPECT_EQ(read_u32(0x80100000), 0xDEADBEEFu);
    call(&func_8004E4F0);
    EXPECT_EQ(result_s32(), -1);
}

TEST_F(OsLowTest, StatusRoundTripAndTails) {
    ctx.status = 0x80000000u;
    call(&func_8003E554);
    EXPECT_EQ(ctx.r[vesk::reg::v0], 0xFFFFFFFF80000000ull);
    set_args({0x80000000u | vesk::status_fr_bit});
    call(&func_8003E560);
    EXPECT_EQ(ctx.float_mode, 1);

    uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    write_u32(sp + 0x68, 0x80031234);
    write_u32(sp + 0x58, 0x11);
    write_u32(sp + 0x64, 0x33);
    ctx.r[vesk::reg::s0] = 0x77;
    call(&func_80054F08);
    EXPECT_EQ(ctx.r[vesk::reg::v0], 0x77u);
    EXPECT_EQ(ctx.r[vesk::reg::s0], 0x11u);
    EXPECT_EQ(ctx.r[vesk::reg::s3], 0x33u);
    EXPECT_EQ(ctx.r[vesk::reg::ra], 0xFFFFFFFF80031234ull);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::sp]), sp + 112);
}

TEST_F(OsLowTest, RdpCountersReadAsZero) {
    write_u32(0x80100000, 5);
    set_args({0x80100000});
    call(&func_8004E240);
    EXPECT_EQ(read_u32(0x80100000), 0u);
}

// Bit for bit against the routines' own steps, transcribed here from their
// description: singles where they round to single, doubles where they widen.
namespace {

float cf_single(float w) {
    float w2 = w * w;
    float v = 29.0f;
    for (int k = 14; k >= 1; --k) v = static_cast<float>(2 * k - 1) + (static_cast<float>(k * k) * w2) / v;
    return w / v;
}

double cf_double(double w, double lead) {
    double w2 = w * w;
    double v = 29.0;
    for (int k = 14; k >= 1; --k) v = (k == 1 ? lead : static_cast<double>(2 * k - 1)) + (static_cast<double>(k * k) * w2) / v;
    return w / v;
}

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

} // namespace

class LibmBitsTest : public LibmTest {
protected:
    float ref_atan2f(float y, float x) {
        if (y == 0.0f && x == 0.0f) return 0.0f;
        if (x == 0.0f) return vesk::bits_to_f32(y > 0.0f ? 0x3FC90FDB : 0xBFC90FDB);
        float z = y / x;
        float w = std::fabs(z) <= 1.0f ? z : 1.0f / z;
        float a = cf_single(w);
        if (z > 1.0f) a = static_cast<float>(read_f64(0x80029590) - a);
        if (z < -1.0f) a = static_cast<float>(read_f64(0x80029598) - a);
        if (x > 0.0f) return a;
        return y > 0.0f ? static_cast<float>(a + read_f64(0x800295A8)) : static_cast<float>(a - read_f64(0x800295A0));
    }
    double ref_atan2(double y, double x) {
        if (y == 0.0 && x == 0.0) return 0.0;
        if (x == 0.0) return read_f64(y > 0.0 ? 0x80029548 : 0x80029540);
        double one = read_f64(0x80029558);
        double z = y / x;
        double w = std::fabs(z) <= read_f64(0x80029550) ? z : 1.0 / z;
        double a = cf_double(w, one);
        if (z > one) a = read_f64(0x80029560) - a;
        else if (z < read_f64(0x80029568)) a = read_f64(0x80029570) - a;
        if (x > 0.0) return a;
        return y > 0.0 ? a + read_f64(0x80029580) : a - read_f64(0x80029578);
    }
    float ref_acos(float x) {
        if (std::fabs(x) > 1.0f) return 0.0f;
        float r = std::sqrt(1.0f - x * x);
        if (r == 0.0f) return x > 0.0f ? 0.0f : vesk::bits_to_f32(0x40490FDB);
        return static_cast<float>(read_f64(0x80029530) - ref_atan2(static_cast<double>(x), static_cast<double>(r)));
    }
    float ref_exp(float x) {
        if (std::isnan(x)) return x;
        float a = std::fabs(x);
        if (static_cast<double>(a) < read_f64(0x800295B8)) return 1.0f;
        int32_t n = vesk::trunc_to_s32(static_cast<double>(a) / read_f64(0x800295C0));
        if (n >= 1025) return x < 0.0f ? 0.0f : read_f32(0x800295B0);
        float r = static_cast<float>(static_cast<double>(a) - read_f64(0x800295C8) * static_cast<double>(n));
        float s = 1.0f + r;
        if (s == 1.0f) {
            s = 1.0f;
        } else {
            float term = r;
            for (int k = 2;; ++k) {
                term = term * (r / static_cast<float>(k));
                if (s + term == s) break;
                s = s + term;
            }
        }
        for (int32_t i = 0; i < n; ++i) s = static_cast<float>(static_cast<double>(s) * 2.0);
        return x >= 0.0f ? s : 1.0f / s;
    }
    double d2(TranslatedFunction f, double y, double x) {
        vesk::set_f64(&ctx, 12, y);
        vesk::set_f64(&ctx, 14, x);
        call(f);
        return result_f64();
    }
};

TEST_F(LibmBitsTest, ArcTangentsBitForBit) {
    const float pairs[][2] = {{0, 0},    {1, 0},     {-1, 0},    {0, -1},    {1, -1},      {1, 1},     {-1, -1},
                              {2, 1},    {-2, 1},    {1, -2},    {-1, -2},   {1e-30f, 1},  {3, -0.5f}, {0.5f, 3},
                              {-0.0f, 1}, {5, -0.0f}, {1e30f, 1}, {1, 1e30f}, {nan_f, 1},   {1, nan_f}, {inf_f, 1},
                              {0.75f, -0.75f}};
    for (const auto& p : pairs) {
        EXPECT_F32_BITS(f2(&func_80057710, p[0], p[1]), ref_atan2f(p[0], p[1])) << p[0] << ", " << p[1];
        EXPECT_F64_BITS(d2(&func_80057510, p[0], p[1]), ref_atan2(p[0], p[1])) << p[0] << ", " << p[1];
    }
    for (float x : {0.0f, 1.0f, -1.0f, 0.3f, 7.0f, -1e-20f})
        EXPECT_F32_BITS(f1(&func_800576E0, x), ref_atan2f(x, 1.0f)) << x;
}

TEST_F(LibmBitsTest, ArcCosineBitForBit) {
    for (float x : {-1.0f, -0.999f, -0.5f, -1e-7f, 0.0f, -0.0f, 1e-7f, 0.25f, 0.5f, 0.8660254f, 0.9999999f, 1.0f,
                    1.0000001f, -2.0f})
        EXPECT_F32_BITS(f1(&func_80057440, x), ref_acos(x)) << x;
}

TEST_F(LibmBitsTest, ExponentialBitForBitAndNaNReturns) {
    for (float x : {1e-12f, -1e-12f, 0.0f, 1e-9f, 0.5f, -0.5f, 1.0f, -1.0f, 0.6931472f, 2.0f, 5.5f, -5.5f, 10.0f,
                    -20.0f, 88.0f, 89.0f, 709.0f, 710.0f, 711.0f, -711.0f, 800.0f, -800.0f, inf_f, -inf_f})
        EXPECT_F32_BITS(f1(&func_800578F0, x), ref_exp(x)) << x;
    // A NaN used to run the series for ever; it gives the NaN back.
    for (uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7FA00001u}) {
        float r = f1(&func_800578F0, vesk::bits_to_f32(bits));
        EXPECT_TRUE(std::isnan(r)) << std::hex << bits;
    }
}

TEST_F(LibmBitsTest, RemainderAndFloorBitForBit) {
    const float pairs[][2] = {{7.5f, 2.0f}, {-7.5f, 2.0f}, {7.5f, 0.0f}, {1e10f, 3.0f}, {-0.0f, 1.0f},
                              {5.0f, -0.3f}, {0.1f, 0.01f}, {3.0f, 1e-30f}};
    for (const auto& p : pairs) {
        float x = p[0], y = p[1];
        float want = y == 0.0f ? 0.0f : x - static_cast<float>(vesk::trunc_to_s32(x / y)) * y;
        EXPECT_F32_BITS(f2(&func_80057320, x, y), want) << x << " mod " << y;
    }
    for (float x : {-0.5f, 2.0f, 2.75f, -2.75f, -0.0f, 1e10f, -3e9f, 2147483520.0f})
        EXPECT_F32_BITS(f1(&func_80057A20, x),
                        static_cast<float>(vesk::trunc_to_s32(std::floor(static_cast<double>(x)))))
            << x;
}
