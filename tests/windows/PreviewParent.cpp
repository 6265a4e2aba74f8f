// The preview inside a window of this process, as the system's settings
// dialog shows it: the saver must draw in its little screen, and end when
// that window goes. Usage: preview_parent.exe TRACE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/win/Run.h"
#include "host/win/Text.h"

namespace {

// The parent's client size, and the size of the picture that Look copies and counts: 152 * 112 =
// 17024 pixels.
const int kWidth = 152;
const int kHeight = 112;
HWND sParent = nullptr;
// Stays -1 when Look finds no child window, so the closing test for more than 100 lit pixels
// fails, as it does for a black picture.
long sLit = -1;
// Zero until Look has run; wmain takes zero to mean that Run returned too early.
ULONGLONG sClosedAt = 0;

// Counts the pixels of the preview that are not black, then closes its parent.
void CALLBACK Look(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until it is killed, and one without a window is killed by the id handed to
    // its callback.
    KillTimer(nullptr, id);
    HWND child = FindWindowExW(sParent, nullptr, L"QuorvelsSaver", nullptr);
    if (child != nullptr) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(child);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY);
        // GDI may batch its drawing; the copy must be finished before bits is read directly.
        GdiFlush();
        sLit = 0;
        // The top byte of a 32-bit pixel is not colour and is masked off: 0xff000000 counts as
        // black.
        const DWORD* pixel = static_cast<const DWORD*>(bits);
        for (int i = 0; i < kWidth * kHeight; i++)
            sLit += (pixel[i] & 0xffffff) != 0;
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(child, screen);
    }
    sClosedAt = GetTickCount64();
    DestroyWindow(sParent);
}

// The 60 s count from the start of this thread, not from the closing of the parent. ExitProcess
// ends the test even while wmain is still inside Run.
DWORD WINAPI Watchdog(void*)
{
    Sleep(60000);
    std::printf("the preview did not end when its parent went\n");
    std::fflush(stdout);
    ExitProcess(3);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_parent.exe TRACE\n");
        return 2;
    }
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    type.lpszClassName = L"PreviewParent";
    RegisterClassExW(&type);
    RECT frame = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    sParent = CreateWindowExW(0, L"PreviewParent", L"Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              40, 40, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, type.hInstance, nullptr);
    if (sParent == nullptr) {
        std::printf("cannot open the parent window\n");
        return 1;
    }
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    // With no window given, the timer's messages go to this thread's queue, so Look runs only when
    // a message loop on this thread dispatches them. It is set before Run because wmain does
    // nothing more until Run returns.
    SetTimer(nullptr, 0, 2000, Look);

    const int status = scr::Run({"/p", std::to_string(reinterpret_cast<uintptr_t>(sParent)),
                                 "/trace", scr::Narrow(argv[1])});
    const ULONGLONG ended = GetTickCount64();
    if (status != 0) {
        std::printf("the preview failed with status %d\n", status);
        return 1;
    }
    if (sClosedAt == 0) {
        std::printf("the preview ended before its parent went\n");
        return 1;
    }
    std::printf("preview: %ld of %d pixels lit; ended %.2f s after its parent went\n", sLit,
                kWidth * kHeight, double(ended - sClosedAt) / 1000.0);
    return sLit > 100 ? 0 : 1;
}
