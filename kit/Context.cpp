/*
 * Nested scopes swap the thread's current context, and clock reads go through it.
 */
#include "kit/Context.h"

namespace kit {

constinit thread_local SaverContext* tCurrentContext = nullptr;

SaverContext gProcessContext;

ContextScope::ContextScope(SaverContext& context) : fPrevious(tCurrentContext)
{
    tCurrentContext = &context;
}

ContextScope::~ContextScope()
{
    // Scopes must end in reverse order, on their own thread.
    tCurrentContext = fPrevious;
}

bool ClockIsSet()
{
    return CurrentContext().clock.IsSet();
}

int64_t ClockNow()
{
    return CurrentContext().clock.Now();
}

}  // namespace kit
