/*
 * Draws rectangles, polygons and text through cairo into an ARGB32 image. Every shape takes the
 * same path: Begin settles the memory, clip and colour source, cairo draws, End undoes the clip
 * and drops the tile, and Touch adds the covered pixels to fDirty until TakeDirty collects them.
 * fBound keeps a surface and context for each pixel memory in use, with fSurface and fCairo naming
 * the current pair, so a PixelStore can move drawing from one buffer to another. Resize replaces
 * them all and carries the picture over.
 */
#include "kit/cairo/CairoTarget.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "kit/cairo/CairoFonts.h"

namespace kit {

namespace {

// Whole coordinates are pixel centres.
const double kCentre = 0.5;

// Clamps before the cast, because converting a float outside int32's range is undefined. The
// negated test also catches NaN, which gives low.
int32 Floor(float value, int32 low, int32 high)
{
    double v = std::floor(double(value));
    if (!(v >= low))
        return low;
    if (v > high)
        return high;
    return int32(v);
}

// These settings belong to a context, so each new one has to pass through here, in Resize and in
// DrawInto alike.
void Prepare(cairo_t* cr, bool antialias)
{
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    // Square caps: an open line includes the pixels of both end points.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
}

}  // namespace

CairoTarget::CairoTarget(int32 width, int32 height, bool antialias, PixelStore* store,
                         PixelOrder order)
    : fWidth(0), fHeight(0), fAntialias(antialias), fOrder(order), fStore(store)
{
    // A big-endian word's bytes put alpha first, which no order of colours
    // can mend.
    if (order == PixelOrder::Rgba && std::endian::native != std::endian::little)
        return;
    Resize(width, height);
}

CairoTarget::~CairoTarget()
{
    // The surfaces point into the stored memory, so they must go before it is released.
    Unbind();
    if (fStored != nullptr)
        fStore->Release(fStored);
}

bool CairoTarget::Ok() const
{
    return fCairo != nullptr;
}

// The new surface is complete before the old one is given up, so a failure leaves the old picture,
// size and memory in use.
bool CairoTarget::Resize(int32 width, int32 height)
{
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* surface = nullptr;
    unsigned char* stored = nullptr;
    if (fStore != nullptr) {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        // cairo gives a negative stride for a width it cannot handle. In that case, or when the
        // store returns nullptr, cairo allocates the pixels below.
        stored = stride > 0 ? fStore->Allocate(width, height, stride) : nullptr;
        if (stored != nullptr)
            surface = cairo_image_surface_create_for_data(stored, CAIRO_FORMAT_ARGB32, width,
                                                          height, stride);
    }
    if (surface == nullptr)
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        if (stored != nullptr)
            fStore->Release(stored);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The old picture goes over the black, which stays visible where the image has grown. Unbind
    // clears fSurface, so it has to wait until the copy is done, and the old memory is released
    // only after that.
    if (fSurface != nullptr) {
        cairo_set_source_surface(cr, fSurface, 0, 0);
        cairo_paint(cr);
        Unbind();
        if (fStored != nullptr)
            fStore->Release(fStored);
    }
    fStored = stored;
    Prepare(cr, fAntialias);
    fSurface = surface;
    fCairo = cr;
    fBound[0] = Bound{cairo_image_surface_get_data(surface), surface, cr};
    fBoundCount = 1;
    fWidth = width;
    fHeight = height;
    // Boxes collected for the old size mean nothing now, and every pixel of the new surface counts
    // as changed.
    fDirty.Clear();
    fDirty.Include(PixelBox{0, 0, width - 1, height - 1});
    return true;
}

const unsigned char* CairoTarget::Data()
{
    // cairo may hold back drawing, so it is flushed before anyone reads the pixels directly. Needs
    // a surface, so call this only when Ok().
    cairo_surface_flush(fSurface);
    return cairo_image_surface_get_data(fSurface);
}

int32 CairoTarget::Stride() const
{
    return cairo_image_surface_get_stride(fSurface);
}

// Does not release fStored; the callers do that afterwards.
void CairoTarget::Unbind()
{
    for (int i = 0; i < fBoundCount; i++) {
        cairo_destroy(fBound[i].cairo);
        cairo_surface_destroy(fBound[i].surface);
        fBound[i] = Bound{};
    }
    fBoundCount = 0;
    fSurface = nullptr;
    fCairo = nullptr;
}

// Makes pixels the current memory, reusing its surface and context if it has been seen before. The
// memory must have this target's size and stride. On failure the current surface stays as it was.
bool CairoTarget::DrawInto(unsigned char* pixels)
{
    if (fCairo == nullptr || pixels == nullptr)
        return false;
    // Finishes pending drawing in the old memory before leaving it.
    cairo_surface_flush(fSurface);
    int index = 0;
    while (index < fBoundCount && fBound[index].pixels != pixels)
        index++;
    if (index == fBoundCount) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            pixels, CAIRO_FORMAT_ARGB32, fWidth, fHeight, Stride());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            return false;
        }
        Prepare(cr, fAntialias);
        if (fBoundCount == kBound) {
            // Full: the oldest memory other than the current one makes room.
            index = fBound[0].surface == fSurface ? 1 : 0;
            cairo_destroy(fBound[index].cairo);
            cairo_surface_destroy(fBound[index].surface);
        } else {
            fBoundCount++;
        }
        fBound[index] = Bound{pixels, surface, cr};
    }
    // The caller wrote the picture there.
    cairo_surface_mark_dirty(fBound[index].surface);
    // The switch comes last, once nothing can fail any more.
    fSurface = fBound[index].surface;
    fCairo = fBound[index].cairo;
    return true;
}

