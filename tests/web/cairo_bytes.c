/* Draws with cairo what the browser's build must draw byte for byte as the
   system's cairo does: aliased kites with 1-pixel outlines at fractional
   coordinates, an arc, a curve, a dashed line and an antialiased arc.
   Prints a 64-bit FNV-1a hash of the pixels after each step. */
#include <cairo.h>
#include <stdint.h>
#include <stdio.h>

static void report(cairo_surface_t* s, const char* step)
{
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s);
    const int size = cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s);
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < size; i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    printf("%s %016llx\n", step, (unsigned long long)h);
}

int main(void)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 150);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    for (int k = 0; k < 3; k++) {
        double x = 30.3 + k * 55.7, y = 40.6 + k * 20.2;
        cairo_move_to(cr, x, y - 25.1);
        cairo_line_to(cr, x + 17.4, y);
        cairo_line_to(cr, x, y + 33.3);
        cairo_line_to(cr, x - 17.9, y);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.2 + 0.3 * k, 0.8, 0.5);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 1, 0.3, 0.1);
        cairo_stroke(cr);
    }
    report(s, "kites");
    cairo_arc(cr, 100, 100, 30.5, 0, 5);
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.9);
    cairo_fill(cr);
    report(s, "arc");
    cairo_move_to(cr, 10, 140);
    cairo_curve_to(cr, 50, 90, 120, 160, 190, 110);
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_stroke(cr);
    report(s, "curve");
    double dashes[] = {4, 2};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, 5, 5);
    cairo_line_to(cr, 195, 20);
    cairo_stroke(cr);
    cairo_set_dash(cr, NULL, 0, 0);
    report(s, "dashes");
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_arc(cr, 160, 40, 15.2, 0, 6.28);
    cairo_set_source_rgb(cr, 0.9, 0.2, 0.9);
    cairo_fill(cr);
    report(s, "antialiased");
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return 0;
}
