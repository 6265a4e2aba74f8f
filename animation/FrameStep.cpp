/*
 * Advances each bloom by one frame and paints it. DrawFrame waits for the vertical retrace, then
 * takes the blooms one at a time: StepBloom updates position, angles and radii in place, and
 * DrawPetals only reads them. The step has to come first, since SeedBlooms leaves spread and the
 * three radii unset. Nothing here clears the view, so outlines that no later petal covers stay on
 * it.
 */
#include <Screen.h>
#include <View.h>

#include <cmath>

#include "saver/Quorvel.h"

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

float Radians(double degrees)
{
    return float(degrees * kDegToRad);
}

BPoint Corner(const bloom& b, float angle, double radius)
{
    return BPoint(float(double(b.x) + double(cosf(angle)) * radius),
                  float(double(b.y) + double(sinf(angle)) * radius));
}

}  // namespace

void Quorvel::DrawFrame(BView* view)
{
    BScreen screen(B_MAIN_SCREEN_ID);
    screen.WaitForRetrace();

    for (int32 i = 0; i < fBloomCount && i < kBloomSlots; i++) {
        StepBloom(fBlooms[i], view);
        DrawPetals(fBlooms[i], view);
    }
}

void Quorvel::StepBloom(bloom& b, BView* view)
{
    b.x = float(double(b.x) + double(b.dx));
    b.y = float(double(b.y) + double(b.dy));

    // Reflect only while still moving outwards, so a centre that is already
    // turning back is not caught flipping on the edge.
    BRect bounds = view->Bounds();
    if ((b.x < 0 && b.dx < 0) || (b.x > bounds.right - bounds.left && b.dx > 0))
        b.dx = -b.dx;
    bounds = view->Bounds();
    if ((b.y < 0 && b.dy < 0) || (b.y > bounds.bottom - bounds.top && b.dy > 0))
        b.dy = -b.dy;

    // The petal width follows the phase of the previous frame.
    float s = Radians(b.phase);
    // At phase 30 with 6 petals this is 0.5 * 180 / 6 = 15 degrees to each side; at phase 90 it is
    // 30, and neighbouring petals, 60 apart, meet at their side corners.
    b.spread = float(double(fabsf(sinf(s))) * 180.0 / b.petal_count);

    b.phase = float(fmod(double(b.phase) + 1, 360.0));
    b.color.hue = b.phase;

    float m = fabsf(sinf(Radians(b.phase)));
    // The + 1 keeps each length from shrinking to nothing when m is near 0, at phase 0 and 180.
    b.hub_radius = float(double(m) * b.hub_amplitude + 1);
    b.shoulder_radius = float(double(m) * b.shoulder_amplitude + 1);
    b.tip_radius = float(double(m) * b.tip_amplitude + 1);
}

void Quorvel::DrawPetals(const bloom& b, BView* view)
{
    const int32 n = b.petal_count;
    const rgb_color outline = hsv_to_rgb(b.color);
    const double r1 = b.hub_radius;
    const double r2 = r1 + double(b.shoulder_radius);
    const double r3 = r2 + double(b.tip_radius);

    BPoint corners[4];
    for (int32 k = 1; k <= n; k++) {
        float theta = float(360.0 / n * k + double(b.phase));
        float rho = Radians(theta);
        float rhoMinus = Radians(double(theta) - double(b.spread));
        float rhoPlus = Radians(double(theta) + double(b.spread));

        corners[0] = Corner(b, rho, r1);
        corners[1] = Corner(b, rhoMinus, r2);
        corners[2] = Corner(b, rho, r3);
        corners[3] = Corner(b, rhoPlus, r2);

        // Black hides what lies under the kite; the outline follows so that its own fill does not
        // cover it.
        view->SetHighColor(kBlack);
        view->FillPolygon(corners, 4, B_SOLID_HIGH);
        view->SetHighColor(outline);
        view->StrokePolygon(corners, 4, true, B_SOLID_HIGH);
    }
}
