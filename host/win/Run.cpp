#include "host/win/Run.h"

#include <windows.h>

#include "host/win/Arguments.h"
#include "host/win/Screens.h"
#include "host/win/Text.h"
#include "host/win/WholeFile.h"

namespace scr {

int Run(const std::vector<std::string>& args)
{
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, &parsed, &error)) {
        Complain(error);
        return 2;
    }
    if (parsed.mode == Mode::Help)
        return Say(Usage()) ? 0 : 1;
    if (parsed.mode == Mode::Version)
        return Say(VersionLine() + "\n") ? 0 : 1;
    // Another spelling of one path (relative, short names, a hard link):
    // the frame times would be written over the trace.
    if (!parsed.trace.empty() && !parsed.frameTimes.empty() &&
        SameDestination(parsed.trace, parsed.frameTimes)) {
        Complain("options /trace and /frametimes name the same file '" + parsed.trace + "'");
        return 2;
    }
    int status;
    if (parsed.mode == Mode::Config)
        status = ShowSettingsDialog(reinterpret_cast<HWND>(static_cast<uintptr_t>(parsed.window)), &error);
    else
        status = RunScreens(parsed, &error);
    if (status != 0)
        Complain(error);
    return status;
}

}  // namespace scr
