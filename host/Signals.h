// SIGTERM, SIGINT and SIGHUP ask a run to stop at the next frame. A run that
// has not ended a second after the first of them (an X server that stopped
// answering holds it in a round trip) ends there, with the status a stopped
// run has.
#pragma once

namespace host {

// withSignal: a stopped run exits 128 + the signal's number (headless, where
// the run's files are not written); otherwise 0, as a screen saver must.
void InstallStopSignals(bool withSignal);
bool StopRequested();
// The signal that asked, or 0.
int StopSignal();
// The status a stopped run exits with.
int StopStatus();

}  // namespace host
