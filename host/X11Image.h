// The pixels sent to a window: a copy of the frame buffer's changed rows in
// an XImage, pushed with MIT-SHM when the server shares memory with us and
// with plain XPutImage otherwise. Include after the platform's headers:
// Xlib defines macros such as Bool and None.
#pragma once

#include <string>

#include "host/X11Connection.h"
#include "kit/backend/CairoTarget.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace host {

class X11Image {
public:
    // The image suits drawables of this visual and depth.
    X11Image(X11Connection& connection, Visual* visual, int depth);
    ~X11Image();

    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    // Makes the image width x height (contents undefined); false with a reason.
    bool Resize(int32 width, int32 height, std::string* error);
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    bool UsesShm() const { return fShmAttached; }

    // 0xAARRGGBB words, BytesPerLine() apart; valid until the next Resize.
    unsigned char* Pixels() const;
    int BytesPerLine() const;

    // Copies box (inside both) from a frame buffer of the same layout.
    void CopyFrom(const unsigned char* data, int32 stride, const kit::PixelBox& box);
    // Sends box to the drawable. A shared-memory put must be finished
    // (ShmDone) before the pixels are written again.
    void Put(Drawable drawable, GC gc, const kit::PixelBox& box);
    bool Busy() const { return fBusy; }
    void ShmDone() { fBusy = false; }

private:
    void Release();

    X11Connection& fConnection;
    Visual* fVisual;
    int fDepth;
    bool fTryShm;
    XImage* fImage = nullptr;
    XShmSegmentInfo fShm = {};
    bool fShmAttached = false;
    bool fBusy = false;
    int32 fWidth = 0;
    int32 fHeight = 0;
};

// Whether pixels of a visual are the frame buffer's words unchanged.
bool DirectVisual(const Visual* visual, int depth);

}  // namespace host