DirtyRegion CairoTarget::TakeDirty()
{
    DirtyRegion dirty = fDirty;
    fDirty.Clear();
    return dirty;
}

// After true the caller must call End, since a clip and a tile may be in place. After false there
// is nothing to undo.
bool CairoTarget::Begin(const Placement& at, const Paint& paint)
{
    if (fCairo == nullptr || !at.clip.IsValid())
        return false;
    if (fStore != nullptr) {
        // nullptr or the current address means drawing stays where it is.
        unsigned char* moved = fStore->Writable();
        if (moved != nullptr && moved != cairo_image_surface_get_data(fSurface) && !DrawInto(moved))
            return false;
    }
    // A clip that spans the whole image is skipped: at a width of 640, a right edge of 639 cuts
    // nothing off.
    fClipped = at.clip.left > 0 || at.clip.top > 0 || at.clip.right < fWidth - 1 ||
               at.clip.bottom < fHeight - 1;
    if (fClipped) {
        // Saved before clipping because a cairo clip can only shrink; restoring is how End widens
        // it again. The + 1 turns inclusive edges into cairo's lengths, so 10..19 is ten pixels
        // wide.
        cairo_save(fCairo);
        cairo_rectangle(fCairo, at.clip.left, at.clip.top, at.clip.Width() + 1,
                        at.clip.Height() + 1);
        cairo_clip(fCairo);
    }
    // Drawing copies the colour, as the platform's default mode does.
    const bool traded = fOrder == PixelOrder::Rgba;
    if (paint.IsSolid()) {
        rgb_color c = paint.SolidColor();
        // On a little-endian machine an ARGB32 word lies in memory as blue, green, red, alpha.
        // Trading red and blue makes that red, green, blue, alpha.
        if (traded)
            std::swap(c.red, c.blue);
        cairo_set_source_rgb(fCairo, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        return true;
    }
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 8; column++) {
            // The highest bit is the leftmost pixel: a row byte of 0xC0 gives columns 0 and 1 the
            // high colour and the other six the low one.
            bool set = paint.stipple.data[row] & (0x80 >> column);
            rgb_color c = set ? paint.high : paint.low;
            if (traded)
                std::swap(c.red, c.blue);
            uint32 word = 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
            fTile[row * 8 + column] = word;
        }
    }
    // The surface borrows fTile without copying it, so the array must not change while it is the
    // source.
    cairo_surface_t* tile =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(fTile),
                                            CAIRO_FORMAT_ARGB32, 8, 8, 8 * 4);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
    // The tile repeats from the image's corner, not the view's, so a pattern lines up across
    // neighbouring views.
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_set_source(fCairo, source);
    // Drops only the references held here; the context keeps its own until its source is replaced.
    cairo_pattern_destroy(source);
    cairo_surface_destroy(tile);
    fPatterned = true;
    return true;
}

void CairoTarget::End()
{
    // Restoring also brings back the source from before Begin. Without a clip nothing is restored,
    // and the black set below is what releases the tile.
    if (fClipped) {
        cairo_restore(fCairo);
        fClipped = false;
    }
    // Let go of the tile before it is filled for another call.
    if (fPatterned) {
        cairo_set_source_rgb(fCairo, 0, 0, 0);
        fPatterned = false;
    }
}

