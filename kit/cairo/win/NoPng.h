// This build's cairo writes no PNG (Windows runs are shown, not saved): the
// frame buffer's PNG writer is kept, and reports a write error.
#pragma once
#include <cairo.h>

extern "C" cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface,
                                                            cairo_write_func_t write,
                                                            void* closure);
