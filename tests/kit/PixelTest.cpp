/*
 * Checks which pixels the kit's drawing calls touch, and how the frame buffer beneath them keeps
 * track of changes. The drawing tests paint through a view on a small canvas, read the lit pixels
 * back as a set and compare it with a set built by hand. Others take the dirty region from the
 * canvas's target, or feed boxes straight into a region, to see that it covers what was drawn. The
 * last ones resize the buffer, and swap its memory between two fills through a pixel store.
 * Coordinates include the right and bottom edges throughout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kit/ViewHost.h"
#include "tests/support/Recorder.h"

namespace {

// A set ignores the order and repetition of pixels, so overlapping shapes can be joined and
// compared directly.
typedef std::set<std::pair<int, int>> Pixels;

Pixels Lit(test::Canvas& canvas)
{
    Pixels lit;
    for (int32 y = 0; y < canvas.target.Height(); y++) {
        for (int32 x = 0; x < canvas.target.Width(); x++) {
            // Black counts as unlit whether it was painted or not, so the tests that use this draw
            // in white.
            if (canvas.Pixel(x, y) != 0)
                lit.insert({x, y});
        }
    }
    return lit;
}

// Both ends are included: Box(1, 1, 2, 3) holds 2 * 3 = 6 pixels.
Pixels Box(int left, int top, int right, int bottom)
{
    Pixels box;
    for (int y = top; y <= bottom; y++) {
        for (int x = left; x <= right; x++)
            box.insert({x, y});
    }
    return box;
}

const rgb_color kWhite = {255, 255, 255, 255};

// Whole coordinates are pixel centres; rectangles include their right and
// bottom edges; a stroke passes through its points.
TEST(PixelConvention, FillRectCoversItsEdges)
{
    test::Canvas canvas(6, 5);
    canvas.view->SetHighColor(kWhite);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ(Lit(canvas), Box(0, 0, 5, 4));

    test::Canvas small(6, 5);
    small.view->SetHighColor(kWhite);
    small.view->FillRect(BRect(1, 1, 2, 3));
    EXPECT_EQ(Lit(small), Box(1, 1, 2, 3));
}

TEST(PixelConvention, StrokeRunsThroughThePoints)
{
    test::Canvas canvas(8, 8);
    canvas.view->SetHighColor(kWhite);
    const BPoint square[4] = {BPoint(1, 1), BPoint(5, 1), BPoint(5, 5), BPoint(1, 5)};
    canvas.view->StrokePolygon(square, 4, true);
    // The expected outline is the 5 by 5 square less its 3 by 3 middle, which leaves a ring of 16
    // pixels, one pixel wide.
    Pixels want = Box(1, 1, 5, 5);
    for (const auto& inside : Box(2, 2, 4, 4))
        want.erase(inside);
    EXPECT_EQ(Lit(canvas), want);

    test::Canvas open(8, 8);
    open.view->SetHighColor(kWhite);
    // Three points left open make two segments and no line back to the start. They share the
    // corner (5, 1), so nine pixels are lit, not ten.
    open.view->StrokePolygon(square, 3, false);
    Pixels top = Box(1, 1, 5, 1);
    Pixels side = Box(5, 1, 5, 5);
    top.insert(side.begin(), side.end());
    EXPECT_EQ(Lit(open), top);
}

TEST(PixelConvention, FillPolygonPaintsTheInterior)
{
    test::Canvas canvas(10, 10);
    canvas.view->SetHighColor(kWhite);
    const BPoint square[4] = {BPoint(2, 2), BPoint(6, 2), BPoint(6, 6), BPoint(2, 6)};
    canvas.view->FillPolygon(square, 4);
    Pixels lit = Lit(canvas);
    // Only the pixels strictly inside must be lit. Those on the outline at 2 and 6 may go either
    // way, but nothing may spill beyond them.
    for (const auto& inside : Box(3, 3, 5, 5))
        EXPECT_TRUE(lit.count(inside)) << inside.first << "," << inside.second;
    for (const auto& pixel : lit) {
        EXPECT_GE(pixel.first, 2);
        EXPECT_LE(pixel.first, 6);
        EXPECT_GE(pixel.second, 2);
        EXPECT_LE(pixel.second, 6);
    }
}

TEST(PixelConvention, ScrolledBoundsDrawAtTheirOrigin)
{
    test::Canvas canvas(6, 5);
    canvas.view->ScrollTo(BPoint(100, 50));
    BRect bounds = canvas.view->Bounds();
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 50);
    EXPECT_EQ(bounds.right, 105);
    EXPECT_EQ(bounds.bottom, 54);
    canvas.view->SetHighColor(kWhite);
    // One pixel at the scrolled origin has to land on the surface's pixel (0, 0): view coordinates
    // are offset by the scroll position before they reach the buffer.
    canvas.view->FillRect(BRect(100, 50, 100, 50));
    EXPECT_EQ(Lit(canvas), Box(0, 0, 0, 0));
}

TEST(PixelConvention, PatternsMixHighAndLow)
{
    test::Canvas canvas(8, 2);
    canvas.view->SetHighColor(kWhite);
    canvas.view->SetLowColor(rgb_color{0, 0, 0, 255});
    canvas.view->FillRect(canvas.view->Bounds(), B_MIXED_COLORS);
    for (int32 x = 0; x < 8; x++) {
        // The pattern is a checkerboard: pixels where x + y is even take the high colour, the
        // others the low one.
        EXPECT_EQ(canvas.Pixel(x, 0), x % 2 == 0 ? 0xffffffu : 0u) << x;
        EXPECT_EQ(canvas.Pixel(x, 1), x % 2 == 0 ? 0u : 0xffffffu) << x;
    }
    canvas.view->SetLowColor(rgb_color{0, 0, 255, 255});
    // B_SOLID_LOW paints the low colour alone, so the high colour, still white, must not show.
    canvas.view->FillRect(canvas.view->Bounds(), B_SOLID_LOW);
    EXPECT_EQ(canvas.Pixel(3, 1), 0x0000ffu);
}

// The frame's dirty region holds everything drawn, and is forgotten once taken.
TEST(DirtyRegion, CoversWhatWasDrawnSinceTheLastTake)
{
    test::Canvas canvas(100, 80);
    // Discards whatever is already marked, so that the next take reports this test's drawing only.
    canvas.target.TakeDirty();
    canvas.view->SetHighColor(kWhite);
    const BPoint kite[4] = {BPoint(20, 30), BPoint(25, 10), BPoint(40, 30), BPoint(25, 50)};
    canvas.view->FillPolygon(kite, 4);
    canvas.view->StrokePolygon(kite, 4, true);
    kit::DirtyRegion dirty = canvas.target.TakeDirty();
    ASSERT_EQ(dirty.Count(), 1);
    kit::PixelBox box = dirty[0];
    for (const auto& pixel : Lit(canvas)) {
        EXPECT_GE(pixel.first, box.left);
        EXPECT_LE(pixel.first, box.right);
        EXPECT_GE(pixel.second, box.top);
        EXPECT_LE(pixel.second, box.bottom);
    }
    // The kite spans columns 20 to 40, which is 21 pixels. The limit of 23 leaves room for one
    // extra pixel on each side, so a box that is merely large enough does not pass. The height
    // works the same way: 41 pixels, limit 43.
    EXPECT_LE(box.Width(), 40 - 20 + 3);
    EXPECT_LE(box.Height(), 50 - 10 + 3);
    EXPECT_TRUE(canvas.target.TakeDirty().Empty());

    // Off the surface: nothing to present.
    const BPoint away[3] = {BPoint(-50, -50), BPoint(-40, -50), BPoint(-45, -40)};
    canvas.view->StrokePolygon(away, 3, true);
    EXPECT_TRUE(canvas.target.TakeDirty().Empty());
}

// Figures far apart keep boxes of their own; nearby drawing merges; however
// much is drawn, the boxes never overlap and never exceed their number.
TEST(DirtyRegion, KeepsDistantFiguresApart)
{
    kit::DirtyRegion region;
    region.Include(kit::PixelBox{10, 10, 60, 60});
    region.Include(kit::PixelBox{900, 500, 950, 560});
    region.Include(kit::PixelBox{30, 30, 80, 70});
    ASSERT_EQ(region.Count(), 2);
    // The first and third boxes overlap and merge into 10,10 to 80,70, which is 71 by 61 pixels
    // with both edges counted. The distant one stays 51 by 61.
    EXPECT_EQ(region.Area(), 71LL * 61 + 51LL * 61);
    EXPECT_EQ(region.Bounds().right, 950);

    for (int i = 0; i < 200; i++) {
        // The remainders scatter the boxes in a repeatable way: i = 5 gives x = 1985 % 1800 = 185
        // and y = 1055 % 1000 = 55. The loop further down uses the same formula to get the same
        // boxes back.
        int x = (i * 397) % 1800, y = (i * 211) % 1000;
        region.Include(kit::PixelBox{x, y, x + 40, y + 30});
    }
    ASSERT_LE(region.Count(), kit::DirtyRegion::kMaxBoxes);
    for (int a = 0; a < region.Count(); a++) {
        for (int b = a + 1; b < region.Count(); b++)
            EXPECT_FALSE(region[a].Overlaps(region[b])) << a << " " << b;
    }
    for (int i = 0; i < 200; i++) {
        int x = (i * 397) % 1800, y = (i * 211) % 1000;
        bool covered = false;
        for (const kit::PixelBox& box : region)
            covered = covered || (box.left <= x && x + 40 <= box.right && box.top <= y &&
                                  y + 30 <= box.bottom);
        // Each box put in must lie whole within a single box of the region, which asks more than
        // being covered by several together.
        EXPECT_TRUE(covered) << i;
    }
}

TEST(FrameBuffer, ResizeKeepsWhatStillFits)
{
    test::Canvas canvas(10, 10);
    canvas.view->SetHighColor(kWhite);
    canvas.view->FillRect(BRect(2, 2, 8, 8));
    // Narrower and taller at once: (5, 5) was painted and still fits, while row 11 is new and must
    // read as black.
    ASSERT_TRUE(canvas.target.Resize(6, 12));
    EXPECT_EQ(canvas.target.Width(), 6);
    EXPECT_EQ(canvas.Pixel(5, 5), 0xffffffu);
    EXPECT_EQ(canvas.Pixel(5, 11), 0u);
    // A width of zero is refused through the return value.
    EXPECT_FALSE(canvas.target.Resize(0, 5));
}

// A store that moves the picture when asked, as a compositor's buffers do.
class MovingStore : public kit::PixelStore {
public:
    unsigned char* Allocate(int32, int32 height, int32 stride) override
    {
        // Both buffers get their full size here and start zeroed, with rows stride bytes apart.
        fFirst.assign(size_t(height) * size_t(stride), 0);
        fSecond.assign(fFirst.size(), 0);
        return fFirst.data();
    }
    // Nothing to free, as the vectors own the memory.
    void Release(unsigned char*) override {}
    unsigned char* Writable() override
    {
        // A null pointer tells the target that the picture is still where it was.
        if (!fMove)
            return nullptr;
        // Cleared so that one Move() causes one move. The copy then carries over what was drawn so
        // far, since the target goes on drawing in the second buffer.
        fMove = false;
        fSecond = fFirst;
        return fSecond.data();
    }
    void Move() { fMove = true; }
    std::vector<unsigned char> fFirst, fSecond;

private:
    bool fMove = false;
};

TEST(FrameBuffer, DrawsWhereItsStoreMovedThePicture)
{
    // Declared before the target and the view, so it is destroyed after them and its memory
    // outlasts both.
    MovingStore store;
    kit::CairoTarget target(16, 8, false, &store);
    ASSERT_TRUE(target.Ok());
    std::unique_ptr<BView> view(kit::MakeTopView(16, 8, "moved", &target));
    view->SetHighColor(kWhite);
    view->FillRect(BRect(0, 0, 3, 3));
    store.Move();
    view->FillRect(BRect(8, 4, 11, 7));
    auto at = [](const std::vector<unsigned char>& pixels, int x, int y) {
        uint32 word;
        // A row is 16 pixels of 4 bytes, hence 64. The mask below drops the alpha byte.
        std::memcpy(&word, pixels.data() + size_t(y) * 64 + size_t(x) * 4, 4);
        return word & 0xffffffu;
    };
    EXPECT_EQ(target.Data(), store.fSecond.data());
    EXPECT_EQ(at(store.fSecond, 1, 1), 0xffffffu);
    EXPECT_EQ(at(store.fSecond, 9, 5), 0xffffffu);
    // The old buffer keeps the first square, painted before the move, but must not receive the
    // second.
    EXPECT_EQ(at(store.fFirst, 1, 1), 0xffffffu);
    EXPECT_EQ(at(store.fFirst, 9, 5), 0u) << "drawn where the picture was before it moved";
}

}  // namespace
