/*
 * Holds a font's plain attributes and asks the backend's font service for metrics on each call,
 * caching nothing here.
 */
#include <Font.h>

#include <cstring>

#include "kit/FontService.h"

BFont::BFont()
    : fFace(0),
      fSpacing(0),
      fEncoding(0),
      fSize(12.0f),
      fShear(90.0f),
      fRotation(0.0f),
      fFlags(0)
{
}

void BFont::SetSize(float size)
{
    fSize = size;
}

float BFont::Size() const
{
    return fSize;
}

void BFont::GetHeight(font_height* height) const
{
    if (height != nullptr)
        *height = kit::Fonts().Height(*this);
}

float BFont::StringWidth(const char* string) const
{
    return string == nullptr ? 0 : StringWidth(string, int32(std::strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
    // The string goes to the service as is; only the one-argument overload handles null.
    return kit::Fonts().Width(*this, string, length);
}
