// The .scr's whole run from its arguments: the saver, the preview or the
// settings. Kept apart from WinMain so that a test program can be the
// preview's parent in its own process.
#pragma once

#include <string>
#include <vector>

namespace scr {

// Exit status: 0 done, 1 the run failed, 2 bad arguments or a window handle
// that names no window. Messages go to the user (Complain).
int Run(const std::vector<std::string>& args);

}  // namespace scr
