/*
 * Runs a private X server and the programs under test as child processes, and reads back what they
 * put on its screen. Xvfb::Start launches the server and opens the test's own connection; On turns
 * that server into environment changes, which Child::Start merges into the environment of the
 * program it spawns. WaitFor is the polling loop beneath Child::Wait, WaitForWindow and
 * WaitForBlooms, the last of which judges a window by way of Grab and Count. The server must have
 * started before On or a window function is used, and a child's exit status can be read only after
 * Running or Wait has collected it.
 */
#include "tests/x11/XSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <X11/Xutil.h>

extern char** environ;

namespace xtest {

namespace {

// The monotonic clock does not jump when the system time is set, so deadlines built on it hold.
double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Splits the time because tv_nsec must stay below a second: 0.05 becomes 0 s and about 50,000,000
// ns. A signal may cut the pause short, which a polling loop tolerates.
void Sleep(double seconds)
{
    timespec pause = {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&pause, nullptr);
}

// The result points into the caller's strings, which must outlive it and stay unchanged while it
// is used. The null at the end is how the spawn calls find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Going through a map leaves one entry per name. With DISPLAY=:0 inherited and a change to ":5",
// only DISPLAY=:5 comes out; a change without a value removes the name.
std::vector<std::string> MergedEnvironment(const Environment& changes)
{
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        // Splits at the first equals sign, so a value may contain others. An entry without one is
        // left out.
        size_t equals = entry.find('=');
        if (equals != std::string::npos)
            merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // Applied in order, so the last change to a name wins. On relies on this.
    for (const auto& [name, value] : changes) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : merged)
        out.push_back(name + "=" + value);
    return out;
}

namespace {

// Xlib's default handler ends the process on an error. A window may vanish between finding and
// reading it, and the call should then just report failure to its caller.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once, and once more after the last
// pause. It is not interrupted: a slow condition can overrun the guard time.
bool WaitFor(const std::function<bool()>& done, double guardSeconds)
{
    const double end = Now() + guardSeconds;
    for (;;) {
        if (done())
            return true;
        if (Now() > end)
            return false;
        Sleep(0.05);
    }
}

std::string Hex(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

Xvfb::~Xvfb()
{
    Stop();
}

// The server picks a free display number itself and writes it to the pipe, so several tests can
// run at once without agreeing on numbers.
bool Xvfb::Start(int width, int height, std::string* error, int depth,
                 const std::vector<std::string>& options)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        *error = "pipe failed";
        return false;
    }
    // Only the write end is meant for the server; the read end closes when it is executed.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv = {
        "Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
        "-nolisten", "tcp",
        // Ends by itself when the test, its last client, goes away.
        "-terminate"};
    argv.insert(argv.end(), options.begin(), options.end());
    // These point into argv, so nothing may be added to argv from here on.
    std::vector<char*> args = Pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&fPid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go. Otherwise a server that dies early would not cause an end
    // of file, and the loop below would wait out its whole guard time.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        fPid = -1;
        *error = "cannot start Xvfb";
        return false;
    }
    std::string number;
    const double end = Now() + kGuardSeconds;
    // The number may arrive in pieces; only the newline shows that it is complete.
    while (number.find('\n') == std::string::npos && Now() < end) {
        pollfd readable = {pipeFds[0], POLLIN, 0};
        // Wakes up every 100 ms at the latest, so that the deadline is looked at even when nothing
        // arrives.
        if (poll(&readable, 1, 100) <= 0)
            continue;
        char buffer[32];
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not report its display";
        Stop();
        return false;
    }
    // "99" and a newline become ":99".
    fName = ":" + number.substr(0, number.find('\n'));
    fDisplay = XOpenDisplay(fName.c_str());
    if (fDisplay == nullptr) {
        *error = "cannot connect to Xvfb on " + fName;
        Stop();
        return false;
    }
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreErrors);
    return true;
}

// The connection is closed while the server still lives, because Xlib ends the process when it
// finds a connection broken. Both members are reset, so calling this again, as the destructor does
// after a failed start, does nothing.
void Xvfb::Stop()
{
    if (fDisplay != nullptr) {
        XCloseDisplay(fDisplay);
        fDisplay = nullptr;
    }
    if (fPid > 0) {
        kill(fPid, SIGTERM);
        int status;
        waitpid(fPid, &status, 0);
        fPid = -1;
    }
}

