// web-icon: one of the module's icons as a PNG for the page (its favicon and
// the installed app's icons), read from the table make-icon --pixels prints
// and scaled up by whole pixels, so the icon stays crisp at any size.
//
// Usage: web-icon TABLE SIDE OUT.png
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Icon {
    int side = 0;
    std::vector<uint32_t> argb;  // top row first
};

bool ReadTable(const char* path, std::vector<Icon>* icons)
{
    std::ifstream in(path);
    if (!in)
        return false;
    int side = 0;
    while (in >> side) {
        if (side <= 0 || side > 256)
            return false;
        Icon icon;
        icon.side = side;
        for (int i = 0; i < side * side; i++) {
            std::string word;
            if (!(in >> word) || word.size() != 8)
                return false;
            icon.argb.push_back(uint32_t(std::strtoul(word.c_str(), nullptr, 16)));
        }
        icons->push_back(std::move(icon));
    }
    return in.eof() && !icons->empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: web-icon TABLE SIDE OUT.png\n");
        return 2;
    }
    std::vector<Icon> icons;
    if (!ReadTable(argv[1], &icons)) {
        std::fprintf(stderr, "web-icon: %s is not a table of icons\n", argv[1]);
        return 2;
    }
    const int side = std::atoi(argv[2]);
    if (side < 16 || side > 1024) {
        std::fprintf(stderr, "web-icon: bad side '%s': expected 16 to 1024\n", argv[2]);
        return 2;
    }
    // The largest icon that fits, scaled by a whole factor and centred.
    const Icon* best = nullptr;
    for (const Icon& icon : icons) {
        if (icon.side <= side && (best == nullptr || icon.side > best->side))
            best = &icon;
    }
    if (best == nullptr) {
        std::fprintf(stderr, "web-icon: no icon fits in %d pixels\n", side);
        return 2;
    }
    const int n = best->side;
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    for (int y = 0; y < n; y++) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < n; x++) {
            // cairo keeps colours premultiplied by their alpha.
            const uint32_t p = best->argb[size_t(y) * n + x];
            const uint32_t a = p >> 24;
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
        }
    }
    cairo_surface_mark_dirty(source);

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(target);
    const int scale = side / n;
    const double offset = (side - scale * n) / 2.0;
    cairo_translate(cr, offset, offset);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);

    // Written whole or not at all.
    const std::string part = std::string(argv[3]) + ".part";
    cairo_status_t status = cairo_surface_write_to_png(target, part.c_str());
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    if (status != CAIRO_STATUS_SUCCESS || std::rename(part.c_str(), argv[3]) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "web-icon: cannot write %s: %s\n", argv[3],
                     status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "rename failed");
        return 1;
    }
    return 0;
}
