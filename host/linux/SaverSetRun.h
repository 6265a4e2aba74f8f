// A saver of its own on every output of a set (host/linux/OutputSet.h), each
// with its own trace file, as outputs come and go: the core's saver set
// (host/core/SaverSet.h) stepped over outputs that join and leave.
#pragma once

#include <ScreenSaver.h>

#include <functional>
#include <memory>
#include <string>

#include "host/linux/OutputSet.h"
#include "host/core/RunLoop.h"

namespace host {

// A new saver, or nullptr with a one-line reason.
using SaverMaker = std::function<std::unique_ptr<BScreenSaver>(std::string* error)>;

// A saver of its own on each output of the set, stepped together a frame at
// a time: an output that joins gets a new one, one that leaves ends its
// saver (and its trace is written) while the others go on; a quit or a
// failure ends them all. With a traceName, each saver writes a trace of its
// own, that name with its output's put before the extension. 2 when it
// could not start (a trace that cannot be written, a saver not made), else
// as RunSaver.
int RunSaverSet(OutputSet& set, const SaverMaker& make, const RunSettings& settings,
                const std::string& traceName, std::string* error);

}  // namespace host
