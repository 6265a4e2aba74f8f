// The cairo backend's PNG writer (kit/Backend.h).
#include "kit/Backend.h"

#include <cairo.h>

namespace kit {

namespace {

// cairo hands over the PNG piece by piece. A short write turns into an error status, which ends up
// as WritePng's false and its message.
cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length)
{
    std::FILE* out = static_cast<std::FILE*>(closure);
    return std::fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS
                                                       : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool WritePng(FrameBuffer& buffer, std::FILE* out, std::string* error)
{
    // The pixels as they are: a view of them, nothing copied.
    unsigned char* pixels = const_cast<unsigned char*>(buffer.Data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels, CAIRO_FORMAT_ARGB32, buffer.Width(), buffer.Height(), buffer.Stride());
    // cairo returns an error surface rather than nullptr on failure, so the status must be asked
    // for, and destroying the surface is right either way.
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, WriteTo, out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // error may be null. Closing out is left to the caller.
        if (error != nullptr)
            *error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace kit
