// /c: the saver's settings panel (its credits) in a small dialog window
// owned by the window the system names, with a button to close it. The
// panel is drawn by the kit like the saver, so it looks as it does on
// Linux; the button is the system's own, in the system's dialog font.
#include <Message.h>
#include <ScreenSaver.h>

#include <memory>

#include "host/win/Blit.h"
#include "host/win/Screens.h"
#include "kit/ViewHost.h"
#include "host/core/Module.h"
#include "host/core/RunLoop.h"
#include "host/core/RunRequest.h"
#include "kit/Backend.h"

// Defined by the saver's own code and linked into this program; ShowSettingsDialog hands it to
// LinkedModule as the entry point, so no separate module file is named here.
extern "C" BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image);

namespace scr {

namespace {

const wchar_t* const kDialogClass = L"QuorvelsSettings";
const wchar_t* const kPanelClass = L"QuorvelsPanel";
using host::kPanelHeight;
using host::kPanelWidth;
const int kButtonWidth = 88;
const int kButtonHeight = 26;
const int kMargin = 10;
// IDOK on purpose: IsDialogMessageW turns Enter into a WM_COMMAND with IDOK, so Enter and a click
// on the button reach DialogProcedure as the same command.
const int kCloseId = IDOK;

// Shared by ShowSettingsDialog and both window procedures. It lives on that function's stack, and
// the windows hold a bare pointer to it, handed over as the creation parameter.
struct Dialog {
    kit::FrameBuffer* target = nullptr;
    HWND panel = nullptr;
    HFONT font = nullptr;
    bool done = false;
};

// Shows the finished picture in target and draws nothing of its own. A message that comes before
// WM_NCCREATE finds no Dialog yet and falls through to the default handling, hence the null
// checks.
LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Claims the background is erased. The picture covers the whole panel, so clearing it first
    // would just flicker.
    if (dialog != nullptr && message == WM_ERASEBKGND)
        return 1;
    if (dialog != nullptr && message == WM_PAINT) {
        Repaint(window, *dialog->target);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// Turns each way of closing (the button, Enter, Esc, the title bar) into DestroyWindow. WM_DESTROY
// then sets done, which ends the loop in ShowSettingsDialog. No quit message is posted, so none
// can be left in the thread's queue for a later loop to find.
LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // IDCANCEL has no button here: it is what IsDialogMessageW sends for Esc.
        if (LOWORD(w) == kCloseId || LOWORD(w) == IDCANCEL) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (dialog != nullptr)
            dialog->done = true;
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// Registers both classes, or accepts them as they stand from an earlier call in this process, so
// the dialog can be opened more than once.
bool Register()
{
    WNDCLASSEXW panel = {};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProcedure;
    panel.hInstance = GetModuleHandleW(nullptr);
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.lpszClassName = kPanelClass;
    // Copied before the brush and icons are set: the panel class stays without a background brush,
    // as PanelProcedure answers WM_ERASEBKGND itself.
    WNDCLASSEXW dialog = panel;
    dialog.lpfnWndProc = DialogProcedure;
    dialog.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    dialog.lpszClassName = kDialogClass;
    // The program's icon: the large one for Alt+Tab, the 16x16 image drawn
    // for its size, not the large one shrunk, for the title bar.
    dialog.hIcon = LoadIconW(dialog.hInstance, MAKEINTRESOURCEW(1));
    // LR_SHARED leaves the icon to the system, so there is no handle to destroy here.
    dialog.hIconSm = static_cast<HICON>(LoadImageW(dialog.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    auto ok = [](const WNDCLASSEXW& type) {
        return RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    };
    return ok(panel) && ok(dialog);
}

}  // namespace

// Runs the dialog from start to end and returns an exit status: 2 for a handle that names no
// window, 1 when something cannot be made, 0 once the dialog is closed. The panel is painted into
// the frame buffer before any window exists, and the windows just show that buffer.
int ShowSettingsDialog(HWND owner, std::string* error)
{
    if (owner != nullptr && !IsWindow(owner)) {
        *error = "window handle " + std::to_string(uintptr_t(owner)) + " names no window";
        return 2;
    }
    if (!Register()) {
        *error = "cannot register the settings' window class";
        return 1;
    }
    std::unique_ptr<kit::FrameBuffer> target = kit::MakeFrameBuffer(kPanelWidth, kPanelHeight, false);
    if (!target->Ok()) {
        *error = "cannot make the settings' frame buffer";
        return 1;
    }
    // The order of these locals matters: they are destroyed in reverse, so panel goes before the
    // saver it uses, and the saver before the module that made it.
    std::unique_ptr<host::Module> module = host::LinkedModule("Quorvels", instantiate_screen_saver);
    BMessage message;
    std::unique_ptr<BScreenSaver> saver(module->Instantiate(&message, error));
    if (saver == nullptr)
        return 1;
    // The real clock, no trace: the panel in a context of its own, as the
    // other hosts show it.
    host::PanelRun panel(saver.get(), *target, host::RunSettings());
    // From here on, each way out has to call Stop. Nothing paints the panel again later, so this
    // one picture serves every WM_PAINT.
    panel.Start();
    panel.Paint();

    Dialog dialog;
    dialog.target = target.get();
    // WS_CLIPCHILDREN keeps the dialog's grey background from being erased over the panel and the
    // button.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD extended = WS_EX_DLGMODALFRAME;
    const int clientWidth = kPanelWidth;
    // Below the panel comes a strip of 10 + 26 + 10 = 46 pixels: margin, button, margin.
    const int clientHeight = kPanelHeight + kMargin * 2 + kButtonHeight;
    RECT frame = {0, 0, clientWidth, clientHeight};
    // Grows the client rectangle by caption and borders. Left and top become negative, so the
    // outer size is taken as a difference, not from right and bottom alone.
    AdjustWindowRectEx(&frame, style, FALSE, extended);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred on the owner, or on the screen.
    RECT around;
    // The owner may have gone since the check above; the work area, which leaves out the taskbar,
    // then takes its place.
    if (owner == nullptr || !GetWindowRect(owner, &around))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // An owner from 100 to 900 and a dialog 400 wide give 100 + (800 - 400) / 2 = 300. A dialog
    // wider than the owner overhangs it equally on both sides.
    const int x = around.left + (around.right - around.left - width) / 2;
    const int y = around.top + (around.bottom - around.top - height) / 2;

    HWND window = CreateWindowExW(extended, kDialogClass, L"Quorvels", style, x, y, width, height,
                                  owner, nullptr, GetModuleHandleW(nullptr), &dialog);
    if (window == nullptr) {
        panel.Stop();
        *error = "cannot open the settings window";
        return 1;
    }
    dialog.panel = CreateWindowExW(0, kPanelClass, L"Credits", WS_CHILD | WS_VISIBLE, 0, 0,
                                   kPanelWidth, kPanelHeight, window, nullptr,
                                   GetModuleHandleW(nullptr), &dialog);
    // Placed from the right edge of the client area, kMargin in from it and kMargin below the
    // panel. For a child window the menu parameter carries the control's identifier, which comes
    // back in WM_COMMAND.
    HWND close = CreateWindowExW(
        0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        clientWidth - kMargin - kButtonWidth, kPanelHeight + kMargin, kButtonWidth,
        kButtonHeight, window, reinterpret_cast<HMENU>(kCloseId), GetModuleHandleW(nullptr),
        nullptr);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    // If the metrics or the font cannot be had, font stays null and the button keeps its default
    // font.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        dialog.font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (close != nullptr && dialog.font != nullptr)
        SendMessageW(close, WM_SETFONT, WPARAM(dialog.font), TRUE);

    // Modal to its owner, as the system's settings dialogs are.
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    SetFocus(close);
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop, as done does.
    while (!dialog.done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, Enter and Esc for a window that is no true dialog box. A message it takes
        // has been dispatched already and must not be dispatched again.
        if (IsDialogMessageW(window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);
        // The dialog was destroyed while its owner was still disabled, so the system may have
        // activated some other window; this brings the owner back to the front.
        SetForegroundWindow(owner);
    }
    // WM_SETFONT does not pass ownership, so the font is deleted here, after the loop that served
    // the button.
    if (dialog.font != nullptr)
        DeleteObject(dialog.font);
    panel.Stop();
    return 0;
}

}  // namespace scr
