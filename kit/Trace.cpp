/*
 * Turns each recorded call into one line of JSON. A recording method calls Begin, then Key before
 * each value, then End; all of them append to one shared line buffer, which reaches the stream
 * only in End. Begin discards what the buffer held, so a record must be finished before the next
 * one starts.
 */
#include "kit/Trace.h"

#include "kit/Clock.h"
#include "kit/Context.h"
#include "kit/DrawTarget.h"
#include "kit/FontService.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kit {

Trace::Trace(std::FILE* out) : fOut(out)
{
    // Room for an ordinary record up front; clearing the string in Begin keeps its capacity for
    // the next one.
    fLine.reserve(512);
}

void Trace::SetActive(Trace* trace)
{
    CurrentContext().trace = trace;
}

bool Trace::Ok() const
{
    // The stream's error flag stays set, so one late check covers the earlier writes. Output that
    // stdio still buffers can fail only when it is flushed.
    return !std::ferror(fOut);
}

void Trace::Begin(const char* op)
{
    fLine.clear();
    fLine += "{\"op\":\"";
    fLine += op;
    fLine += '"';
}

void Trace::Key(const char* key)
{
    // The leading comma is right even for the first key, because Begin has already written the op
    // member. Keys go in unescaped, so they must be plain literals.
    fLine += ",\"";
    fLine += key;
    fLine += "\":";
}

void Trace::Number(double value)
{
    // Seventeen significant digits bring back a double exactly, and a whole number prints without
    // a fraction: 3 gives 3. The 32-bit integers passed here all fit a double. Unlike Float, this
    // has no case for NaN or infinity.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    fLine += buffer;
}

// %.9g reads back to the same float; JSON has no NaN or infinity.
void Trace::Float(float value)
{
    if (!std::isfinite(value)) {
        fLine += "null";
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    fLine += buffer;
}

void Trace::Color(rgb_color color)
{
    // The longest result, [255,255,255,255], takes 17 characters and a terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%u,%u,%u,%u]", color.red, color.green, color.blue,
                  color.alpha);
    fLine += buffer;
}

void Trace::Rect(const BRect& rect)
{
    fLine += '[';
    Float(rect.left);
    fLine += ',';
    Float(rect.top);
    fLine += ',';
    Float(rect.right);
    fLine += ',';
    Float(rect.bottom);
    fLine += ']';
}

void Trace::Points(const BPoint* points, int32 count)
{
    // A count of 0 gives [] without reading points, which may then be null.
    fLine += '[';
    for (int32 i = 0; i < count; i++) {
        if (i > 0)
            fLine += ',';
        fLine += '[';
        Float(points[i].x);
        fLine += ',';
        Float(points[i].y);
        fLine += ']';
    }
    fLine += ']';
}

void Trace::Pattern(const pattern& p)
{
    if (IsUniform(p, 0xff)) {
        fLine += "\"high\"";
    } else if (IsUniform(p, 0x00)) {
        fLine += "\"low\"";
    } else {
        // Sixteen hex digits and a terminator need 17 bytes. Each pass writes two digits at 2 * i
        // and a terminator that the next pass overwrites.
        char buffer[20];
        for (int i = 0; i < 8; i++)
            std::snprintf(buffer + 2 * i, 3, "%02x", p.data[i]);
        fLine += '"';
        fLine += buffer;
        fLine += '"';
    }
}

// JSON text is UTF-8: malformed bytes from a module show as U+FFFD.
void Trace::Text(const char* text, size_t length)
{
    // The clamp keeps a huge length from turning negative in the conversion to int32.
    const std::string clean = Fonts().Utf8(text, int32(std::min<size_t>(length, INT32_MAX)));
    fLine += '"';
    for (size_t i = 0; i < clean.size(); i++) {
        unsigned char c = static_cast<unsigned char>(clean[i]);
        switch (c) {
            case '"': fLine += "\\\""; break;
            case '\\': fLine += "\\\\"; break;
            case '\n': fLine += "\\n"; break;
            case '\r': fLine += "\\r"; break;
            case '\t': fLine += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    fLine += buffer;
                } else {
                    fLine += char(c);
                }
        }
    }
    fLine += '"';
}

void Trace::End()
{
    // The record goes out in a single write, whose outcome is left for Ok to report.
    fLine += "}\n";
    std::fwrite(fLine.data(), 1, fLine.size(), fOut);
}

void Trace::StartSaver(bool preview)
{
    Begin("StartSaver");
    Key("preview");
    fLine += preview ? "true" : "false";
    // Without a set clock the key is left out, not written as null, so a reader must treat it as
    // optional.
    if (ClockIsSet()) {
        Key("clock");
        fLine += std::to_string(ClockNow());
    }
    End();
}

void Trace::StartSaverResult(status_t status)
{
    Begin("StartSaverResult");
    Key("status");
    Number(status);
    End();
}

void Trace::Draw(int32 frame, const BRect& bounds)
{
    Begin("Draw");
    Key("frame");
    Number(frame);
    Key("bounds");
    Rect(bounds);
    End();
}

void Trace::StartConfig(const BRect& bounds)
{
    Begin("StartConfig");
    Key("bounds");
    Rect(bounds);
    End();
}

void Trace::ViewDraw(const char* name, const BRect& update)
{
    Begin("ViewDraw");
    Key("name");
    Text(name, std::strlen(name));
    Key("update");
    Rect(update);
    End();
}

void Trace::SetHighColor(rgb_color color)
{
    Begin("SetHighColor");
    Key("color");
    Color(color);
    End();
}

void Trace::SetLowColor(rgb_color color)
{
    Begin("SetLowColor");
    Key("color");
    Color(color);
    End();
}

void Trace::FillRect(const BRect& rect, const pattern& p)
{
    Begin("FillRect");
    Key("rect");
    Rect(rect);
    Key("pattern");
    Pattern(p);
    End();
}

void Trace::FillPolygon(const BPoint* points, int32 count, const pattern& p)
{
    Begin("FillPolygon");
    Key("points");
    Points(points, count);
    Key("pattern");
    Pattern(p);
    End();
}

void Trace::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& p)
{
    Begin("StrokePolygon");
    Key("points");
    Points(points, count);
    Key("closed");
    fLine += closed ? "true" : "false";
    Key("pattern");
    Pattern(p);
    End();
}

void Trace::SetFont(float size, float ascent, float descent, uint32 mask)
{
    Begin("SetFont");
    Key("size");
    Float(size);
    Key("ascent");
    Float(ascent);
    Key("descent");
    Float(descent);
    Key("mask");
    Number(mask);
    End();
}

void Trace::StringWidth(const char* text, float width)
{
    Begin("StringWidth");
    Key("text");
    Text(text, std::strlen(text));
    Key("width");
    Float(width);
    End();
}

void Trace::MovePenTo(BPoint point)
{
    Begin("MovePenTo");
    Key("point");
    fLine += '[';
    Float(point.x);
    fLine += ',';
    Float(point.y);
    fLine += ']';
    End();
}

void Trace::DrawString(const char* text, int32 length)
{
    Begin("DrawString");
    Key("text");
    // The text is recorded up to its terminator and the length as the caller gave it, even when
    // negative or past the end.
    Text(text, std::strlen(text));
    Key("length");
    Number(length);
    End();
}

void Trace::WaitForRetrace()
{
    Begin("WaitForRetrace");
    End();
}

}  // namespace kit
