#include "host/x11/XServerTarget.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/FontService.h"

#include <X11/Xlib.h>

namespace host {

using kit::DirtyRegion;
using kit::Paint;
using kit::PixelBox;
using kit::Placement;

namespace {

// The protocol's coordinates are 16-bit; anything beyond is far off any
// drawable, so clamping moves no pixel that is shown.
const double kCoordinateLimit = 30000;

// Whole coordinates are pixel centres, as they are for the server's
// polygons and lines, so a coordinate names the pixel it falls in.
short Whole(double value)
{
    // Halves round up: 2.5 gives 3 and -0.5 gives 0. The negated test below also catches a value
    // that is no number.
    double v = std::floor(value + 0.5);
    if (!(v >= -kCoordinateLimit))
        return short(-kCoordinateLimit);
    if (v > kCoordinateLimit)
        return short(kCoordinateLimit);
    return short(v);
}

// A pixel index within [low, high]; what lies beyond (or is no number) is
// pinned to the nearer end, which is off the drawable or its clip anyway.
int32 Pin(double value, int32 low, int32 high)
{
    // Negated so that a value that is no number fails the test and gives low, before the cast
    // could see it.
    if (!(value >= low))
        return low;
    if (value > high)
        return high;
    return int32(value);
}

int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

unsigned long Channel(uint8 value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = Shift(mask);
    const unsigned long top = mask >> shift;
    // Scales 0 to 255 onto 0 to top, rounded to nearest: with mask 0xf800, top is 31, and 128
    // becomes (3968 + 127) / 255 = 16, shifted to 0x8000.
    return ((value * top + 127) / 255) << shift;
}

// Turns left or right everywhere: the server may then fill it the fast way.
bool IsConvex(const BPoint* points, int32 count)
{
    int sign = 0;
    for (int32 i = 0; i < count; i++) {
        const BPoint& a = points[i];
        const BPoint& b = points[(i + 1) % count];
        const BPoint& c = points[(i + 2) % count];
        // The sign of the cross product of two successive edges tells which way the outline turns
        // at b. Zero means a straight run or a repeated point and decides nothing.
        double cross = double(b.x - a.x) * double(c.y - b.y) - double(b.y - a.y) * double(c.x - b.x);
        int turn = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (turn == 0)
            continue;
        if (sign != 0 && turn != sign)
            return false;
        sign = turn;
    }
    return true;
}

}  // namespace

// Each channel fills the bits of its own mask, and alpha plays no part. With masks 0xff0000,
// 0xff00 and 0xff, the colour 255, 128, 0 gives 0xff8000.
unsigned long PixelMasks::Pixel(rgb_color color) const
{
    return Channel(color.red, red) | Channel(color.green, green) | Channel(color.blue, blue);
}

static_assert(sizeof(XPoint) == 2 * sizeof(short), "points are sent as XPoint");

XServerTarget::XServerTarget(Display* display, unsigned long drawable, int32 width,
                             int32 height, const PixelMasks& masks)
    : fDisplay(display), fDrawable(drawable), fWidth(width), fHeight(height), fMasks(masks)
{
    XGCValues values = {};
    values.foreground = 0;
    values.background = 0;
    // As cairo fills: the winding rule, and no events for copies.
    values.fill_rule = WindingRule;
    values.graphics_exposures = False;
    fGc = XCreateGC(display, drawable,
                    GCForeground | GCBackground | GCFillRule | GCGraphicsExposures, &values);
    // Everything starts out dirty, so the first TakeDirty covers the whole drawable.
    fDirty.Include(PixelBox{0, 0, width - 1, height - 1});
}

XServerTarget::~XServerTarget()
{
    if (fStipplePixmap != 0)
        XFreePixmap(fDisplay, fStipplePixmap);
    XFreeGC(fDisplay, fGc);
}

void XServerTarget::Retarget(unsigned long drawable, int32 width, int32 height)
{
    fDrawable = drawable;
    fWidth = width;
    fHeight = height;
    // The clip was fitted to the old size.
    if (fGcClipSet) {
        XSetClipMask(fDisplay, fGc, None);
        fGcClipSet = false;
    }
}

DirtyRegion XServerTarget::TakeDirty()
{
    DirtyRegion dirty = fDirty;
    fDirty.Clear();
    return dirty;
}

// Rounds inward: 10.2 to 20.7 gives 11 to 20. Left may reach the width and right may reach -1, so
// a clip beside the drawable comes out empty: on a width of 100, 150 to 200 gives 100 to 99.
PixelBox XServerTarget::ClipBox(const Placement& at) const
{
    PixelBox box;
    box.left = Pin(std::ceil(at.clip.left), 0, fWidth);
    box.top = Pin(std::ceil(at.clip.top), 0, fHeight);
    box.right = Pin(std::floor(at.clip.right), -1, fWidth - 1);
    box.bottom = Pin(std::floor(at.clip.bottom), -1, fHeight - 1);
    return box;
}

bool XServerTarget::Begin(const Placement& at, const Paint& paint)
{
    if (!at.clip.IsValid())
        return false;
    GC gc = fGc;
    fClip = ClipBox(at);
    const PixelBox& clip = fClip;
    if (clip.Empty())
        return false;
    const bool whole = clip.left == 0 && clip.top == 0 && clip.right == fWidth - 1 &&
                       clip.bottom == fHeight - 1;
    if (whole && fGcClipSet) {
        XSetClipMask(fDisplay, gc, None);
        fGcClipSet = false;
    } else if (!whole && (!fGcClipSet || fGcClip.left != clip.left || fGcClip.top != clip.top ||
                          fGcClip.right != clip.right || fGcClip.bottom != clip.bottom)) {
        XRectangle rectangle = {short(clip.left), short(clip.top), (unsigned short)clip.Width(),
                                (unsigned short)clip.Height()};
        XSetClipRectangles(fDisplay, gc, 0, 0, &rectangle, 1, YXBanded);
        fGcClip = clip;
        fGcClipSet = true;
    }

    // Drawing copies the colour, as the platform's default mode does.
    const bool solid = paint.IsSolid();
    const unsigned long high = fMasks.Pixel(solid ? paint.SolidColor() : paint.high);
    if (high != fForeground) {
        XSetForeground(fDisplay, gc, high);
        fForeground = high;
    }
    if (solid) {
        if (fStippled) {
            XSetFillStyle(fDisplay, gc, FillSolid);
            fStippled = false;
        }
        return true;
    }
    const unsigned long low = fMasks.Pixel(paint.low);
    if (low != fBackground) {
        XSetBackground(fDisplay, gc, low);
        fBackground = low;
    }
    if (fStipplePixmap == 0 || !std::equal(fStipple, fStipple + 8, paint.stipple.data)) {
        // Bitmap rows run from the least significant bit; patterns from the most.
        char bits[8];
        for (int row = 0; row < 8; row++) {
            uint8 in = paint.stipple.data[row], out = 0;
            for (int column = 0; column < 8; column++)
                out |= uint8(((in >> (7 - column)) & 1) << column);
            bits[row] = char(out);
            fStipple[row] = in;
        }
        if (fStipplePixmap != 0)
            XFreePixmap(fDisplay, fStipplePixmap);
        fStipplePixmap = XCreateBitmapFromData(fDisplay, fDrawable, bits, 8, 8);
        XSetStipple(fDisplay, gc, fStipplePixmap);
    }
    if (!fStippled) {
        XSetFillStyle(fDisplay, gc, FillOpaqueStippled);
        fStippled = true;
    }
    return true;
}

// The extra slot repeats the first point, which lets StrokePolygon close the outline. It needs at
// least one point, which the callers check.
void XServerTarget::Convert(const Placement& at, const BPoint* points, int32 count)
{
    fPoints.resize(size_t(count) + 1);
    for (int32 i = 0; i < count; i++) {
        fPoints[size_t(i)].x = Whole(double(points[i].x) + at.offset.x);
        fPoints[size_t(i)].y = Whole(double(points[i].y) + at.offset.y);
    }
    fPoints[size_t(count)] = fPoints[0];
}

// A box inside one already kept changes nothing: the region's boxes neither
// overlap nor sit close enough to merge, so only the box holding it would
// take it in, unchanged.
void XServerTarget::Touch(const PixelBox& box)
{
    for (const PixelBox& kept : fDirty) {
        if (box.left >= kept.left && box.top >= kept.top && box.right <= kept.right &&
            box.bottom <= kept.bottom)
            return;
    }
    fDirty.Include(box);
}

void XServerTarget::TouchPoints(const PixelBox& clip)
{
    PixelBox box{fPoints[0].x, fPoints[0].y, fPoints[0].x, fPoints[0].y};
    for (const Point& p : fPoints) {
        box.left = std::min(box.left, int32(p.x));
        box.top = std::min(box.top, int32(p.y));
        box.right = std::max(box.right, int32(p.x));
        box.bottom = std::max(box.bottom, int32(p.y));
    }
    box.left = std::max(box.left - 1, clip.left);
    box.top = std::max(box.top - 1, clip.top);
    box.right = std::min(box.right + 1, clip.right);
    box.bottom = std::min(box.bottom + 1, clip.bottom);
    Touch(box);
}

void XServerTarget::FillRect(const Placement& at, const BRect& rect, const Paint& paint)
{
    if (!rect.IsValid() || !Begin(at, paint))
        return;
    // The pixels whose centres the rectangle covers, its right and bottom
    // edges included.
    const PixelBox clip = fClip;
    PixelBox box;
    box.left = Pin(std::ceil(double(rect.left) + at.offset.x - 0.5), clip.left, clip.right + 1);
    box.top = Pin(std::ceil(double(rect.top) + at.offset.y - 0.5), clip.top, clip.bottom + 1);
    box.right = Pin(std::ceil(double(rect.right) + at.offset.x + 0.5) - 1, clip.left - 1, clip.right);
    box.bottom =
        Pin(std::ceil(double(rect.bottom) + at.offset.y + 0.5) - 1, clip.top - 1, clip.bottom);
    if (box.Empty())
        return;
    XFillRectangle(fDisplay, fDrawable, fGc, box.left, box.top,
                   unsigned(box.Width()), unsigned(box.Height()));
    fDirty.Include(box);
}

void XServerTarget::FillPolygon(const Placement& at, const BPoint* points, int32 count,
                                const Paint& paint)
{
    if (count <= 0 || !Begin(at, paint))
        return;
    Convert(at, points, count);
    XFillPolygon(fDisplay, fDrawable, fGc,
                 reinterpret_cast<XPoint*>(fPoints.data()), int(count),
                 IsConvex(points, count) ? Convex : Complex, CoordModeOrigin);
    TouchPoints(fClip);
}

void XServerTarget::StrokePolygon(const Placement& at, const BPoint* points, int32 count,
                                  bool closed, const Paint& paint)
{
    // A single point is no line, as cairo sees it too.
    if (count < 2 || !Begin(at, paint))
        return;
    Convert(at, points, count);
    // Zero-width lines: one pixel wide, through both end points.
    XDrawLines(fDisplay, fDrawable, fGc, reinterpret_cast<XPoint*>(fPoints.data()),
               int(closed ? count + 1 : count), CoordModeOrigin);
    TouchPoints(fClip);
}

void XServerTarget::DrawString(const Placement& at, BPoint baseline, const char* text,
                               int32 length, const BFont& font, const Paint& paint)
{
    if (length <= 0)
        return;
    kit::FontService& fonts = kit::Fonts();
    const std::string bytes = fonts.Utf8(text, length);
    kit::TextBox extents;
    if (!fonts.Measure(font, bytes, &extents) || !Begin(at, paint))
        return;
    // The glyphs' box in device pixels, with a pixel to spare on each side.
    const double x = double(baseline.x) + at.offset.x + 0.5;
    const double y = double(baseline.y) + at.offset.y + 0.5;
    if (!(std::fabs(x) < kCoordinateLimit && std::fabs(y) < kCoordinateLimit) ||
        !(extents.width < kCoordinateLimit && extents.height < kCoordinateLimit))
        return;
    PixelBox box;
    box.left = int32(std::floor(x + extents.left)) - 1;
    box.top = int32(std::floor(y + extents.top)) - 1;
    box.right = box.left + int32(std::ceil(extents.width)) + 2;
    box.bottom = box.top + int32(std::ceil(extents.height)) + 2;
    PixelBox shown = box;
    PixelBox clip = ClipBox(at);
    shown.left = std::max(shown.left, clip.left);
    shown.top = std::max(shown.top, clip.top);
    shown.right = std::min(shown.right, clip.right);
    shown.bottom = std::min(shown.bottom, clip.bottom);
    if (shown.Empty())
        return;

    // The backend rasterises the glyphs that show; the server fills through
    // what they cover.
    const int32 w = shown.Width(), h = shown.Height();
    std::vector<uint8> alpha;
    if (!fonts.Coverage(font, bytes, x - shown.left, y - shown.top, w, h, &alpha))
        return;
    const int rowBytes = (w + 7) / 8;
    std::vector<char> bits(size_t(rowBytes) * size_t(h), 0);
    for (int32 row = 0; row < h; row++) {
        for (int32 column = 0; column < w; column++) {
            if (alpha[size_t(row) * size_t(w) + size_t(column)] >= 128)
                bits[size_t(row * rowBytes + column / 8)] |= char(1 << (column % 8));
        }
    }

    GC gc = fGc;
    Pixmap mask = XCreateBitmapFromData(fDisplay, fDrawable, bits.data(), unsigned(w), unsigned(h));
    XSetClipMask(fDisplay, gc, mask);
    XSetClipOrigin(fDisplay, gc, shown.left, shown.top);
    XFillRectangle(fDisplay, fDrawable, gc, shown.left, shown.top, unsigned(shown.Width()),
                   unsigned(shown.Height()));
    XSetClipMask(fDisplay, gc, None);
    XSetClipOrigin(fDisplay, gc, 0, 0);
    XFreePixmap(fDisplay, mask);
    fGcClipSet = false;
    fDirty.Include(shown);
}

}  // namespace host
