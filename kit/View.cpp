/*
 * Keeps a tree of views, each with a frame in its parent's coordinates, a scroll origin, colours,
 * a font and a pen, all held in its view_state. A drawing call reports to the active trace, if
 * there is one, then has Locate climb to the top view for a target, an offset and a clip, and
 * passes these on with the view's colours. Where Locate fails nothing is drawn, yet the trace is
 * told and the pen still moves. The functions at the end serve a host, which makes a top view,
 * resizes it and paints the views below it.
 */
#include <View.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/Trace.h"
#include "kit/ViewHost.h"
#include "kit/ViewState.h"

namespace {

// Rectangles that do not meet give an invalid result rather than an empty one, such as left 20 and
// right 9 for 0..9 and 20..29, so callers test IsValid() before using it.
BRect Intersect(const BRect& a, const BRect& b)
{
    return BRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

kit::Paint PaintOf(const view_state* state, const pattern& p)
{
    return kit::Paint{state->high, state->low, p};
}

}  // namespace

// Climbs to the top view and adds up offsets on the way back. With a top view at origin 0, a child
// framed at (10, 20) and scrolled to (0, 5) gets the offset (10, 15), so its point (0, 5) lands on
// pixel (10, 20). When the clip comes out invalid, out is already set, so callers must go by the
// result.
bool view_state::Locate(kit::Placement& at, kit::DrawTarget*& out) const
{
    if (parent == nullptr) {
        if (target == nullptr)
            return false;
        out = target;
        // A top view covers its target from pixel (0, 0); where its own frame stands plays no
        // part.
        at.offset = BPoint(-origin.x, -origin.y);
        at.clip = BRect(0, 0, frame.Width(), frame.Height());
        return true;
    }
    kit::Placement outer;
    if (!Of(parent)->Locate(outer, out))
        return false;
    // The frame is in the parent's coordinates; clip to it, then shift.
    BRect device(frame.left + outer.offset.x, frame.top + outer.offset.y,
                 frame.right + outer.offset.x, frame.bottom + outer.offset.y);
    at.clip = Intersect(device, outer.clip);
    at.offset = BPoint(device.left - origin.x, device.top - origin.y);
    return at.clip.IsValid();
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : fState(new view_state)
{
    fState->name = name != nullptr ? name : "";
    fState->frame = frame;
    fState->mode = resizingMode;
    fState->flags = flags;
}

BView::~BView()
{
    // Leaving the parent first keeps its child list from holding a deleted view.
    if (fState->parent != nullptr)
        fState->parent->RemoveChild(this);
    // Children belong to their parent.
    std::vector<BView*> children;
    // The list is emptied and each parent link cleared before the delete, so a child's destructor
    // does not call RemoveChild on a view that is itself going away.
    children.swap(fState->children);
    for (BView* child : children) {
        child->fState->parent = nullptr;
        delete child;
    }
    delete fState;
}

void BView::Draw(BRect)
{
}

void BView::FrameResized(float, float)
{
}

const char* BView::Name() const
{
    return fState->name.c_str();
}

uint32 BView::Flags() const
{
    return fState->flags;
}

uint32 BView::ResizingMode() const
{
    return fState->mode;
}

BRect BView::Bounds() const
{
    const BRect& frame = fState->frame;
    return BRect(fState->origin.x, fState->origin.y, fState->origin.x + frame.Width(),
                 fState->origin.y + frame.Height());
}

BRect BView::Frame() const
{
    return fState->frame;
}

// Only the origin changes: Bounds() and the next Locate follow it, but nothing is repainted here.
void BView::ScrollTo(BPoint where)
{
    fState->origin = where;
}

void BView::MoveTo(float x, float y)
{
    BRect& frame = fState->frame;
    // The new rectangle is built from the old width and height before it is assigned, so the size
    // is kept.
    frame = BRect(x, y, x + frame.Width(), y + frame.Height());
}

void BView::ResizeTo(float width, float height)
{
    const BRect& frame = fState->frame;
    ResizeBy(width - frame.Width(), height - frame.Height());
}

// Children are resized before this view's own FrameResized runs, so the hook finds them in their
// new sizes. A change of zero returns early and calls no hook.
void BView::ResizeBy(float dh, float dv)
{
    if (dh == 0 && dv == 0)
        return;
    fState->frame.right += dh;
    fState->frame.bottom += dv;
    // Such a child keeps its left top and grows by the same amount, which keeps its margins: in a
    // view widened by 20, a child at 10..89 becomes 10..109. Children with other modes keep their
    // frames.
    for (BView* child : fState->children) {
        if (child->ResizingMode() == B_FOLLOW_ALL_SIDES)
            child->ResizeBy(dh, dv);
    }
    FrameResized(fState->frame.Width(), fState->frame.Height());
}

// From here on the parent deletes the child. A view that already has a parent is left where it is,
// so moving one takes a RemoveChild first.
void BView::AddChild(BView* child, BView* before)
{
    if (child == nullptr || child == this || child->fState->parent != nullptr)
        return;
    std::vector<BView*>& children = fState->children;
    // When before is not a child of this view, find gives end() and the child is appended, just as
    // for nullptr.
    auto at = std::find(children.begin(), children.end(), before);
    children.insert(before == nullptr ? children.end() : at, child);
    child->fState->parent = this;
}

// Looks at direct children only. The removed view is not deleted; it goes back to the caller.
bool BView::RemoveChild(BView* child)
{
    std::vector<BView*>& children = fState->children;
    auto at = std::find(children.begin(), children.end(), child);
    if (at == children.end())
        return false;
    children.erase(at);
    child->fState->parent = nullptr;
    return true;
}

int32 BView::CountChildren() const
{
    return int32(fState->children.size());
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fState->children[size_t(index)];
}

BView* BView::Parent() const
{
    return fState->parent;
}

void BView::SetHighColor(rgb_color color)
{
    if (kit::Trace* trace = kit::Trace::Active())
        trace->SetHighColor(color);
    fState->high = color;
}

void BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
    SetHighColor(rgb_color{r, g, b, a});
}

rgb_color BView::HighColor() const
{
    return fState->high;
}

void BView::SetLowColor(rgb_color color)
{
    if (kit::Trace* trace = kit::Trace::Active())
        trace->SetLowColor(color);
    fState->low = color;
}

void BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
    SetLowColor(rgb_color{r, g, b, a});
}

