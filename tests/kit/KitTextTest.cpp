// What the credits view relies on from the kit: fonts, strings and child views.
#include <gtest/gtest.h>

#include <InterfaceDefs.h>
#include <View.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/ViewHost.h"
#include "kit/cairo/CairoTarget.h"
#include "kit/FontService.h"
#include "tests/support/Spy.h"

namespace {

TEST(KitFonts, DefaultIsTheSansSerifFaceAtTwelveWithMetricsThatScale)
{
    std::string file = kit::Fonts().FaceFile();
    // Checked first because the sizes are unsigned: with a shorter path the subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(file.size(), std::strlen("DejaVuSans.ttf"));
    EXPECT_EQ(file.substr(file.size() - std::strlen("DejaVuSans.ttf")), "DejaVuSans.ttf");

    BFont font;
    EXPECT_EQ(font.Size(), 12);
    font_height at12;
    font.GetHeight(&at12);
    EXPECT_GT(at12.ascent, 6);
    EXPECT_GT(at12.descent, 1);
    // Unhinted metrics: the face's own proportions, linear in the size.
    font.SetSize(24);
    font_height at24;
    font.GetHeight(&at24);
    EXPECT_NEAR(at24.ascent, 2 * at12.ascent, 1e-3);
    EXPECT_NEAR(at24.descent, 2 * at12.descent, 1e-3);
    // Width has to scale like the heights, so a 24 point string is twice as wide as the same
    // string in a fresh font of 12.
    EXPECT_NEAR(font.StringWidth("Quorvels"), 2 * BFont().StringWidth("Quorvels"), 1e-3);
}

TEST(KitFonts, ViewMeasuresInItsCurrentFont)
{
    test::Spy spy;
    std::unique_ptr<BView> view(kit::MakeTopView(100, 100, "view", &spy));
    BFont twelve;
    // Exact equality, with no tolerance: the view and a free-standing font of the same size must
    // arrive at the same number.
    EXPECT_EQ(view->StringWidth("Version"), twelve.StringWidth("Version"));
    view->SetFontSize(30);
    BFont thirty;
    thirty.SetSize(30);
    EXPECT_EQ(view->StringWidth("Version"), thirty.StringWidth("Version"));
    EXPECT_GT(view->StringWidth("Version"), twelve.StringWidth("Version"));
}

struct MaskCase {
    uint32 mask;
    bool size, shear, rotation, flags;  // which properties the view takes
};

class SetFontMask : public testing::TestWithParam<MaskCase> {};

TEST_P(SetFontMask, CopiesTheChosenProperties)
{
    const MaskCase& c = GetParam();
    test::Spy spy;
    std::unique_ptr<BView> view(kit::MakeTopView(10, 10, "view", &spy));
    BFont before;
    // Taken before SetFont, as the expected value for each property that the mask leaves out.
    view->GetFont(&before);
    BFont other;
    other.SetSize(31);
    other.SetShear(45);
    other.SetRotation(90);
    other.SetFlags(5);
    // The other font carries all four changed values every time; only the mask decides which of
    // them reach the view.
    view->SetFont(&other, c.mask);
    BFont now;
    view->GetFont(&now);
    EXPECT_EQ(now.Size(), c.size ? 31 : before.Size());
    EXPECT_EQ(now.Shear(), c.shear ? 45 : before.Shear());
    EXPECT_EQ(now.Rotation(), c.rotation ? 90 : before.Rotation());
    EXPECT_EQ(now.Flags(), c.flags ? 5u : before.Flags());
}

// The last row combines two bits: shear becomes 45 and flags 5, while size and rotation keep what
// the view had.
INSTANTIATE_TEST_SUITE_P(Masks, SetFontMask,
                         testing::Values(MaskCase{B_FONT_ALL, true, true, true, true},
                                         MaskCase{B_FONT_SIZE, true, false, false, false},
                                         MaskCase{B_FONT_SHEAR | B_FONT_FLAGS, false, true,
                                                  false, true}));

struct StringCase {
    const char* text;
    int32 length;
    const char* drawn;  // what reaches the surface; empty: nothing
};

class DrawStringLength : public testing::TestWithParam<StringCase> {};

// The length is an upper limit in bytes. For the eight-byte text, 4 draws "Quor", 100 stops at the
// terminator, and 0 or -3 draws nothing.
TEST_P(DrawStringLength, DrawsThatManyBytesAtThePenAndAdvancesIt)
{
    const StringCase& c = GetParam();
    test::Spy spy;
    std::unique_ptr<BView> view(kit::MakeTopView(200, 50, "view", &spy));
    view->SetHighColor(rgb_color{10, 20, 30, 255});
    // Both coordinates are exact in binary, so the checks below can compare them with plain
    // equality.
    view->MovePenTo(7.5f, 30.25f);
    view->DrawString(c.text, c.length);

    std::vector<test::Drawn> texts = spy.Texts();
    BPoint pen = view->PenLocation();
    EXPECT_EQ(pen.y, 30.25f);
    // When nothing is drawn, the surface must not even see an empty string, and the pen stays
    // where it was.
    if (*c.drawn == '\0') {
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(pen.x, 7.5f);
        return;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.drawn);
    EXPECT_EQ(texts[0].pen.x, 7.5f);
    EXPECT_EQ(texts[0].pen.y, 30.25f);
    // The bytes run red, green, blue, alpha: 10, 20, 30, 255 is 0a, 14, 1e, ff.
    EXPECT_EQ(test::Rgba(texts[0].color), 0x0a141effu);
    // The pen moves by the width of the part drawn, not of the whole text, so for length 4 it
    // stops after "Quor".
    EXPECT_FLOAT_EQ(pen.x, 7.5f + BFont().StringWidth(c.drawn));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DrawStringLength,
                         testing::Values(StringCase{"Quorvels", 8, "Quorvels"},
                                         StringCase{"Quorvels", 4, "Quor"},
                                         StringCase{"Quorvels", 100, "Quorvels"},
                                         StringCase{"Quorvels", 0, ""},
                                         StringCase{"Quorvels", -3, ""}));

// Counts the pixels darker than mid-grey.
int DarkPixels(kit::CairoTarget& target)
{
    int dark = 0;
    const unsigned char* data = target.Data();
    for (int32 y = 0; y < target.Height(); y++) {
        for (int32 x = 0; x < target.Width(); x++) {
            uint32 word;
            // Rows are Stride() bytes apart, which may be more than 4 * Width(). The copy reads
            // the word without assuming alignment. Only the green byte is tested, which is enough
            // for black text on white.
            std::memcpy(&word, data + y * target.Stride() + 4 * x, 4);
            if (((word >> 8) & 0xff) < 128)
                dark++;
        }
    }
    return dark;
}

TEST(KitFonts, MalformedTextDoesNotSilenceLaterText)
{
    // One byte of a two-byte character, as a length can cut it.
    const char* cut = "\xc3\xa9";
    // Measured before any malformed text, so that a later change in the same string's width shows
    // up.
    float plain = BFont().StringWidth("abc");
    EXPECT_TRUE(std::isfinite(BFont().StringWidth(cut, 1)));
    EXPECT_EQ(BFont().StringWidth("abc"), plain);

    kit::CairoTarget target(60, 20);
    std::unique_ptr<BView> view(kit::MakeTopView(60, 20, "view", &target));
    view->SetHighColor(rgb_color{255, 255, 255, 255});
    view->FillRect(view->Bounds());
    view->SetHighColor(rgb_color{0, 0, 0, 255});
    view->MovePenTo(2, 15);
    view->DrawString(cut, 1);
    // Neither 0xff nor 0xfe can occur in valid UTF-8, so this is bad from its first byte, unlike
    // the cut character before it. Cairo keeps the first error on a context and ignores later
    // drawing, so one bad string could blank everything after it.
    view->DrawString("\xff\xfe", 2);
    // Bad text may leave marks of its own, so the count starts here; "abc" must then add more than
    // ten dark pixels.
    int afterBad = DarkPixels(target);
    view->DrawString("abc");
    EXPECT_GT(DarkPixels(target), afterBad + 10);
    EXPECT_EQ(BFont().StringWidth("abc"), plain);
}

TEST(KitFonts, PanelBackgroundIsTheUsualLightGrey)
{
    EXPECT_EQ(test::Rgba(ui_color(B_PANEL_BACKGROUND_COLOR)), 0xd8d8d8ffu);
}

// A child view that says when it is drawn and when it is deleted.
class Probe : public BView {
public:
    Probe(BRect frame, uint32 mode, uint32 flags, bool* deleted)
        : BView(frame, "probe", mode, flags), fDeleted(deleted)
    {
    }
    ~Probe() override { *fDeleted = true; }
    // Records without painting, so a test can tell from the list how often and with what rectangle
    // the view was asked to draw.
    void Draw(BRect update) override { updates.push_back(update); }

