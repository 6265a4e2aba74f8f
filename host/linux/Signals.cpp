/*
 * Turns stop signals into a flag the run polls, backed by a deadline. The first signal records
 * itself and arms an alarm; when that fires, the process exits at once or, with a rescue set, a
 * semaphore wakes a waiting thread to do it. State shared with the handlers is kept to plain
 * flags, atomics and a message prepared beforehand, because a handler may interrupt the program
 * anywhere.
 */
#include "host/linux/Signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace host {

namespace {

const unsigned kGraceSeconds = 1;

volatile sig_atomic_t sStop = 0;
volatile sig_atomic_t sWithSignal = 0;
volatile sig_atomic_t sAbandon = 0;
char sAbandonLine[1024];
size_t sAbandonLength = 0;

int Status(int signal)
{
    // With the signal's number wanted, SIGTERM (15) gives 143.
    return sWithSignal ? 128 + signal : 0;
}

void OnStop(int signal)
{
    if (sAbandon) {
        ssize_t ignored = write(STDERR_FILENO, sAbandonLine, sAbandonLength);
        (void)ignored;
        _exit(128 + signal);
    }
    // Only the first stop arms the alarm, so repeated signals cannot push the deadline back.
    if (sStop == 0) {
        sStop = signal;
        alarm(kGraceSeconds);
    }
}

std::atomic<void (*)(void*)> sRescue{nullptr};
std::atomic<void*> sRescueContext{nullptr};
sem_t sOverdue;

// Nothing is cleaned up here: files not yet linked into place have no name.
void OnGraceOver(int)
{
    if (sRescue.load() != nullptr) {
        // A handler may post a semaphore, but not run arbitrary code such as a rescue.
        sem_post(&sOverdue);
        return;
    }
    _exit(Status(sStop));
}

void WaitToRescue()
{
    BlockStopSignals();
    // SIGALRM is not blocked here and may interrupt the wait, which is then taken up again.
    while (sem_wait(&sOverdue) != 0) {
    }
    // Read afresh, since the rescue may have been withdrawn after the post.
    void (*rescue)(void*) = sRescue.load();
    if (rescue != nullptr)
        rescue(sRescueContext.load());
    _exit(Status(sStop));
}

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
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

void AbandonOnStop(const std::string& line)
{
    // The handler must never see a line half copied.
    const sigset_t stops = StopSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &stops, &old);
    // One byte is kept for the newline: a longer line is cut to 1023 bytes, filling the 1024 with
    // it.
    sAbandonLength = std::min(line.size(), sizeof sAbandonLine - 1);
    std::memcpy(sAbandonLine, line.data(), sAbandonLength);
    sAbandonLine[sAbandonLength++] = '\n';
    sAbandon = 1;
    alarm(0);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void KeepOnStop()
{
    sAbandon = 0;
}

void RescueOverdueStop(void (*rescue)(void*), void* context)
{
    static std::once_flag started;
    std::call_once(started, [] {
        sem_init(&sOverdue, 0, 0);
        std::thread(WaitToRescue).detach();
    });
    // The context goes first, so that whoever sees the function finds its context already there.
    sRescueContext = context;
    sRescue = rescue;
}

void BlockStopSignals()
{
    const sigset_t stops = StopSet();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

}  // namespace host
