// Recording a window on a private Xvfb (and once on a headless sway): the
// clip keeps the display's pace, a stop finishes the clip, a second stop
// abandons it, and a display that goes away keeps what was recorded until
// then.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/x11/XSupport.h"
#include "tests/wayland/WaylandSupport.h"
#include "tests/record/ClipReader.h"

namespace {

namespace fs = std::filesystem;

std::string Folder()
{
    std::string pattern = (fs::temp_directory_path() / "quorvels-record-x-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Until the window shows blooms: the run and its recording are under way.
void WaitForRun(const xtest::Xvfb& x)
{
    Window window = 0;
    ASSERT_TRUE(xtest::WaitFor([&] {
        window = xtest::FindWindow(x.Get(), "Quorvels");
        return xtest::Viewable(x.Get(), window);
    }));
    ASSERT_TRUE(xtest::WaitForBlooms(x.Get(), window));
}

TEST(WindowRecord, KeepsTheDisplaysPace)
{
    const std::string dir = Folder();
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    xtest::Child host;
    const int64_t frames = 180;  // three seconds at the display's 60 Hz
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--frames", std::to_string(frames), "--record",
                            dir + "/window.mp4"},
                           xtest::On(x), &error))
        << error;
    ASSERT_TRUE(host.Wait(120));
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();

    cliptest::Clip clip;
    ASSERT_TRUE(cliptest::ReadClip(dir + "/window.mp4", &clip, &error)) << error;
    EXPECT_EQ(clip.width, 800);
    EXPECT_EQ(clip.height, 600);
    // Each presented frame is in the clip at its place on the display's
    // 60 Hz timeline, or counted as dropped and said; how many a busy
    // machine drops is the benchmark's figure (scripts/bench), not a pass.
    EXPECT_GT(clip.frames, 0);
    EXPECT_LE(clip.frames, frames);
    if (clip.frames == frames) {
        EXPECT_NEAR(clip.rate, 60, 0.01);
        EXPECT_NEAR(clip.seconds, 3, 0.01);
    } else {
        EXPECT_NE(host.Stderr().find("dropped " + std::to_string(frames - clip.frames) + " of " +
                                     std::to_string(frames) + " frames"),
                  std::string::npos)
            << host.Stderr();
        EXPECT_LE(clip.seconds, 3.01);
    }
    fs::remove_all(dir);
}

// A window recording into a FIFO whose reader reads nothing until told, as
// a slow pipe would; stopped by SIGINT once the clip has more than the FIFO
// holds, so that finishing it waits on the reader.
class FifoRecording {
public:
    void Start(const std::string& extension)
    {
        fDir = Folder();
        fFifo = fDir + "/clip." + extension;
        ASSERT_EQ(mkfifo(fFifo.c_str(), 0600), 0);
        // Open for reading now, so that the host's open does not wait.
        fReader = open(fFifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fReader, 0);
        std::string error;
        ASSERT_TRUE(fX.Start(1024, 768, &error)) << error;
        ASSERT_TRUE(fHost.Start({xtest::HostPath(), "--seed", "1766400000", "--size", "640x480",
                                 "--record", fFifo},
                                xtest::On(fX), &error))
            << error;
        WaitForRun(fX);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        fHost.Signal(SIGINT);
    }
    ~FifoRecording()
    {
        if (fReader >= 0)
            close(fReader);
        if (!fDir.empty())
            fs::remove_all(fDir);
    }
    // Everything the host writes, into a file of that name.
    void ReadAll(const std::string& name)
    {
        fcntl(fReader, F_SETFL, 0);
        std::ofstream out(fDir + "/" + name, std::ios::binary);
        char buffer[65536];
        for (ssize_t got; (got = read(fReader, buffer, sizeof buffer)) > 0;)
            out.write(buffer, got);
    }
    xtest::Child& Host() { return fHost; }
    std::string Path(const std::string& name) const { return fDir + "/" + name; }
    const std::string& Fifo() const { return fFifo; }

private:
    std::string fDir;
    std::string fFifo;
    int fReader = -1;
    xtest::Xvfb fX;
    xtest::Child fHost;
};

// A stop must wait for the reader, however long, and the clip that comes
// out is whole.
class StoppedRecording : public testing::TestWithParam<const char*> {};

