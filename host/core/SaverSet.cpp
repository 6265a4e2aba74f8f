#include "host/core/SaverSet.h"

#include <algorithm>
#include <utility>

namespace host {

// One saver on one output.
struct SaverSet::Seat {
    Seat(Output& output, int64_t clock, std::unique_ptr<BScreenSaver> saver)
        : output(output), clock(clock), saver(std::move(saver))
    {
    }

    Output& output;
    int64_t clock;  // seconds its saver's clock runs ahead, its own in the set
    std::unique_ptr<BScreenSaver> saver;
    std::unique_ptr<SaverRun> run;  // ends (stopping the saver) before the saver does
};

SaverSet::SaverSet(const RunSettings& settings) : fSettings(settings)
{
}

// Each seat's run stops its saver as it goes.
SaverSet::~SaverSet() = default;

bool SaverSet::Start(Output& output, std::unique_ptr<BScreenSaver> saver, kit::Trace* trace,
                     std::string* error)
{
    auto seat = std::make_unique<Seat>(output, FreeClock(output.ClockAhead()), std::move(saver));
    RunSettings settings = fSettings;
    settings.trace = trace;
    seat->run = std::make_unique<SaverRun>(seat->saver.get(), output, settings, seat->clock);
    if (!seat->run->Start(error))
        return false;
    fSeats.push_back(std::move(seat));
    return true;
}

SaverSet::Round SaverSet::Step(std::string* error)
{
    Round round;
    for (const auto& seat : fSeats) {
        if (seat->run->Step(error))
            continue;
        if (!seat->run->Left()) {
            round.ended = true;
            round.status = seat->run->Result();
            break;
        }
        round.left.push_back(&seat->output);
    }
    Drop(round.left);
    return round;
}

void SaverSet::Stop()
{
    for (const auto& seat : fSeats)
        seat->run->Stop();
}

bool SaverSet::Finished() const
{
    return fSettings.frames >= 0 &&
           std::all_of(fSeats.begin(), fSeats.end(),
                       [](const auto& seat) { return seat->run->Finished(); });
}

bigtime_t SaverSet::LongestTick() const
{
    bigtime_t longest = 0;
    for (const auto& seat : fSeats)
        longest = std::max(longest, seat->run->TickSize());
    return longest;
}

// Outputs plugged in later may take the place of one still shown, and ask
// for its clock.
int64_t SaverSet::FreeClock(int64_t asked) const
{
    auto taken = [&](int64_t clock) {
        return std::any_of(fSeats.begin(), fSeats.end(),
                           [&](const auto& seat) { return seat->clock == clock; });
    };
    int64_t clock = asked;
    while (taken(clock))
        clock++;
    return clock;
}

void SaverSet::Drop(const std::vector<Output*>& gone)
{
    std::erase_if(fSeats, [&](const auto& seat) {
        return std::find(gone.begin(), gone.end(), &seat->output) != gone.end();
    });
}

}  // namespace host
