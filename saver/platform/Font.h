// Fonts: a small value type naming a face and a size.
#pragma once

#include <SupportDefs.h>

struct font_height {
    float ascent;
    float descent;
    float leading;
};

// Masks for BView::SetFont: which properties of the font to take.
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000ff,
};

class BFont {
public:
    // The system's plain font.
    BFont();

    void SetSize(float size);
    float Size() const;
    void GetHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

    // Which face: an index the platform's font registry hands out.
    uint32 FamilyAndStyle() const { return fFace; }
    void SetFamilyAndStyle(uint32 face) { fFace = face; }

    float Shear() const { return fShear; }
    void SetShear(float shear) { fShear = shear; }
    float Rotation() const { return fRotation; }
    void SetRotation(float rotation) { fRotation = rotation; }
    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags) { fFlags = flags; }

private:
    uint32 fFace;
    uint8 fSpacing;
    uint8 fEncoding;
    float fSize;
    float fShear;
    float fRotation;
    uint32 fFlags;
};
