/*
 * Puts a saver's picture on an X11 window, drawing either straight into the window or into a
 * pixmap that is then copied to it. fTarget draws into whichever of the two is current and has to
 * be retargeted when that changes; fKeep tells which it is, and fPixmap is nonzero while it is the
 * pixmap. After drawing, Show brings the changed boxes to the window, and Restore repairs boxes
 * the server has cleared. A canvas without a pixmap gets one at the first exposure that destroys
 * part of the shown picture. The frame-rate readout goes onto the window alone, so the pixmap
 * stays free of it.
 */
#include "host/x11/ServerCanvas.h"

#include <algorithm>

#include "host/core/FpsMeter.h"

namespace host {

namespace {

host::PixelMasks MasksOf(const Visual* visual)
{
    host::PixelMasks masks;
    masks.red = visual->red_mask;
    masks.green = visual->green_mask;
    masks.blue = visual->blue_mask;
    return masks;
}

}  // namespace

// Colours are composed from the visual's channel masks, so visuals that need a colormap lookup, or
// lack a mask, are turned down.
bool ServerCanvas::Serves(const Visual* visual)
{
    return visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
           visual->red_mask != 0 && visual->green_mask != 0 && visual->blue_mask != 0;
}

ServerCanvas::ServerCanvas(X11Connection& connection, Window window, Visual* visual, int depth,
                           int32 width, int32 height, Keep keep)
    : fConnection(connection), fDisplay(connection.Get()), fWindow(window), fDepth(depth),
      fWidth(width), fHeight(height), fKeep(keep)
{
    XGCValues values = {};
    // Otherwise each XCopyArea with this context would bring a GraphicsExpose or NoExpose event
    // back to the client.
    values.graphics_exposures = False;
    fGc = XCreateGC(fDisplay, window, GCGraphicsExposures, &values);
    Drawable drawable = window;
    // If the pixmap cannot be had, MakePixmap has set fKeep to Window and the target draws on the
    // window. The context must exist by now, as MakePixmap fills with it.
    if (keep == Keep::Pixmap && MakePixmap(width, height))
        drawable = fPixmap;
    fTarget = std::make_unique<host::XServerTarget>(fDisplay, drawable, width, height,
                                                   MasksOf(visual));
    fWhite = MasksOf(visual).Pixel(rgb_color{255, 255, 255, 255});
}

ServerCanvas::~ServerCanvas()
{
    // Frees our copies too; a broken display sends nothing more.
    fTarget.reset();
    if (fFont != nullptr)
        XFreeFont(fDisplay, fFont);
    if (fPixmap != 0)
        XFreePixmap(fDisplay, fPixmap);
    XFreeGC(fDisplay, fGc);
}

// Makes a black pixmap of the new size, carries over what fits of the old one and puts it in its
// place. On failure fPixmap still holds the old pixmap, which Resize then frees.
bool ServerCanvas::MakePixmap(int32 width, int32 height)
{
    // XCreatePixmap returns an identifier even when the server refuses it; the error comes later,
    // so the trap spans the fill as well.
    fConnection.BeginTrap();
    Pixmap pixmap = XCreatePixmap(fDisplay, fWindow, unsigned(width), unsigned(height),
                                  unsigned(fDepth));
    XSetForeground(fDisplay, fGc, 0);
    // A new pixmap's contents are undefined, and the old picture may not cover all of it.
    XFillRectangle(fDisplay, pixmap, fGc, 0, 0, unsigned(width), unsigned(height));
    if (fConnection.EndTrap().code != 0) {
        // Out of server memory: stay on the window.
        fKeep = Keep::Window;
        return false;
    }
    if (fPixmap != 0) {
        // fWidth and fHeight still hold the old size here, which is why Resize updates them
        // afterwards. From 640x480 to 800x400, the part copied is 640x400.
        XCopyArea(fDisplay, fPixmap, pixmap, fGc, 0, 0, unsigned(std::min(width, fWidth)),
                  unsigned(std::min(height, fHeight)), 0, 0);
        XFreePixmap(fDisplay, fPixmap);
    }
    fPixmap = pixmap;
    fKeep = Keep::Pixmap;
    return true;
}

// A size of zero or less is refused and changes nothing; X has no empty pixmaps.
bool ServerCanvas::Resize(int32 width, int32 height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (fKeep == Keep::Pixmap && !MakePixmap(width, height)) {
        XFreePixmap(fDisplay, fPixmap);
        fPixmap = 0;
    }
    // Only what the window kept at its old size is picture; the rest is new.
    fKept = fKept.Within(width, height);
    fWidth = width;
    fHeight = height;
    // Needed in both modes: the pixmap is a new one or gone, and the window has a new size.
    fTarget->Retarget(fKeep == Keep::Pixmap ? fPixmap : fWindow, width, height);
    return true;
}

void ServerCanvas::Copy(const kit::PixelBox& box)
{
    XCopyArea(fDisplay, fPixmap, fWindow, fGc, box.left, box.top, unsigned(box.Width()),
              unsigned(box.Height()), box.left, box.top);
}

// Returns the number of pixels copied from the pixmap, which is 0 when drawing went straight to
// the window.
int64 ServerCanvas::Show(const kit::DirtyRegion& region, const FpsMeter* meter,
                         bool meterChanged)
{
    int64 copied = 0;
    kit::PixelBox readout = meter != nullptr ? meter->Box(fWidth, fHeight) : kit::PixelBox{};
    // The readout is redrawn when its text changed, at the first Show, or when a box below may
    // have painted over it; otherwise it stands untouched.
    bool underReadout = meterChanged || !fShown;
    for (const kit::PixelBox& wanted : region) {
        kit::PixelBox box = wanted.Within(fWidth, fHeight);
        if (box.Empty())
            continue;
        if (fKeep == Keep::Pixmap) {
            Copy(box);
            copied += box.Area();
        }
        underReadout = underReadout || box.Overlaps(readout);
    }
    fShown = true;
    // Box edges are inclusive: a window 640 wide ends at 639.
    fKept = kit::PixelBox{0, 0, fWidth - 1, fHeight - 1};
    if (meter != nullptr && underReadout)
        Readout(*meter);
    return copied;
}

// Repairs exposed boxes without asking the saver to draw again. With a pixmap they are copied from
// it; on a plain window the surviving pixels are first saved into a new pixmap, which is used from
// then on.
void ServerCanvas::Restore(const kit::DirtyRegion& exposed, const FpsMeter* meter)
{
    if (exposed.Empty())
        return;
    bool lost = false;
    // Pixels outside fKept were not yet shown, so losing them costs nothing. After growing from
    // 640 to 800 wide, an exposure from x = 640 on makes no pixmap until a Show has filled the new
    // size.
    for (const kit::PixelBox& box : exposed)
        lost = lost || box.Overlaps(fKept);
    if (fKeep == Keep::Window && lost) {
        // What the window still shows becomes the picture; what the server
        // cleared is black, as the saver left it only in the lost pixels.
        if (!MakePixmap(fWidth, fHeight))
            return;
        XCopyArea(fDisplay, fWindow, fPixmap, fGc, 0, 0, unsigned(fWidth), unsigned(fHeight), 0,
                  0);
        // A readout on the window is no part of the picture either.
        kit::DirtyRegion black = exposed;
        if (meter != nullptr && fShown)
            black.Include(meter->Box(fWidth, fHeight));
        XSetForeground(fDisplay, fGc, 0);
        // This must come before the copy back to the window below, or undefined pixels and the old
        // readout would return as part of the picture.
        for (const kit::PixelBox& wanted : black) {
            kit::PixelBox box = wanted.Within(fWidth, fHeight);
            if (!box.Empty())
                XFillRectangle(fDisplay, fPixmap, fGc, box.left, box.top, unsigned(box.Width()),
                               unsigned(box.Height()));
        }
        fTarget->Retarget(fPixmap, fWidth, fHeight);
    }
    kit::PixelBox readout = meter != nullptr ? meter->Box(fWidth, fHeight) : kit::PixelBox{};
    bool underReadout = false;
    for (const kit::PixelBox& wanted : exposed) {
        kit::PixelBox box = wanted.Within(fWidth, fHeight);
        if (box.Empty())
            continue;
        if (fKeep == Keep::Pixmap)
            Copy(box);
        underReadout = underReadout || box.Overlaps(readout);
    }
    if (meter != nullptr && underReadout && fShown)
        Readout(*meter);
}

// Paints the black box and the text straight onto the window, so it has to come after any copy
// that touches the box.
void ServerCanvas::Readout(const FpsMeter& meter)
{
    kit::PixelBox box = meter.Box(fWidth, fHeight);
    if (box.Empty())
        return;
    // Tried once, whatever the outcome; without the font the box stays black and holds no text.
    if (fFont == nullptr && !fFontTried) {
        fFontTried = true;
        fConnection.BeginTrap();
        fFont = XLoadQueryFont(fDisplay, "fixed");
        fConnection.EndTrap();
    }
    // Opaque: what lies under the readout on the window is never looked at
    // again, so nothing of an old readout can stay.
    XSetForeground(fDisplay, fGc, 0);
    XFillRectangle(fDisplay, fWindow, fGc, box.left, box.top, unsigned(box.Width()),
                   unsigned(box.Height()));
    if (fFont == nullptr)
        return;
    XSetForeground(fDisplay, fGc, fWhite);
    XSetFont(fDisplay, fGc, fFont->fid);
    const std::string& text = meter.Text();
    // The y position is the text's baseline, not its top: 4 pixels above the bottom of the box.
    XDrawString(fDisplay, fWindow, fGc, box.left + 4, box.bottom - 4, text.c_str(),
                int(text.size()));
}

}  // namespace host
