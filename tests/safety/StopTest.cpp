// Stopped and killed runs leave nothing behind; a stop ends a run even when
// the X server has stopped answering; output that cannot be written fails;
// what users typed is shown escaped; files are judged by their first bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

#include "tests/x11/XSupport.h"
#include "tests/safety/Support.h"
#include "tools/Elf.h"

namespace {

using namespace safety;

// The run has opened both its outputs (unnamed files in f) and is pacing.
bool Started(pid_t pid, const Folder& f)
{
    return xtest::WaitFor([&] {
        int found = 0;
        for (int fd = 3; fd < 64; fd++) {
            char target[PATH_MAX];
            const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)).rfind(f.Path() + "/", 0) == 0)
                found++;
        }
        return found >= 2;
    });
}

class StoppedRun : public ::testing::TestWithParam<int> {};

TEST_P(StoppedRun, WritesNothingAndSaysWhyInItsStatus)
{
    Folder f;
    pid_t pid = Spawn({kHost, "--headless", "--size", "32x24", "--frames", "1000", "--rate", "0.5",
                       "--png", f / "q.png", "--trace", f / "q.jsonl"});
    ASSERT_TRUE(Started(pid, f));
    kill(pid, GetParam());
    EXPECT_EQ(Reap(pid), 128 + GetParam());
    EXPECT_EQ(f.Names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Closing talks to the server; one that stopped answering holds the host in
// that round trip, and a stop signal must still end the run.
TEST(StoppedRun, EndsWhileTheXServerIsFrozen)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(320, 240, &error)) << error;
    xtest::Child host;
    ASSERT_TRUE(host.Start({kHost, "--size", "160x120"}, xtest::On(x), &error)) << error;
    ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(x.Get(), xtest::FindWindow(x.Get(), "Quorvels")); }))
        << host.Stderr();
    ASSERT_EQ(kill(x.Pid(), SIGSTOP), 0);
    host.Signal(SIGTERM);
    const bool ended = host.Wait(30);
    kill(x.Pid(), SIGCONT);
    ASSERT_TRUE(ended) << "the host went on after SIGTERM";
    EXPECT_TRUE(host.Exited());
    EXPECT_EQ(host.ExitStatus(), 0);
}

// The host's shared-memory segments, as "perms" of each (SHM_DEST, 01000,
// once marked for removal).
std::vector<unsigned> SegmentsOf(pid_t pid)
{
    std::vector<unsigned> found;
    std::istringstream table(ReadFile("/proc/sysvipc/shm"));
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream row(line);
        long long key, id, size;
        unsigned perms;
        long long creator;
        row >> key >> id >> std::oct >> perms >> std::dec >> size >> creator;
        if (row && creator == pid)
            found.push_back(perms);
    }
    return found;
}

// Killed at any time after start-up, the host leaves no segment behind: each
// is marked for removal as soon as the server has attached it.
TEST(StoppedRun, KilledLeavesNoSharedMemory)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(320, 240, &error)) << error;
    // --cairo: the pixels are sent, through shared memory.
    const pid_t pid = Spawn({kHost, "--cairo", "--size", "160x120"}, x.Name());
    ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(x.Get(), xtest::FindWindow(x.Get(), "Quorvels")); }));
    const std::vector<unsigned> segments = SegmentsOf(pid);
    kill(pid, SIGKILL);
    EXPECT_EQ(Reap(pid), 128 + SIGKILL);
    ASSERT_FALSE(segments.empty()) << "no MIT-SHM segment to look at";
    for (unsigned perms : segments)
        EXPECT_NE(perms & 01000, 0u) << "a segment not marked for removal";
    EXPECT_TRUE(xtest::WaitFor([&] { return SegmentsOf(pid).empty(); }));
}

TEST(StandardOutput, AFullDeviceIsAFailure)
{
    const std::vector<std::vector<std::string>> commands = {
        {kTool, "list", kAddOn},
        {kTool, "extract", kAddOn, "MIMS", "1"},
        {kTool, "extract", kAddOn, "MIMS", "1", "-o", "-"},
        {kTool, "--help"},
        {kTool, "--version"},
        {kHost, "--help"},
        {kHost, "--version"},
        {kHost, "--info", kAddOn},
        {kHost, "--headless", "--size", "8x8", "--frames", "1", "--png", "-"},
        {kHost, "--headless", "--size", "8x8", "--frames", "1", "--trace", "/dev/stdout"},
        // Far more than a buffer: the first failed write must still be the reason given.
        {kHost, "--headless", "--size", "64x64", "--frames", "30", "--seed", "5", "--trace", "-"},
    };
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1] + " " + command.back());
        How how;
        how.out = full;
        Outcome r = RunProgram(command, how);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    close(full);
}