// A child still running is killed with SIGKILL, which it cannot ignore, so waitpid returns. One
// already collected must not be signalled, as its process id may belong to another process by now.
Child::~Child()
{
    if (fPid > 0 && !fDone) {
        kill(fPid, SIGKILL);
        waitpid(fPid, &fStatus, 0);
    }
    if (!fStderrPath.empty())
        unlink(fStderrPath.c_str());
}

bool Child::Start(const std::vector<std::string>& argv, const Environment& environment,
                  std::string* error)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvels-test-stderr-XXXXXX").string();
    // mkstemp writes the final name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        *error = "mkstemp failed";
        return false;
    }
    close(fd);
    fStderrPath = path.data();
    std::vector<std::string> args = argv;
    std::vector<char*> argPointers = Pointers(args);
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> envPointers = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes to a file rather than a pipe: a pipe that nobody reads would fill up and
    // block the child.
    posix_spawn_file_actions_addopen(&actions, 2, path.data(), O_WRONLY | O_TRUNC, 0);
    // PATH is not searched, so argv[0] must be a path to the program. The error number is the
    // return value, which is why it goes to strerror in place of errno.
    int spawned = posix_spawn(&fPid, argv[0].c_str(), &actions, nullptr, argPointers.data(),
                              envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        fPid = -1;
        *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    return true;
}

// Collects the child as soon as it has ended, without blocking. This can succeed only once per
// process, so fDone records it and fStatus stays fixed from then on.
bool Child::Running()
{
    if (fPid <= 0 || fDone)
        return false;
    if (waitpid(fPid, &fStatus, WNOHANG) == fPid)
        fDone = true;
    return !fDone;
}

// Asking Running first keeps the signal from going to a process id that has already been released.
void Child::Signal(int signal)
{
    if (Running())
        kill(fPid, signal);
}

// Returns false if the child still runs when the time is up, and leaves it running. With no child
// started it returns true at once.
bool Child::Wait(double guardSeconds)
{
    return WaitFor([&] { return !Running(); }, guardSeconds);
}

bool Child::Exited() const
{
    return fDone && WIFEXITED(fStatus);
}

// Gives -1 while the end has not been collected and after a death by signal. Real exit codes are 0
// to 255, so the two cannot be confused.
int Child::ExitStatus() const
{
    return Exited() ? WEXITSTATUS(fStatus) : -1;
}

bool Child::Signalled() const
{
    return fDone && WIFSIGNALED(fStatus);
}

// Shows where each thread of a child that hangs is waiting, from the Linux /proc files. A file
// that cannot be read adds nothing to the text.
std::string Child::Where() const
{
    if (fPid <= 0 || fDone)
        return "not running\n";
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string where;
    std::error_code ignored;
    const std::filesystem::path tasks = "/proc/" + std::to_string(fPid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        where += "thread " + task.path().filename().string() + ": " + read(task.path() / "stat") +
                 "  waits in " + read(task.path() / "wchan") + "\n" + read(task.path() / "stack");
    }
    return where;
}

