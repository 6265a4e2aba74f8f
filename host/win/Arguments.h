// The screen-saver command line: /s, /p HWND, /c[:HWND], and the switches for
// tests and stills. Portable, so it is tested natively as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scr {

enum class Mode { Config, Saver, Preview, Help, Version };

struct Arguments {
    Mode mode = Mode::Config;  // no argument: the settings
    uint64_t window = 0;       // /p: the parent; /c: the owner (0: none)
    bool seedGiven = false;
    int64_t seed = 0;          // /seed T: the clock stands still at T
    int64_t frames = -1;       // /frames N: stop after N frames (-1: never)
    bool hold = false;         // /hold: after the last frame, keep it shown until a quit
    std::string trace;         // /trace FILE (UTF-8)
    std::string frameTimes;    // /frametimes FILE (UTF-8): when each frame was shown
};

// args are without the program's name. False with a one-line reason that
// names the argument.
bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error);

std::string Usage();
std::string VersionLine();

}  // namespace scr
