// The kit's sinf and cosf against the C library's: angles as the saver's
// (a few turns) and huge arguments, which take the long reduction.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit/Trig.h"

namespace {

std::vector<float> Angles(float scale)
{
    std::vector<float> out(4096);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = scale * float(i) / float(out.size());
    return out;
}

void Run(benchmark::State& state, float (*fn)(float), float scale)
{
    const std::vector<float> angles = Angles(scale);
    for (auto _ : state) {
        float sum = 0;
        for (const float a : angles)
            sum += fn(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(angles.size()));
}

float LibcSin(float x) { return ::sinf(x); }
float LibcCos(float x) { return ::cosf(x); }

}  // namespace

BENCHMARK_CAPTURE(Run, kit_sinf_turns, kit::Sinf, 20.0f);
BENCHMARK_CAPTURE(Run, libc_sinf_turns, LibcSin, 20.0f);
BENCHMARK_CAPTURE(Run, kit_cosf_turns, kit::Cosf, 20.0f);
BENCHMARK_CAPTURE(Run, libc_cosf_turns, LibcCos, 20.0f);
BENCHMARK_CAPTURE(Run, kit_sinf_huge, kit::Sinf, 1e30f);
BENCHMARK_CAPTURE(Run, libc_sinf_huge, LibcSin, 1e30f);

BENCHMARK_MAIN();
