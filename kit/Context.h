// What a saver reads from its platform that belongs to that saver rather
// than to the process: its clock, its random numbers, the trace its calls
// go to and what its retrace waits on. The host makes a saver's context
// current around every call into it, so that several savers in one process
// (one per monitor) never disturb each other.
#pragma once

#include <mutex>

#include "kit/Clock.h"
#include "kit/Random.h"

namespace kit {

class RetraceSource;
class Trace;

struct SaverContext {
    ClockSetting clock;
    Random random;
    Trace* trace = nullptr;            // not owned; nullptr: not tracing
    RetraceSource* retrace = nullptr;  // not owned; nullptr: no wait
    // rand() may be called from any thread; a saver's own calls never wait.
    std::mutex randomLock;
};

// The context made current on this thread; nullptr outside any saver's
// calls. Read on every drawing call, so it lives in the startup TLS block
// (the kit's libraries are always loaded with the program).
extern constinit thread_local SaverContext* tCurrentContext
    __attribute__((tls_model("initial-exec")));

// The process's own context, for calls outside any saver's.
extern SaverContext gProcessContext;

// The context of the saver being called on this thread; the process's own
// outside any saver's calls.
inline SaverContext& CurrentContext()
{
    SaverContext* current = tCurrentContext;
    return current != nullptr ? *current : gProcessContext;
}

// srand() and rand() on the current context's generator.
inline void SeedRandom(uint32_t seed)
{
    SaverContext& context = CurrentContext();
    std::lock_guard<std::mutex> lock(context.randomLock);
    context.random.Seed(seed);
}

inline int32_t NextRandom()
{
    SaverContext& context = CurrentContext();
    std::lock_guard<std::mutex> lock(context.randomLock);
    return context.random.Next();
}

// Makes a context current on this thread for the scope's life.
class ContextScope {
public:
    explicit ContextScope(SaverContext& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    SaverContext* fPrevious;
};

}  // namespace kit
