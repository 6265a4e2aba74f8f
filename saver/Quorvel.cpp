#include "saver/Quorvel.h"

#include "config/CreditsView.h"

Quorvel::Quorvel(BMessage* message, image_id image)
    : BScreenSaver(message, image),
      // A host that skips frame 0 gets an empty table rather than garbage.
      fBloomCount(0)
{
}

Quorvel::~Quorvel()
{
}

status_t Quorvel::StartSaver(BView*, bool)
{
    SetTickSize(0);
    return B_OK;
}

void Quorvel::Draw(BView* view, int32 frame)
{
    if (frame == 0)
        SeedBlooms(view, fBlooms, fBloomCount);
    DrawFrame(view);
}

void Quorvel::StartConfig(BView* panel)
{
    panel->AddChild(new CreditsView(panel->Bounds(), "Credits"));
}

extern "C" BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image)
{
    return new Quorvel(message, image);
}

// Read by hosts that check which saver interface a module was built for.
extern "C" {
_EXPORT int32 saverVersionID = 0;
}
