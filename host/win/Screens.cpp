#include "host/win/Screens.h"

#include <Message.h>
#include <ScreenSaver.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/win/Blit.h"
#include "host/win/Pacer.h"
#include "host/win/Text.h"
#include "host/win/WholeFile.h"
#include "kit/Context.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"
#include "kit/backend/CairoTarget.h"

namespace scr {

namespace {

const wchar_t* const kSaverClass = L"QuorvelsSaver";
// Pointer motion smaller than this (a desk knocked, a jittery mouse) does
// not end the saver.
const int kMotionSlack = 8;

// One saver drawing into one window.
struct Screen {
    HWND window = nullptr;
    RECT area = {};  // where on the desktop (full screen) or in the parent (preview)
    std::unique_ptr<kit::CairoTarget> target;
    std::unique_ptr<BView> view;
    std::unique_ptr<BScreenSaver> saver;
    // Its clock (the k-th monitor's runs k seconds ahead), generator and trace.
    kit::SaverContext context;
    bool started = false;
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
    bool OpenFullScreen(std::string* error);
    bool OpenPreview(std::string* error);
    bool Start(Screen& screen, std::string* error);
    void Step();
    void Quit() { fQuit = true; }
    bool FinishTrace(std::string* error);

    const Arguments& fArgs;
    const std::vector<RECT>* fMonitors;
    HWND fParent = nullptr;
    std::vector<std::unique_ptr<Screen>> fScreens;
    POINT fOrigin = {};
    bool fQuit = false;
    bool fHolding = false;
    int64_t fFrame = 0;
    WholeFile fTraceFile;
    std::unique_ptr<kit::Trace> fTrace;
    bool fCursorHidden = false;
};

extern "C" BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image);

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
    return TRUE;
}

Runner::~Runner()
{
    for (auto& screen : fScreens) {
        {
            kit::ContextScope scope(screen->context);
            if (screen->started)
                screen->saver->StopSaver();
            screen->view.reset();
            screen->saver.reset();
        }
        if (screen->window != nullptr && IsWindow(screen->window)) {
            SetWindowLongPtrW(screen->window, GWLP_USERDATA, 0);
            DestroyWindow(screen->window);
        }
    }
    if (fCursorHidden)
        ShowCursor(TRUE);
}

LRESULT CALLBACK Runner::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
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
    Screen* screen = nullptr;
    for (auto& s : fScreens) {
        if (s->window == window)
            screen = s.get();
    }
    const bool full = fArgs.mode == Mode::Saver;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (screen != nullptr && screen->target != nullptr) {
            Repaint(window, *screen->target);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The preview's parent went, or the system closed a window.
        if (screen != nullptr)
            screen->window = nullptr;
        Quit();
        return 0;
    case WM_SIZE:
        if (screen != nullptr && screen->target != nullptr && !full) {
            const int32 width = LOWORD(l), height = HIWORD(l);
            if (width > 0 && height > 0 &&
                (width != screen->target->Width() || height != screen->target->Height()) &&
                screen->target->Resize(width, height))
                kit::ResizeTopView(screen->view.get(), width, height);
        }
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
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *error = "cannot register the saver's window class";
        return false;
    }
    return true;
}

bool Runner::OpenFullScreen(std::string* error)
{
    std::vector<RECT> areas = fMonitors != nullptr ? *fMonitors : Monitors();
    if (areas.empty()) {
        RECT all = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
        all.right = all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        all.bottom = all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        areas.push_back(all);
    }
    GetCursorPos(&fOrigin);
    for (size_t k = 0; k < areas.size(); k++) {
        auto screen = std::make_unique<Screen>();
        screen->area = areas[k];
        screen->context.clock.offset += int64_t(k);
        fScreens.push_back(std::move(screen));
    }
    for (auto& screen : fScreens) {
        const RECT& r = screen->area;
        screen->window = CreateWindowExW(
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSaverClass, L"Quorvels", WS_POPUP, r.left, r.top,
            r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (screen->window == nullptr) {
            *error = "cannot open a window on the screen";
            return false;
        }
    }
    while (ShowCursor(FALSE) >= 0) {
    }
    fCursorHidden = true;
    return true;
}

bool Runner::OpenPreview(std::string* error)
{
    fParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(fArgs.window));
    RECT client;
    if (!IsWindow(fParent) || !GetClientRect(fParent, &client)) {
        *error = "window handle " + std::to_string(fArgs.window) + " names no window";
        return false;
    }
    auto screen = std::make_unique<Screen>();
    screen->area = client;
    fScreens.push_back(std::move(screen));
    Screen& s = *fScreens.back();
    s.window = CreateWindowExW(0, kSaverClass, L"Quorvels", WS_CHILD | WS_VISIBLE | WS_DISABLED,
                               0, 0, client.right, client.bottom, fParent, nullptr,
                               GetModuleHandleW(nullptr), this);
    if (s.window == nullptr) {
        *error = "cannot open the preview inside window " + std::to_string(fArgs.window);
        return false;
    }
    return true;
}

