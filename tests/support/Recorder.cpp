/*
 * Gives tests a switchable clock, a reader for recorded JSON lines and a small canvas whose pixels
 * can be checked. A Recorder points the active trace at a memory stream; Take cuts what has been
 * added since into one Call per line, and Numbers parses values out of such a line on demand. The
 * clock's state is global to the program, so a fake time stays in force until UseRealTime.
 */
#include "tests/support/Recorder.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

namespace {

bool sFake = false;
long long sFakeSeconds = 0;

}  // namespace

// Replaces the C library's time() for this test program, so that the saver's
// srand(time(NULL)) can be given known seeds.
extern "C" time_t time(time_t* out)
{
    time_t now;
    if (sFake) {
        now = time_t(sFakeSeconds);
    } else {
        // Reading the clock with time() here would call this very function again.
        timespec clock;
        clock_gettime(CLOCK_REALTIME, &clock);
        now = clock.tv_sec;
    }
    if (out != nullptr)
        *out = now;
    return now;
}

namespace test {

void SetFakeTime(long long seconds)
{
    sFake = true;
    sFakeSeconds = seconds;
}

void UseRealTime()
{
    sFake = false;
}

std::vector<double> Call::Numbers(const std::string& key) const
{
    std::vector<double> numbers;
    size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return numbers;
    // Skips the key, its two quotes and the colon.
    at += key.size() + 3;
    // A number or a bracketed list of numbers and lists.
    int depth = 0;
    while (at < line.size()) {
        char c = line[at];
        if (c == '[') {
            depth++;
            at++;
        } else if (c == ']') {
            // For [[1,2],[3,4]] an inner bracket brings depth back to 1 and the scan goes on; the
            // outer one brings it to 0 and ends it, giving 1, 2, 3, 4.
            depth--;
            at++;
            if (depth <= 0)
                break;
        } else if (c == ',' || c == ' ') {
            if (depth == 0)
                break;
            at++;
        } else {
            char* end = nullptr;
            double value = std::strtod(line.c_str() + at, &end);
            // Text that is no number, such as a string value, ends the scan; at would otherwise
            // never advance.
            if (end == line.c_str() + at)
                break;
            numbers.push_back(value);
            at = size_t(end - line.c_str());
            if (depth == 0)
                break;
        }
    }
    return numbers;
}

Recorder::Recorder()
{
    fStream = open_memstream(&fBuffer, &fSize);
    fTrace = std::make_unique<kit::Trace>(fStream);
    kit::Trace::SetActive(fTrace.get());
}

Recorder::~Recorder()
{
    // The trace writes to the stream and the stream to the buffer, so they go in that order; the
    // buffer of open_memstream is the caller's to free, after fclose.
    kit::Trace::SetActive(nullptr);
    fTrace.reset();
    std::fclose(fStream);
    std::free(fBuffer);
}

std::vector<Call> Recorder::Take()
{
    // open_memstream brings fBuffer and fSize up to date only on a flush or close. The buffer may
    // move as it grows, so fRead is kept as an offset.
    std::fflush(fStream);
    std::vector<Call> calls;
    std::string text(fBuffer + fRead, fSize - fRead);
    fRead = fSize;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Call call;
        call.line = text.substr(start, end - start);
        size_t op = call.line.find("\"op\":\"");
        if (op != std::string::npos) {
            op += 6;
            call.op = call.line.substr(op, call.line.find('"', op) - op);
        }
        calls.push_back(call);
        start = end + 1;
    }
    return calls;
}

Canvas::Canvas(int32 width, int32 height)
    : target(width, height), view(kit::MakeTopView(width, height, "canvas", &target))
{
}

Canvas::~Canvas()
{
    delete view;
}

uint32 Canvas::Pixel(int32 x, int32 y)
{
    // Rows are Stride() bytes apart, and x and y are not range-checked; the mask drops the top
    // byte.
    const unsigned char* row = target.Data() + y * target.Stride();
    uint32 word;
    std::memcpy(&word, row + 4 * x, 4);
    return word & 0xffffff;
}

}  // namespace test
