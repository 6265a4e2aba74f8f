/*
 * Supplies the saver base class's defaults: most hooks do nothing, the two start-up checks
 * succeed, and the tick size and loop counts are only stored here for their getters.
 */
#include <ScreenSaver.h>

// Both arguments are ignored. The default tick is 50000 microseconds, or 20 ticks a second.
BScreenSaver::BScreenSaver(BMessage*, image_id)
    : fTickSize(50000), fLoopOnCount(0), fLoopOffCount(0), _reserved{}
{
}

BScreenSaver::~BScreenSaver()
{
}

status_t BScreenSaver::InitCheck()
{
    return B_OK;
}

status_t BScreenSaver::StartSaver(BView*, bool)
{
    return B_OK;
}

void BScreenSaver::StopSaver()
{
}

void BScreenSaver::Draw(BView*, int32)
{
}

void BScreenSaver::DirectConnected(direct_buffer_info*)
{
}

void BScreenSaver::DirectDraw(int32)
{
}

void BScreenSaver::StartConfig(BView*)
{
}

void BScreenSaver::StopConfig()
{
}

void BScreenSaver::SupplyInfo(BMessage*) const
{
}

void BScreenSaver::ModulesChanged(const BMessage*)
{
}

status_t BScreenSaver::SaveState(BMessage*) const
{
    // Unlike the other status hooks, this one fails unless overridden.
    return B_ERROR;
}

void BScreenSaver::SetTickSize(bigtime_t tickSize)
{
    // A negative size becomes 0: -5 stores 0, while 20000 is kept.
    fTickSize = tickSize < 0 ? 0 : tickSize;
}

bigtime_t BScreenSaver::TickSize() const
{
    return fTickSize;
}

void BScreenSaver::SetLoop(int32 onCount, int32 offCount)
{
    // Counts are stored unchecked, so negative values reach the getters unchanged.
    fLoopOnCount = onCount;
    fLoopOffCount = offCount;
}

int32 BScreenSaver::LoopOnCount() const
{
    return fLoopOnCount;
}

int32 BScreenSaver::LoopOffCount() const
{
    return fLoopOffCount;
}

void BScreenSaver::_ReservedScreenSaver1() {}
void BScreenSaver::_ReservedScreenSaver2() {}
void BScreenSaver::_ReservedScreenSaver3() {}
void BScreenSaver::_ReservedScreenSaver4() {}
void BScreenSaver::_ReservedScreenSaver5() {}
void BScreenSaver::_ReservedScreenSaver6() {}
void BScreenSaver::_ReservedScreenSaver7() {}
void BScreenSaver::_ReservedScreenSaver8() {}
