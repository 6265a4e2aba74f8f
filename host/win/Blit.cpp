#include "host/win/Blit.h"

namespace scr {

void Blit(HDC dc, kit::FrameBuffer& target, const kit::PixelBox& whole)
{
    const kit::PixelBox box = whole.Within(target.Width(), target.Height());
    if (box.Empty())
        return;
    // A bitmap header for just the box's rows, so that rows are counted
    // from the top as the frame buffer keeps them.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = target.Stride() / 4;
    info.bmiHeader.biHeight = -box.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const unsigned char* rows = target.Data() + size_t(box.top) * size_t(target.Stride());
    SetDIBitsToDevice(dc, box.left, box.top, DWORD(box.Width()), DWORD(box.Height()), box.left, 0,
                      0, UINT(box.Height()), rows, &info, DIB_RGB_COLORS);
}

void BlitAll(HWND window, kit::FrameBuffer& target, const kit::DirtyRegion& dirty)
{
    if (dirty.Empty())
        return;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return;
    for (const kit::PixelBox& box : dirty)
        Blit(dc, target, box);
    ReleaseDC(window, dc);
}

void Repaint(HWND window, kit::FrameBuffer& target)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr)
        return;
    const RECT& r = paint.rcPaint;
    kit::PixelBox box{int32(r.left), int32(r.top), int32(r.right - 1), int32(r.bottom - 1)};
    Blit(dc, target, box);
    // What lies beyond the frame buffer (a window larger than asked) is black.
    RECT client;
    GetClientRect(window, &client);
    if (client.right > target.Width()) {
        RECT right = {target.Width(), 0, client.right, client.bottom};
        FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (client.bottom > target.Height()) {
        RECT below = {0, target.Height(), client.right, client.bottom};
        FillRect(dc, &below, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint);
}

}  // namespace scr
