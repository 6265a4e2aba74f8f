// The saver drawn by the X server: the kit's drawing calls become core
// requests, so no pixels are sent. The picture lives either on the window
// itself (drawing straight on it; the server keeps it through exposes where
// it offers backing store) or in a pixmap of the window's size whose changed
// boxes are copied to the window after each frame. A window drawn on
// directly that loses part of its picture to an expose turns to the pixmap
// from then on, keeping what it still shows. Include after the platform's
// headers: Xlib defines macros such as Bool and None.
#pragma once

#include <memory>
#include <string>

#include "host/x11/X11Connection.h"
#include "host/x11/XServerTarget.h"

#include <X11/Xlib.h>

namespace host {

class FpsMeter;

class ServerCanvas {
public:
    enum class Keep {
        Window,  // draw on the window; a pixmap once an expose costs pixels
        Pixmap,  // draw into a pixmap, copy what changed to the window
    };

    // Whether the server can draw for a window of this visual: true and
    // direct colour take pixel values from the visual's masks.
    static bool Serves(const Visual* visual);

    ServerCanvas(X11Connection& connection, Window window, Visual* visual, int depth,
                 int32 width, int32 height, Keep keep);
    ~ServerCanvas();

    ServerCanvas(const ServerCanvas&) = delete;
    ServerCanvas& operator=(const ServerCanvas&) = delete;

    kit::DrawTarget& Target() { return *fTarget; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    Keep Keeping() const { return fKeep; }

    // New size; what was drawn stays where it still fits, the rest is black.
    bool Resize(int32 width, int32 height);
    kit::DirtyRegion TakeDirty() { return fTarget->TakeDirty(); }

    // Shows a frame: region is what it drew. With a meter, its readout goes
    // over the window (never into the picture) when covered or changed.
    // Returns the pixels copied to the window.
    int64 Show(const kit::DirtyRegion& region, const FpsMeter* meter, bool meterChanged);
    // The server cleared these boxes of the window (window pixels).
    void Restore(const kit::DirtyRegion& exposed, const FpsMeter* meter);

private:
    bool MakePixmap(int32 width, int32 height);
    void Copy(const kit::PixelBox& box);
    void Readout(const FpsMeter& meter);

    X11Connection& fConnection;
    Display* fDisplay;
    Window fWindow;
    int fDepth;
    int32 fWidth;
    int32 fHeight;
    Keep fKeep;
    Pixmap fPixmap = 0;
    GC fGc = nullptr;          // copies and the readout
    XFontStruct* fFont = nullptr;
    bool fFontTried = false;
    unsigned long fWhite = 0;
    bool fShown = false;       // a frame reached the window
    // The window's pixels that hold picture: an expose there loses some.
    kit::PixelBox fKept;
    std::unique_ptr<host::XServerTarget> fTarget;
};

}  // namespace host
