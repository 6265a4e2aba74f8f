/* The browser's cairo is built without PNG (the page shows frames on a
   canvas and writes no file), so its header does not declare the PNG writer
   the frame buffer still links; NoPng.c defines it. */
#pragma once
#include <cairo.h>

#ifdef __cplusplus
extern "C" {
#endif
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface,
                                                 cairo_write_func_t write, void* closure);
#ifdef __cplusplus
}
#endif