// Needs at least one point, as points[0] is read unchecked. With an offset of 10, point 3 becomes
// 13.5, the centre of pixel 13.
void CairoTarget::Path(const Placement& at, const BPoint* points, int32 count)
{
    const double dx = at.offset.x + kCentre;
    const double dy = at.offset.y + kCentre;
    cairo_new_path(fCairo);
    cairo_move_to(fCairo, points[0].x + dx, points[0].y + dy);
    for (int32 i = 1; i < count; i++)
        cairo_line_to(fCairo, points[i].x + dx, points[i].y + dy);
}

// Takes edges in view coordinates and records them in device pixels, one pixel wider on each side
// for line width and rounding, then cut to the clip: 10..19 at offset 0 is noted as 9..20.
void CairoTarget::Touch(const Placement& at, float left, float top, float right, float bottom)
{
    BRect clip = at.clip;
    clip.right = std::min(clip.right, float(fWidth - 1));
    clip.bottom = std::min(clip.bottom, float(fHeight - 1));
    PixelBox box;
    // The limits differ on purpose. A shape beyond the right edge gets left = fWidth and right at
    // most fWidth - 1, one beyond the left edge gets 0 and -1, and both boxes are empty.
    box.left = Floor(std::max(left + at.offset.x - 1, clip.left), 0, fWidth);
    box.top = Floor(std::max(top + at.offset.y - 1, clip.top), 0, fHeight);
    box.right = Floor(std::min(right + at.offset.x + 1, clip.right), -1, fWidth - 1);
    box.bottom = Floor(std::min(bottom + at.offset.y + 1, clip.bottom), -1, fHeight - 1);
    fDirty.Include(box);
}

void CairoTarget::TouchPoints(const Placement& at, const BPoint* points, int32 count)
{
    float left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (int32 i = 1; i < count; i++) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    Touch(at, left, top, right, bottom);
}

void CairoTarget::FillRect(const Placement& at, const BRect& rect, const Paint& paint)
{
    // Validity is tested before Begin, so an early return never leaves a clip behind.
    if (!rect.IsValid() || !Begin(at, paint))
        return;
    // No half pixel is added here, because a rectangle covers whole pixels: 2..4 fills from 2 to
    // 5, which is three of them.
    cairo_rectangle(fCairo, rect.left + at.offset.x, rect.top + at.offset.y, rect.Width() + 1,
                    rect.Height() + 1);
    cairo_fill(fCairo);
    End();
    Touch(at, rect.left, rect.top, rect.right, rect.bottom);
}

void CairoTarget::FillPolygon(const Placement& at, const BPoint* points, int32 count,
                              const Paint& paint)
{
    if (count <= 0 || !Begin(at, paint))
        return;
    Path(at, points, count);
    cairo_close_path(fCairo);
    cairo_fill(fCairo);
    End();
    TouchPoints(at, points, count);
}

void CairoTarget::StrokePolygon(const Placement& at, const BPoint* points, int32 count,
                                bool closed, const Paint& paint)
{
    if (count <= 0 || !Begin(at, paint))
        return;
    Path(at, points, count);
    // Closing adds the edge from the last point back to the first; an open line ends in its square
    // caps.
    if (closed)
        cairo_close_path(fCairo);
    cairo_stroke(fCairo);
    End();
    TouchPoints(at, points, count);
}

void CairoTarget::DrawString(const Placement& at, BPoint baseline, const char* text,
                             int32 length, const BFont& font, const Paint& paint)
{
    cairo_scaled_font_t* scaled = cairo::Scaled(font);
    if (scaled == nullptr || length <= 0 || !Begin(at, paint))
        return;
    // cairo refuses malformed UTF-8 and leaves the context in a lasting error, so the text is
    // cleaned first.
    std::string bytes = Fonts().Utf8(text, length);
    double x = baseline.x + at.offset.x + kCentre;
    double y = baseline.y + at.offset.y + kCentre;
    cairo_set_scaled_font(fCairo, scaled);
    cairo_move_to(fCairo, x, y);
    cairo_show_text(fCairo, bytes.c_str());
    // Showing text leaves a current point behind; this clears it.
    cairo_new_path(fCairo);
    End();
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled, bytes.c_str(), &extents);
    // Extents are relative to the baseline, and y_bearing is negative for ink above it. With the
    // baseline at 20, a bearing of -9 and a height of 11, the text spans 11 to 23 before Touch
    // adds its margin and the offset.
    float left = float(baseline.x + extents.x_bearing);
    float top = float(baseline.y + extents.y_bearing);
    Touch(at, left, top, left + float(extents.width) + 1, top + float(extents.height) + 1);
}

}  // namespace kit
