// What text needs from the drawing backend: its face, the face's metrics
// and string widths at a size, and the pixels a string covers, for targets
// that fill through them. Each backend supplies the one service (Fonts()).
#pragma once

#include <Font.h>

#include <string>
#include <vector>

namespace kit {

// A string's ink box relative to its pen position, in pixels.
struct TextBox {
    double left = 0;    // from the pen to the first ink
    double top = 0;     // from the baseline up to the top of the ink (negative: above)
    double width = 0;
    double height = 0;
};

class FontService {
public:
    // False, with the reason in why, when no usable face is installed.
    virtual bool Available(std::string* why) = 0;
    // The file the face comes from; empty when there is none.
    virtual std::string FaceFile() = 0;

    // All zero when there is no face.
    virtual font_height Height(const BFont& font) = 0;
    // The pen's advance over the first length bytes (never past the end).
    virtual float Width(const BFont& font, const char* text, int32 length) = 0;

    // text must be clean (Utf8). False when there is no face at that size.
    virtual bool Measure(const BFont& font, const std::string& text, TextBox* box) = 0;
    // What text drawn with its pen at (x, y) covers of a width x height
    // box whose top left is (0, 0): one byte per pixel, 0 to 255, rows
    // width bytes apart. False when there is no face at that size.
    virtual bool Coverage(const BFont& font, const std::string& text, double x, double y,
                          int32 width, int32 height, std::vector<uint8>* alpha) = 0;

    // The first length bytes of text (never past its end) as valid UTF-8,
    // each malformed sequence replaced by U+FFFD. Everything drawn, measured
    // or traced goes through here, so every part reads a string alike.
    virtual std::string Utf8(const char* text, int32 length) = 0;

protected:
    ~FontService() = default;
};

// The drawing backend's font service.
FontService& Fonts();

}  // namespace kit
