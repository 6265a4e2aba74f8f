// What every front end (the command line, the page's query string, the
// .scr's switches) reads the same way, so that a run asked for in one is
// asked for alike in the others.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// What the saver's run is asked for, filled alike by every front end from
// what its user gave; RunSettingsFor (RunLoop.h) makes the run of it.
struct RunRequest {
    std::optional<int64_t> seed;  // the clock held at this second; none: the real one
    int64_t frames = -1;          // -1: until the user or the output ends it
    bool preview = false;         // a small preview of the saver, as a chooser shows
};

// A clock held still: seconds since 1970, up to 2100. The message says what
// a bad value should have been.
inline constexpr int64_t kSeedLowest = 0;
inline constexpr int64_t kSeedHighest = 4102444800;
inline constexpr char kSeedExpected[] = "seconds since 1970, 0 to 4102444800";

// The settings panel's size where nothing else gives one.
inline constexpr int kPanelWidth = 400;
inline constexpr int kPanelHeight = 300;

}  // namespace host
