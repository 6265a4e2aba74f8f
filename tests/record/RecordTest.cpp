// saverhost --record as a user runs it: each format read back, the options'
// bad cases, the progress bar, and the encoder's queue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/record/FrameQueue.h"
#include "tests/display/XSupport.h"
#include "tests/record/ClipReader.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvels-record-XXXXXX").string();
        fDir = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(fDir); }
    std::string operator/(const std::string& name) const { return fDir + "/" + name; }
    size_t Count() const { return size_t(std::distance(fs::directory_iterator(fDir), {})); }

private:
    std::string fDir;
};

struct HostRun {
    int status = -1;
    std::string err;
};

HostRun Host(const std::vector<std::string>& args, const xtest::Environment& environment = {})
{
    std::vector<std::string> argv = {xtest::HostPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    xtest::Environment env = {{"DISPLAY", std::nullopt}};
    env.insert(env.end(), environment.begin(), environment.end());
    xtest::Child child;
    std::string error;
    HostRun run;
    if (!child.Start(argv, env, &error)) {
        run.err = error;
        return run;
    }
    // Sanitized builds encode slowly; the guard only catches a hang.
    if (!child.Wait(300))
        return run;
    run.status = child.ExitStatus();
    run.err = child.Stderr();
    return run;
}

// In a forked child: becomes the host, without a display.
[[noreturn]] void ExecHost(std::vector<std::string> args)
{
    std::string host = xtest::HostPath();
    std::vector<char*> argv = {host.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    unsetenv("DISPLAY");
    execv(host.c_str(), argv.data());
    _exit(127);
}

struct FormatCase {
    const char* name;
    const char* file;
    const char* codec;
    int64_t frames;     // of a 90-frame run at 60 frames per second
    double rate;
    double difference;  // mean per channel from the PNG; 0: exactly the PNG
};

// GIF keeps 50 frames of each 60. The lossy formats blur the trails' one-pixel
// stripes: on this fixed scene H.264 and VP9 are 3.8 and 3.6 per channel off,
// GIF 0.01 (the clip's own palette holds nearly every colour).
const FormatCase kFormats[] = {
    {"Mp4", "clip.mp4", "h264", 90, 60, 6},
    {"Webm", "clip.webm", "vp9", 90, 60, 6},
    {"Gif", "clip.gif", "gif", 75, 50, 0.5},
    {"Webp", "clip.webp", "webp", 90, 60, 0},
    {"Apng", "clip.apng", "apng", 90, 60, 0},
    {"Png", "clip.png", "apng", 90, 60, 0},
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordFormat, ReadsBackAsTheRunDrewIt)
{
    const FormatCase& c = GetParam();
    Scratch dir;
    HostRun run = Host({"--headless", "--seed", "1766400000", "--size", "160x120", "--frames", "90",
                        "--record", dir / c.file, "--png", dir / "last-frame.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    cliptest::Clip clip;
    std::string error;
    ASSERT_TRUE(cliptest::ReadClip(dir / c.file, &clip, &error)) << error;
    EXPECT_EQ(clip.codec, c.codec);
    EXPECT_EQ(clip.width, 160);
    EXPECT_EQ(clip.height, 120);
    // WebP folds a frame that changes nothing into the one before it.
    if (c.codec == std::string("webp")) {
        EXPECT_LE(clip.frames, c.frames);
        EXPECT_GE(clip.frames, c.frames - 3);
    } else {
        EXPECT_EQ(clip.frames, c.frames);
        EXPECT_NEAR(clip.rate, c.rate, 0.05);
    }
    EXPECT_NEAR(clip.seconds, 1.5, 0.02);
    if (c.codec == std::string("h264")) {
        EXPECT_EQ(clip.pixels, "yuv420p");
    }

    cliptest::Image png;
    ASSERT_TRUE(cliptest::ReadPng(dir / "last-frame.png", &png, &error)) << error;
    const double difference = cliptest::MeanDifference(clip.last, png);
    ASSERT_GE(difference, 0);
    if (c.difference == 0) {
        EXPECT_TRUE(clip.last.rgb == png.rgb) << "mean difference " << difference;
    } else {
        EXPECT_LE(difference, c.difference);
    }
    // Not a black frame that happens to be close: the run drew blooms.
    size_t drawn = 0;
    for (uint32_t p : png.rgb)
        drawn += p != 0;
    EXPECT_GT(drawn, png.rgb.size() / 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

struct ShapeCase {
    const char* name;
    std::vector<std::string> args;  // after --headless
    const char* file;
    int width, height;
    int64_t frames;
    double rate;
};

const ShapeCase kShapes[] = {
    {"ScaledLateAtTheRunsRate",
     {"--size", "160x120", "--frames", "90", "--rate", "120", "--record-size", "80x60",
      "--record-from", "30"},
     "clip.webm", 80, 60, 60, 120},
    {"OddViewLosesALineForH264", {"--size", "81x61", "--frames", "10"}, "clip.mp4", 80, 60, 10, 60},
};

void PrintTo(const ShapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(RecordShape, FollowsTheOptions)
{
    const ShapeCase& c = GetParam();
    Scratch dir;
    std::vector<std::string> args = {"--headless", "--record", dir / c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    HostRun run = Host(args);
    ASSERT_EQ(run.status, 0) << run.err;
    cliptest::Clip clip;
    std::string error;
    ASSERT_TRUE(cliptest::ReadClip(dir / c.file, &clip, &error)) << error;
    EXPECT_EQ(clip.width, c.width);
    EXPECT_EQ(clip.height, c.height);
    EXPECT_EQ(clip.frames, c.frames);
    EXPECT_NEAR(clip.rate, c.rate, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordShape, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// A clip that cannot be written whole (here: a file-size limit, as a full
// disk would) fails the run and leaves nothing.
TEST(Record, FailedWriteFailsTheRunAndLeavesNothing)
{
    Scratch dir;
    const std::string errPath = dir / "stderr";
    fs::create_directory(dir / "clips");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the run
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        ExecHost({"--headless", "--size", "320x240", "--frames", "200", "--record",
                  dir / "clips/clip.apng"});
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(errPath);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("recording to '"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(fs::is_empty(dir / "clips"));
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    const char* message;            // a part of the one line
};

const BadCase kBad[] = {
    {"UnknownExtension", {"--record", "@/clip.avi"}, "unknown extension '.avi'"},
    {"NoExtension", {"--record", "@/clip"}, "no extension"},
    {"UnwritablePath", {"--record", "@/missing/clip.mp4"}, "missing/clip.mp4"},
    {"EmptyName", {"--record="}, "bad --record ''"},
    {"SizeWithoutRecord", {"--record-size", "80x60"}, "--record-size needs --record"},
    {"FromWithoutRecord", {"--record-from", "3"}, "--record-from needs --record"},
    {"BadSize", {"--record", "@/c.gif", "--record-size", "80"}, "bad --record-size '80'"},
    {"OddSizeForH264", {"--record", "@/c.mp4", "--record-size", "81x60"}, "even width and height"},
    {"FromPastTheEnd", {"--record", "@/c.gif", "--record-from", "20"}, "the run has only 20 frames"},
    {"WithConfig", {"--record", "@/c.gif", "--config"}, "cannot be combined with --config"},
    {"SameFileAsPng", {"--record", "@/c.png", "--png", "@/c.png"}, "name the same file"},
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(RecordRefuses, WithOneLineAndNothingWritten)
{
    Scratch dir;
    std::vector<std::string> args = {"--headless", "--size", "64x48", "--frames", "20"};
    for (std::string arg : GetParam().args) {
        if (arg.rfind("@", 0) == 0)
            arg = dir / arg.substr(2);
        args.push_back(arg);
    }
    HostRun run = Host(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BadInput, RecordRefuses, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             return std::string(info.param.name);
                         });

// A run that takes a few seconds, on a terminal and not.
const std::vector<std::string> kLongRun = {"--headless", "--size", "64x48", "--frames", "100",
                                           "--rate", "40"};

TEST(Progress, ShownOnATerminalAndWipedAtTheEnd)
{
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0)
        ExecHost(kLongRun);
    std::string shown;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;  // EIO once the child has gone
        shown.append(buffer, size_t(got));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("/100 frames ["), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fps "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    const std::string wipe = "\r\033[K";
    ASSERT_GE(shown.size(), wipe.size());
    EXPECT_EQ(shown.substr(shown.size() - wipe.size()), wipe);
}

TEST(Progress, NothingWhenNotATerminal)
{
    HostRun run = Host(kLongRun);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(FrameQueue, BoundedDrainedAndStoppable)
{
    host::record::FrameQueue queue(2);
    auto* a = queue.Acquire(false);
    auto* b = queue.Acquire(false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(queue.Acquire(false), nullptr);  // full: a live run drops this frame
    queue.Push(a);
    queue.Push(b);
    queue.End();
    EXPECT_EQ(queue.Pop(), a);  // in order, and all of them after End
    queue.Release(a);
    EXPECT_EQ(queue.Pop(), b);
    EXPECT_EQ(queue.Pop(), nullptr);

    // A producer waiting for room wakes when the encoder gives up.
    host::record::FrameQueue stalled(1);
    ASSERT_NE(stalled.Acquire(false), nullptr);
    std::thread stop([&] { stalled.Stop(); });
    EXPECT_EQ(stalled.Acquire(true), nullptr);
    stop.join();
}

}  // namespace
