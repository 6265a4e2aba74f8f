// Checks the kit's sinf and cosf against MPFR's correctly rounded sine and
// cosine for every float (or a range of them), and counts where the C
// library's differ. Each magnitude is computed once by MPFR and checked with
// both signs. Built on request: cmake --build build --target trig-check.
#include <mpfr.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/Trig.h"

namespace {

// Passed to printf as its format with the program name as the one argument, so a literal percent
// sign added here must be doubled.
const char* kUsage = R"(Usage: %s [--threads N] [--from HEX] [--to HEX]

Compares the kit's sinf and cosf with MPFR's correctly rounded values for
every float whose magnitude's bits lie in [FROM, TO) (default: all of them,
0 to 7f800000, each with both signs; infinities and NaNs are checked to give
NaN), and counts the inputs where the C library's sinf and cosf differ.
Prints the kit's wrong results (at most 100 of each) and the figures.

  --threads N   worker threads, 1 to 8 (default: the cores, at most 8)
  --from HEX    first magnitude's bits
  --to HEX      end of the magnitudes' bits (exclusive, at most 80000000)
  --help        show this help and exit
  --version     show the version and exit

Exit status: 0 when every result is correctly rounded, 1 when one is not,
2 for bad arguments.
)";

// Shared by all workers. The counters are atomic, while the two lists are guarded by the mutex
// until the threads are joined.
struct Totals {
    std::atomic<uint64_t> inputs{0}, sinWrong{0}, cosWrong{0}, libcSin{0}, libcCos{0};
    std::mutex mutex;
    std::vector<std::string> sinCases, cosCases;
};

// Because the pointers are volatile, each call loads them anew, so the compiler can't fold the
// call or swap in a builtin, and the library's own code is what gets compared.
float (*volatile libcSinf)(float) = sinf;
float (*volatile libcCosf)(float) = cosf;

