// The credits panel as the saver installs it, laid out against the metrics
// the font itself reports.
#include <gtest/gtest.h>

#include <View.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/ViewHost.h"
#include "saver/Quorvel.h"
#include "tests/support/Spy.h"

namespace {

// Puts the saver's credits view in a settings panel whose drawing calls are recorded, then checks
// those calls against positions worked out from font metrics. Panel does the set-up and painting,
// and ExpectLayout judges one paint, given the font size and bounds in force while it was drawn.
// The tests vary panel and font size, resize a panel between paints, and paint twice to show that
// drawing leaves the font alone.
const char* const kTitle = "Quorvels";
const char* const kVersion = "Version 1.10 --- 2002.10.04";
const char* const kAuthor = "Kelvop - quorvels@kelvop.example";

// Float layout arithmetic, compared across two ways of rounding.
const float kTolerance = 1e-3f;

// A settings panel the way the host makes it, filled by the saver.
struct Panel {
    Panel(int32 width, int32 height)
        : view(kit::MakeTopView(width, height, "Settings", &spy))
    {
        // The saver is destroyed when this constructor returns, while the view it added stays in
        // the panel, so every later paint runs without it.
        Quorvel saver(nullptr, 0);
        saver.StartConfig(view.get());
        credits = view->ChildAt(view->CountChildren() - 1);
    }

    std::vector<test::Drawn> Paint()
    {
        // Without this the result would mix calls from earlier paints. The vector is returned by
        // value, so a test can keep one paint while making the next.
        spy.drawn.clear();
        kit::PaintChildren(view.get(), view->Bounds());
        return spy.drawn;
    }

    // Declared before view, so it exists when its address goes to MakeTopView and is destroyed
    // only after the view.
    test::Spy spy;
    std::unique_ptr<BView> view;
    BView* credits = nullptr;
};

// Only the size is set on a default BFont, so the metrics fit a view whose font differs from the
// default in size alone. The test that sets shear and rotation compares two paints instead.
font_height HeightAt(float size)
{
    BFont font;
    font.SetSize(size);
    font_height height;
    font.GetHeight(&height);
    return height;
}

float WidthAt(float size, const char* text)
{
    BFont font;
    font.SetSize(size);
    return font.StringWidth(text);
}

// Checks one paint of the credits view against the layout rules, for the
// view's font size s and the bounds it had while drawing.
void ExpectLayout(const std::vector<test::Drawn>& drawn, float s, BRect bounds)
{
    // A failed ASSERT leaves this helper but not the test that called it; here it guards the
    // access to drawn[0].
    ASSERT_FALSE(drawn.empty());
    // The whole view in the panel colour, first.
    EXPECT_EQ(drawn[0].kind, test::Drawn::kRect);
    EXPECT_EQ(drawn[0].rect.left, bounds.left);
    EXPECT_EQ(drawn[0].rect.top, bounds.top);
    EXPECT_EQ(drawn[0].rect.right, bounds.right);
    EXPECT_EQ(drawn[0].rect.bottom, bounds.bottom);
    EXPECT_EQ(test::Rgba(drawn[0].color), 0xd8d8d8ffu);

    std::vector<test::Drawn> lines;
    for (const test::Drawn& d : drawn) {
        if (d.kind == test::Drawn::kText)
            lines.push_back(d);
    }
    ASSERT_EQ(lines.size(), 3u);
    const char* texts[3] = {kTitle, kVersion, kAuthor};
    // The title is drawn 10 larger than the view's font: for s = 12 the sizes are 22, 12 and 12.
    const float sizes[3] = {s + 10, s, s};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(lines[i].text, texts[i]);
        EXPECT_EQ(lines[i].size, sizes[i]);
        EXPECT_EQ(test::Rgba(lines[i].color), 0x000000ffu);
        // Centred on the right edge alone.
        EXPECT_NEAR(lines[i].pen.x, 0.5f * bounds.right - 0.5f * WidthAt(sizes[i], texts[i]),
                    kTolerance);
    }

    font_height small = HeightAt(s);
    font_height large = HeightAt(s + 10);
    float room = 2 * (small.ascent + small.descent);
    // The title's pen sits at half the height the three lines leave over. With a span of 299, a
    // room of 30 and a title height of 26 that is (299 - 30 - 26) / 2 = 121.5.
    EXPECT_NEAR(lines[0].pen.y,
                (bounds.bottom - bounds.top - room - large.ascent - large.descent) * 0.5f,
                kTolerance);
    EXPECT_NEAR(lines[1].pen.y - lines[0].pen.y, large.ascent + large.descent, kTolerance);
    EXPECT_NEAR(lines[2].pen.y - lines[1].pen.y, small.ascent + small.descent, kTolerance);
}

