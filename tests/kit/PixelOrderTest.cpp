// A frame buffer in the browser's canvas order holds the same picture as one
// in the usual order, whatever draws it: every byte R, G, B, A where the
// other has its 0xAARRGGBB word.
#include <gtest/gtest.h>

#include <View.h>

#include <cstring>
#include <memory>
#include <set>

#include "kit/ViewHost.h"
#include "kit/cairo/CairoTarget.h"

namespace {

// Solid and patterned fills, outlines, text, and a resize between them, in
// colours whose red and blue differ.
void DrawScene(kit::CairoTarget& target)
{
    std::unique_ptr<BView> view(kit::MakeTopView(target.Width(), target.Height(), "scene", &target));
    view->SetHighColor(rgb_color{200, 40, 10, 255});
    view->FillRect(BRect(3, 4, 40, 30));
    view->SetHighColor(rgb_color{20, 90, 230, 255});
    view->SetLowColor(rgb_color{250, 180, 0, 255});
    view->FillRect(BRect(30, 20, 70, 50), B_MIXED_COLORS);
    const BPoint kite[4] = {BPoint(60.3f, 5.6f), BPoint(85.1f, 30.2f), BPoint(62.7f, 58.9f),
                            BPoint(41.4f, 28.8f)};
    view->SetHighColor(rgb_color{255, 128, 64, 255});
    view->FillPolygon(kite, 4);
    view->SetHighColor(rgb_color{0, 255, 140, 255});
    view->StrokePolygon(kite, 4, true);
    view->SetHighColor(rgb_color{230, 60, 250, 255});
    view->SetFontSize(18);
    view->MovePenTo(5.25f, 52.5f);
    view->DrawString("Quorvels");
    view.reset();

    ASSERT_TRUE(target.Resize(110, 70));
    view.reset(kit::MakeTopView(target.Width(), target.Height(), "scene", &target));
    const BPoint far[3] = {BPoint(92.5f, 40.2f), BPoint(108.3f, 66.6f), BPoint(80.1f, 69.0f)};
    view->SetHighColor(rgb_color{90, 10, 180, 255});
    view->FillPolygon(far, 3);
}

// The scene's colours and black: anything else is a smoothed edge's or a
// glyph's pixel.
const std::set<uint32> kSolid = {0x000000, 0xc8280a, 0x145ae6, 0xfab400, 0xff8040,
                                 0x00ff8c, 0xe63cfa, 0x5a0ab4};

TEST(PixelOrder, CanvasOrderHoldsTheSamePictureAliasedAndSmoothed)
{
    for (bool antialias : {false, true}) {
        kit::CairoTarget usual(96, 64, antialias);
        kit::CairoTarget canvas(96, 64, antialias, nullptr, kit::PixelOrder::Rgba);
        ASSERT_TRUE(usual.Ok() && canvas.Ok());
        EXPECT_EQ(usual.Order(), kit::PixelOrder::Argb);
        EXPECT_EQ(canvas.Order(), kit::PixelOrder::Rgba);
        DrawScene(usual);
        DrawScene(canvas);
        ASSERT_EQ(canvas.Width(), usual.Width());
        ASSERT_EQ(canvas.Stride(), usual.Stride());

        int differ = 0, coloured = 0, blended = 0;
        for (int32 y = 0; y < usual.Height(); y++) {
            for (int32 x = 0; x < usual.Width(); x++) {
                uint32 word;
                std::memcpy(&word, usual.Data() + y * usual.Stride() + 4 * x, 4);
                const unsigned char* bytes = canvas.Data() + y * canvas.Stride() + 4 * x;
                const unsigned char want[4] = {uint8(word >> 16), uint8(word >> 8), uint8(word),
                                               uint8(word >> 24)};
                if (std::memcmp(bytes, want, 4) != 0 && differ++ < 5)
                    ADD_FAILURE() << "antialias " << antialias << ": pixel " << x << "," << y;
                coloured += want[0] != want[2];
                blended += !kSolid.count(word & 0xffffff);
            }
        }
        EXPECT_EQ(differ, 0) << "antialias " << antialias;
        EXPECT_GT(coloured, 2000);
        EXPECT_GT(blended, 20) << "text's partial pixels are among those compared";
    }
}

}  // namespace
