// What the benchmarks read of a run on a display: how many frames were sent,
// when the first one was shown, and how many went out in each second.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace host {

class ShownFigures {
public:
    // A frame went out at now (monotonic nanoseconds); the count of each
    // second is kept only when asked for.
    void Count(long long now, bool perSecond);
    int64 Frames() const { return fFrames; }
    // Wall-clock nanoseconds at which the first frame was shown.
    long long FirstShown() const { return fFirstShown; }
    void SetFirstShown(long long realtime) { fFirstShown = realtime; }

    // The figures, with pushedPixels and then each of the "name value"
    // lines, to path, whole or not at all.
    bool Write(const std::string& path, int64 pushedPixels,
               const std::vector<std::string>& lines, std::string* error) const;

private:
    long long fFirstShown = 0;
    long long fFirstMonotonic = 0;
    int64 fFrames = 0;
    std::vector<int> fPerSecond;
};

}  // namespace host
