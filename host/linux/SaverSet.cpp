#include "host/linux/SaverSet.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kit/Trace.h"
#include "tools/AtomicFile.h"
#include "tools/Values.h"

namespace host {

namespace {

// One output of a set and the saver shown on it, with the trace of its own.
struct Seat {
    OutputSet::Member member;
    RunSettings settings;
    int64_t clock = 0;  // seconds its saver's clock runs ahead, its own in the set
    std::unique_ptr<BScreenSaver> saver;
    files::AtomicFile traceFile;
    std::unique_ptr<kit::Trace> trace;
    std::unique_ptr<SaverRun> run;
};

// A file per output cannot be made of a stream or a device.
bool NamesAFile(const std::string& path)
{
    struct stat status;
    if (files::StandardStream(path) >= 0)
        return false;
    return stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

class SaverSet {
public:
    SaverSet(const SaverMaker& make, const RunSettings& settings, const std::string& traceName)
        : fMake(make), fSettings(settings), fTraceName(traceName)
    {
    }

    ~SaverSet()
    {
        for (auto& seat : fSeats)
            seat->run->Stop();
    }

    bool Empty() const { return fSeats.empty(); }

    // A saver for each member that joined; false with the status and reason.
    bool Add(std::vector<OutputSet::Member> joined, int status, int* result, std::string* error)
    {
        for (OutputSet::Member& member : joined) {
            auto seat = std::make_unique<host::Seat>();
            seat->member = std::move(member);
            seat->settings = fSettings;
            Distinguish(*seat);
            if (!fTraceName.empty()) {
                if (!seat->traceFile.Open(MemberPath(fTraceName, seat->member.name),
                                          error)) {
                    *result = status;
                    return false;
                }
                seat->trace = std::make_unique<kit::Trace>(seat->traceFile.File());
            }
            seat->settings.trace = seat->trace.get();
            seat->saver = fMake(error);
            if (!seat->saver) {
                *result = status;
                return false;
            }
            seat->run = std::make_unique<SaverRun>(seat->saver.get(), *seat->member.output,
                                                   seat->settings, seat->clock);
            fSeats.push_back(std::move(seat));
            if (!fSeats.back()->run->Start(error)) {
                *result = fSeats.back()->run->Result();
                return false;
            }
        }
        return true;
    }

    // One frame on every output; false when the run is to end.
    bool Round(int* result, std::string* error)
    {
        for (size_t k = 0; k < fSeats.size();) {
            host::Seat& seat = *fSeats[k];
            if (seat.run->Step(error)) {
                k++;
                continue;
            }
            if (!seat.run->Left()) {
                *result = seat.run->Result();
                return false;
            }
            // Gone with its output: what it showed is whole.
            seat.run->Stop();
            if (!Finish(seat, result, error))
                return false;
            fSeats.erase(fSeats.begin() + std::ptrdiff_t(k));
        }
        return true;
    }

    // The run ended as asked: every output closed, every trace written.
    bool Close(int* result, std::string* error)
    {
        for (auto& seat : fSeats) {
            seat->run->Stop();
            if (!Finish(*seat, result, error))
                return false;
        }
        fSeats.clear();
        return true;
    }

private:
    bool Finish(host::Seat& seat, int* result, std::string* error)
    {
        if (!seat.member.output->Close(error) ||
            (seat.traceFile.IsOpen() && !seat.traceFile.Commit(error))) {
            *result = 1;
            return false;
        }
        return true;
    }

    // Outputs plugged in later may take the place, or the name, of one still
    // shown: each saver keeps a clock and a file of its own, its output's
    // ClockAhead or the next one free.
    void Distinguish(host::Seat& seat)
    {
        auto clockTaken = [&](int64_t clock) {
            return std::any_of(fSeats.begin(), fSeats.end(),
                               [&](const auto& other) { return other->clock == clock; });
        };
        seat.clock = seat.member.output->ClockAhead();
        int64_t ahead = 0;
        while (clockTaken(seat.clock + ahead))
            ahead++;
        seat.clock += ahead;
        std::string& name = seat.member.name;
        const std::string base = name;
        for (int n = 2; fNames.count(name) != 0; n++)
            name = base + "-" + std::to_string(n);
        fNames.insert(name);
    }

    const SaverMaker& fMake;
    const RunSettings& fSettings;
    const std::string& fTraceName;
    std::vector<std::unique_ptr<host::Seat>> fSeats;
    std::set<std::string> fNames;
};

}  // namespace

int RunSaverSet(OutputSet& set, const SaverMaker& make, const RunSettings& settings,
                const std::string& traceName, std::string* error)
{
    if (!traceName.empty() && !NamesAFile(traceName)) {
        *error = "option --trace: each output's saver writes a file of its own, named after "
                 "its output; '" + rsrc::Printable(traceName) + "' is not a file";
        return 2;
    }
    SaverSet savers(make, settings, traceName);
    int result = 0;
    std::vector<OutputSet::Member> joined;
    // What fails before the first frame fails the start.
    if (!set.Join(&joined, error))
        return 2;
    if (!savers.Add(std::move(joined), 2, &result, error))
        return result;
    for (int64_t round = 0; settings.frames < 0 || round < settings.frames; round++) {
        if (round > 0) {
            joined.clear();
            if (!set.Join(&joined, error))
                return 1;
            if (!savers.Add(std::move(joined), 1, &result, error))
                return result;
        }
        if (savers.Empty()) {
            OutputEvents events = set.Idle();
            if (events.failed) {
                *error = events.error;
                return events.status;
            }
            if (events.quit)
                break;
            continue;
        }
        if (!savers.Round(&result, error)) {
            if (result != 0)
                return result;
            break;
        }
    }
    return savers.Close(&result, error) ? 0 : result;
}

}  // namespace host
