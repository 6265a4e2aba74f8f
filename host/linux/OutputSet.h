// Outputs a run covers with a saver each, which may come and go while it
// runs (screens plugged in and out): the overlay, or fullscreen on every
// output. The run loop makes a saver for each output that joins and ends it
// when its output reports that it left (OutputEvents::left).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Output.h"

namespace host {

class OutputSet {
public:
    struct Member {
        std::unique_ptr<Output> output;  // open; its ClockAhead is k on the k-th output
        std::string name;   // what it is called (HEADLESS-1); names its files
    };

    virtual ~OutputSet();
    // Connects and opens the outputs there now; false with a one-line reason.
    virtual bool Open(std::string* error) = 0;
    // Outputs that joined since the last call (the first time: those Open
    // found), opened; false with a reason when the set can go on no more.
    virtual bool Join(std::vector<Member>* joined, std::string* error) = 0;
    // While no output is left to show on: waits a moment for one to come,
    // and says whether input or a signal asked to stop, or the display failed.
    virtual OutputEvents Idle() = 0;
};

// A member's file: name put before the extension of path's last part
// ("trace.jsonl" and "HEADLESS-1" give "trace.HEADLESS-1.jsonl").
std::string MemberPath(const std::string& path, const std::string& name);

// A name fit for a file name: letters, digits, '-' and '_' kept, anything
// else '_', at most 64 characters; fallback when nothing is left.
std::string FileSafeName(const std::string& name, const std::string& fallback);

}  // namespace host