TEST_P(StoppedRecording, FinishesTheClip)
{
    FifoRecording run;
    ASSERT_NO_FATAL_FAILURE(run.Start(GetParam()));
    xtest::Child& host = run.Host();
    // Longer than the second's grace a stop gives a run that hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(host.Running()) << (host.Wait(), host.ExitStatus()) << host.Stderr();
    const std::string copy = std::string("read.") + GetParam();
    run.ReadAll(copy);
    ASSERT_TRUE(host.Wait(120));
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    cliptest::Clip clip;
    std::string error;
    ASSERT_TRUE(cliptest::ReadClip(run.Path(copy), &clip, &error)) << error << "\n"
                                                                   << host.Stderr();
    EXPECT_EQ(clip.width, 640);
    EXPECT_GT(clip.frames, 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, StoppedRecording, testing::Values("gif", "mp4"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A stop while the clip is being finished abandons it: said, and the exit
// status is the signal's.
TEST(WindowRecord, SecondStopAbandonsTheClip)
{
    FifoRecording run;
    ASSERT_NO_FATAL_FAILURE(run.Start("gif"));
    xtest::Child& host = run.Host();
    // Until one lands while the clip is being finished (one during the run
    // is the same stop again).
    ASSERT_TRUE(xtest::WaitFor([&] {
        host.Signal(SIGTERM);
        return !host.Running();
    }));
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 128 + SIGTERM) << host.Stderr();
    EXPECT_NE(host.Stderr().find("stopped while finishing '" + run.Fifo() +
                                 "': the clip is abandoned"),
              std::string::npos)
        << host.Stderr();
}

struct LossCase {
    const char* name;
    bool ownWindow;  // false: a window the test made, destroyed under the run
    int status;
};

class LostDisplay : public testing::TestWithParam<LossCase> {};

TEST_P(LostDisplay, KeepsWhatWasRecorded)
{
    const LossCase& c = GetParam();
    const std::string dir = Folder();
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    std::vector<std::string> args = {xtest::HostPath(), "--record", dir + "/lost.webm"};
    Window given = 0;
    if (!c.ownWindow) {
        given = XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 0, 0, 320, 240, 0, 0, 0);
        XStoreName(x.Get(), given, "Quorvels");
        XMapWindow(x.Get(), given);
        XSync(x.Get(), False);
        args.insert(args.end(), {"--window-id", xtest::Hex(given)});
    }
    xtest::Child host;
    ASSERT_TRUE(host.Start(args, xtest::On(x), &error)) << error;
    WaitForRun(x);
    if (c.ownWindow) {
        x.Stop();
    } else {
        XDestroyWindow(x.Get(), given);
        XSync(x.Get(), False);
    }
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), c.status) << host.Stderr();
    EXPECT_NE(host.Stderr().find(" frames recorded until then"), std::string::npos)
        << host.Stderr();
    cliptest::Clip clip;
    ASSERT_TRUE(cliptest::ReadClip(dir + "/lost.webm", &clip, &error)) << error;
    EXPECT_GT(clip.frames, 0);
    fs::remove_all(dir);
}

const LossCase kLosses[] = {
    {"ServerGone", true, 1},
    {"GivenWindowDestroyed", false, 2},
};

INSTANTIATE_TEST_SUITE_P(Losses, LostDisplay, testing::ValuesIn(kLosses),
                         [](const testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

// A display that stops answering holds the run past the stop's second (its
// pixels sent through the socket, which fills): the clip is finished all
// the same, without the display.
TEST(WindowRecord, HungDisplayStillGetsItsClip)
{
    const std::string dir = Folder();
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    xtest::Child host;
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--seed", "1766400000", "--cairo", "--record",
                            dir + "/hung.webm"},
                           xtest::On(x, {{"QUORVELS_NO_SHM", "1"}}), &error))
        << error;
    WaitForRun(x);
    kill(x.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // until the socket is full
    host.Signal(SIGINT);
    const bool ended = host.Wait();
    kill(x.Pid(), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    cliptest::Clip clip;
    ASSERT_TRUE(cliptest::ReadClip(dir + "/hung.webm", &clip, &error)) << error;
    EXPECT_GT(clip.frames, 0);
    fs::remove_all(dir);
}

// A clip that cannot be written during the run (animated PNG writes each
// frame as it comes) ends it with that one line, not a second about the clip.
TEST(WindowRecord, FailedWriteIsSaidOnce)
{
    const std::string dir = Folder();
    const std::string clip = dir + "/full.apng";
    fs::create_symlink("/dev/full", clip);
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    xtest::Child host;
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--seed", "1766400000", "--record", clip},
                           xtest::On(x), &error))
        << error;
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 1) << host.Stderr();
    // Said once (beside, on a slow machine, the note that frames were dropped).
    const std::string said = host.Stderr();
    const std::string failed = "recording to '" + clip + "' failed: ";
    const size_t first = said.find(failed);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(failed, first + 1), std::string::npos) << said;
    EXPECT_EQ(said.find("kept the"), std::string::npos) << said;
    fs::remove_all(dir);
}

// The same on Wayland: a compositor killed under a window recording.
TEST(WaylandRecord, CompositorGoneKeepsWhatWasRecorded)
{
    wltest::Compositor sway;
    std::string error;
    ASSERT_TRUE(sway.Start(wltest::Compositor::Kind::Sway, 1, "", &error)) << error;
    const std::string clip = sway.Home() + "/lost.webm";
    xtest::Child host;
    ASSERT_TRUE(host.Start(wltest::Host(sway, {"--size", "320x240", "--record", clip}), sway.Env(),
                           &error))
        << error;
    xtest::Pixels pixels;
    ASSERT_TRUE(xtest::WaitFor([&] { return sway.Shot("", &pixels) && wltest::ShowsBlooms(pixels); }))
        << host.Stderr();
    sway.Stop(SIGKILL);
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 1) << host.Stderr();
    EXPECT_NE(host.Stderr().find(" frames recorded until then"), std::string::npos)
        << host.Stderr();
    cliptest::Clip read;
    ASSERT_TRUE(cliptest::ReadClip(clip, &read, &error)) << error;
    EXPECT_GT(read.frames, 0);
}

}  // namespace
