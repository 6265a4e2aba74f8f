// SIGTERM, SIGINT and SIGHUP ask a run to stop at the next frame. A run that
// has not ended a second after the first of them (an X server that stopped
// answering holds it in a round trip) ends there, with the status a stopped
// run has, unless something is to be rescued first. Once the run is over and a clip is being finished, a stop
// abandons the clip instead, at once.
#pragma once

#include <string>

namespace host {

// withSignal: a stopped run exits 128 + the signal's number (headless, where
// the run's files are not written); otherwise 0, as a screen saver must.
void InstallStopSignals(bool withSignal);
bool StopRequested();
// The signal that asked, or 0.
int StopSignal();
// The status a stopped run exits with.
int StopStatus();

// From now on a stop signal writes line (and a newline) to standard error
// and ends the process with 128 + the signal's number; files not yet in
// place are left unwritten. The second's grace of an earlier stop is over:
// finishing takes as long as it takes.
void AbandonOnStop(const std::string& line);
// Back to ignoring further stops.
void KeepOnStop();

// Instead of the forced exit a second after a stop, rescue(context) runs on
// a thread of its own (the main thread is held up, by a display that stopped
// answering); it must end the process. nullptr: the forced exit again.
void RescueOverdueStop(void (*rescue)(void*), void* context);

// Blocks the stop signals in the calling thread (and the threads it starts),
// so that they reach the main thread and cut no other thread's writes short.
void BlockStopSignals();

}  // namespace host
