// WaylandDisplay::Pump, a template so that each wait states its own end.
#pragma once

#include "host/linux/EventPump.h"
#include "host/wayland/WaylandDisplay.h"

namespace host {

template <typename Done>
void WaylandDisplay::Pump(long long deadline, Done done)
{
    PumpEvents(deadline, [&](long long wait) { return ReadOnce(wait) && !fQuit; }, done);
}

}  // namespace host
