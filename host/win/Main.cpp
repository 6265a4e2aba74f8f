// Quorvels.scr: the saver as Windows runs screen savers. The system starts it
// with /s (the saver), /p HWND (the preview in the settings dialog) or /c
// (the settings); see Arguments.h.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "host/win/Run.h"
#include "host/win/Text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; words != nullptr && i < count; i++)
        args.push_back(scr::Narrow(words[i]));
    if (words != nullptr)
        LocalFree(words);
    return scr::Run(args);
}
