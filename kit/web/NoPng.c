/* It reports that it cannot write. */
#include "kit/web/NoPng.h"

cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface,
                                                 cairo_write_func_t write, void* closure)
{
    (void)surface;
    (void)write;
    (void)closure;
    return CAIRO_STATUS_WRITE_ERROR;
}
