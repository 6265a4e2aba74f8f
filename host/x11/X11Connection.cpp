#include "host/x11/X11Connection.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>

#include "tools/Values.h"

namespace host {

namespace {

// Xlib's handlers are process-wide; the host has one connection.
bool sTrapping = false;
X11Error sTrapped;
X11Error sAsync;

int OnError(Display*, XErrorEvent* event)
{
    X11Error& slot = sTrapping ? sTrapped : sAsync;
    if (slot.code == 0) {
        slot.code = event->error_code;
        slot.request = event->request_code;
        slot.resource = event->resourceid;
    }
    return 0;
}

// Xlib's own handler prints a paragraph; the run loop says it in one line.
int OnIOError(Display*)
{
    return 0;
}

}  // namespace

bool EnvironmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::unique_ptr<X11Connection> X11Connection::Open(std::string* error)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        *error = "no display: DISPLAY is not set (--headless runs without one)";
        return nullptr;
    }
    const std::string shown = rsrc::PrintableValue(name);
    // A write to a server that went away must fail, not kill the process.
    signal(SIGPIPE, SIG_IGN);
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = "cannot open display '" + shown + "'";
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(display, shown));
}

X11Connection::X11Connection(Display* display, const std::string& name)
    : fDisplay(display), fName(name)
{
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
    sTrapped = X11Error{};
    sTrapping = true;
}

X11Error X11Connection::EndTrap()
{
    if (!fLost)
        XSync(fDisplay, False);
    sTrapping = false;
    X11Error error = sTrapped;
    if (fLost && error.code == 0)
        error.code = -1;
    return error;
}

X11Error X11Connection::TakeError()
{
    X11Error error = sAsync;
    sAsync = X11Error{};
    return error;
}

}  // namespace host
