// This build's cairo writes no PNG: Windows runs are shown, not saved.
#include "kit/cairo/win/NoPng.h"

extern "C" cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t*, cairo_write_func_t,
                                                            void*)
{
    return CAIRO_STATUS_WRITE_ERROR;
}
