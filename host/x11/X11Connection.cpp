#include "host/x11/X11Connection.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>

#include "host/linux/WindowConfig.h"
#include "tools/Values.h"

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

// How long a server may take to answer a new connection, in seconds, unless
// QUORVELS_X11_CONNECT_TIMEOUT says otherwise: as long as a Wayland
// compositor is given.
const double kConnectGuard = 5;

double ConnectGuardSeconds()
{
    const char* text = std::getenv("QUORVELS_X11_CONNECT_TIMEOUT");
    char* end = nullptr;
    const double seconds = text != nullptr ? std::strtod(text, &end) : 0;
    return end != nullptr && end != text && *end == '\0' && seconds > 0 && seconds <= 3600
               ? seconds
               : kConnectGuard;
}

// The sockets this process holds, by descriptor, with their inodes.
std::map<int, ino_t> Sockets()
{
    std::map<int, ino_t> sockets;
    auto add = [&](int fd) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
            sockets[fd] = info.st_ino;
    };
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                add(std::atoi(entry->d_name));
        }
        closedir(dir);
    } else {
        for (int fd = 0; fd < 1024; fd++)
            add(fd);
    }
    return sockets;
}

// Xlib waits for a server's greeting without end. Past the bound, the
// socket it opened meanwhile is shut, which ends that wait in a failure.
class ConnectGuard {
public:
    explicit ConnectGuard(double seconds) : fBefore(Sockets())
    {
        // Signals stay the main thread's.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        fWatch = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(fMutex);
            if (fWake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return fDone; }))
                return;
            fFired = true;
            for (const auto& [fd, inode] : Sockets()) {
                auto before = fBefore.find(fd);
                if (before == fBefore.end() || before->second != inode)
                    shutdown(fd, SHUT_RDWR);
            }
        });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }

    // True when the bound ran out, whatever Xlib made of it.
    bool Finish()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fDone = true;
        }
        fWake.notify_all();
        fWatch.join();
        return fFired;
    }

private:
    const std::map<int, ino_t> fBefore;
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fDone = false;
    bool fFired = false;
    std::thread fWatch;
};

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
    const std::string shown = rsrc::PrintableValue(name);
    // A write to a server that went away must fail, not kill the process.
    signal(SIGPIPE, SIG_IGN);
    const double bound = ConnectGuardSeconds();
    ConnectGuard guard(bound);
    Display* display = XOpenDisplay(name);
    if (guard.Finish()) {
        if (display != nullptr)
            XCloseDisplay(display);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", bound);
        *error = "the X server on display '" + shown + "' did not answer within " + seconds +
                 (bound == 1 ? " second" : " seconds");
        return nullptr;
    }
    if (display == nullptr) {
        *error = "cannot open display '" + shown + "'";
        return nullptr;
    }
    // Xlib lets a negative screen number through; everything after indexes by it.
    const int screen = DefaultScreen(display);
    const int screens = ScreenCount(display);
    if (screen < 0 || screen >= screens) {
        XCloseDisplay(display);
        *error = "display '" + shown + "' has no screen " + std::to_string(screen) + " (" +
                 (screens == 1 ? "its one screen is 0" : "its screens are 0 to " +
                                                             std::to_string(screens - 1)) +
                 ")";
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(display, shown));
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
