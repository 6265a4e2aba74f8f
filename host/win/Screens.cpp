#include "host/win/Screens.h"

#include <Message.h>
#include <ScreenSaver.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/core/BufferOutput.h"
#include "host/core/Module.h"
#include "host/core/RunLoop.h"
#include "host/core/SaverSet.h"
#include "host/win/Blit.h"
#include "host/win/FrameTimer.h"
#include "host/win/Text.h"
#include "host/win/WholeFile.h"
#include "kit/Trace.h"

// C linkage, so the name has to match the definition exactly. Start hands its address to
// LinkedModule.
extern "C" BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image);

namespace scr {

namespace {

const wchar_t* const kSaverClass = L"QuorvelsSaver";
// Pointer motion smaller than this (a desk knocked, a jittery mouse) does
// not end the saver.
const int kMotionSlack = 8;

// One window as the run loop sees it: its frame buffer, blitted where a
// frame changed it.
class WindowOutput final : public host::BufferOutput {
public:
    WindowOutput(int32 width, int32 height) : BufferOutput(width, height, false) {}

    bool Present(const kit::DirtyRegion& dirty, std::string*) override
    {
        if (fWindow != nullptr)
            BlitAll(fWindow, Buffer(), dirty);
        return true;
    }

    void Show(HWND window) { fWindow = window; }
    HWND Window() const { return fWindow; }
    // The window's client area is now width x height (a preview's parent
    // resized); a minimised window's, or the size already asked for, asks
    // for nothing.
    void Resized(int32 width, int32 height)
    {
        if (width > 0 && height > 0 && (width != AskedWidth() || height != AskedHeight()))
            RequestResize(width, height);
    }

private:
    HWND fWindow = nullptr;
};

// One window, with a saver of the set drawing into it.
struct Screen {
    RECT area = {};  // where on the desktop (full screen) or in the parent (preview)
    std::unique_ptr<WindowOutput> output;
};

class Runner {
public:
    Runner(const Arguments& args, const std::vector<RECT>* monitors)
        : fArgs(args), fMonitors(monitors)
    {
    }
    ~Runner();

    int Run(std::string* error);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);
    bool Register(std::string* error);
    bool OpenWindows(std::string* error);
    host::RunSettings Settings() const;
    bool Start(std::string* error);
    double FrameRate() const;
    void Quit();
    bool FinishTrace(std::string* error);
    bool WriteFrameTimes(std::string* error);
    int OpenFiles(std::string* error);
    void ShowWindows();
    // What comes after a frame (or before the first one).
    enum class Next { Frame, Hold, End, Failed };
    Next AfterFrame(FrameTimer& pacer, std::string* error);
    int Frames(FrameTimer& pacer, std::string* error);
    void DispatchMessages();

    const Arguments& fArgs;
    const std::vector<RECT>* fMonitors;
    std::unique_ptr<host::Module> fModule;
    HWND fParent = nullptr;
    std::vector<std::unique_ptr<Screen>> fScreens;
    // A saver on every screen; made once the windows are.
    std::unique_ptr<host::SaverSet> fSavers;
    // Where the pointer was before the windows opened; motion is measured from here.
    POINT fOrigin = {};
    bool fQuit = false;
    WholeFile fTraceFile;
    // Writes to fTraceFile's stream, so it is declared after that file and destroyed before it.
    std::unique_ptr<kit::Trace> fTrace;
    // With /frametimes: when each frame was shown, kept until the end so
    // that writing costs the frames nothing.
    WholeFile fTimesFile;
    std::vector<long long> fShown;
    bool fCursorHidden = false;
};

// Called by EnumDisplayMonitors once for each monitor; data is the vector to fill. Monitors found
// in the order B, A (primary), C end up as A, B, C. One that gives no information is left out.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        auto* areas = reinterpret_cast<std::vector<RECT>*>(data);
        // The primary monitor first: it shows the clock as it is.
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            areas->insert(areas->begin(), info.rcMonitor);
        else
            areas->push_back(info.rcMonitor);
    }
    // TRUE goes on to the next monitor; FALSE would end the enumeration.
    return TRUE;
}

Runner::~Runner()
{
    fSavers.reset();
    for (auto& screen : fScreens) {
        HWND window = screen->output != nullptr ? screen->output->Window() : nullptr;
        if (window != nullptr && IsWindow(window)) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // Full-screen windows go with the process, which ends next;
            // destroying them first only waits (under Wine with no window
            // manager, 2 s for one to confirm the window was shown).
            if (fArgs.mode != Mode::Saver)
                DestroyWindow(window);
        }
    }
    if (fCursorHidden)
        ShowCursor(TRUE);
}

LRESULT CALLBACK Runner::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // CreateWindowExW's last argument, the Runner, arrives with this message and is kept in the
    // window. Messages that come before it find no runner and take the default path.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* runner = reinterpret_cast<Runner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runner == nullptr)
        return DefWindowProcW(window, message, w, l);
    return runner->Handle(window, message, w, l);
}

