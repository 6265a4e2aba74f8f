// The saver on the screen: one window and one saver per monitor (/s), or
// one child window inside another program's (/p).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/win/Arguments.h"

namespace scr {

// The monitors' areas on the desktop, the primary first.
std::vector<RECT> Monitors();

// Runs until a quit (/s), until the parent goes (/p), or for the frames
// asked. Exit status as Run's, with the reason in error. monitors, when
// given, stand for the system's (a test of several on one display).
int RunScreens(const Arguments& args, std::string* error,
               const std::vector<RECT>* monitors = nullptr);

// /c: the settings panel in a dialog owned by owner (may be null).
int ShowSettingsDialog(HWND owner, std::string* error);

}  // namespace scr