// Any NaN matches any other, since payload and sign don't matter here. Everything else must agree
// bit for bit, so +0 and -0 differ, which == would miss.
bool Same(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Formats before taking the lock to keep the locked part short. Past 100 lines a case is dropped
// from the list but still counted by the caller; which cases are kept depends on thread timing.
void Note(Totals& t, std::vector<std::string>& cases, float x, float got, float want)
{
    char line[160];
    std::snprintf(line, sizeof line, "%08x (%.9g): %08x instead of %08x",
                  std::bit_cast<uint32_t>(x), double(x), std::bit_cast<uint32_t>(got),
                  std::bit_cast<uint32_t>(want));
    std::lock_guard<std::mutex> lock(t.mutex);
    if (cases.size() < 100)
        cases.push_back(line);
}

void Work(Totals& t, std::atomic<uint64_t>& next, uint64_t end)
{
    // Float's exponent range, so that results round as floats do.
    mpfr_set_emin(-148);
    // MPFR takes significands in [1/2, 1), so the smallest subnormal, 2^-149, has exponent -148,
    // and the largest float, just under 2^128, has exponent 128.
    mpfr_set_emax(128);
    mpfr_t x, s, c;
    // 24 bits is a float's precision with its implicit leading bit.
    mpfr_inits2(24, x, s, c, (mpfr_ptr) nullptr);
    constexpr uint64_t kChunk = 1 << 16;
    for (;;) {
        // Each fetch claims a chunk no other worker gets. The counter runs past end by up to a
        // chunk per worker, which 64 bits hold easily.
        const uint64_t from = next.fetch_add(kChunk);
        if (from >= end)
            break;
        // The last chunk is cut short: from 0 to 18000 hex, the second chunk runs from 10000 to
        // 18000, not 20000.
        const uint64_t to = from + kChunk < end ? from + kChunk : end;
        uint64_t sinWrong = 0, cosWrong = 0, libcSin = 0, libcCos = 0;
        for (uint64_t u = from; u < to; u++) {
            const float v = std::bit_cast<float>(uint32_t(u));
            float wantSin, wantCos;
            // 7F800000 is infinity and the patterns above it are NaNs; both must give NaN.
            if (u >= 0x7F800000) {
                wantSin = wantCos = NAN;
            } else {
                mpfr_set_flt(x, v, MPFR_RNDN);
                const int ts = mpfr_sin(s, x, MPFR_RNDN);
                // mpfr_sin has already rounded to 24 bits, but a subnormal holds fewer. The
                // ternary value ts tells which way that rounding went, so this second one still
                // yields the correctly rounded result. Cosine skips the step because no float's
                // cosine is small enough to be subnormal.
                mpfr_subnormalize(s, ts, MPFR_RNDN);
                mpfr_cos(c, x, MPFR_RNDN);
                wantSin = mpfr_get_flt(s, MPFR_RNDN);
                wantCos = mpfr_get_flt(c, MPFR_RNDN);
            }
            // Sine is odd, cosine even and rounding to nearest symmetric, so one MPFR result
            // serves both signs. For -0 the expected sine is -0.
            for (const bool negative : {false, true}) {
                const float in = negative ? -v : v;
                const float ws = negative ? -wantSin : wantSin;
                const float gs = kit::Sinf(in), gc = kit::Cosf(in);
                if (!Same(gs, ws)) {
                    sinWrong++;
                    Note(t, t.sinCases, in, gs, ws);
                }
                if (!Same(gc, wantCos)) {
                    cosWrong++;
                    Note(t, t.cosCases, in, gc, wantCos);
                }
                libcSin += !Same(libcSinf(in), ws);
                libcCos += !Same(libcCosf(in), wantCos);
            }
        }
        // Added once per chunk, so workers seldom contend for the shared counters. A full chunk
        // counts 131072 inputs.
        t.inputs += 2 * (to - from);
        t.sinWrong += sinWrong;
        t.cosWrong += cosWrong;
        t.libcSin += libcSin;
        t.libcCos += libcCos;
    }
    mpfr_clears(x, s, c, (mpfr_ptr) nullptr);
    // Frees the constants MPFR cached for this thread, so it belongs in the worker.
    mpfr_free_cache();
}

// Writes out only on success. A leading minus is refused because strtoull would negate the value
// instead of failing; overflow returns the largest value, which exceeds the limit.
bool ParseHex(const char* text, uint64_t limit, uint64_t* out)
{
    char* end = nullptr;
    if (text[0] == '\0' || text[0] == '-')
        return false;
    const unsigned long long v = std::strtoull(text, &end, 16);
    if (*end != '\0' || v > limit)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = "trig-check";
    uint64_t from = 0, to = 0x80000000;
    // May be 0 when the count is unknown, which then becomes 8.
    unsigned threads = std::thread::hardware_concurrency();
    if (threads == 0 || threads > 8)
        threads = 8;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::printf(kUsage, program);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s (Quorvels) %s\n", program, QUORVELS_VERSION);
            return 0;
        }
        const bool takes = a == "--threads" || a == "--from" || a == "--to";
        if (!takes) {
            std::fprintf(stderr, "%s: unknown argument (try --help)\n", program);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value (try --help)\n", program, a.c_str());
            return 2;
        }
        const char* value = argv[++i];
        uint64_t n = 0;
        bool ok;
        if (a == "--threads") {
            char* end = nullptr;
            const long t = std::strtol(value, &end, 10);
            ok = *value != '\0' && *end == '\0' && t >= 1 && t <= 8;
            // Stored even when out of range, but the check below exits before it is used.
            threads = unsigned(t);
        } else {
            ok = ParseHex(value, 0x80000000, &n);
            (a == "--from" ? from : to) = n;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: %s takes %s (try --help)\n", program, a.c_str(),
                         a == "--threads" ? "a number from 1 to 8" : "a hexadecimal number up to 80000000");
            return 2;
        }
    }
    // Also ensures that to is at least 1, so to - 1 in the report can't wrap.
    if (from >= to) {
        std::fprintf(stderr, "%s: --from must lie below --to\n", program);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    Totals t;
    std::atomic<uint64_t> next{from};
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; i++)
        pool.emplace_back(Work, std::ref(t), std::ref(next), to);
    // After the joins no worker is running, so the lists are read without the lock.
    for (std::thread& th : pool)
        th.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const std::string& line : t.sinCases)
        std::printf("sinf %s\n", line.c_str());
    for (const std::string& line : t.cosCases)
        std::printf("cosf %s\n", line.c_str());
    std::printf("inputs checked: %llu (magnitudes %08llx to %08llx, both signs)\n",
                (unsigned long long) t.inputs.load(), (unsigned long long) from,
                (unsigned long long) (to - 1));
    std::printf("kit sinf wrong: %llu, kit cosf wrong: %llu\n",
                (unsigned long long) t.sinWrong.load(), (unsigned long long) t.cosWrong.load());
    std::printf("C library sinf differs: %llu, C library cosf differs: %llu\n",
                (unsigned long long) t.libcSin.load(), (unsigned long long) t.libcCos.load());
    std::printf("threads: %u, time: %.1f s\n", threads, seconds);
    // Differences in the C library are only reported and leave the exit status alone.
    return t.sinWrong == 0 && t.cosWrong == 0 ? 0 : 1;
}