LRESULT Runner::Handle(HWND window, UINT message, WPARAM w, LPARAM l)
{
    WindowOutput* output = nullptr;
    for (auto& s : fScreens) {
        if (s->output != nullptr && s->output->Window() == window)
            output = s->output.get();
    }
    const bool full = fArgs.mode == Mode::Saver;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        // Once the frame buffer is made (Open), the window is painted from it.
        if (output != nullptr && output->IsOpen()) {
            Repaint(window, output->Buffer());
            return 0;
        }
        break;
    case WM_DESTROY:
        // The preview's parent went, or the system closed a window.
        if (output != nullptr)
            output->Show(nullptr);
        Quit();
        return 0;
    case WM_SIZE:
        if (output != nullptr && !full)
            output->Resized(LOWORD(l), HIWORD(l));
        return 0;
    case WM_CLOSE:
        Quit();
        return 0;
    case WM_SYSCOMMAND:
        // Not another saver over this one, nor a menu.
        if ((w & 0xfff0) == SC_SCREENSAVE || (w & 0xfff0) == SC_KEYMENU)
            return 0;
        break;
    }
    if (full) {
        switch (message) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_MOUSEMOVE: {
            // Windows sends one as the window appears: only real motion counts.
            POINT at;
            GetCursorPos(&at);
            if (std::abs(at.x - fOrigin.x) > kMotionSlack || std::abs(at.y - fOrigin.y) > kMotionSlack)
                Quit();
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            Quit();
            return 0;
        }
    }
    return DefWindowProcW(window, message, w, l);
}

bool Runner::Register(std::string* error)
{
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.style = CS_OWNDC;
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.hCursor = fArgs.mode == Mode::Saver ? nullptr : LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kSaverClass;
    type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(1));
    // A second run in the same process finds the class registered already, which is no failure.
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *error = "cannot register the saver's window class";
        return false;
    }
    return true;
}

bool Runner::OpenWindows(std::string* error)
{
    const bool full = fArgs.mode == Mode::Saver;
    std::vector<RECT> areas;
    if (full) {
        areas = fMonitors != nullptr ? *fMonitors : Monitors();
        if (areas.empty()) {
            RECT all = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        0, 0};
            all.right = all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
            all.bottom = all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
            areas.push_back(all);
        }
        GetCursorPos(&fOrigin);
    } else {
        fParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(fArgs.window));
        RECT client;
        if (!IsWindow(fParent) || !GetClientRect(fParent, &client)) {
            *error = "window handle " + std::to_string(fArgs.window) + " names no window";
            return false;
        }
        areas.push_back(client);
    }
    for (const RECT& r : areas) {
        auto screen = std::make_unique<Screen>();
        screen->area = r;
        screen->output = std::make_unique<WindowOutput>(std::max<LONG>(1, r.right - r.left),
                                                        std::max<LONG>(1, r.bottom - r.top));
        fScreens.push_back(std::move(screen));
    }
    for (auto& screen : fScreens) {
        const RECT& r = screen->area;
        HWND window =
            full ? CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSaverClass, L"Quorvels",
                                   WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), this)
                 : CreateWindowExW(0, kSaverClass, L"Quorvels",
                                   WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, r.right, r.bottom,
                                   fParent, nullptr, GetModuleHandleW(nullptr), this);
        if (window == nullptr) {
            *error = full ? "cannot open a window on the screen"
                          : "cannot open the preview inside window " + std::to_string(fArgs.window);
            return false;
        }
        screen->output->Show(window);
    }
    if (full) {
        while (ShowCursor(FALSE) >= 0) {
        }
        fCursorHidden = true;
    }
    return true;
}

host::RunSettings Runner::Settings() const
{
    host::RunRequest request;
    if (fArgs.seedGiven)
        request.seed = fArgs.seed;
    request.frames = fArgs.frames;
    request.preview = fArgs.mode == Mode::Preview;
    host::RunSettings settings = host::RunSettingsFor(request);
    settings.hostPaced = true;
    return settings;
}

// A saver on every screen, all writing to the one trace. The set gives each
// a clock of its own: the k-th monitor's runs k seconds ahead, its own picture.
bool Runner::Start(std::string* error)
{
    fModule = host::LinkedModule("Quorvels", instantiate_screen_saver);
    fSavers = std::make_unique<host::SaverSet>(Settings());
    for (auto& screen : fScreens) {
        if (!screen->output->Open(error))
            return false;
        BMessage message;
        std::unique_ptr<BScreenSaver> saver(fModule->Instantiate(&message, error));
        if (saver == nullptr)
            return false;
        if (!fSavers->Start(*screen->output, std::move(saver), fTrace.get(), error))
            return false;
    }
    return true;
}

// The display's refresh, or slower where the savers ask to be drawn less often.
double Runner::FrameRate() const
{
    const double hertz = DisplayHertz();
    const bigtime_t tick = fSavers->LongestTick();
    if (tick > 0 && 1e6 / double(tick) < hertz)
        return 1e6 / double(tick);
    return hertz;
}

