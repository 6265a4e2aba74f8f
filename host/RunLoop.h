// Drives a saver through a run, or its settings panel, on one output.
#pragma once

#include <ScreenSaver.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Options.h"
#include "host/Output.h"
#include "kit/Clock.h"

namespace kit {
class Trace;
}

namespace host {

struct RunSettings {
    int64_t frames = -1;   // -1: until the output or a signal says quit
    bool preview = false;
    bool once = false;     // settings panel: paint once and stop (headless)
    // The clock each saver reads (fixed by --seed); an output's ClockAhead
    // and a saver's place among several are added to it.
    kit::ClockSetting clock;
    kit::Trace* trace = nullptr;  // not owned; where every saver's calls go
};

// What the options ask of a run: frames, preview, the --seed clock.
RunSettings SettingsFor(const Options& options);

// 0 when the run ended as asked; otherwise the output's status (1, or 2 when
// the window it was given went away) with the reason in error.
int RunSaver(BScreenSaver* saver, Output& output, const RunSettings& settings,
             std::string* error);

// Several savers, the k-th on outputs[k], stepped together a frame at a
// time (an output with a surface per screen); any quit or failure ends all.
// The k-th reads a clock k seconds ahead: its own picture.
int RunSavers(const std::vector<BScreenSaver*>& savers, const std::vector<Output*>& outputs,
              const RunSettings& settings, std::string* error);

// Shows the saver's settings panel: StartConfig, then the panel's children
// are painted, and painted again after every resize.
int RunConfig(BScreenSaver* saver, Output& output, const RunSettings& settings,
              std::string* error);

}  // namespace host
