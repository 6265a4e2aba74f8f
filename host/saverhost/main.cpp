// saverhost: the screen-saver host. It loads a module and drives it the way
// the platform's host does, on a window, the root window, or headless.
//
//   main
//   ├─ ParseOptions                 bad arguments: one line, exit 2
//   ├─ --info: ShowInfo(module)     the file's identity, nothing run
//   ├─ LoadModuleFile               checked, dlopen, find instantiate_screen_saver
//   ├─ Module::Instantiate          instantiate_screen_saver(message, image)
//   ├─ Output::Open                 frame buffer; window or root when shown
//   │  or OutputSet::Open           every output: RunSaverSet, a saver on each
//   ├─ RunSaver                     StartSaver(view, preview)
//   │    └─ per frame               Poll → Draw(view, frame) → Present
//   │  or RunConfig                 StartConfig(panel) → paint children
//   ├─ Output::Close                headless: PNG written whole
//   ├─ delete saver
//   └─ ~Module                      dlclose
#include <Message.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/AtomicFile.h"
#include "tools/Values.h"
#include "host/saverhost/DisplayOutput.h"
#include "host/headless/HeadlessOutput.h"
#include "host/linux/Info.h"
#include "host/linux/ElfModule.h"
#include "host/linux/FixedOutputSet.h"
#include "host/linux/MonoOutput.h"
#include "host/linux/Options.h"
#include "host/linux/Progress.h"
#include "host/record/Recording.h"
#include "host/core/RunLoop.h"
#include "host/linux/SaverSetRun.h"
#include "host/linux/Signals.h"
#include "kit/Trace.h"
#include "kit/FontService.h"

namespace {

const char* sProgram = "saverhost";

int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", sProgram, message.c_str());
    return status;
}

// What was asked but is not honoured, a line each; quoting what was typed.
void Note(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s: %s\n", sProgram, rsrc::Printable(note).c_str());
}

// What the options ask of a run: frames, preview, the --seed clock; a
// headless settings panel is painted once.
host::RunSettings SettingsFor(const host::Options& options)
{
    host::RunRequest request;
    if (options.seedGiven)
        request.seed = options.seed;
    request.frames = options.frames;
    request.preview = options.mode == host::Mode::Preview;
    host::RunSettings settings = host::RunSettingsFor(request);
    settings.once = options.mode == host::Mode::Headless;
    return settings;
}

// --help or --version on standard output.
int PrintHelpOrVersion(const host::Options& options)
{
    const std::string text =
        options.help ? host::Usage(sProgram) : host::VersionLine(sProgram) + "\n";
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        return Fail(1, std::string("cannot write standard output: ") + std::strerror(errno));
    return 0;
}

// A saver of its own on each output of a set: every output, as outputs come
// and go, or the two windows of -pair.
int RunSet(host::OutputSet& set, host::Module& module, const host::Options& options)
{
    std::string error;
    if (!set.Open(&error))
        return Fail(2, error);
    host::RunSettings settings = SettingsFor(options);
    host::SaverMaker make = [&](std::string* why) {
        BMessage message;
        return std::unique_ptr<BScreenSaver>(module.Instantiate(&message, why));
    };
    int status = host::RunSaverSet(set, make, settings, options.trace, &error);
    return status == 0 ? 0 : Fail(status, error);
}

// Where a run is shown: one output, or a set of them (every output, -pair's
// two windows). What the outputs cannot honour is noted once they are made.
struct Shown {
    std::unique_ptr<host::Output> output;
    std::unique_ptr<host::OutputSet> set;
};