rgb_color BView::LowColor() const
{
    return fState->low;
}

void BView::FillRect(BRect rect, pattern p)
{
    if (kit::Trace* trace = kit::Trace::Active())
        trace->FillRect(rect, p);
    kit::Placement at;
    kit::DrawTarget* target;
    if (fState->Locate(at, target))
        target->FillRect(at, rect, PaintOf(fState, p));
}

void BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
    // Bad input becomes an empty polygon: the trace still records the call, but the target is
    // never handed a null array or a count below 1.
    if (points == nullptr || count < 0)
        count = 0;
    if (kit::Trace* trace = kit::Trace::Active())
        trace->FillPolygon(points, count, p);
    kit::Placement at;
    kit::DrawTarget* target;
    if (count > 0 && fState->Locate(at, target))
        target->FillPolygon(at, points, count, PaintOf(fState, p));
}

void BView::StrokePolygon(const BPoint* points, int32 count, bool closed, pattern p)
{
    if (points == nullptr || count < 0)
        count = 0;
    if (kit::Trace* trace = kit::Trace::Active())
        trace->StrokePolygon(points, count, closed, p);
    kit::Placement at;
    kit::DrawTarget* target;
    if (count > 0 && fState->Locate(at, target))
        target->StrokePolygon(at, points, count, closed, PaintOf(fState, p));
}

void BView::GetFont(BFont* font) const
{
    if (font != nullptr)
        *font = fState->font;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (font == nullptr)
        return;
    BFont& mine = fState->font;
    if (mask & B_FONT_FAMILY_AND_STYLE)
        mine.SetFamilyAndStyle(font->FamilyAndStyle());
    if (mask & B_FONT_SIZE)
        mine.SetSize(font->Size());
    if (mask & B_FONT_SHEAR)
        mine.SetShear(font->Shear());
    if (mask & B_FONT_ROTATION)
        mine.SetRotation(font->Rotation());
    if (mask & B_FONT_FLAGS)
        mine.SetFlags(font->Flags());
    // This needs every bit of the mask, not just one of them. It replaces the whole font, along
    // with whatever the setters above do not copy.
    if ((mask & B_FONT_ALL) == B_FONT_ALL)
        mine = *font;
    // Reported after the merge, so the size and heights are those the view now has, not those of
    // the font passed in.
    if (kit::Trace* trace = kit::Trace::Active()) {
        font_height height;
        mine.GetHeight(&height);
        trace->SetFont(mine.Size(), height.ascent, height.descent, mask);
    }
}

