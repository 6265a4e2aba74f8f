/*
 * Paints the credits panel: a title in a larger font, with the version and author lines below it.
 * Draw measures both font sizes, turns the leftover height into a starting y, then moves y down
 * line by line while DrawCentred places each string.
 */
#include "config/CreditsView.h"

#include <Font.h>
#include <InterfaceDefs.h>

#include <cstring>

namespace {

const char* const kTitle = "Quorvels";
const char* const kVersion = "Version 1.10 --- 2002.10.04";
const char* const kAuthor = "Kelvop - quorvels@kelvop.example";

const rgb_color kBlack = {0, 0, 0, 255};

// Centred on the right edge alone: the panel's left is 0 in its own bounds.
void DrawCentred(BView* view, const char* text, int32 length, float y)
{
    float x = 0.5f * view->Bounds().right - 0.5f * view->StringWidth(text);
    view->MovePenTo(x, y);
    view->DrawString(text, length);
}

}  // namespace

CreditsView::CreditsView(BRect frame, const char* name)
    : BView(frame, name, B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
{
}

CreditsView::~CreditsView()
{
}

void CreditsView::Draw(BRect)
{
    SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    FillRect(Bounds(), B_SOLID_LOW);

    BFont font;
    GetFont(&font);
    float size = font.Size();
    font_height small;
    font.GetHeight(&small);
    float linesRoom = 2 * (small.ascent + small.descent);

    font.SetSize(size + 10);
    font_height large;
    font.GetHeight(&large);

    BRect bounds = Bounds();
    float y = (bounds.bottom - bounds.top - linesRoom - large.ascent - large.descent) * 0.5f;

    SetHighColor(kBlack);
    SetFont(&font, B_FONT_ALL);
    DrawCentred(this, kTitle, 8, y);
    y += large.ascent + large.descent;

    // Putting the old size back on the view matters beyond the small lines: the next Draw starts
    // from GetFont and would otherwise add 10 on every repaint.
    font.SetSize(size);
    SetFont(&font, B_FONT_ALL);
    font.GetHeight(&small);

    // 27 is the byte count of kVersion, as 8 is that of kTitle; change the string and the count
    // together.
    DrawCentred(this, kVersion, 27, y);
    y += small.ascent + small.descent;
    DrawCentred(this, kAuthor, int32(strlen(kAuthor)), y);
}