    std::vector<BRect> updates;

private:
    // Points to a flag outside the view, which can still be read once the view is gone.
    bool* fDeleted;
};

TEST(KitViews, ChildrenAreOwnedFollowTheirParentAndDrawWhenTheyAskTo)
{
    test::Spy spy;
    std::unique_ptr<BView> panel(kit::MakeTopView(100, 80, "panel", &spy));
    bool followerGone = false, fixedGone = false, innerGone = false;
    // The frame is in the panel's coordinates and includes its right and bottom edges, so it
    // covers 50 by 30 pixels. These are bare pointers because the parent takes ownership in
    // AddChild.
    auto* follower = new Probe(BRect(10, 20, 59, 49), B_FOLLOW_ALL_SIDES, B_WILL_DRAW,
                               &followerGone);
    // Flags of 0 leave out B_WILL_DRAW, so this view must get no Draw call, yet painting must
    // still go on to its child.
    auto* fixed = new Probe(BRect(0, 0, 29, 29), B_FOLLOW_NONE, 0, &fixedGone);
    // Below a view that does not draw, still drawn itself.
    auto* inner = new Probe(BRect(5, 5, 14, 14), B_FOLLOW_NONE, B_WILL_DRAW, &innerGone);
    panel->AddChild(follower);
    panel->AddChild(fixed);
    fixed->AddChild(inner);

    kit::PaintChildren(panel.get(), panel->Bounds());
    ASSERT_EQ(follower->updates.size(), 1u);
    // The update comes in the child's own coordinates.
    EXPECT_EQ(follower->updates[0].left, 0);
    EXPECT_EQ(follower->updates[0].top, 0);
    // The frame moved to its own origin: 59 - 10 = 49 and 49 - 20 = 29.
    EXPECT_EQ(follower->updates[0].right, 49);
    EXPECT_EQ(follower->updates[0].bottom, 29);
    EXPECT_TRUE(fixed->updates.empty());
    EXPECT_EQ(inner->updates.size(), 1u);

    // The panel grows by 50 and 20. The follower's right and bottom edges move along, 59 + 50 =
    // 109 and 49 + 20 = 69, while the fixed child keeps its frame.
    kit::ResizeTopView(panel.get(), 150, 100);
    EXPECT_EQ(follower->Frame().right, 109);
    EXPECT_EQ(follower->Frame().bottom, 69);
    EXPECT_EQ(fixed->Frame().right, 29);
    EXPECT_EQ(fixed->Frame().bottom, 29);

    // Deleting the panel has to delete the whole tree, including the inner view that hangs two
    // levels down.
    panel.reset();
    EXPECT_TRUE(followerGone);
    EXPECT_TRUE(fixedGone);
    EXPECT_TRUE(innerGone);
}

}  // namespace
