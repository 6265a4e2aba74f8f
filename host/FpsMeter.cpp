/*
 * Measures frames per second from the times its caller passes in and paints the figure as a small
 * readout near the top left corner. Count renews the text once at least a second has passed, Box
 * gives the pixels to cover, and Draw blends the text onto a pixel buffer.
 */
#include "host/FpsMeter.h"

#include <cairo.h>

#include <cstdio>

namespace host {

namespace {

const int32 kMargin = 4;
const int32 kBoxWidth = 84;
const int32 kBoxHeight = 18;
const double kFontSize = 12;

}  // namespace

bool FpsMeter::Count(long long now)
{
    // The first call opens the interval and counts no frame, so 61 calls spread evenly over one
    // second give 60 frames and "60.0 fps".
    if (fStart == 0) {
        fStart = now;
        return false;
    }
    fFrames++;
    long long elapsed = now - fStart;
    if (elapsed < 1000000000LL)
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f fps", fFrames * 1e9 / double(elapsed));
    fText = text;
    fStart = now;
    fFrames = 0;
    return true;
}

kit::PixelBox FpsMeter::Box(int32 width, int32 height) const
{
    kit::PixelBox box;
    if (width < kMargin + kBoxWidth || height < kMargin + kBoxHeight)
        return box;
    box.left = kMargin;
    box.top = kMargin;
    // Edges are inclusive: 4 + 84 - 1 puts the right one at 87.
    box.right = kMargin + kBoxWidth - 1;
    box.bottom = kMargin + kBoxHeight - 1;
    return box;
}

void FpsMeter::Draw(unsigned char* pixels, int stride, int32 width, int32 height) const
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_paint(cr);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kFontSize);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 4, height - 5);
    cairo_show_text(cr, fText.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

}  // namespace host
