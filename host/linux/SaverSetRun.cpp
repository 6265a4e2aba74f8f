#include "host/linux/SaverSetRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "host/core/SaverSet.h"
#include "kit/Trace.h"
#include "tools/AtomicFile.h"
#include "tools/Values.h"

namespace host {

namespace {

// An output of the set with a saver on it, and the trace of its own.
struct Shown {
    OutputSet::Member member;
    files::AtomicFile traceFile;
    std::unique_ptr<kit::Trace> trace;
};

// A file per output cannot be made of a stream or a device.
bool NamesAFile(const std::string& path)
{
    struct stat status;
    if (files::StandardStream(path) >= 0)
        return false;
    return stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

// The output closed and its trace written: what it showed is whole.
bool Finish(Shown& shown, std::string* error)
{
    return shown.member.output->Close(error) &&
           (!shown.traceFile.IsOpen() || shown.traceFile.Commit(error));
}

// The run of the savers on a set of outputs, a round at a time: outputs
// that join are given a seat, outputs that leave are closed and their
// traces written, until the frames asked for are drawn, a quit or a failure.
class SetRun {
public:
    SetRun(OutputSet& set, const SaverMaker& make, const RunSettings& settings,
           const std::string& traceName)
        : fSet(set), fMake(make), fTraceName(traceName), fFrames(settings.frames),
          fSavers(settings)
    {
    }

    int Run(std::string* error);

private:
    int SeatJoined(int failed, std::string* error);
    int Seat(OutputSet::Member member, int failed, std::string* error);
    std::string OwnName(const std::string& name);
    bool FinishLeft(const std::vector<Output*>& left, std::string* error);
    bool FinishAll(std::string* error);

    OutputSet& fSet;
    const SaverMaker& fMake;
    const std::string& fTraceName;
    const int64_t fFrames;
    std::set<std::string> fNames;
    // Before the savers: the outputs outlive the seats on them.
    std::vector<std::unique_ptr<Shown>> fShown;
    SaverSet fSavers;
};

// 0 when the run ended as asked, else the status to exit with.
int SetRun::Run(std::string* error)
{
    // What fails before the first frame fails the start.
    if (int status = SeatJoined(2, error); status != 0)
        return status;
    for (int64_t round = 0; fFrames < 0 || round < fFrames; round++) {
        if (round > 0) {
            if (int status = SeatJoined(1, error); status != 0)
                return status;
        }
        if (fSavers.Empty()) {
            OutputEvents events = fSet.Idle();
            if (events.failed) {
                *error = events.error;
                return events.status;
            }
            if (events.quit)
                break;
            continue;
        }
        const SaverSet::Round done = fSavers.Step(error);
        if (!FinishLeft(done.left, error))
            return 1;
        if (done.ended) {
            if (done.status != 0)
                return done.status;
            break;
        }
    }
    return FinishAll(error) ? 0 : 1;
}

// A saver on each output that joined since the last round. 0, or the status
// to exit with: failed when the set's outputs, a trace or a saver cannot be
// had (2 before the first frame, 1 after it), 1 for a saver that does not
// start, as RunSaver's.
int SetRun::SeatJoined(int failed, std::string* error)
{
    std::vector<OutputSet::Member> joined;
    if (!fSet.Join(&joined, error))
        return failed;
    for (OutputSet::Member& member : joined) {
        if (int status = Seat(std::move(member), failed, error); status != 0)
            return status;
    }
    return 0;
}

int SetRun::Seat(OutputSet::Member member, int failed, std::string* error)
{
    auto shown = std::make_unique<Shown>();
    shown->member = std::move(member);
    shown->member.name = OwnName(shown->member.name);
    if (!fTraceName.empty()) {
        if (!shown->traceFile.Open(MemberPath(fTraceName, shown->member.name), error))
            return failed;
        shown->trace = std::make_unique<kit::Trace>(shown->traceFile.File());
    }
    std::unique_ptr<BScreenSaver> saver = fMake(error);
    if (!saver)
        return failed;
    Output& output = *shown->member.output;
    kit::Trace* trace = shown->trace.get();
    fShown.push_back(std::move(shown));
    return fSavers.Start(output, std::move(saver), trace, error) ? 0 : 1;
}

// Outputs plugged in later may have the name of one shown before: each
// keeps a name, and a file, of its own for the whole run.
std::string SetRun::OwnName(const std::string& name)
{
    std::string own = name;
    for (int n = 2; fNames.count(own) != 0; n++)
        own = name + "-" + std::to_string(n);
    fNames.insert(own);
    return own;
}

// Outputs gone, their savers with them: each is finished and let go.
bool SetRun::FinishLeft(const std::vector<Output*>& left, std::string* error)
{
    for (Output* output : left) {
        auto gone = std::find_if(fShown.begin(), fShown.end(), [&](const auto& shown) {
            return shown->member.output.get() == output;
        });
        if (!Finish(**gone, error))
            return false;
        fShown.erase(gone);
    }
    return true;
}

// The run ended as asked: every saver stopped, then every output finished.
bool SetRun::FinishAll(std::string* error)
{
    fSavers.Stop();
    for (const auto& shown : fShown) {
        if (!Finish(*shown, error))
            return false;
    }
    return true;
}

}  // namespace

int RunSaverSet(OutputSet& set, const SaverMaker& make, const RunSettings& settings,
                const std::string& traceName, std::string* error)
{
    if (!traceName.empty() && !NamesAFile(traceName)) {
        *error = "option --trace: each output's saver writes a file of its own, named after "
                 "its output; '" + rsrc::Printable(traceName) + "' is not a file";
        return 2;
    }
    return SetRun(set, make, settings, traceName).Run(error);
}

}  // namespace host