// May be called while the child runs and then gives what it has written so far.
std::string Child::Stderr() const
{
    std::ifstream in(fStderrPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string HostPath()
{
    return std::string(QUORVELS_BUILD_DIR) + "/bin/saverhost";
}

// Put in front of the caller's own changes, which come later and so win over these.
// XSCREENSAVER_WINDOW is removed so that a value in the test's own environment does not reach the
// host.
Environment On(const Xvfb& x, Environment more)
{
    more.insert(more.begin(), {"DISPLAY", x.Name()});
    more.insert(more.begin(), {"XSCREENSAVER_WINDOW", std::nullopt});
    return more;
}

bool Grab(Display* display, Window window, Pixels* out)
{
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable, so that case is sorted out first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    out->width = attributes.width;
    out->height = attributes.height;
    out->argb.resize(size_t(out->width) * size_t(out->height));
    // Pixel values as 8-bit channels, whatever the visual packs them into.
    const Visual* visual = attributes.visual;
    // Stretches a field of any width to 0..255. With a green mask of 0x7e0 the shift is 5 and the
    // top value 63, so a field of 63 gives 255 and one of 32 gives 32 * 255 / 63 = 129.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // Without this the search for the lowest set bit would never end.
        if (mask == 0)
            return 0u;
        int shift = 0;
        while (!(mask >> shift & 1))
            shift++;
        const unsigned long top = mask >> shift;
        return unsigned(((pixel & mask) >> shift) * 255 / top);
    };
    const bool masks = visual->c_class == TrueColor;
    for (int y = 0; y < out->height; y++) {
        for (int x = 0; x < out->width; x++) {
            unsigned long p = XGetPixel(image, x, y);
            out->argb[size_t(y) * size_t(out->width) + size_t(x)] =
                masks ? channel(p, visual->red_mask) << 16 | channel(p, visual->green_mask) << 8 |
                            channel(p, visual->blue_mask)
                      : unsigned(p);
        }
    }
    XDestroyImage(image);
    if (masks)
        return true;
    // A colour map: what it says each pixel value shows.
    std::map<unsigned, unsigned> colours;
    // Gathers the distinct pixel values, so that the server is asked once for each value and not
    // once for each pixel.
    for (unsigned p : out->argb)
        colours[p] = 0;
    std::vector<XColor> cells;
    for (const auto& [pixel, colour] : colours) {
        XColor cell = {};
        cell.pixel = pixel;
        cells.push_back(cell);
    }
    XQueryColors(display, attributes.colormap, cells.data(), int(cells.size()));
    // The server's channels have 16 bits; the upper 8 are kept, so 0x8080 becomes 0x80.
    for (const XColor& cell : cells)
        colours[unsigned(cell.pixel)] = unsigned(cell.red >> 8) << 16 |
                                        unsigned(cell.green >> 8) << 8 | unsigned(cell.blue >> 8);
    for (unsigned& p : out->argb)
        p = colours[p];
    return true;
}

// The right and bottom edges are exclusive, and the area is clipped to the picture. An area with
// nothing in it gives zero counts.
Census Count(const Pixels& pixels, int left, int top, int right, int bottom)
{
    Census census;
    std::set<unsigned> colours;
    right = std::min(right, pixels.width);
    bottom = std::min(bottom, pixels.height);
    for (int y = std::max(top, 0); y < bottom; y++) {
        for (int x = std::max(left, 0); x < right; x++) {
            unsigned p = pixels.At(x, y);
            int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
            int high = std::max({r, g, b}), low = std::min({r, g, b});
            census.total++;
            if (p == 0)
                census.black++;
            // Bright enough and far enough from grey: (120, 60, 90) counts with a spread of 60,
            // (200, 180, 170) does not with one of 30.
            if (high >= 100 && high - low >= 40) {
                census.coloured++;
                colours.insert(p);
            }
        }
    }
    census.distinct = colours.size();
    return census;
}

// Looks only at direct children of the root window and wants the whole title to match. Gives 0
// when there is none.
Window FindWindow(Display* display, const std::string& name)
{
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; i++) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title != nullptr) {
            if (name == title)
                found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Window 0 is ruled out first, so the result of FindWindow can be passed straight in.
bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return window != 0 && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// The name is looked up again at each try, so a window that appears late or is replaced is still
// found.
Window WaitForWindow(Display* display, const std::string& name)
{
    Window window = 0;
    WaitFor([&] {
        window = FindWindow(display, name);
        return Viewable(display, window);
    });
    return window;
}

bool WaitForBlooms(Display* display, Window window, Census* last)
{
    Census census;
    bool shown = WaitFor([&] {
        Pixels pixels;
        if (!Grab(display, window, &pixels))
            return false;
        census = Count(pixels);
        // Mostly black, with more than one pixel in 500 coloured and at least 20 colours. At
        // 320x240, 76800 pixels, that takes more than 38400 black and at least 154 coloured ones.
        // Multiplying avoids the rounding of a division.
        return census.black * 2 > census.total && census.coloured * 500 > census.total &&
               census.distinct >= 20;
    });
    // Filled in on failure too, so that a test can report what the last successful grab held.
    if (last != nullptr)
        *last = census;
    return shown;
}

// Gives -1 when the tool cannot be started, does not end in time or dies by a signal. One that
// hangs is killed when child goes out of scope.
int Xdotool(const Xvfb& x, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child child;
    std::string error;
    if (!child.Start(argv, On(x), &error) || !child.Wait())
        return -1;
    return child.ExitStatus();
}

}  // namespace xtest
