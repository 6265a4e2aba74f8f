// The drawing trace: one JSON line for every call a module makes on its views
// and for each of the host's calls into the module. Recording only observes,
// so tracing never changes what is drawn.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

#include <cstdio>
#include <string>

#include "kit/Context.h"

namespace kit {

class Trace {
public:
    // Writes to out (not owned, not closed).
    explicit Trace(std::FILE* out);

    // The current saver context's trace, which views and screens report to;
    // nullptr when not tracing.
    static Trace* Active() { return CurrentContext().trace; }
    static void SetActive(Trace* trace);

    // Host events, written just before the host calls the module.
    void StartSaver(bool preview);
    void StartSaverResult(status_t status);
    void Draw(int32 frame, const BRect& bounds);
    void StartConfig(const BRect& bounds);
    void ViewDraw(const char* name, const BRect& update);

    // View and screen operations.
    void SetHighColor(rgb_color color);
    void SetLowColor(rgb_color color);
    void FillRect(const BRect& rect, const pattern& p);
    void FillPolygon(const BPoint* points, int32 count, const pattern& p);
    void StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& p);
    void SetFont(float size, float ascent, float descent, uint32 mask);
    void StringWidth(const char* text, float width);
    void MovePenTo(BPoint point);
    void DrawString(const char* text, int32 length);
    void WaitForRetrace();

    // False once a write failed (disk full, closed pipe).
    bool Ok() const;

private:
    void Begin(const char* op);
    void Key(const char* key);
    void Number(double value);
    void Float(float value);
    void Color(rgb_color color);
    void Rect(const BRect& rect);
    void Points(const BPoint* points, int32 count);
    void Pattern(const pattern& p);
    void Text(const char* text, size_t length);
    void End();

    std::FILE* fOut;
    std::string fLine;
};

}  // namespace kit
