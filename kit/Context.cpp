#include "kit/Context.h"

namespace kit {

namespace {

SaverContext& ProcessContext()
{
    static SaverContext context;
    return context;
}

thread_local SaverContext* tCurrent = nullptr;

}  // namespace

SaverContext& CurrentContext()
{
    return tCurrent != nullptr ? *tCurrent : ProcessContext();
}

ContextScope::ContextScope(SaverContext& context) : fPrevious(tCurrent)
{
    tCurrent = &context;
}

ContextScope::~ContextScope()
{
    tCurrent = fPrevious;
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
