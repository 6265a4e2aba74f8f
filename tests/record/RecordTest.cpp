// saverhost --record as a user runs it: each format read back, the options'
// bad cases, the progress bar, and the encoder's queue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

#include "host/record/AvSupport.h"
#include "host/record/ClipLibrary.h"
#include "host/record/FrameQueue.h"
#include "host/record/Recording.h"
#include "tests/x11/XSupport.h"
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FailedWriteCase {
    const char* name;
    const char* file;
    bool fullDevice;  // through a link to /dev/full; otherwise a file-size limit
};

void PrintTo(const FailedWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWrite : public testing::TestWithParam<FailedWriteCase> {};

// A clip that cannot be written whole (a full device, or a file-size limit
// as a full disk would give, which the GIF's spool meets first) fails the
// run with one line and leaves nothing, and frees what it had (a leak
// fails the sanitized pass).
TEST_P(FailedWrite, FailsTheRunAndLeavesNothing)
{
    const FailedWriteCase& c = GetParam();
    Scratch dir;
    const std::string errPath = dir / "stderr";
    fs::create_directory(dir / "clips");
    fs::create_directory(dir / "spool");
    const std::string clip = dir / (std::string("clips/") + c.file);
    if (c.fullDevice)
        fs::create_symlink("/dev/full", clip);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!c.fullDevice) {
            rlimit limit = {64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the run
        }
        setenv("TMPDIR", (dir / "spool").c_str(), 1);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        // A busy scene: each clip is well past the limit.
        ExecHost({"--headless", "--seed", "1766400000", "--size", "320x240", "--frames", "200",
                  "--record", clip});
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string said = ReadFile(errPath);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("recording to '"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    if (c.fullDevice) {
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "clips"), {}), 1);
    } else {
        EXPECT_TRUE(fs::is_empty(dir / "clips"));
    }
    EXPECT_TRUE(fs::is_empty(dir / "spool"));
}

const FailedWriteCase kFailedWrites[] = {
    {"ApngPastALimit", "clip.apng", false},
    {"GifPastALimit", "clip.gif", false},
    {"Mp4PastALimit", "clip.mp4", false},
    {"WebpPastALimit", "clip.webp", false},
    {"GifToAFullDevice", "clip.gif", true},
    {"WebmToAFullDevice", "clip.webm", true},
};

INSTANTIATE_TEST_SUITE_P(Formats, FailedWrite, testing::ValuesIn(kFailedWrites),
                         [](const testing::TestParamInfo<FailedWriteCase>& info) {
                             return std::string(info.param.name);
                         });

// The child's peak resident memory in KiB, or -1 when the run failed.
long PeakKilobytes(const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // A sanitized build keeps freed memory aside; a small quarantine
        // keeps that from looking like growth.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               ((asan != nullptr ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=8")
                   .c_str(),
               1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        ExecHost(args);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// A GIF keeps its frames for a second pass; they must not stay in memory.
// Seven times the frames, and a frame is 300 KiB: kept, the longer run
// would need 180 MiB more.
TEST(RecordGif, MemoryStaysBoundedWhateverTheLength)
{
    Scratch dir;
    auto run = [&](int frames) {
        return PeakKilobytes({"--headless", "--seed", "1766400000", "--size", "320x240",
                              "--frames", std::to_string(frames), "--record", dir / "clip.gif"});
    };
    const long shorter = run(100);
    const long longer = run(700);
    ASSERT_GT(shorter, 0);
    ASSERT_GT(longer, 0);
    EXPECT_LT(longer - shorter, 40 * 1024) << shorter << " KiB, then " << longer << " KiB";
}

// The frames wait in TMPDIR (glibc's tmpfile() would put them in /tmp
// whatever TMPDIR says), in a file without a name.
TEST(RecordGif, KeepsItsFramesInTmpdir)
{
    Scratch dir;
    fs::create_directory(dir / "spool");
    const std::string spool = dir / "spool";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TMPDIR", spool.c_str(), 1);
        ExecHost({"--headless", "--size", "320x240", "--frames", "2000000", "--record",
                  dir / "clip.gif"});
    }
    bool found = xtest::WaitFor([&] {
        std::error_code failed;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
            const std::string target = fs::read_symlink(fd.path(), failed).string();
            if (target.rfind(spool + "/", 0) == 0)
                return true;
        }
        return false;
    });
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(fs::is_empty(spool));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// Until the child waits in open(): the FIFO's, as nothing else it opens
// can block.
bool WaitsInOpen(pid_t pid)
{
    const std::string opening = std::to_string(SYS_openat) + " ";
    return xtest::WaitFor([&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        std::string line;
        return std::getline(in, line) && line.rfind(opening, 0) == 0;
    });
}

