// A bare Win32 program for the benchmark: replays a recorded drawing trace
// (the .scr's /trace) with GDI alone, full screen, at the display's pace,
// blitting each frame's changed box from a memory bitmap, as a hand-written
// saver would. What the .scr costs is read beside what this costs.
// Usage: bare_gdi.exe TRACE MARK   (MARK.started at the first frame, MARK at the end,
// MARK.times: when each frame was shown, milliseconds from the first, one a line)
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Op { Color, Rect, Fill, Stroke, StrokeOpen };

// One drawing step. A colour change is a step of its own, so the order within a frame decides
// which colour a shape gets.
struct Call {
    Op op;
    COLORREF color = 0;
    std::vector<POINT> points;  // Rect: two corners
};

using Frame = std::vector<Call>;

// The numbers after "key": in a line, in order.
std::vector<double> Numbers(const std::string& line, const char* key)
{
    std::vector<double> out;
    size_t at = line.find(key);
    if (at == std::string::npos)
        return out;
    at += std::strlen(key);
    // Brackets are counted so that a nested list is read to its own end: [[1,2],[3,4]] gives 1, 2,
    // 3, 4 and stops where depth returns to 0, leaving the numbers of later keys alone.
    int depth = 0;
    const char* p = line.c_str() + at;
    while (*p) {
        if (*p == '[') {
            depth++;
            p++;
        } else if (*p == ']') {
            if (--depth <= 0)
                break;
            p++;
        } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
            char* end;
            out.push_back(std::strtod(p, &end));
            p = end;
        } else {
            p++;
        }
    }
    return out;
}

// Finds ops and keys by plain text search, not by parsing JSON, so "op" must be written without a
// space after its colon. A Draw line opens a frame and the calls after it go into that frame; a
// file that cannot be read gives no frames, which main reports.
std::vector<Frame> Load(const char* path)
{
    std::vector<Frame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"op\":\"Draw\"") != std::string::npos) {
            frames.emplace_back();
            continue;
        }
        if (frames.empty())
            continue;
        Call call;
        if (line.find("\"op\":\"SetHighColor\"") != std::string::npos) {
            std::vector<double> c = Numbers(line, "\"color\":");
            if (c.size() < 3)
                continue;
            call.op = Op::Color;
            call.color = RGB(int(c[0]), int(c[1]), int(c[2]));
        } else if (line.find("\"op\":\"FillRect\"") != std::string::npos) {
            std::vector<double> r = Numbers(line, "\"rect\":");
            if (r.size() < 4)
                continue;
            call.op = Op::Rect;
            // The trace's corners are inclusive, while FillRect leaves out the right and bottom
            // edges, hence the added 1: 10 to 19 becomes 10 to 20, ten pixels wide.
            call.points = {POINT{LONG(r[0]), LONG(r[1])}, POINT{LONG(r[2]) + 1, LONG(r[3]) + 1}};
        } else if (line.find("\"op\":\"FillPolygon\"") != std::string::npos ||
                   line.find("\"op\":\"StrokePolygon\"") != std::string::npos) {
            const bool fill = line.find("FillPolygon") != std::string::npos;
            std::vector<double> v = Numbers(line, "\"points\":");
            // Coordinates come in x, y pairs; an odd number at the end is ignored. Adding 0.5
            // before the cut rounds 10.6 to 11.
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                call.points.push_back(POINT{LONG(v[i] + 0.5), LONG(v[i + 1] + 0.5)});
            const bool closed = line.find("\"closed\":true") != std::string::npos;
            call.op = fill ? Op::Fill : closed ? Op::Stroke : Op::StrokeOpen;
            // Polyline joins only the points it is given, so a closed outline repeats its first
            // one.
            if (call.op == Op::Stroke && !call.points.empty())
                call.points.push_back(call.points.front());
        } else {
            continue;
        }
        frames.back().push_back(std::move(call));
    }
    return frames;
}

// Set by the window procedure and read before each frame; both run on one thread, since messages
// are dispatched from the frame loop.
bool sQuit = false;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_KEYDOWN || message == WM_DESTROY)
        sQuit = true;
    if (message == WM_SETCURSOR) {
        SetCursor(nullptr);
        return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
}

