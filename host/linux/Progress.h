// A progress bar for long headless runs: frames done, rate and time left on
// standard error when that is a terminal. It appears once a run has taken a
// couple of seconds, so short runs print nothing, and it is wiped when the
// run ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/linux/Options.h"
#include "host/core/ForwardingOutput.h"

namespace host {

class ProgressOutput final : public ForwardingOutput {
public:
    ProgressOutput(std::unique_ptr<Output> inner, int64_t total, std::FILE* terminal);
    ~ProgressOutput() override;

    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    bool Close(std::string* error) override;

private:
    void Show(const std::string& line);
    void Wipe();

    int64_t fTotal;
    std::FILE* fTerminal;
    long long fStart = 0;
    long long fNextShow = 0;
    int64_t fDone = 0;
    bool fShown = false;
};

// Headless saver runs get the bar when standard error is a terminal.
std::unique_ptr<Output> AddProgress(std::unique_ptr<Output> output, const Options& options);

}  // namespace host