bool Runner::Start(Screen& screen, std::string* error)
{
    const int32 width = std::max<LONG>(1, screen.area.right - screen.area.left);
    const int32 height = std::max<LONG>(1, screen.area.bottom - screen.area.top);
    screen.target = std::make_unique<kit::CairoTarget>(width, height);
    if (!screen.target->Ok()) {
        *error = "cannot make a frame buffer of " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    kit::ContextScope scope(screen.context);
    screen.view.reset(kit::MakeTopView(width, height, "Quorvels", screen.target.get()));
    BMessage message;
    screen.saver.reset(instantiate_screen_saver(&message, image_id(0)));
    if (screen.saver == nullptr) {
        *error = "the saver could not be made";
        return false;
    }
    const bool preview = fArgs.mode == Mode::Preview;
    if (fTrace != nullptr)
        fTrace->StartSaver(preview);
    status_t status = screen.saver->StartSaver(screen.view.get(), preview);
    if (fTrace != nullptr)
        fTrace->StartSaverResult(status);
    if (status != B_OK) {
        *error = "the saver did not start (StartSaver returned " + std::to_string(status) + ")";
        return false;
    }
    screen.started = true;
    return true;
}

void Runner::Step()
{
    // Frame numbers are 32-bit; a run long enough to wrap starts over.
    const int32 number = int32(fFrame % 2147483648LL);
    for (auto& screen : fScreens) {
        if (screen->window == nullptr)
            continue;
        kit::ContextScope scope(screen->context);
        if (fTrace != nullptr)
            fTrace->Draw(number, screen->view->Bounds());
        screen->saver->Draw(screen->view.get(), number);
        BlitAll(screen->window, *screen->target, screen->target->TakeDirty());
    }
    fFrame++;
}

bool Runner::FinishTrace(std::string* error)
{
    if (fTrace == nullptr)
        return true;
    const bool ok = fTrace->Ok();
    for (auto& screen : fScreens)
        screen->context.trace = nullptr;
    fTrace.reset();
    if (!ok) {
        *error = "cannot write the trace '" + fArgs.trace + "' (is the disk full?)";
        return false;
    }
    return fTraceFile.Commit(error);
}

int Runner::Run(std::string* error)
{
    if (!fArgs.trace.empty()) {
        if (!fTraceFile.Open(fArgs.trace, error))
            return 2;
        fTrace = std::make_unique<kit::Trace>(fTraceFile.Stream());
    }
    if (!Register(error))
        return 1;
    if (fArgs.mode == Mode::Saver ? !OpenFullScreen(error) : !OpenPreview(error))
        return fArgs.mode == Mode::Preview && fScreens.empty() ? 2 : 1;
    for (auto& screen : fScreens) {
        if (fArgs.seedGiven) {
            const int64_t ahead = screen->context.clock.offset;
            screen->context.clock = kit::ClockSetting::Fixed(fArgs.seed);
            screen->context.clock.offset = ahead;
        }
        screen->context.trace = fTrace.get();
    }
    for (auto& screen : fScreens) {
        if (!Start(*screen, error))
            return 1;
    }
    for (auto& screen : fScreens) {
        ShowWindow(screen->window, SW_SHOW);
        UpdateWindow(screen->window);
    }
    if (fArgs.mode == Mode::Saver && !fScreens.empty())
        SetForegroundWindow(fScreens.front()->window);

    // A saver asking for fewer frames than the display shows gets them.
    double hertz = DisplayHertz();
    for (auto& screen : fScreens) {
        const bigtime_t tick = screen->saver->TickSize();
        if (tick > 0 && 1e6 / double(tick) < hertz)
            hertz = 1e6 / double(tick);
    }
    Pacer pacer(hertz);
    if (!pacer.Ok()) {
        *error = "cannot make a timer for the frames";
        return 1;
    }
    if (fArgs.frames != 0)
        pacer.Arm();
    else if (!FinishTrace(error))
        return 1;
    else if (!fArgs.hold)
        return 0;
    else
        fHolding = true;

    HANDLE timer = pacer.Handle();
    while (!fQuit) {
        DWORD woke = MsgWaitForMultipleObjectsEx(fHolding ? 0 : 1, &timer, INFINITE, QS_ALLINPUT,
                                                 MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 && !fHolding) {
            // A preview whose parent is in another process is not told it went.
            if (fParent != nullptr && !IsWindow(fParent))
                break;
            Step();
            if (fArgs.frames >= 0 && fFrame >= fArgs.frames) {
                GdiFlush();
                if (!FinishTrace(error))
                    return 1;
                if (!fArgs.hold)
                    break;
                fHolding = true;
            } else {
                pacer.Arm();
            }
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                fQuit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return FinishTrace(error) ? 0 : 1;
}

}  // namespace

std::vector<RECT> Monitors()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, LPARAM(&areas));
    return areas;
}

int RunScreens(const Arguments& args, std::string* error, const std::vector<RECT>* monitors)
{
    Runner runner(args, monitors);
    return runner.Run(error);
}

}  // namespace scr
