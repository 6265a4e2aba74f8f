// What the cairo backend supplies to the kit and the hosts (kit/Backend.h);
// its PNG writer is CairoPng.cpp, which a build that saves no PNG swaps for
// NoPng.cpp.
#include "kit/Backend.h"

#include <cairo.h>

#include "kit/cairo/CairoTarget.h"

namespace kit {

std::unique_ptr<FrameBuffer> MakeFrameBuffer(int32 width, int32 height, bool antialias,
                                             PixelStore* store)
{
    return std::make_unique<CairoTarget>(width, height, antialias, store);
}

// Draws into the caller's pixels in place: the whole area is darkened, then one line of text is
// set at the bottom left.
void DrawReadout(unsigned char* pixels, int32 stride, int32 width, int32 height, const char* text)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    // Black at 0.6 keeps 40 percent of what was there: a channel of 200 becomes 80.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_paint(cr);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // This is the baseline; the 5 pixels below it leave room for descenders.
    cairo_move_to(cr, 4, height - 5);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before the caller reads it directly.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

}  // namespace kit
