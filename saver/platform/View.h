// A rectangular area that draws and holds child views.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

// Resizing modes: how a child follows its parent's sides.
enum {
    B_FOLLOW_NONE = 0x0000,
    B_FOLLOW_ALL_SIDES = 0x1234,
};

// View flags.
enum {
    B_WILL_DRAW = 0x20000000,
};

struct escapement_delta {
    float nonspace;
    float space;
};

// Only declared here, so users of this header do not depend on how a view stores its state.
struct view_state;

class BView {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Virtual, so a derived view can be deleted through a BView pointer.
    virtual ~BView();

    // Called by the view hierarchy whenever part of the view needs repainting.
    virtual void Draw(BRect updateRect);
    // Called by the view hierarchy after the view's size changed.
    virtual void FrameResized(float newWidth, float newHeight);

    const char* Name() const;
    uint32 Flags() const;
    uint32 ResizingMode() const;

    // In the view's own coordinates, starting at the state's origin; Frame() is in the parent's
    // coordinates.
    BRect Bounds() const;
    BRect Frame() const;
    void ScrollTo(BPoint where);
    void MoveTo(float x, float y);
    void ResizeTo(float width, float height);
    void ResizeBy(float dh, float dv);

    // Without before, the child goes after those already there: the second one added is
    // ChildAt(1).
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* Parent() const;

    // A subclass that overrides this hides the overload taking separate components, unless a using
    // declaration brings it back.
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
    rgb_color LowColor() const;

    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void FillPolygon(const BPoint* points, int32 count, pattern p = B_SOLID_HIGH);
    void StrokePolygon(const BPoint* points, int32 count, bool closed = true,
                       pattern p = B_SOLID_HIGH);

    void GetFont(BFont* font) const;
    // Mask bits combine: B_FONT_SIZE | B_FONT_SHEAR is 0x06 and names those two properties alone.
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void SetFontSize(float size);
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y);
    BPoint PenLocation() const;
    void DrawString(const char* string, escapement_delta* delta = nullptr);
    void DrawString(const char* string, int32 length, escapement_delta* delta = nullptr);

private:
    // Lets view_state::Of() reach the private fState of a view.
    friend struct view_state;

    // A member-wise copy would leave two views pointing at one state, so copying is ruled out.
    BView(const BView&) = delete;
    BView& operator=(const BView&) = delete;

    // Held by pointer, so view_state can gain fields without changing the size of BView or the
    // layout of classes derived from it.
    view_state* fState;
};