// Every window's wish to stop, wherever the user or the system said it.
void Runner::Quit()
{
    fQuit = true;
    for (auto& screen : fScreens)
        screen->output->RequestQuit();
}

bool Runner::FinishTrace(std::string* error)
{
    if (fTrace == nullptr)
        return true;
    // The savers are stopped first: nothing writes to the trace after this.
    if (fSavers != nullptr)
        fSavers->Stop();
    const bool ok = fTrace->Ok();
    fTrace.reset();
    if (!ok) {
        *error = "cannot write the trace '" + fArgs.trace + "' (is the disk full?)";
        return false;
    }
    return fTraceFile.Commit(error);
}

bool Runner::WriteFrameTimes(std::string* error)
{
    if (fArgs.frameTimes.empty())
        return true;
    // Milliseconds since the first frame, one line each: frames shown at 5000000000 and 5016683000
    // ns give 0.000 and 16.683. With no frames the loop does not run, so front is not called on an
    // empty list.
    for (long long shown : fShown)
        std::fprintf(fTimesFile.Stream(), "%.3f\n", double(shown - fShown.front()) / 1e6);
    if (std::ferror(fTimesFile.Stream())) {
        *error = "cannot write the frame times '" + fArgs.frameTimes + "' (is the disk full?)";
        return false;
    }
    return fTimesFile.Commit(error);
}

// The trace and the frame times, opened before anything is shown so that a
// destination that cannot be written ends the run at once. 0, or 2.
int Runner::OpenFiles(std::string* error)
{
    if (!fArgs.trace.empty()) {
        if (!fTraceFile.Open(fArgs.trace, error))
            return 2;
        fTrace = std::make_unique<kit::Trace>(fTraceFile.Stream());
    }
    if (!fArgs.frameTimes.empty()) {
        if (!fTimesFile.Open(fArgs.frameTimes, error))
            return 2;
        fShown.reserve(fArgs.frames > 0 ? size_t(fArgs.frames) : 4096);
    }
    return 0;
}

void Runner::ShowWindows()
{
    for (auto& screen : fScreens) {
        ShowWindow(screen->output->Window(), SW_SHOW);
        UpdateWindow(screen->output->Window());
    }
    if (fArgs.mode == Mode::Saver)
        SetForegroundWindow(fScreens.front()->output->Window());
}

int Runner::Run(std::string* error)
{
    if (int status = OpenFiles(error); status != 0)
        return status;
    if (!Register(error))
        return 1;
    if (!OpenWindows(error))
        return fArgs.mode == Mode::Preview && fScreens.empty() ? 2 : 1;
    if (!Start(error))
        return 1;
    ShowWindows();
    FrameTimer pacer(FrameRate());
    if (!pacer.Ok()) {
        *error = "cannot make a timer for the frames";
        return 1;
    }
    return Frames(pacer, error);
}

// The timer armed for the next frame or, the frames asked for drawn, the
// trace finished and the last frame held (/hold) or the run ended.
Runner::Next Runner::AfterFrame(FrameTimer& pacer, std::string* error)
{
    if (!fSavers->Finished()) {
        pacer.Arm();
        return Next::Frame;
    }
    GdiFlush();
    if (!FinishTrace(error))
        return Next::Failed;
    return fArgs.hold ? Next::Hold : Next::End;
}

// A frame each time the timer fires, the user's input between them, until a
// quit, the end of the frames asked for, or a saver's failure (its status).
int Runner::Frames(FrameTimer& pacer, std::string* error)
{
    Next next = AfterFrame(pacer, error);
    if (next == Next::Failed)
        return 1;
    if (next == Next::End)
        return 0;
    int status = 0;
    HANDLE timer = pacer.Handle();
    while (!fQuit) {
        // Holding: the last frame stays shown, only the user's input is awaited.
        const bool holding = next == Next::Hold;
        DWORD woke = MsgWaitForMultipleObjectsEx(holding ? 0 : 1, &timer, INFINITE, QS_ALLINPUT,
                                                 MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 && !holding) {
            // A preview whose parent is in another process is not told it went.
            if (fParent != nullptr && !IsWindow(fParent))
                break;
            const host::SaverSet::Round round = fSavers->Step(error);
            if (round.ended) {
                status = round.status;
                break;
            }
            if (!fArgs.frameTimes.empty())
                fShown.push_back(host::MonotonicNanoseconds());
            next = AfterFrame(pacer, error);
            if (next == Next::Failed)
                return 1;
            if (next == Next::End)
                break;
        }
        DispatchMessages();
    }
    if (!FinishTrace(error) || !WriteFrameTimes(error))
        return 1;
    return status;
}

void Runner::DispatchMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            fQuit = true;
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

std::vector<RECT> Monitors()
{
    std::vector<RECT> areas;
    // The callback runs before this call returns, so passing the address of a local is fine.
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, LPARAM(&areas));
    return areas;
}

int RunScreens(const Arguments& args, std::string* error, const std::vector<RECT>* monitors)
{
    Runner runner(args, monitors);
    return runner.Run(error);
}

}  // namespace scr
