#include "host/linux/Progress.h"

#include <unistd.h>

#include <algorithm>

#include "host/linux/Clocks.h"

namespace host {

namespace {

const long long kSecond = 1000000000LL;
const long long kQuiet = 2 * kSecond;    // runs shorter than this show nothing
const long long kRedraw = kSecond / 10;  // at most ten lines a second
const int kBarWidth = 24;

std::string Clock(double seconds)
{
    long long whole = seconds > 0 ? (long long)(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// The line the bar shows after done of total frames in seconds.
std::string ProgressLine(int64_t done, int64_t total, double seconds)
{
    const double share = total > 0 ? std::min(1.0, double(done) / double(total)) : 0;
    const int filled = int(share * kBarWidth);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kBarWidth - filled), '-');
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const std::string left = rate > 0 ? Clock(double(total - done) / rate) : "?";
    char text[160];
    std::snprintf(text, sizeof text, "%lld/%lld frames [%s] %3d%%  %.0f fps  %s left",
                  static_cast<long long>(done), static_cast<long long>(total), bar.c_str(),
                  int(share * 100), rate, left.c_str());
    return text;
}

}  // namespace

ProgressOutput::ProgressOutput(std::unique_ptr<Output> inner, int64_t total, std::FILE* terminal)
    : ForwardingOutput(std::move(inner)), fTotal(total), fTerminal(terminal)
{
}

ProgressOutput::~ProgressOutput()
{
    Wipe();
}

bool ProgressOutput::Present(const kit::DirtyRegion& dirty, std::string* error)
{
    if (!Inner().Present(dirty, error)) {
        Wipe();  // the reason follows on a clean line
        return false;
    }
    const long long now = MonotonicNanoseconds();
    if (fStart == 0) {
        fStart = now;
        fNextShow = now + kQuiet;
    }
    fDone++;
    if (now >= fNextShow) {
        Show(ProgressLine(fDone, fTotal, double(now - fStart) / kSecond));
        fNextShow = now + kRedraw;
    }
    return true;
}

bool ProgressOutput::Close(std::string* error)
{
    // Writing the files can take a while after a long run (a clip's last
    // frames, a GIF's second pass).
    if (fShown)
        Show(ProgressLine(fDone, fTotal, double(MonotonicNanoseconds() - fStart) / kSecond) +
             "  writing files");
    bool closed = Inner().Close(error);
    Wipe();
    return closed;
}

void ProgressOutput::Show(const std::string& line)
{
    // Back to the start of the line, the new text, and the rest of the old
    // one cleared.
    std::fprintf(fTerminal, "\r%s\033[K", line.c_str());
    std::fflush(fTerminal);
    fShown = true;
}

void ProgressOutput::Wipe()
{
    if (!fShown)
        return;
    std::fputs("\r\033[K", fTerminal);
    std::fflush(fTerminal);
    fShown = false;
}

std::unique_ptr<Output> AddProgress(std::unique_ptr<Output> output, const Options& options)
{
    if (options.mode != Mode::Headless || options.config || options.frames <= 0 ||
        !isatty(STDERR_FILENO))
        return output;
    return std::make_unique<ProgressOutput>(std::move(output), options.frames, stderr);
}

}  // namespace host