// Grows box to cover p and one pixel around it. Right and bottom are exclusive, so x = 10 asks for
// 9 to 12, which is pixels 9, 10 and 11.
void Touch(RECT* box, const POINT& p)
{
    box->left = std::min(box->left, p.x - 1);
    box->top = std::min(box->top, p.y - 1);
    box->right = std::max(box->right, p.x + 2);
    box->bottom = std::max(box->bottom, p.y + 2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_gdi.exe TRACE MARK\n");
        return 2;
    }
    std::vector<Frame> frames = Load(argv[1]);
    if (frames.empty()) {
        std::fprintf(stderr, "bare_gdi: no frames in %s\n", argv[1]);
        return 2;
    }
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = L"BareGdi";
    RegisterClassExW(&type);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"BareGdi", L"bare", WS_POPUP | WS_VISIBLE, 0, 0,
                                  width, height, nullptr, nullptr, type.hInstance, nullptr);
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(memory, bitmap);
    SetPolyFillMode(memory, WINDING);
    // The stock DC brush takes its colour from SetDCBrushColor, so a colour change needs no new
    // brush, only a new pen.
    SelectObject(memory, GetStockObject(DC_BRUSH));

    timeBeginPeriod(1);
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    // A fixed sixty frames a second, whatever the display's rate: with 10,000,000 ticks a second,
    // 166,666 ticks a frame.
    const LONGLONG period = frequency.QuadPart / 60;
    QueryPerformanceCounter(&start);
    LONGLONG next = start.QuadPart;
    std::string started = std::string(argv[2]) + ".started";
    if (FILE* mark = std::fopen(started.c_str(), "w"))
        std::fclose(mark);

    size_t shown = 0;
    // When each frame was shown, written at the end: MARK.times.
    std::vector<LONGLONG> times;
    times.reserve(frames.size());
    for (const Frame& frame : frames) {
        if (sQuit)
            break;
        // Starts inside out, so that the first point on the screen sets all four sides. A frame
        // that draws nothing leaves it so, and the test before BitBlt then skips the copy.
        RECT box = {width, height, 0, 0};
        COLORREF color = 0;
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        for (const Call& call : frame) {
            switch (call.op) {
            case Op::Color:
                color = call.color;
                SetDCBrushColor(memory, color);
                DeleteObject(pen);
                pen = CreatePen(PS_SOLID, 1, color);
                break;
            case Op::Rect: {
                RECT r = {call.points[0].x, call.points[0].y, call.points[1].x, call.points[1].y};
                FillRect(memory, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
                Touch(&box, call.points[0]);
                Touch(&box, call.points[1]);
                break;
            }
            case Op::Fill:
                // Polygon also outlines with the selected pen; the null pen leaves just the
                // filling.
                SelectObject(memory, GetStockObject(NULL_PEN));
                Polygon(memory, call.points.data(), int(call.points.size()));
                for (const POINT& p : call.points)
                    Touch(&box, p);
                break;
            case Op::Stroke:
            case Op::StrokeOpen:
                SelectObject(memory, pen);
                Polyline(memory, call.points.data(), int(call.points.size()));
                for (const POINT& p : call.points)
                    Touch(&box, p);
                break;
            }
        }
        // A pen must not be selected in a DC when it is deleted.
        SelectObject(memory, GetStockObject(NULL_PEN));
        DeleteObject(pen);
        box.left = std::max<LONG>(box.left, 0);
        box.top = std::max<LONG>(box.top, 0);
        box.right = std::min<LONG>(box.right, width);
        box.bottom = std::min<LONG>(box.bottom, height);
        if (box.right > box.left && box.bottom > box.top)
            BitBlt(screen, box.left, box.top, box.right - box.left, box.bottom - box.top, memory,
                   box.left, box.top, SRCCOPY);
        shown++;
        QueryPerformanceCounter(&now);
        times.push_back(now.QuadPart);
        // The next frame on the absolute schedule.
        next += period;
        QueryPerformanceCounter(&now);
        if (next > now.QuadPart) {
            LARGE_INTEGER due;
            // A negative due time is relative, in units of 100 ns: 50,000 ticks left at 10,000,000
            // a second are 5 ms, or -50000.
            due.QuadPart = -((next - now.QuadPart) * 10000000LL / frequency.QuadPart);
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
            // Input ends the wait with a different result; the queue is emptied and the wait
            // resumes on the same timer. A key pressed here sets sQuit, which takes effect once
            // the timer has fired.
            while (MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT) !=
                   WAIT_OBJECT_0) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
            }
        } else {
            // A late frame restarts the schedule from now, so it delays the rest and is not
            // followed by a burst of catching up.
            next = now.QuadPart;
        }
        // Late frames skip the wait above; without this a replay that is late every time would not
        // notice a key press.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    GdiFlush();
    QueryPerformanceCounter(&now);
    const double seconds = double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    const std::string timesPath = std::string(argv[2]) + ".times";
    if (FILE* file = std::fopen(timesPath.c_str(), "w")) {
        for (LONGLONG t : times)
            std::fprintf(file, "%.3f\n", double(t - times.front()) * 1e3 / double(frequency.QuadPart));
        std::fclose(file);
    }
    // Written after the times file is closed, so a reader that waits for MARK finds the times
    // complete. The seconds include the wait after the last frame: 600 frames on schedule give
    // about 10.
    if (FILE* mark = std::fopen(argv[2], "w")) {
        std::fprintf(mark, "%zu %.6f\n", shown, seconds);
        std::fclose(mark);
    }
    timeEndPeriod(1);
    return 0;
}
