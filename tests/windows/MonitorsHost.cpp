// The saver on monitors given by the test rather than the system's, for a
// display where Wine reports one monitor: each must get its own saver and
// picture, the k-th clock k seconds ahead.
// Usage: monitors_host.exe WxH+X+Y[,WxH+X+Y...] SWITCHES...
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/win/Arguments.h"
#include "host/win/Screens.h"
#include "host/win/Text.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: monitors_host.exe WxH+X+Y[,WxH+X+Y...] SWITCHES...\n");
        return 2;
    }
    std::vector<RECT> monitors;
    std::string list = scr::Narrow(argv[1]);
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        long w, h, x, y;
        if (std::sscanf(list.substr(at, end - at).c_str(), "%ldx%ld+%ld+%ld", &w, &h, &x, &y) != 4) {
            std::fprintf(stderr, "bad monitor '%s'\n", list.substr(at, end - at).c_str());
            return 2;
        }
        monitors.push_back(RECT{x, y, x + w, y + h});
        at = end + 1;
    }
    std::vector<std::string> args;
    for (int i = 2; i < argc; i++)
        args.push_back(scr::Narrow(argv[i]));
    scr::Arguments parsed;
    std::string error;
    if (!scr::ParseArguments(args, &parsed, &error) || parsed.mode != scr::Mode::Saver) {
        std::fprintf(stderr, "bad switches: %s\n", error.c_str());
        return 2;
    }
    const int status = scr::RunScreens(parsed, &error, &monitors);
    if (status != 0)
        std::fprintf(stderr, "%s\n", error.c_str());
    return status;
}
