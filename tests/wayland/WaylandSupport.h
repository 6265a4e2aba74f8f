// What the Wayland tests share: a real compositor (sway, or weston for one
// without layer-shell) on its headless backend, run as an unprivileged user
// with a runtime folder of its own, and the tools that drive it as a user
// would: grim for screenshots, wtype for keys, swaymsg for the window manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/x11/XSupport.h"

namespace wltest {

class Compositor {
public:
    // SwayOnX11: sway's outputs are windows on an Xvfb of its own, so that
    // one can be unplugged as a monitor would be (Debian's headless backend
    // cannot remove an output).
    // WestonOnX11: weston's output is a window on an Xvfb of its own, whose
    // pointer xdotool drives (its headless backend has no seat).
    enum class Kind { Sway, SwayOnX11, Weston, WestonOnX11 };

    Compositor() = default;
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Starts it with outputs headless outputs, each line of config (sway's
    // syntax) in its configuration; false with a reason.
    bool Start(Kind kind, int outputs, const std::string& config, std::string* error);
    // Ends it (with signal, SIGKILL included) and waits for it.
    void Stop(int signal);

    // A folder the clients' user may write, for screenshots and traces.
    const std::string& Home() const { return fHome; }
    // The clients' XDG_RUNTIME_DIR.
    const std::string& Runtime() const { return fRuntime; }
    // The host that user can run: the build tree's, or a copy of its
    // programs and libraries when the tree is out of that user's reach.
    const std::string& HostPath() const { return fHost; }
    // The tests' virtual pointer program, likewise.
    const std::string& PointerPath() const { return fPointer; }
    // The X server the outputs' windows are on (SwayOnX11, WestonOnX11).
    const xtest::Xvfb* X() const { return fX.get(); }
    // The environment that points a client at this compositor.
    xtest::Environment Env(xtest::Environment more = {}) const;
    // argv run as the compositor's user.
    std::vector<std::string> AsUser(std::vector<std::string> argv) const;

    // Runs a tool as the user and waits for it (within the guard); its exit
    // status, -1 when it did not end; standard output into out when given.
    int Run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
    // swaymsg with arguments; its output.
    std::string Sway(const std::vector<std::string>& arguments) const;
    // A screenshot of one output (empty: all side by side).
    bool Shot(const std::string& output, xtest::Pixels* pixels) const;

    // SwayOnX11: plugs in a new output, and takes one away (X11-N, the N-th
    // made), as a window manager closes the window it is shown in.
    bool CreateOutput();
    bool Unplug(const std::string& output);

private:
    bool ReachHost(std::string* error);
    void SeeWindows();

    Kind fKind = Kind::Sway;
    std::string fHost;
    std::string fPointer;
    std::string fSuppressions;  // the sanitizer's, copied beside the host
    std::string fFolder;
    std::string fRuntime;
    std::string fHome;
    std::string fSocket;
    pid_t fPid = -1;
    std::unique_ptr<xtest::Xvfb> fX;
    std::vector<unsigned long> fWindows;  // the outputs' windows, oldest first
};

// The clock the StartSaver line of a trace shows; -1 when it shows none.
long long StartClock(const std::string& tracePath);

// A PNG's pixels as 0x00RRGGBB; false when it cannot be read.
bool ReadPng(const std::string& path, xtest::Pixels* pixels);

// The host run as the compositor's user.
std::vector<std::string> Host(const Compositor& compositor, std::vector<std::string> arguments);

// Sends keys with wtype until the host ends (a virtual keyboard appears with
// each wtype, so the first keys can come before the host has bound it).
bool TypeUntilGone(const Compositor& compositor, xtest::Child& host,
                   const std::vector<std::string>& wtypeArguments);

// Moves or clicks a virtual pointer (quorvels_test_pointer actions) until
// the host ends.
bool PointUntilGone(const Compositor& compositor, xtest::Child& host,
                    const std::vector<std::string>& actions);

// Bloom trails: coloured pixels of many hues on a mostly black ground.
bool ShowsBlooms(const xtest::Pixels& pixels);
// True when every pixel equals its right-hand neighbour in pairs: an image
// shown at twice its size.
bool PixelDoubled(const xtest::Pixels& pixels);

// The view bounds (width, height) of each Draw in a trace file.
std::vector<std::pair<int, int>> DrawSizes(const std::string& tracePath);

}  // namespace wltest
