// A display that is named wrongly or does not answer: one line and a
// failing status, never a crash or a wait without end. A display that
// changes under a run does not end it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>

#include "tests/x11/XSupport.h"

namespace {

struct Ended {
    int status = -1;
    std::string err;
};

Ended RunHost(const std::vector<std::string>& arguments, const xtest::Environment& environment)
{
    std::vector<std::string> argv = {xtest::HostPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    xtest::Child host;
    std::string error;
    Ended ended;
    if (!host.Start(argv, environment, &error)) {
        ADD_FAILURE() << error;
        return ended;
    }
    if (!host.Wait()) {
        ADD_FAILURE() << "still running";
        host.Signal(SIGKILL);
        host.Wait();
    }
    ended.status = host.Exited() ? host.ExitStatus() : -1;  // -1: a crash
    ended.err = host.Stderr();
    return ended;
}

// A screen number the server does not have, negative ones too (Xlib lets
// those through), in every mode that opens the display.
TEST(Connection, AScreenTheDisplayDoesNotHaveIsRefused)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(320, 240, &error)) << error;
    for (const char* screen : {".-1", ".-2147483648"}) {
        const std::string name = x.Name() + screen;
        for (std::vector<std::string> mode :
             {std::vector<std::string>{}, {"--fullscreen"}, {"--preview"}, {"--cairo"}, {"--root"}}) {
            SCOPED_TRACE(name + " " + (mode.empty() ? "" : mode[0]));
            Ended r = RunHost(mode, xtest::On(x, {{"DISPLAY", name}, {"WAYLAND_DISPLAY", std::nullopt}}));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "saverhost: display '" + name + "' has no screen " +
                                 std::string(screen + 1) + " (its one screen is 0)\n");
        }
    }
}

// A listening socket that never answers, where Xlib looks first for display
// :N (the abstract name); the display number is one no one else holds.
class SilentServer {
public:
    SilentServer()
    {
        for (int n = 4700; n < 4800 && fNumber < 0; n++) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0 &&
                access(path.c_str(), F_OK) != 0) {
                fFd = fd;
                fNumber = n;
            } else {
                close(fd);
            }
        }
    }
    ~SilentServer()
    {
        if (fFd >= 0)
            close(fFd);
    }
    bool Ok() const { return fNumber >= 0; }
    std::string Name() const { return ":" + std::to_string(fNumber); }

private:
    int fFd = -1;
    int fNumber = -1;
};

TEST(Connection, AServerThatNeverAnswersIsGivenUpOn)
{
    SilentServer server;
    ASSERT_TRUE(server.Ok()) << "no free display number";
    struct Row {
        const char* mode;
        std::optional<std::string> bound;
        std::string said;
    } rows[] = {
        {"--preview", "1", "1 second"},
        {"--fullscreen", "0.5", "0.5 seconds"},
        {"--preview", std::nullopt, "5 seconds"},  // what users get
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + ", " + row.said);
        Ended r = RunHost({row.mode}, {{"DISPLAY", server.Name()},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"XSCREENSAVER_WINDOW", std::nullopt},
                                   {"QUORVELS_X11_CONNECT_TIMEOUT", row.bound}});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "saverhost: the X server on display '" + server.Name() +
                             "' did not answer within " + row.said + "\n");
    }
}

// The frames a run has drawn, counted from its trace, which it writes to a
// pipe this reads all the while.
class DrawnFrames {
public:
    DrawnFrames()
    {
        int fds[2];
        if (pipe2(fds, 0) == 0) {
            fRead = fds[0];
            fWrite = fds[1];
            fcntl(fRead, F_SETFD, FD_CLOEXEC);
        }
    }
    ~DrawnFrames()
    {
        Started();
        if (fReader.joinable())
            fReader.join();
    }
    // What the run is to write its trace to.
    std::string Name() const { return "/dev/fd/" + std::to_string(fWrite); }
    // Once the run holds its end.
    void Started()
    {
        if (fWrite < 0)
            return;
        close(fWrite);
        fWrite = -1;
        fReader = std::thread([this] {
            std::string line;
            char buffer[1 << 16];
            ssize_t n;
            while ((n = read(fRead, buffer, sizeof buffer)) > 0) {
                for (ssize_t i = 0; i < n; i++) {
                    if (buffer[i] != '\n') {
                        line += buffer[i];
                        continue;
                    }
                    if (line.rfind("{\"op\":\"Draw\",", 0) == 0)
                        fFrames++;
                    line.clear();
                }
            }
            close(fRead);
        });
    }
    long Count() const { return fFrames.load(); }

private:
    int fRead = -1;
    int fWrite = -1;
    std::atomic<long> fFrames{0};
    std::thread fReader;
};

// A screen made smaller (here by an xrandr that then fails: the output's
// mode no longer fits) moves the pointer onto it. That is not the user
// back: a fullscreen run goes on, and ends when they move the pointer.
TEST(Connection, AScreenMadeSmallerIsNotTheUserBack)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1920, 1080, &error)) << error;
    DrawnFrames frames;
    xtest::Child host;
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--fullscreen", "--trace", frames.Name()},
                           xtest::On(x, {{"WAYLAND_DISPLAY", std::nullopt}}), &error))
        << error;
    frames.Started();
    ASSERT_TRUE(xtest::WaitFor([&] { return frames.Count() >= 30 || !host.Running(); }));
    ASSERT_TRUE(host.Running()) << host.Stderr();

    xtest::Child xrandr;
    ASSERT_TRUE(xrandr.Start({"/usr/bin/xrandr", "--fb", "800x600"}, xtest::On(x), &error)) << error;
    ASSERT_TRUE(xrandr.Wait());
    Window root;
    int at;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(x.Get(), DefaultRootWindow(x.Get()), &root, &at, &at, &width, &height, &border,
                 &depth);
    ASSERT_EQ(width, 800u) << "the screen did not change";

    // Frames drawn since, each after a look at what the server sent.
    const long before = frames.Count();
    xtest::WaitFor([&] { return frames.Count() >= before + 10 || !host.Running(); });
    EXPECT_TRUE(host.Running()) << host.Stderr();

    // The first move after the change is where the pointer starts from.
    for (const char* to : {"100", "300"})
        ASSERT_EQ(xtest::Xdotool(x, {"mousemove", to, to}), 0);
    ASSERT_TRUE(host.Wait()) << "the pointer moved and the run went on";
    EXPECT_EQ(host.ExitStatus(), 0);
    EXPECT_EQ(host.Stderr(), "");
}

}  // namespace