void BView::SetFontSize(float size)
{
    // Starting from the view's own font and passing only the size bit leaves the rest alone, while
    // the change still goes through SetFont and its trace.
    BFont font = fState->font;
    font.SetSize(size);
    SetFont(&font, B_FONT_SIZE);
}

float BView::StringWidth(const char* string) const
{
    if (string == nullptr)
        return 0;
    return StringWidth(string, int32(std::strlen(string)));
}

float BView::StringWidth(const char* string, int32 length) const
{
    // A null string measures 0 but is still traced, as an empty string.
    float width = string == nullptr ? 0 : fState->font.StringWidth(string, length);
    if (kit::Trace* trace = kit::Trace::Active())
        trace->StringWidth(string != nullptr ? string : "", width);
    return width;
}

void BView::MovePenTo(BPoint where)
{
    if (kit::Trace* trace = kit::Trace::Active())
        trace->MovePenTo(where);
    fState->pen = where;
}

void BView::MovePenTo(float x, float y)
{
    MovePenTo(BPoint(x, y));
}

BPoint BView::PenLocation() const
{
    return fState->pen;
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
    DrawString(string, string != nullptr ? int32(std::strlen(string)) : 0, delta);
}

// Draws at the pen in the solid high colour and leaves the pen behind the text, so that a
// following call carries on from there. The trace receives length as it was given, before it is
// cut to the string: for "abc", 10 becomes 3 and -1 becomes 0.
void BView::DrawString(const char* string, int32 length, escapement_delta*)
{
    if (string == nullptr)
        return;
    if (kit::Trace* trace = kit::Trace::Active())
        trace->DrawString(string, length);
    // Never past the string's end, whatever length says.
    int32 available = int32(strnlen(string, size_t(std::max<int32>(length, 0))));
    kit::Placement at;
    kit::DrawTarget* target;
    if (available > 0 && fState->Locate(at, target)) {
        target->DrawString(at, fState->pen, string, available, fState->font,
                           PaintOf(fState, B_SOLID_HIGH));
    }
    // The pen advances even when the text landed nowhere, so layout does not depend on visibility.
    fState->pen.x += fState->font.StringWidth(string, available);
}

namespace kit {

BView* MakeTopView(int32 width, int32 height, const char* name, DrawTarget* target)
{
    // BRect edges are inclusive, so 640 pixels run from 0 to 639. The caller owns the view
    // returned.
    BView* view = new BView(BRect(0, 0, float(width - 1), float(height - 1)), name,
                            B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view_state::Of(view)->target = target;
    return view;
}

void ResizeTopView(BView* top, int32 width, int32 height)
{
    top->ResizeTo(float(width - 1), float(height - 1));
}

// Does not draw top itself. Each level hands its children an area already cut to its own bounds.
void PaintChildren(BView* top, BRect update)
{
    for (int32 i = 0; i < top->CountChildren(); i++) {
        BView* child = top->ChildAt(i);
        // The update area in the child's own coordinates, within its bounds.
        BRect frame = child->Frame();
        BRect bounds = child->Bounds();
        // Take away the frame's corner, then add the scroll origin. For an update of (0, 0, 29,
        // 29), a child framed (10, 20, 59, 69) and scrolled to (0, 5) draws (0, 5, 19, 14).
        BRect local = Intersect(BRect(update.left - frame.left + bounds.left,
                                      update.top - frame.top + bounds.top,
                                      update.right - frame.left + bounds.left,
                                      update.bottom - frame.top + bounds.top),
                                bounds);
        // This skips the child's whole subtree too, since descendants are clipped to it.
        if (!local.IsValid())
            continue;
        if (child->Flags() & B_WILL_DRAW) {
            if (kit::Trace* trace = kit::Trace::Active())
                trace->ViewDraw(child->Name(), local);
            child->Draw(local);
        }
        // Reached even without B_WILL_DRAW, so a plain container still has its children painted.
        // Coming after Draw, it puts them on top of their parent.
        PaintChildren(child, local);
    }
}

}  // namespace kit
