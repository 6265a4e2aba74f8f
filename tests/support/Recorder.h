// Test helpers: a saver whose passes are reachable, a view that draws into a
// small frame buffer, and a recording of every call made on it.
#pragma once

#include <ScreenSaver.h>
#include <View.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/RetraceSource.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"
#include "kit/cairo/CairoTarget.h"
#include "saver/Quorvel.h"

namespace test {

// Opens the protected passes and the table to the tests.
class OpenQuorvel : public Quorvel {
public:
    // The unseeded fields start zeroed so that tables compare whole.
    OpenQuorvel() : Quorvel(nullptr, 0) { std::memset(fBlooms, 0, sizeof fBlooms); }
    using Quorvel::DrawFrame;
    using Quorvel::DrawPetals;
    using Quorvel::fBloomCount;
    using Quorvel::fBlooms;
    using Quorvel::SeedBlooms;
    using Quorvel::StepBloom;
};

// One recorded call: its op name and its whole JSON line.
struct Call {
    std::string op;
    std::string line;
    // The numbers of the line's key, in order ("points", "rect", "color" ...).
    std::vector<double> Numbers(const std::string& key) const;
};

// Records, while alive, every call made on views and screens.
class Recorder {
public:
    Recorder();
    ~Recorder();
    // The calls since construction or the last Take.
    std::vector<Call> Take();

private:
    char* fBuffer = nullptr;
    size_t fSize = 0;
    std::FILE* fStream = nullptr;
    std::unique_ptr<kit::Trace> fTrace;
    size_t fRead = 0;
};

// A top view of width x height pixels with its own frame buffer. Bounds are
// (0, 0, width - 1, height - 1) unless scrolled.
struct Canvas {
    Canvas(int32 width, int32 height);
    ~Canvas();
    kit::CairoTarget target;
    BView* view;
    // The pixel at (x, y) as 0xRRGGBB.
    uint32 Pixel(int32 x, int32 y);
};

// Counts retrace waits.
class CountingRetrace : public kit::RetraceSource {
public:
    CountingRetrace() { kit::SetRetraceSource(this); }
    ~CountingRetrace() override { kit::SetRetraceSource(nullptr); }
    status_t Wait() override
    {
        count++;
        return B_OK;
    }
    int count = 0;
};

// The clock the saver seeds from; tests set it to get chosen seeds.
void SetFakeTime(long long seconds);
void UseRealTime();

}  // namespace test
