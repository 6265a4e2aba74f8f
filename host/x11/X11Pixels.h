// The frame buffer's memory, shared with the X server through MIT-SHM when
// the server can reach it, so that a present copies nothing on our side;
// plain XPutImage sends the pixels over the connection otherwise (a remote
// display). Include after the platform's headers: Xlib defines macros such
// as Bool and None.
#pragma once

#include <memory>
#include <vector>

#include "host/x11/X11Connection.h"
#include "kit/backend/CairoTarget.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace host {

class X11Pixels final : public kit::PixelStore {
public:
    // For drawables of this visual and depth.
    X11Pixels(X11Connection& connection, Visual* visual, int depth);
    ~X11Pixels() override;

    X11Pixels(const X11Pixels&) = delete;
    X11Pixels& operator=(const X11Pixels&) = delete;

    // A shared segment, or nullptr when the server shares no memory with us.
    unsigned char* Allocate(int32 width, int32 height, int32 stride) override;
    void Release(unsigned char* pixels) override;

    // Whether these pixels (a frame buffer's) are shared with the server.
    bool Shared(const unsigned char* pixels) const;

    // Sends box of an image of 0xAARRGGBB words to (x, y) of the drawable.
    // After a shared put, the pixels must not change until it is done
    // (Busy() false): the server reads them when it gets to the request.
    void Put(Drawable drawable, GC gc, const unsigned char* pixels, int32 width, int32 height,
             int32 stride, const kit::PixelBox& box, int x, int y);
    bool Busy() const { return fBusy; }
    void ShmDone() { fBusy = false; }

private:
    // The image keeps a pointer to info: a segment never moves.
    struct Segment {
        unsigned char* pixels = nullptr;
        XShmSegmentInfo info = {};
        XImage* image = nullptr;
    };

    X11Connection& fConnection;
    Visual* fVisual;
    int fDepth;
    bool fTryShm;
    bool fBusy = false;
    std::vector<std::unique_ptr<Segment>> fSegments;  // one, two while a resize copies
};

// Whether pixels of a visual are the frame buffer's words unchanged.
bool DirectVisual(const Visual* visual, int depth);

}  // namespace host
