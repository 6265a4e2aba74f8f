// SIGTERM, SIGINT and SIGHUP ask a run to stop at the next frame.
#pragma once

namespace host {

void InstallStopSignals();
bool StopRequested();
// The signal that asked, or 0.
int StopSignal();

}  // namespace host
