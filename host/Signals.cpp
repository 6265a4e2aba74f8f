#include "host/Signals.h"

#include <signal.h>
#include <unistd.h>

namespace host {

namespace {

const unsigned kGraceSeconds = 1;

volatile sig_atomic_t sStop = 0;
volatile sig_atomic_t sWithSignal = 0;

int Status(int signal)
{
    // SIGTERM is 15, so it gives 143 with sWithSignal set and 0 without.
    return sWithSignal ? 128 + signal : 0;
}

void OnStop(int signal)
{
    if (sStop == 0) {
        sStop = signal;
        alarm(kGraceSeconds);
    }
}

// Nothing is cleaned up here: files not yet linked into place have no name.
void OnGraceOver(int)
{
    _exit(Status(sStop));
}

}  // namespace

void InstallStopSignals(bool withSignal)
{
    sWithSignal = withSignal;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnGraceOver;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = OnStop;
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

int StopStatus()
{
    return Status(sStop);
}

}  // namespace host
