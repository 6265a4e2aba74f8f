#include <View.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "saver/Quorvel.h"

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

// A view extent as the integer divisor of a draw. A view less than one unit
// wide or high would divide by zero; 1 keeps the draws in step instead.
int32 Divisor(float extent)
{
    double whole = std::trunc(double(extent));
    if (!(whole >= double(INT32_MIN) + 1 && whole <= double(INT32_MAX)))
        return 1;
    int32 divisor = int32(whole);
    return divisor == 0 ? 1 : divisor;
}

int32 Width(BView* view)
{
    BRect bounds = view->Bounds();
    return Divisor(bounds.right - bounds.left);
}

int32 Height(BView* view)
{
    BRect bounds = view->Bounds();
    return Divisor(bounds.bottom - bounds.top);
}

// A velocity: (extent / scale) times a draw in -4 ... 4, truncated, never 0.
float Velocity(float extent, double scale)
{
    int a = rand();
    int b = rand();
    int k = a % 5 - b % 5;
    double velocity = std::trunc(double(extent) / scale * k);
    return velocity == 0 ? 1.0f : float(velocity);
}

}  // namespace

void Quorvel::SeedBlooms(BView* view, bloom* blooms, int32& count)
{
    srand(time(NULL));

    view->SetHighColor(kBlack);
    view->FillRect(view->Bounds(), B_SOLID_HIGH);

    count = rand() % 4 + 1;
    for (int32 i = 0; i < count; i++) {
        bloom& b = blooms[i];
        b.x = float(rand() % Width(view));
        b.y = float(rand() % Height(view));
        BRect bounds = view->Bounds();
        b.dx = Velocity(bounds.right - bounds.left, 800.0);
        bounds = view->Bounds();
        b.dy = Velocity(bounds.bottom - bounds.top, 600.0);
        b.phase = float(rand() % 360);
        b.hub_amplitude = float((rand() % Width(view)) / 50 + 1);
        b.shoulder_amplitude = float((rand() % Width(view)) / 20 + 10);
        b.tip_amplitude = float((rand() % Width(view)) / 10 + 1);
        b.petal_count = rand() % 10 + 2;
        b.color.hue = b.phase;
        b.color.saturation = float((rand() % 50) / 100.0 + 0.3);
        b.color.value = float((rand() % 30) / 100.0 + 0.7);
        b.color.alpha = 1.0f;
    }
}
