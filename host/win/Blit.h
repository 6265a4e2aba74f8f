// Shows parts of the frame buffer on a window: its pixels are already the
// 32-bit top-down layout a device-independent bitmap has.
#pragma once

#include <windows.h>

#include "kit/FrameBuffer.h"

namespace scr {

// The box (frame-buffer pixels, inclusive) at the same place on dc.
void Blit(HDC dc, kit::FrameBuffer& target, const kit::PixelBox& box);
// Each box of what a frame changed.
void BlitAll(HWND window, kit::FrameBuffer& target, const kit::DirtyRegion& dirty);
// WM_PAINT: what the system asks to be shown again.
void Repaint(HWND window, kit::FrameBuffer& target);

}  // namespace scr
