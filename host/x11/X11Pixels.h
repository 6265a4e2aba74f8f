// The frame buffer's pixels on their way to the X server. When the visual
// takes the frame buffer's words as they are, its memory is shared with the
// server through MIT-SHM where the server can reach it, so that a present
// copies nothing on our side; plain XPutImage sends the pixels over the
// connection otherwise (a remote display). Any other visual (15, 16 or 30
// bits, the other byte order, an 8-bit colour map) gets each box converted
// into an image of its own format, shared the same way. Include after the
// platform's headers: Xlib defines macros such as Bool and None.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/x11/PixelFormat.h"
#include "host/x11/X11Connection.h"
#include "kit/FrameBuffer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace host {

class X11Pixels final : public kit::PixelStore {
public:
    // For drawables of this visual and depth, whose colours come from
    // colormap (an 8-bit screen's cube is allocated there, and freed again).
    // ours: the colormap is the output's own (a direct-colour one a ramp).
    X11Pixels(X11Connection& connection, Visual* visual, int depth, Colormap colormap,
              bool ours);
    ~X11Pixels() override;

    X11Pixels(const X11Pixels&) = delete;
    X11Pixels& operator=(const X11Pixels&) = delete;

    // False, with what is missing, when pixels of this visual cannot be made.
    bool Ok(std::string* why) const;
    // Whether boxes are converted on their way out.
    bool Converts() const { return fFormat.has_value(); }

    // A shared segment, or nullptr when the server shares no memory with us
    // or the frame buffer's words are not the visual's pixels.
    unsigned char* Allocate(int32 width, int32 height, int32 stride) override;
    void Release(unsigned char* pixels) override;

    // Whether these pixels (a frame buffer's) are shared with the server.
    bool Shared(const unsigned char* pixels) const;
    // Whether what is sent goes through shared memory.
    bool SendsShared() const;

    // Sends box of an image of 0xAARRGGBB words to (x, y) of the drawable.
    // After a shared put, the frame buffer must not change until it is done
    // (Busy() false): the server reads it when it gets to the request.
    void Put(Drawable drawable, GC gc, const unsigned char* pixels, int32 width, int32 height,
             int32 stride, const kit::PixelBox& box, int x, int y);
    bool Busy() const { return fBusy && !Converts(); }
    // A shared put completed; serial is the completion event's.
    void ShmDone(unsigned long serial);

private:
    // The image keeps a pointer to info: a segment never moves.
    struct Segment {
        unsigned char* pixels = nullptr;
        XShmSegmentInfo info = {};
        XImage* image = nullptr;
    };

    // A shared image of the visual; stride, when given, must match its rows.
    std::unique_ptr<Segment> Attach(int32 width, int32 height, int32 stride);
    void Detach(Segment& segment);
    void Describe(Visual* visual, int depth, bool ours);
    bool DescribeRamps(int bits, bool msb);
    std::vector<uint32_t> Allocate(const std::vector<XColor>& wanted, bool nearest, bool* whole);
    bool Stage(int32 width, int32 height);
    void PutConverted(Drawable drawable, GC gc, const unsigned char* pixels, int32 width,
                      int32 height, int32 stride, const kit::PixelBox& box, int x, int y);

    X11Connection& fConnection;
    Visual* fVisual;
    int fDepth;
    Colormap fColormap;
    bool fTryShm;
    bool fBusy = false;
    unsigned long fLastShared = 0;    // request serial of the last shared put
    kit::DirtyRegion fPending;        // converted boxes the server may be reading
    std::string fProblem;
    std::optional<PixelFormat> fFormat;  // set when boxes are converted
    std::vector<unsigned long> fCells;   // colour cells we allocated
    std::vector<std::unique_ptr<Segment>> fSegments;  // one, two while a resize copies
    // Converted boxes: shared (fStage) or in an image of our own (fPlain).
    std::unique_ptr<Segment> fStage;
    XImage* fPlain = nullptr;
};

// Whether pixels of a visual are the frame buffer's words unchanged.
bool DirectVisual(const Visual* visual, int depth);

// A colormap for a direct-colour window of our own, each channel a straight
// ramp, so that its pixels mean what they say as on true colour.
Colormap RampColormap(Display* display, Window root, Visual* visual);

}  // namespace host