// Names with control characters come back escaped, on one line.
TEST(Messages, EscapeWhatWasTyped)
{
    Folder f;
    const std::string name = f / "a\x1b[2J\nb";
    const std::string shown = f / "a\\x1b[2J\\x0ab";
    struct Row {
        std::vector<std::string> argv;
        int status;
        std::string expected;
    } rows[] = {
        {{kTool, "list", name}, 2, "rsrc: " + shown + ": No such file or directory\n"},
        {{kTool, "extract", kAddOn, "MIMS", "1", "-o", name + "/x"}, 1,
         "rsrc: " + shown + "/x: cannot write: No such file or directory\n"},
        {{kHost, "--info", name}, 2, "saverhost: " + shown + ": No such file or directory\n"},
        {{kHost, "--headless", name}, 2, "saverhost: cannot find module " + shown + "\n"},
        {{kHost, "--headless", "--frames", "1", "--png", name + "/x"}, 2,
         "saverhost: cannot write " + shown + "/x: No such file or directory\n"},
        {{kHost, "--size", "\x1b" "1x1"}, 2,
         "saverhost: bad --size '\\x1b1x1': expected WIDTHxHEIGHT, each 1 to 16384\n"},
        // Names from the environment and the stock options, none of which
        // can be reached: escaped, and a long one shortened.
        {{"env", "-u", "WAYLAND_DISPLAY", "DISPLAY=\x1b[2Jx", kHost}, 2,
         "saverhost: cannot open display '\\x1b[2Jx'\n"},
        {{"env", "-u", "WAYLAND_DISPLAY", kHost, "-display", "\x1b[2Jx"}, 2,
         "saverhost: cannot open display '\\x1b[2Jx'\n"},
        {{"env", "-u", "WAYLAND_DISPLAY", kHost, "--display", std::string(65536, 'b')}, 2,
         "saverhost: cannot open display '" + std::string(80, 'b') + "... (65536 bytes)'\n"},
        {{"env", "XSCREENSAVER_WINDOW=\x1b[2J", kHost, "--root"}, 2,
         "saverhost: bad XSCREENSAVER_WINDOW '\\x1b[2J': expected a window id such as 0x2a00007\n"},
        {{"env", "-u", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=w\x1b[2J", kHost}, 2,
         "saverhost: cannot connect to the Wayland compositor 'w\\x1b[2J': XDG_RUNTIME_DIR is "
         "invalid or not set in the environment.\n"},
        {{"env", "XDG_RUNTIME_DIR=" + f.Path(), "WAYLAND_DISPLAY=" + std::string(65536, 'w'), kHost},
         2,
         "saverhost: cannot connect to the Wayland compositor '" + std::string(80, 'w') +
             "... (65536 bytes)': File name too long\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        Outcome r = RunProgram(row.argv);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.expected);
    }
}

// A large file that is no module, or whose ELF headers are damaged, is
// turned away by its first bytes, and a module with a long tail past its
// resources is read only as far as its headers say; none is read into
// memory whole.
TEST(Reading, LooksAtTheHeaderFirst)
{
    Folder f;
    const std::string big = f / "big";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "junk", 4), 4);
    ASSERT_EQ(ftruncate(fd, 1000ll << 20), 0);  // sparse: no disk used
    close(fd);
    // Beside a link to the build's libraries, so that the module loads.
    ASSERT_EQ(mkdir((f / "add-ons").c_str(), 0755), 0);
    ASSERT_EQ(symlink((kBuild + "/lib").c_str(), (f / "lib").c_str()), 0);
    const std::string module = ReadFile(kAddOn);
    const std::string padded = f / "add-ons/Quorvels";
    WriteFile(padded, module);
    ASSERT_EQ(truncate(padded.c_str(), 1000ll << 20), 0);
    // The image alone, no resources: the host's check needs nothing after it.
    const uint64_t image =
        rsrc::ParseElf(reinterpret_cast<const uint8_t*>(module.data()), module.size()).end;
    const std::string bare = f / "add-ons/Bare";
    WriteFile(bare, module.substr(0, image));
    ASSERT_EQ(truncate(bare.c_str(), 1000ll << 20), 0);
    // ELF headers damaged at the start, or pointing past the end.
    const std::string elf = f / "elf";
    WriteFile(elf, "\x7f" "ELF");
    ASSERT_EQ(truncate(elf.c_str(), 1000ll << 20), 0);
    const std::string far = f / "far";
    std::string header = module.substr(0, 64);
    header.replace(40, 8, std::string("\0\0\0\0\0\1\0\0", 8));  // e_shoff 2^40
    WriteFile(far, header);
    ASSERT_EQ(truncate(far.c_str(), 1000ll << 20), 0);
    const Outcome listed = RunProgram({kTool, "list", kAddOn});
    ASSERT_EQ(listed.status, 0) << listed.err;

    const std::string why = big + ": offset 0 (0x0): not an ELF file or resource file (starts with 6a 75 6e 6b)\n";
    const std::string classWhy = elf + ": offset 4 (0x4): unknown ELF class 0 (expected 1 or 2)\n";
    const std::string farWhy = far + ": offset 40 (0x28): section header table offset 1099511627776 "
                                     "is outside the file (1048576000 bytes) or inside the ELF header\n";
    struct Row {
        std::vector<std::string> argv;
        int status;
        std::string expected;  // standard error
        std::string out;       // standard output holds this
    } rows[] = {
        {{kTool, "list", big}, 2, "rsrc: " + why, ""},
        {{kHost, "--info", big}, 2, "saverhost: " + why, ""},
        {{kHost, "--headless", big}, 2, "saverhost: cannot load module " + why, ""},
        {{kTool, "list", elf}, 2, "rsrc: " + classWhy, ""},
        {{kHost, "--info", elf}, 2, "saverhost: " + classWhy, ""},
        {{kHost, "--headless", elf}, 2, "saverhost: cannot load module " + classWhy, ""},
        {{kTool, "list", far}, 2, "rsrc: " + farWhy, ""},
        {{kHost, "--headless", far}, 2, "saverhost: cannot load module " + farWhy, ""},
        {{kTool, "list", padded}, 0, "", listed.out},
        {{kHost, "--info", padded}, 0, "", ", 1048576000 bytes\n"},
        {{kHost, "--headless", "--frames", "1", "--png", f / "q.png", padded}, 0, "", ""},
        {{kHost, "--headless", "--frames", "1", "--png", f / "b.png", bare}, 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argv.back());
        SCOPED_TRACE(row.argv[1]);
        Outcome r = RunProgram(row.argv);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.expected);
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        // Memory, not time: a program that read the file first held it all.
        EXPECT_LT(r.maxRssKiB, 300 * 1024) << "the whole file was read";
    }
}

}  // namespace
