#include "host/x11/X11Connection.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/WindowConfig.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>

namespace host {

namespace {

// Xlib's handlers are process-wide; each error goes to the connection it
// came on (-pair runs two).
std::vector<X11Connection*> sConnections;

int OnError(Display* display, XErrorEvent* event)
{
    X11Connection::Caught(display,
                          X11Error{event->error_code, event->request_code, event->resourceid});
    return 0;
}

// Xlib's own handler prints a paragraph; the run loop says it in one line.
int OnIOError(Display*)
{
    return 0;
}

}  // namespace

void X11Connection::Caught(Display* display, const X11Error& error)
{
    for (X11Connection* connection : sConnections) {
        if (connection->fDisplay != display)
            continue;
        X11Error& slot = connection->fTrapping ? connection->fTrapped : connection->fAsync;
        if (slot.code == 0)
            slot = error;
    }
}

std::unique_ptr<X11Connection> X11Connection::Open(std::string* error)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        *error = "no display: DISPLAY is not set (--headless runs without one)";
        return nullptr;
    }
    // A write to a server that went away must fail, not kill the process.
    signal(SIGPIPE, SIG_IGN);
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("cannot open display '") + name + "'";
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(display, name));
}

X11Connection::X11Connection(Display* display, const std::string& name)
    : fDisplay(display), fName(name)
{
    sConnections.push_back(this);
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIOError);
    // Returning from here leaves the display marked dead instead of exiting.
    XSetIOErrorExitHandler(display, OnLost, this);

    int major, minor;
    Bool pixmaps;
    fShm = !EnvironmentFlag("QUORVELS_NO_SHM") &&
           XShmQueryVersion(display, &major, &minor, &pixmaps);
    if (fShm)
        fShmCompletion = XShmGetEventBase(display) + ShmCompletion;
    int event, errorBase;
    fPresent = !EnvironmentFlag("QUORVELS_NO_PRESENT") &&
               XPresentQueryExtension(display, &fPresentOpcode, &event, &errorBase);
    if (fPresent) {
        major = 1;
        minor = 0;
        fPresent = XPresentQueryVersion(display, &major, &minor);
    }
}

X11Connection::~X11Connection()
{
    // A dead display still holds memory; closing it sends nothing once the
    // connection is marked broken.
    XCloseDisplay(fDisplay);
    sConnections.erase(std::find(sConnections.begin(), sConnections.end(), this));
}

void X11Connection::OnLost(Display*, void* self)
{
    static_cast<X11Connection*>(self)->fLost = true;
}

int X11Connection::Fd() const
{
    return ConnectionNumber(fDisplay);
}

unsigned long X11Connection::Root() const
{
    return DefaultRootWindow(fDisplay);
}

std::string X11Connection::LostMessage() const
{
    return "lost the connection to the X server on display '" + fName + "'";
}

void X11Connection::BeginTrap()
{
    if (!fLost)
        XSync(fDisplay, False);
    fTrapped = X11Error{};
    fTrapping = true;
}

X11Error X11Connection::EndTrap()
{
    if (!fLost)
        XSync(fDisplay, False);
    fTrapping = false;
    X11Error error = fTrapped;
    if (fLost && error.code == 0)
        error.code = -1;
    return error;
}

X11Error X11Connection::TakeError()
{
    X11Error error = fAsync;
    fAsync = X11Error{};
    return error;
}

}  // namespace host