// Opening a FIFO waits for a reader; a stop then is a stop like any other.
TEST(Record, StopWhileAFifoHasNoReader)
{
    Scratch dir;
    ASSERT_EQ(mkfifo((dir / "clip.mp4").c_str(), 0600), 0);
    const std::string errPath = dir / "stderr";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        ExecHost({"--headless", "--size", "64x48", "--frames", "20", "--record", dir / "clip.mp4"});
    }
    ASSERT_TRUE(WaitsInOpen(pid));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(ReadFile(errPath), "");
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    const char* message;            // a part of the one line
    xtest::Environment env = {};    // "@" as in args
};

const BadCase kBad[] = {
    {"UnknownExtension", {"--record", "@/clip.avi"}, "unknown extension '.avi'"},
    {"UnknownExtensionEscaped", {"--record", "@/x.\033[31mred"}, "unknown extension '.\\x1b[31mred'"},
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
    // Each format's largest clip, checked before the run, and the smallest.
    {"WebpTooWide", {"--record", "@/c.webp", "--record-size", "16384x16"},
     "16384x16 is too large for animated WebP (at most 16383 pixels on a side)"},
    {"Vp9PastItsTopLevel", {"--record", "@/c.webm", "--record-size", "16384x8192"},
     "too large for VP9 in WebM (at most 35651584 pixels in all)"},
    {"H264PastItsTopLevel", {"--record", "@/c.mp4", "--size", "8192x4354"},
     "8192x4354 is too large for H.264 in MP4"},
    {"GifPastTheLargestFrame", {"--record", "@/c.gif", "--size", "16384x16384"},
     "too large for GIF (at most 264000000 pixels in all)"},
    {"OnePixelHigh", {"--record", "@/c.apng", "--record-size", "64x1"},
     "a clip needs at least 2x2 pixels, not 64x1"},
    // The GIF's frames wait in TMPDIR, which must take them.
    {"SpoolFolderMissing", {"--record", "@/c.gif"}, "TMPDIR '", {{"TMPDIR", "@/missing"}}},
    {"SpoolFolderAFile", {"--record", "@/c.gif"}, "Not a directory",
     {{"TMPDIR", "/dev/null"}}},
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
    xtest::Environment env = GetParam().env;
    for (auto& [name, value] : env) {
        if (value && value->rfind("@", 0) == 0)
            value = dir / value->substr(2);
    }
    HostRun run = Host(args, env);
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

// The library's C table: only for its own version, and every failure a
// terminated line.
TEST(ClipLibrary, AnswersItsOwnVersionThroughPlainC)
{
    EXPECT_EQ(quorvels_clip_library_get(QUORVELS_CLIP_VERSION + 1), nullptr);
    std::string error;
    const quorvels_clip_library* library = host::LoadClipLibrary(&error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library, quorvels_clip_library_get(QUORVELS_CLIP_VERSION));
    EXPECT_EQ(library->size, sizeof(quorvels_clip_library));

    char reason[32];
    quorvels_clip_format format;
    EXPECT_EQ(library->format("clip.avi", &format, reason, sizeof reason), 0);
    EXPECT_EQ(std::string(reason), "cannot record to 'clip.avi': un");  // cut, and ended
    ASSERT_EQ(library->format("clip.webp", &format, reason, sizeof reason), 1);
    EXPECT_STREQ(format.name, "animated WebP");
    EXPECT_EQ(format.max_side, 16383);

    Scratch dir;
    std::FILE* file = std::fopen((dir / "clip.webp").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    quorvels_clip_settings settings = {4, 4, 60, 0};
    quorvels_clip* clip = library->begin("clip.webp", &settings, file, reason, sizeof reason);
    ASSERT_NE(clip, nullptr) << reason;
    std::vector<uint32_t> pixels(16, 0xff336699u);
    quorvels_clip_frame frame = {reinterpret_cast<const uint8_t*>(pixels.data()), 4, 4, 16};
    EXPECT_EQ(library->add(clip, &frame, 0, reason, sizeof reason), 1) << reason;
    EXPECT_EQ(library->finish(clip, nullptr, nullptr, reason, sizeof reason), 1) << reason;
    library->free(clip);
    std::fclose(file);
    cliptest::Clip read;
    ASSERT_TRUE(cliptest::ReadClip(dir / "clip.webp", &read, &error)) << error;
    EXPECT_EQ(read.width, 4);
    EXPECT_EQ(read.last.rgb[0], 0x336699u);
}

// What the encoding libraries say of a failure goes into a message shown on a
// terminal: their bytes must not reach it as control characters.
TEST(ClipLibrary, LibraryTextIsShownEscaped)
{
    host::record::av::QuietLibraries();
    av_log(nullptr, AV_LOG_ERROR, "no such stream '\033[31mred'\n");
    const std::string said = host::record::av::Describe(AVERROR(EINVAL));
    EXPECT_EQ(said.find('\033'), std::string::npos) << said;
    EXPECT_NE(said.find("(no such stream '\\x1b[31mred')"), std::string::npos) << said;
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
