/*
 * Collects a display run's figures in memory and writes them out as text. Each frame sent goes
 * through Count, which needs rising monotonic times; Write is called at the end and puts the file
 * in place only when Commit succeeds.
 */
#include "host/linux/ShownFigures.h"

#include "host/linux/Clocks.h"
#include "tools/AtomicFile.h"

namespace host {

void ShownFigures::Count(long long now, bool perSecond)
{
    if (fFrames++ == 0)
        fFirstMonotonic = now;
    if (!perSecond)
        return;
    // Seconds run from the first frame, not from the clock's own: a frame 2.4 s after it lands in
    // slot 2. Slots skipped by a stall are filled with 0, so positions still stand for seconds.
    size_t second = size_t((now - fFirstMonotonic) / 1000000000LL);
    if (second >= fPerSecond.size())
        fPerSecond.resize(second + 1, 0);
    fPerSecond[second]++;
}

bool ShownFigures::Write(const std::string& path, int64 pushedPixels,
                         const std::vector<std::string>& lines, std::string* error) const
{
    files::AtomicFile file;
    if (!file.Open(path, error))
        return false;
    std::FILE* out = file.File();
    std::fprintf(out, "frames %lld\n", (long long)fFrames);
    std::fprintf(out, "first_frame_realtime_ns %lld\n", fFirstShown);
    // The time runs up to this call, not to the last frame, so work done between the two counts as
    // well.
    std::fprintf(out, "seconds %.3f\n",
                 fFrames > 0 ? (MonotonicNanoseconds() - fFirstMonotonic) / 1e9 : 0.0);
    std::fprintf(out, "pushed_pixels %lld\n", (long long)pushedPixels);
    for (const std::string& line : lines)
        std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "per_second");
    for (int count : fPerSecond)
        std::fprintf(out, " %d", count);
    std::fprintf(out, "\n");
    return file.Commit(error);
}

}  // namespace host