TEST(CreditsView, StartConfigAddsItAsThePanelsLastChild)
{
    test::Spy spy;
    std::unique_ptr<BView> panel(kit::MakeTopView(320, 200, "Settings", &spy));
    // With a child already there, the test can tell that the credits view is appended after it.
    panel->AddChild(new BView(BRect(0, 0, 9, 9), "earlier", B_FOLLOW_NONE, 0));
    Quorvel saver(nullptr, 0);
    saver.StartConfig(panel.get());

    ASSERT_EQ(panel->CountChildren(), 2);
    BView* credits = panel->ChildAt(1);
    EXPECT_STREQ(credits->Name(), "Credits");
    EXPECT_EQ(credits->ResizingMode(), 0x1234u);
    EXPECT_EQ(credits->Flags(), 0x20000000u);
    EXPECT_EQ(credits->Parent(), panel.get());
    BRect frame = credits->Frame();
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    // Right and bottom are the last pixels inside, so 320 by 200 ends at 319 and 199.
    EXPECT_EQ(frame.right, 319);
    EXPECT_EQ(frame.bottom, 199);
}

struct LayoutCase {
    int32 width;
    int32 height;
    float fontSize;     // the credits view's own font size
    bool narrow;        // the author line is wider than the view: negative x
    bool low;           // the block is taller than the view: negative y
};

// googletest finds this by argument-dependent lookup, so it must share LayoutCase's namespace. The
// first case prints as 400x300@12.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height << "@" << c.fontSize;
}

class CreditsLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(CreditsLayout, FollowsTheFontsMetrics)
{
    const LayoutCase& c = GetParam();
    Panel panel(c.width, c.height);
    // Cases at 12 leave the font untouched, so they also check the size the view is installed
    // with.
    if (c.fontSize != 12)
        panel.credits->SetFontSize(c.fontSize);
    std::vector<test::Drawn> drawn = panel.Paint();
    ExpectLayout(drawn, c.fontSize, panel.credits->Bounds());

    std::vector<test::Drawn> lines = panel.spy.Texts();
    ASSERT_EQ(lines.size(), 3u);
    // Comparing the sign with the flag proves that each case really overflows, or really fits. At
    // 1x1 the bounds end at 0, so both the author's x and the title's y fall below zero.
    EXPECT_EQ(lines[2].pen.x < 0, c.narrow);
    EXPECT_EQ(lines[0].pen.y < 0, c.low);
}

INSTANTIATE_TEST_SUITE_P(Panels, CreditsLayout,
                         testing::Values(LayoutCase{400, 300, 12, false, false},
                                         LayoutCase{640, 200, 20, false, false},
                                         LayoutCase{120, 80, 12, true, false},
                                         LayoutCase{1, 1, 12, true, true}));

TEST(CreditsView, ResizedWithThePanelItRecentresOnTheNextDraw)
{
    Panel panel(400, 300);
    panel.Paint();
    std::vector<test::Drawn> before = panel.spy.Texts();
    ASSERT_EQ(before.size(), 3u);

    // Width and height both change, so both pen coordinates have to move.
    kit::ResizeTopView(panel.view.get(), 640, 200);
    BRect bounds = panel.credits->Bounds();
    EXPECT_EQ(bounds.right, 639);
    EXPECT_EQ(bounds.bottom, 199);
    std::vector<test::Drawn> after = panel.Paint();
    ExpectLayout(after, 12, bounds);
    std::vector<test::Drawn> lines = panel.spy.Texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].pen.x, before[0].pen.x);
    EXPECT_NE(lines[0].pen.y, before[0].pen.y);
}

TEST(CreditsView, LeavesTheViewsFontAsItWasSoDrawsRepeat)
{
    Panel panel(400, 300);
    // A font unlike the default in every property the view keeps.
    BFont font;
    font.SetSize(15);
    font.SetShear(60);
    font.SetRotation(10);
    font.SetFlags(3);
    panel.credits->SetFont(&font, B_FONT_ALL);

    std::vector<test::Drawn> first = panel.Paint();
    BFont after;
    panel.credits->GetFont(&after);
    EXPECT_EQ(after.Size(), 15);
    EXPECT_EQ(after.Shear(), 60);
    EXPECT_EQ(after.Rotation(), 10);
    EXPECT_EQ(after.Flags(), 3u);
    EXPECT_EQ(after.FamilyAndStyle(), font.FamilyAndStyle());

    std::vector<test::Drawn> second = panel.Paint();
    ASSERT_EQ(first.size(), second.size());
    // The title needs a size 10 above the view's 15; if a paint left that 25 behind, the second
    // would differ from the first.
    for (size_t i = 0; i < first.size(); i++)
        EXPECT_TRUE(test::Same(first[i], second[i])) << "call " << i;
}

}  // namespace
