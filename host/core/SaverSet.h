// Savers stepped together, one on each of several outputs (every monitor,
// every output of the overlay), each in a seat of its own: the output it is
// shown on, the saver, its run, and the seconds its clock runs ahead, which
// the set chooses so that no two seats read the same clock. A seat whose
// output leaves is dropped while the others go on.
#pragma once

#include <ScreenSaver.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Output.h"
#include "host/core/RunLoop.h"

namespace kit {
class Trace;
}

namespace host {

class SaverSet {
public:
    // What a round of frames came to.
    struct Round {
        // Outputs that left (unplugged): their savers are stopped and gone
        // from the set, the others stepped on. Each is its owner's to close.
        std::vector<Output*> left;
        // The run is to end, and the seats after the one that said so were
        // not stepped: its output said quit (status 0) or failed (the status
        // of the run, and the error, say why).
        bool ended = false;
        int status = 0;
    };

    // Every saver runs with these settings, but for its clock and trace.
    explicit SaverSet(const RunSettings& settings);
    // Stops every saver still seated (each seat's run does as it goes).
    ~SaverSet();
    SaverSet(const SaverSet&) = delete;
    SaverSet& operator=(const SaverSet&) = delete;

    // Seats saver on output (open, and kept open while seated) and starts
    // it. Its clock runs output.ClockAhead() seconds ahead, or the next
    // second after that no seat's clock takes; its calls go to trace (none
    // when nullptr). False with the reason when the saver did not start; it
    // is not seated.
    bool Start(Output& output, std::unique_ptr<BScreenSaver> saver, kit::Trace* trace,
               std::string* error);
    // One frame on every seat, in the order they were started.
    Round Step(std::string* error);
    // StopSaver on every seat, once: nothing is drawn or traced after this.
    void Stop();

    bool Empty() const { return fSeats.empty(); }
    // True once every seat has drawn the frames asked for; never when no
    // end was asked for.
    bool Finished() const;
    // The longest tick any saver asks for, in microseconds (0: none asks),
    // for a host that paces the set itself.
    bigtime_t LongestTick() const;

private:
    struct Seat;

    int64_t FreeClock(int64_t asked) const;
    void Drop(const std::vector<Output*>& gone);

    RunSettings fSettings;
    std::vector<std::unique_ptr<Seat>> fSeats;
};

}  // namespace host
