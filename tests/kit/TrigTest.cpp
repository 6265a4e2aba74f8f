// The kit's sinf and cosf: correctly rounded (MPFR says what that is) on the
// inputs hardest to get right, on a sample of all floats, and what libroot
// hands a module.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/Trig.h"

namespace {

struct Expected {
    float sin, cos;
};

Expected Mpfr(float v)
{
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
    mpfr_t x, s, c;
    mpfr_inits2(24, x, s, c, (mpfr_ptr) nullptr);
    mpfr_set_flt(x, v, MPFR_RNDN);
    mpfr_subnormalize(s, mpfr_sin(s, x, MPFR_RNDN), MPFR_RNDN);
    mpfr_cos(c, x, MPFR_RNDN);
    const Expected e{mpfr_get_flt(s, MPFR_RNDN), mpfr_get_flt(c, MPFR_RNDN)};
    mpfr_clears(x, s, c, (mpfr_ptr) nullptr);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return e;
}

uint32_t Bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// Both signs of v against MPFR; returns how many results were wrong.
int Check(float v)
{
    const Expected e = Mpfr(v);
    int wrong = 0;
    for (const bool negative : {false, true}) {
        const float in = negative ? -v : v;
        const float s = kit::Sinf(in), c = kit::Cosf(in);
        const uint32_t wantSin = Bits(negative ? -e.sin : e.sin);
        if (Bits(s) != wantSin) {
            ADD_FAILURE() << std::hex << "sinf(" << Bits(in) << ") = " << Bits(s) << ", not "
                          << wantSin;
            wrong++;
        }
        if (Bits(c) != Bits(e.cos)) {
            ADD_FAILURE() << std::hex << "cosf(" << Bits(in) << ") = " << Bits(c) << ", not "
                          << Bits(e.cos);
            wrong++;
        }
    }
    return wrong;
}

// Inputs where a reduction or a rounding goes wrong first.
TEST(Trig, HardCasesAreCorrectlyRounded)
{
    std::vector<float> cases = {
        0.0f,
        // Subnormals, the smallest normal, the edge of the tiny-argument path.
        0x1p-149f, 0x1.fffffcp-127f, 0x1p-126f, 0x1.fffffep-13f, 0x1p-12f, 0x1.000002p-12f,
        // Either side of pi/4 and of the edge of the moderate reduction.
        0x1.921fb4p-1f, 0x1.921fb6p-1f, 0x1.fffffep+18f, 0x1p+19f, 0x1.000002p+19f,
        // Huge arguments.
        0x1.fffffep+127f, 0x1p+127f, 0x1.5a5a5ap+100f, 0x1p+64f, 0x1.921fb6p+24f, 0x1p+24f,
    };
    // The floats nearest multiples of pi/2, where the remainder cancels most.
    for (const double k : {1.0, 2.0, 3.0, 4.0, 7.0, 100.0, 1000.0, 12345.0, 185273.0,
                           333333.0, 1e7, 12867447.0}) {
        const float near = float(k * 1.5707963267948966);
        cases.push_back(near);
        cases.push_back(std::nextafter(near, 0.0f));
        cases.push_back(std::nextafter(near, INFINITY));
    }
    int wrong = 0;
    for (const float v : cases)
        wrong += Check(v);
    EXPECT_EQ(wrong, 0);
}

// Every 4099th float's magnitude, from the smallest to the largest: each
// binade and every path of the reduction.
TEST(Trig, SampleOfAllFloatsIsCorrectlyRounded)
{
    int wrong = 0;
    for (uint64_t u = 1; u < 0x7F800000 && wrong < 20; u += 4099)
        wrong += Check(std::bit_cast<float>(uint32_t(u)));
    EXPECT_EQ(wrong, 0);
}

TEST(Trig, ZerosInfinitiesAndNaNsAsCRequires)
{
    EXPECT_EQ(Bits(kit::Sinf(0.0f)), Bits(0.0f));
    EXPECT_EQ(Bits(kit::Sinf(-0.0f)), Bits(-0.0f));
    EXPECT_EQ(kit::Cosf(0.0f), 1.0f);
    EXPECT_EQ(kit::Cosf(-0.0f), 1.0f);
    for (const float v : {INFINITY, -INFINITY, NAN, -NAN,
                          std::bit_cast<float>(0x7F800001u) /* signalling */}) {
        EXPECT_TRUE(std::isnan(kit::Sinf(v))) << v;
        EXPECT_TRUE(std::isnan(kit::Cosf(v))) << v;
    }
    // An infinity is a domain error: errno and the invalid exception.
    for (float (*fn)(float) : {kit::Sinf, kit::Cosf}) {
        errno = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_TRUE(std::isnan(fn(-INFINITY)));
        EXPECT_EQ(errno, EDOM);
        EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    }
}

// A module names libroot before the C library: its sinf, cosf and sincosf
// (what a compiler makes of both of one angle) must be the kit's.
TEST(Trig, LibrootExportsTheKitsFunctions)
{
    using Fn = float (*)(float);
    using BothFn = void (*)(float, float*, float*);
    void* root = dlopen("libroot.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(root, nullptr);
    const auto rootSin = reinterpret_cast<Fn>(dlsym(root, "sinf"));
    const auto rootCos = reinterpret_cast<Fn>(dlsym(root, "cosf"));
    const auto rootBoth = reinterpret_cast<BothFn>(dlsym(root, "sincosf"));
    ASSERT_NE(rootSin, nullptr);
    ASSERT_NE(rootCos, nullptr);
    ASSERT_NE(rootBoth, nullptr);
    // What a library loaded later (the add-on) finds first gives the kit's
    // bits, even where the C library's differ. (Under AddressSanitizer the
    // first found is the sanitizer's wrapper, which calls on to the next
    // one: so the results are compared, not the addresses.)
    const auto firstSin = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "sinf"));
    const auto firstCos = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "cosf"));
    const auto firstBoth = reinterpret_cast<BothFn>(dlsym(RTLD_DEFAULT, "sincosf"));
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    const auto cSin = reinterpret_cast<Fn>(dlsym(libm, "sinf"));
    const auto cCos = reinterpret_cast<Fn>(dlsym(libm, "cosf"));
    ASSERT_NE(cSin, nullptr);
    ASSERT_NE(cCos, nullptr);
    int differing = 0;
    for (float v = 0.001f; v < 100 && differing < 8; v = std::nextafter(v * 1.001f, 200.0f)) {
        if (Bits(cSin(v)) == Bits(kit::Sinf(v)) && Bits(cCos(v)) == Bits(kit::Cosf(v)))
            continue;
        differing++;
        float s = 0, c = 0;
        firstBoth(v, &s, &c);
        EXPECT_EQ(Bits(firstSin(v)), Bits(kit::Sinf(v))) << v;
        EXPECT_EQ(Bits(firstCos(v)), Bits(kit::Cosf(v))) << v;
        EXPECT_EQ(Bits(s), Bits(kit::Sinf(v))) << v;
        EXPECT_EQ(Bits(c), Bits(kit::Cosf(v))) << v;
    }
    EXPECT_EQ(differing, 8) << "too few inputs where the C library's differ to tell them apart";
    for (const float v : {0.5f, 1.5707964f, 0x1.5a5a5ap+100f, -3.0f}) {
        float s = 0, c = 0;
        rootBoth(v, &s, &c);
        EXPECT_EQ(Bits(rootSin(v)), Bits(kit::Sinf(v)));
        EXPECT_EQ(Bits(rootCos(v)), Bits(kit::Cosf(v)));
        EXPECT_EQ(Bits(s), Bits(kit::Sinf(v)));
        EXPECT_EQ(Bits(c), Bits(kit::Cosf(v)));
    }
    dlclose(root);
}

}  // namespace