bool MakeOutputs(const host::Options& options, Shown* shown, std::string* error)
{
    std::vector<std::string> notes;
    if (host::CoversEveryOutput(options)) {
        shown->set = host::MakeDisplayOutputSet(options, &notes);
    } else if (options.mode == host::Mode::Headless) {
        host::NoteStockOptions(options, false, &notes);
        shown->output = std::make_unique<host::HeadlessOutput>(
            options.width, options.height, options.antialias, options.png, options.rate);
        if (options.mono)
            shown->output = host::AddMono(std::move(shown->output), host::MonoForeground(),
                                          host::MonoBackground());
    } else {
        std::vector<std::unique_ptr<host::Output>> outputs =
            host::MakeDisplayOutputs(options, &notes, error);
        if (outputs.empty())
            return false;
        if (outputs.size() > 1) {
            std::vector<host::OutputSet::Member> members;
            for (size_t k = 0; k < outputs.size(); k++)
                members.push_back({std::move(outputs[k]), k == 0 ? "left" : "right"});
            shown->set = std::make_unique<host::FixedOutputSet>(std::move(members));
        } else {
            shown->output = std::move(outputs[0]);
        }
    }
    Note(notes);
    return true;
}

// One saver (or its settings panel) on one output: recorded and reported on
// when asked, its trace and the output's files written whole or not at all.
int RunOne(std::unique_ptr<host::Output> output, host::Module& module,
           const host::Options& options)
{
    const bool headless = options.mode == host::Mode::Headless;
    std::string error;
    if (!options.record.empty()) {
        output = host::AddRecording(std::move(output), options, sProgram, &error);
        if (!output)
            return Fail(2, error);
    }
    output = host::AddProgress(std::move(output), options);

    // Opening a FIFO waits for its reader; a stop cuts that wait short.
    files::AtomicFile traceFile;
    if (!options.trace.empty() && !traceFile.Open(options.trace, &error))
        return host::StopRequested() ? host::StopStatus() : Fail(2, error);

    BMessage message;
    std::unique_ptr<BScreenSaver> saver(module.Instantiate(&message, &error));
    if (!saver)
        return Fail(2, error);
    if (!output->Open(&error))
        return host::StopRequested() ? host::StopStatus() : Fail(2, error);

    int status;
    {
        std::unique_ptr<kit::Trace> trace;
        if (traceFile.IsOpen())
            trace = std::make_unique<kit::Trace>(traceFile.File());

        host::RunSettings settings = SettingsFor(options);
        settings.trace = trace.get();
        status = options.config ? host::RunConfig(saver.get(), *output, settings, &error)
                                : host::RunSaver(saver.get(), *output, settings, &error);
    }
    // A failed or stopped run leaves no files: the output is dropped, not
    // closed. Only a clip of a display that went away keeps what it saw.
    if (status != 0) {
        Fail(status, error);
        std::string kept;
        if (!headless && !options.record.empty() && host::KeepRecording(*output, &kept))
            Fail(status, kept);
        return status;
    }
    if (headless && host::StopRequested())
        return host::StopStatus();
    if (!output->Close(&error))
        return headless && host::StopRequested() ? host::StopStatus() : Fail(1, error);
    if (headless && host::StopRequested())
        return host::StopStatus();
    if (traceFile.IsOpen() && !traceFile.Commit(&error))
        return Fail(1, error);
    saver.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        sProgram = slash != nullptr ? slash + 1 : argv[0];
    }

    host::Options options;
    std::string error;
    if (!host::ParseOptions(argc, argv, &options, &error))
        return Fail(2, rsrc::Printable(error));  // it quotes what was typed
    if (options.help || options.version)
        return PrintHelpOrVersion(options);
    Note(options.notes);
    // -display names the server every X call below opens.
    if (!options.display.empty())
        setenv("DISPLAY", options.display.c_str(), 1);
    const std::string modulePath =
        options.module.empty() ? host::DefaultModulePath() : options.module;
    if (options.mode == host::Mode::Info)
        return host::ShowInfo(modulePath, sProgram);

    // From here on a stop signal ends the run; headless, its files are not written.
    host::InstallStopSignals(options.mode == host::Mode::Headless);
    if (options.config && !kit::Fonts().Available(&error))
        return Fail(2, error);

    std::unique_ptr<host::Module> module = host::LoadModuleFile(modulePath, &error);
    if (!module)
        return Fail(2, error);

    Shown shown;
    if (!MakeOutputs(options, &shown, &error))
        return Fail(2, error);
    if (shown.set)
        return RunSet(*shown.set, *module, options);
    return RunOne(std::move(shown.output), *module, options);
}
