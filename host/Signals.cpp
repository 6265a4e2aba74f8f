#include "host/Signals.h"

#include <signal.h>

namespace host {

namespace {

volatile sig_atomic_t sStop = 0;

void OnStop(int signal)
{
    sStop = signal;
}

}  // namespace

void InstallStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns early.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool StopRequested()
{
    return sStop != 0;
}

int StopSignal()
{
    return sStop;
}

}  // namespace host
