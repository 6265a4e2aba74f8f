// What one frame costs: the saver's frame pass through the kit onto the
// frame buffer, the same polygons straight onto cairo (the floor), the pass
// on a surface that draws nothing, and saverhost --headless end to end.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "kit/DrawTarget.h"
#include "kit/ViewHost.h"
#include "kit/cairo/CairoTarget.h"
#include "bench/Polygons.h"
#include "saver/Quorvel.h"

namespace {

// A fixed clock: every pass seeds the same blooms, so each benchmark draws
// the very same polygons.
const time_t kClock = 1766361600;
// Frames in one cycle; frame 0 of each cycle clears and seeds again.
const int kCycle = 360;

std::atomic<long long> sNews{0};

}  // namespace

extern "C" time_t time(time_t* out)
{
    if (out != nullptr)
        *out = kClock;
    return kClock;
}

void* operator new(size_t size)
{
    sNews++;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

struct Size {
    int width;
    int height;
};

// The frames of one cycle as polygons, recorded from the saver itself.
const bench::Frames& Frames(Size size)
{
    static std::map<int, bench::Frames> cache;
    auto& frames = cache[size.width * 100000 + size.height];
    if (frames.empty())
        frames = bench::RecordFrames(size.width, size.height, kCycle);
    return frames;
}

void FramePass(benchmark::State& state, kit::DrawTarget& target, Size size)
{
    BView* view = kit::MakeTopView(size.width, size.height, "bench", &target);
    Quorvel saver(nullptr, 0);
    saver.StartSaver(view, false);
    int frame = 0;
    long long newsBefore = 0;
    long long frames = 0;
    for (auto _ : state) {
        if (frame == 1) {
            newsBefore = sNews;
            frames = 0;
        }
        saver.Draw(view, frame);
        frames++;
        frame = (frame + 1) % kCycle;
    }
    state.counters["news_per_frame"] =
        frames > 0 ? double(sNews - newsBefore) / double(frames) : 0.0;
    delete view;
}

void BM_FramePass(benchmark::State& state)
{
    Size size{int(state.range(0)), int(state.range(1))};
    kit::CairoTarget target(size.width, size.height);
    FramePass(state, target, size);
}

void BM_FramePassNullSurface(benchmark::State& state)
{
    Size size{int(state.range(0)), int(state.range(1))};
    bench::PolygonRecorder target;
    FramePass(state, target, size);
}

// The same polygons with the same cairo calls, no kit in between.
void BM_CairoFloor(benchmark::State& state)
{
    Size size{int(state.range(0)), int(state.range(1))};
    const auto& frames = Frames(size);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    size_t frame = 0;
    for (auto _ : state) {
        if (frame == 0) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_rectangle(cr, 0, 0, size.width, size.height);
            cairo_fill(cr);
        }
        for (const bench::Polygon& p : frames[frame]) {
            cairo_set_source_rgb(cr, p.color.red / 255.0, p.color.green / 255.0,
                                 p.color.blue / 255.0);
            cairo_new_path(cr);
            cairo_move_to(cr, p.points[0].x + 0.5, p.points[0].y + 0.5);
            for (int i = 1; i < 4; i++)
                cairo_line_to(cr, p.points[i].x + 0.5, p.points[i].y + 0.5);
            cairo_close_path(cr);
            if (p.stroke)
                cairo_stroke(cr);
            else
                cairo_fill(cr);
        }
        frame = (frame + 1) % frames.size();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_FramePass)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoFloor)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePassNullSurface)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Keeps each run's time so that the ratio can be printed at the end.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, whatever --benchmark_color says.
    Reporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// saverhost --headless end to end, frames per second.
void HostFramesPerSecond()
{
    const std::string host = std::string(QUORVELS_BUILD_DIR) + "/bin/saverhost";
    const int frames = 600;
    std::string command = host + " --headless --size 1280x720 --frames " +
                          std::to_string(frames) + " --png /dev/null >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::printf("saverhost --headless failed (status %d)\n", status);
        return;
    }
    std::printf("saverhost --headless 1280x720, %d frames: %.0f frames per second "
                "(process start and PNG included)\n",
                frames, frames / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* size) {
        std::string pass = std::string("BM_FramePass/") + size;
        std::string floor = std::string("BM_CairoFloor/") + size;
        if (reporter.times.count(pass) && reporter.times.count(floor) && reporter.times[floor] > 0)
            std::printf("frame pass / cairo floor at %s: %.3f\n", size,
                        reporter.times[pass] / reporter.times[floor]);
    };
    std::printf("\n");
    ratio("640/480");
    ratio("1920/1080");
    HostFramesPerSecond();
    benchmark::Shutdown();
    return 0;
}
