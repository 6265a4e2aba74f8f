// Sine and cosine of a float, correctly rounded. The argument is reduced by
// a multiple of pi/2 (three exact 30-bit pieces of pi/2 for moderate
// arguments, the bits of 2/pi in integer arithmetic for large ones), the
// remainder kept as a pair of doubles; a Taylor polynomial gives the result
// to about 2^-54 as a pair too, rounded to float once: close enough that
// every float's result rounds the right way (trig-check compares each with
// MPFR). Only IEEE double additions and multiplications are used and the
// file is built without contraction into fused multiply-adds, so every
// platform computes the same bits.
#include "kit/Trig.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kit {
namespace {

// std::bit_cast and std::countl_zero, which not every platform's library has.
template <typename To, typename From>
To BitCast(From v)
{
    static_assert(sizeof(To) == sizeof(From));
    To out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

int LeadingZeros(uint64_t v)
{
    int n = 0;
    for (uint64_t top = uint64_t(1) << 63; n < 64 && (v & top) == 0; top >>= 1)
        n++;
    return n;
}

struct Pair {
    double hi, lo;
};

// |a| >= |b|.
Pair FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

Pair TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Exact product without a fused multiply-add (Dekker, Veltkamp's split).
Pair TwoProduct(double a, double b)
{
    auto split = [](double v) {
        const double c = 134217729.0 * v;
        const double hi = c - (c - v);
        return Pair{hi, v - hi};
    };
    const double p = a * b;
    const Pair x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Pair Negated(Pair v)
{
    return {-v.hi, -v.lo};
}

double Pow2(int e)
{
    return BitCast<double>(uint64_t(e + 1023) << 52);
}

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 as three 30-bit pieces (each product with an integer below 2^20 is
// exact) and the rest.
constexpr double kC1 = 0x1.921fb548p+0;
constexpr double kC2 = -0x1.de973dc8p-31;
constexpr double kC3 = -0x1.9d9cceb8p-62;
constexpr double kC4 = -0x1.1fc8f8cbb5bf7p-93;
// pi/2 as a pair.
constexpr double kP1 = 0x1.921fb54442d18p+0;
constexpr double kP2 = 0x1.1a62633145c07p-54;

// The first 384 bits of 2/pi after the point, most significant first.
constexpr uint32_t kTwoOverPiBits[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
};

struct Reduced {
    unsigned quadrant;
    Pair r;  // |x - quadrant * pi/2| within pi/4, to about 2^-100 relative
};

// 0 <= x < 2^19.
Reduced ReduceModerate(double x)
{
    const double k = (x * kTwoOverPi + 0x1.8p52) - 0x1.8p52;
    // Exact: both terms are multiples of 2^-29 and the difference is below 1.
    const double r1 = x - k * kC1;
    Pair r = TwoSum(r1, -(k * kC2));
    const Pair s = TwoSum(r.hi, -(k * kC3));
    r = TwoSum(s.hi, s.lo + r.lo);
    r = TwoSum(r.hi, r.lo - k * kC4);
    return {unsigned(k) & 3, r};
}

// 2^19 <= x, finite: x * 2/pi modulo 4, from the bits of 2/pi that matter.
Reduced ReduceLarge(uint32_t bits)
{
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const int e = int(bits >> 23) - 150;  // x = m * 2^e
    // Bits of 2/pi before bit e - 1 only add multiples of 4.
    const int first = e - 1 > 1 ? e - 1 : 1;
    const int word = (first - 1) >> 5, shift = (first - 1) & 31;
    uint32_t window[5];  // 160 bits, least significant first
    for (int j = 0; j < 5; j++) {
        const uint32_t a = kTwoOverPiBits[word + j], b = kTwoOverPiBits[word + j + 1];
        window[4 - j] = shift == 0 ? a : (a << shift) | (b >> (32 - shift));
    }
    uint64_t q[4] = {0, 0, 0, 0};  // m * window
    uint64_t carry = 0;
    uint32_t limbs[6];
    for (int j = 0; j < 5; j++) {
        const uint64_t v = uint64_t(m) * window[j] + carry;
        limbs[j] = uint32_t(v);
        carry = v >> 32;
    }
    limbs[5] = uint32_t(carry);
    for (int j = 0; j < 3; j++)
        q[j] = uint64_t(limbs[2 * j]) | uint64_t(limbs[2 * j + 1]) << 32;
    auto bitsAt = [&q](int from) {
        const int w = from >> 6, s = from & 63;
        return s == 0 ? q[w] : (q[w] >> s) | (q[w + 1] << (64 - s));
    };
    const int one = first + 159 - e;  // the bit of weight 1
    unsigned quadrant = unsigned(bitsAt(one)) & 3;
    uint64_t hi = bitsAt(one - 64), lo = bitsAt(one - 128);
    bool negative = false;
    if (hi >> 63) {
        // Past half a quadrant: the remainder from the next one, negated.
        quadrant = (quadrant + 1) & 3;
        negative = true;
        lo = ~lo + 1;
        hi = ~hi + (lo == 0 ? 1 : 0);
    }
    if (hi == 0 && lo == 0)
        return {quadrant, {0, 0}};
    const int zeros = hi != 0 ? LeadingZeros(hi) : 64 + LeadingZeros(lo);
    if (zeros >= 64) {
        hi = lo << (zeros - 64);
        lo = 0;
    } else if (zeros > 0) {
        hi = (hi << zeros) | (lo >> (64 - zeros));
        lo <<= zeros;
    }
    const double fh = double(hi >> 11) * Pow2(-53 - zeros);
    const double fl = double(((hi & 0x7FF) << 42) | (lo >> 22)) * Pow2(-106 - zeros);
    Pair p = TwoProduct(fh, kP1);
    p = FastTwoSum(p.hi, p.lo + (fh * kP2 + fl * kP1));
    return {quadrant, negative ? Negated(p) : p};
}

Reduced Reduce(uint32_t magnitude)
{
    if (magnitude < 0x49000000)  // 2^19
        return ReduceModerate(double(BitCast<float>(magnitude)));
    return ReduceLarge(magnitude);
}

// sin(r), |r| <= pi/4.
Pair SinOf(Pair r)
{
    const double z = r.hi * r.hi;
    double p = -1.0 / 121645100408832000.0;
    p = p * z + 1.0 / 355687428096000.0;
    p = p * z - 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return FastTwoSum(r.hi, (r.hi * z) * p + (r.lo - r.lo * (0.5 * z)));
}

// cos(r), |r| <= pi/4.
Pair CosOf(Pair r)
{
    Pair z = TwoProduct(r.hi, r.hi);
    z.lo += 2.0 * r.hi * r.lo;
    double p = 1.0 / 2432902008176640000.0;
    p = p * z.hi - 1.0 / 6402373705728000.0;
    p = p * z.hi + 1.0 / 20922789888000.0;
    p = p * z.hi - 1.0 / 87178291200.0;
    p = p * z.hi + 1.0 / 479001600.0;
    p = p * z.hi - 1.0 / 3628800.0;
    p = p * z.hi + 1.0 / 40320.0;
    p = p * z.hi - 1.0 / 720.0;
    p = p * z.hi + 1.0 / 24.0;
    const Pair c = FastTwoSum(1.0, -0.5 * z.hi);
    return FastTwoSum(c.hi, c.lo + ((z.hi * z.hi) * p - 0.5 * z.lo));
}

// Rounds hi + lo (|lo| at most half an ulp of hi, hi a normal float's
// magnitude) to the nearest float: only a hi exactly halfway between two
// floats needs lo to decide.
float Rounded(Pair v)
{
    uint64_t b = BitCast<uint64_t>(v.hi);
    if ((b & 0x1FFFFFFF) == 0x10000000 && v.lo != 0)
        b = ((v.lo > 0) == (v.hi > 0)) ? b + 1 : b - 1;
    return float(BitCast<double>(b));
}

}  // namespace

float Sinf(float x)
{
    const uint32_t bits = BitCast<uint32_t>(x);
    const uint32_t magnitude = bits & 0x7FFFFFFF, sign = bits & 0x80000000;
    if (magnitude >= 0x7F800000) {
        if (magnitude == 0x7F800000)
            errno = EDOM;  // and x - x raises the invalid exception
        return x - x;  // NaN stays NaN, an infinity gives one
    }
    if (magnitude < 0x39800000)  // 2^-12: sin x rounds to x (and keeps -0)
        return x;
    const Reduced q = Reduce(magnitude);
    Pair v = (q.quadrant & 1) ? CosOf(q.r) : SinOf(q.r);
    if (q.quadrant & 2)
        v = Negated(v);
    if (sign)
        v = Negated(v);
    return Rounded(v);
}

float Cosf(float x)
{
    const uint32_t bits = BitCast<uint32_t>(x);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude >= 0x7F800000) {
        if (magnitude == 0x7F800000)
            errno = EDOM;
        return x - x;
    }
    if (magnitude < 0x39800000)  // 2^-12: cos x rounds to 1
        return 1.0f;
    const Reduced q = Reduce(magnitude);
    Pair v = (q.quadrant & 1) ? SinOf(q.r) : CosOf(q.r);
    if (q.quadrant == 1 || q.quadrant == 2)
        v = Negated(v);
    return Rounded(v);
}

}  // namespace kit
