// What the display tests share: a private Xvfb per test, child processes
// with a hang guard, and pixel grabs. Every wait here is a guard against a
// hang, never a measure of speed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace xtest {

// Generous: a guard against hangs on a loaded machine, not a timing check.
const double kGuardSeconds = 60;

// Polls until done() or the guard runs out; true when done.
bool WaitFor(const std::function<bool()>& done, double guardSeconds = kGuardSeconds);

// An Xvfb on a display number of its own choosing. It ends with the test:
// Stop(), the destructor, or when its last client (the test) goes away.
class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server (its screen depth bits deep) and connects to it;
    // false with a reason.
    // options: more of the server's own, such as "-cc" "5" (direct colour).
    bool Start(int width, int height, std::string* error, int depth = 24,
               const std::vector<std::string>& options = {});
    void Stop();
    const std::string& Name() const { return fName; }  // ":N"
    Display* Get() const { return fDisplay; }
    pid_t Pid() const { return fPid; }

private:
    pid_t fPid = -1;
    std::string fName;
    Display* fDisplay = nullptr;
};

// Environment changes for a child: a value to set, or nullopt to unset.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
// The test's own environment with changes applied, as NAME=VALUE strings.
std::vector<std::string> MergedEnvironment(const Environment& changes);

class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const std::vector<std::string>& argv, const Environment& environment,
               std::string* error);
    bool Running();
    void Signal(int signal);
    // Waits (within the guard) for the child to end; false if it did not.
    bool Wait(double guardSeconds = kGuardSeconds);
    // After Wait: how it ended.
    bool Exited() const;
    int ExitStatus() const;
    bool Signalled() const;
    std::string Stderr() const;
    // Where a child that is still running waits: each thread's state, the
    // kernel function it sleeps in, and its kernel stack where readable.
    std::string Where() const;

private:
    pid_t fPid = -1;
    int fStatus = 0;
    bool fDone = false;
    std::string fStderrPath;
};

// The host in the build tree, and the environment that points it at x.
std::string HostPath();
Environment On(const Xvfb& x, Environment more = {});

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned> argb;  // 0x00RRGGBB
    unsigned At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The window's pixels as the server shows them, as the colours its
// colormap gives them; false when it has none.
bool Grab(Display* display, Window window, Pixels* out);

struct Census {
    long black = 0;
    long coloured = 0;      // clearly saturated: a bloom's outline
    long total = 0;
    size_t distinct = 0;    // distinct coloured values
};
// Counts within [left, right) x [top, bottom) (clipped to the image).
Census Count(const Pixels& pixels, int left = 0, int top = 0, int right = 1 << 30,
             int bottom = 1 << 30);

// A top-level window whose WM_NAME is name; 0 when none.
Window FindWindow(Display* display, const std::string& name);
bool Viewable(Display* display, Window window);
// The top-level window named name once it is shown (within the guard);
// whatever FindWindow last gave otherwise.
Window WaitForWindow(Display* display, const std::string& name);

// Waits until the window shows bloom trails: coloured pixels of many hues on
// a mostly black ground. The last census is kept in last.
bool WaitForBlooms(Display* display, Window window, Census* last = nullptr);

// xdotool with the given arguments on display x; its exit status.
int Xdotool(const Xvfb& x, const std::vector<std::string>& arguments);

std::string Hex(unsigned long id);

}  // namespace xtest
