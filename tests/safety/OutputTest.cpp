// Where the programs write when a destination is hostile or special: run as
// root and as nobody, each case with saverhost --png and rsrc extract -o.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "tests/safety/Support.h"

namespace {

using namespace safety;

// A command line that writes to a given destination, with what is needed to judge the result. The
// cases are written against this, so a new writer goes through all of them by being added to
// kWriters.
struct Writer {
    const char* name;
    std::function<std::vector<std::string>(const std::string&)> argv;
    std::string content;  // what a finished write holds
    int refused;          // the status when the destination is refused
};

const Writer kWriters[] = {
    {"saverhost --png",
     [](const std::string& to) {
         return std::vector<std::string>{kHost, "--headless", "--size", "8x8", "--frames", "1",
                                         "--png", to};
     },
     "", 2},
    {"saverhost --trace",
     [](const std::string& to) {
         return std::vector<std::string>{kHost, "--headless", "--size", "8x8", "--frames", "1",
                                         "--trace", to};
     },
     "{\"op\":\"StartSaver\"", 2},
    {"rsrc extract -o",
     [](const std::string& to) {
         // The expected content below is 33 characters and a closing NUL. The explicit length 34
         // keeps that NUL, which a std::string made from the literal alone would drop.
         return std::vector<std::string>{kTool, "extract", kAddOn, "MIMS", "1", "-o", to};
     },
     std::string("application/x-vnd.kelvop-quorvels\0", 34), 1},
};

// An empty content stands for a PNG, judged by its signature, and one that starts with a brace is
// compared as a prefix. Anything else must match to the last byte, so extra or missing output
// fails.
bool Holds(const Writer& w, const std::string& bytes)
{
    if (w.content.empty())
        return bytes.rfind("\x89PNG", 0) == 0;
    if (w.content[0] == '{')  // a trace: how it starts
        return bytes.rfind(w.content, 0) == 0;
    return bytes == w.content;
}

// Looks at the name itself and does not follow a link, so a link to a regular file is S_IFLNK here
// and not S_IFREG. A missing path is false for every type.
bool Is(const std::string& path, mode_t type)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// One case: sets up a destination in f (sticky and world-writable, like
// /tmp), runs the writer, checks what happened.
struct Case {
    // f and locked are new for each run, so cases can reuse the same names. The function must
    // check the outcome itself; nothing is returned.
    const char* name;
    std::function<void(const Writer&, bool nobody, Folder& f, Folder& locked)> run;
};

// out is the descriptor the program gets as its standard output, for the cases that write to it by
// name. The caller keeps it and closes it.
Outcome Write(const Writer& w, bool nobody, const std::string& to, int out = -1)
{
    How how;
    how.asNobody = nobody;
    how.out = out;
    return RunProgram(w.argv(to), how);
}

// A link made by nobody, as a hostile local user would plant it.
void Plant(const std::string& target, const std::string& link)
{
    // A failed ASSERT leaves only this helper, not the case that called it. The link is made by
    // root and then handed over, with lchown because chown would change the owner of the target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
}

// Leaves the offset at the end of the header. The program shares that offset, so without O_APPEND
// its output still starts at byte 7 after "header\n", as it does in a shell group with one
// redirection.
int OpenAt(const std::string& path, int flags, const std::string& header)
{
    WriteFile(path, header);
    int fd = open(path.c_str(), flags);
    lseek(fd, 0, SEEK_END);
    return fd;
}

const std::string kSecret = "root's own, not to be replaced\n";

const Case kCases[] = {
    {"a new file",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         Outcome r = Write(w, nobody, f / "new");
         ASSERT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(Holds(w, ReadFile(f / "new")));
         EXPECT_EQ(f.Names(), std::vector<std::string>{"new"});  // no temporary left
     }},
    {"another user's file",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         const std::string path = f / "theirs";
         WriteFile(path, kSecret);
         // The owner is whichever of the two is not running the writer: root's file when nobody
         // writes, nobody's when root does.
         const uid_t owner = nobody ? 0 : kNobody;
         ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
         // Others may write to the file itself, so its own mode is not what stops nobody. 0646 is
         // also unlike the usual 0644 of a new file, so finding it afterwards shows that the mode
         // was kept.
         ASSERT_EQ(chmod(path.c_str(), 0646), 0);
         Outcome r = Write(w, nobody, path);
         struct stat info;
         ASSERT_EQ(stat(path.c_str(), &info), 0);
         if (nobody) {
             // The sticky folder keeps other users' names from being replaced
             // (found at the rename, after the run).
             EXPECT_NE(r.status, 0) << r.err;
             EXPECT_EQ(ReadFile(path), kSecret);
         } else {
             ASSERT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(Holds(w, ReadFile(path)));
         }
         // Checked for both users: a refused write must leave the owner alone, and root's finished
         // one must still belong to nobody.
         EXPECT_EQ(info.st_uid, owner);
         EXPECT_EQ(info.st_gid, owner);
         EXPECT_EQ(info.st_mode & 07777, 0646u);
     }},
    {"a link to a file",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         WriteFile(f / "real", kSecret);
         ASSERT_EQ(chmod((f / "real").c_str(), 0666), 0);
         ASSERT_EQ(symlink("real", (f / "link").c_str()), 0);
         // The link belongs to whoever runs the writer, unlike the planted ones below. Such a link
         // is replaced by a regular file, and what it pointed to stays as it was.
         if (nobody) {
             ASSERT_EQ(lchown((f / "link").c_str(), kNobody, kNobody), 0);
         }
         Outcome r = Write(w, nobody, f / "link");
         ASSERT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(Is(f / "link", S_IFREG));
         EXPECT_TRUE(Holds(w, ReadFile(f / "link")));
         EXPECT_EQ(ReadFile(f / "real"), kSecret);
     }},
    {"a planted link to a file in a folder only root can read",
     [](const Writer& w, bool nobody, Folder& f, Folder& locked) {
         const std::string secret = locked / "secret";
         WriteFile(secret, kSecret);
         Plant(secret, f / "x.png");
         Outcome r = Write(w, nobody, f / "x.png");
         struct stat info;
         ASSERT_EQ(stat(secret.c_str(), &info), 0);
         EXPECT_EQ(ReadFile(secret), kSecret) << r.err;
         // The group is checked as well as the content, since a change of ownership through the
         // link would leave the bytes the same.
         EXPECT_EQ(info.st_gid, 0u);
         // nobody cannot reach it; root does not follow another user's link
         // in a sticky folder (the test below).
         EXPECT_EQ(r.status, w.refused) << r.err;
         EXPECT_TRUE(Is(f / "x.png", S_IFLNK));
     }},
    {"a planted dangling link into a folder only root can write",
     [](const Writer& w, bool nobody, Folder& f, Folder& locked) {
         // The target does not exist, so opening the link with O_CREAT would make it there. That
         // the name is still missing afterwards is the main check.
         Plant(locked / "made", f / "x.png");
         Outcome r = Write(w, nobody, f / "x.png");
         EXPECT_FALSE(Exists(locked / "made")) << r.err;
         EXPECT_EQ(r.status, w.refused) << r.err;
     }},
    {"a block device, named or through a link",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         // A loop device number no driver answers: nothing could be written.
         const std::string disk = f / "disk";
         ASSERT_EQ(mknod(disk.c_str(), S_IFBLK | 0666, makedev(7, 1000)), 0) << "mknod";
         Outcome named = Write(w, nobody, disk);
         EXPECT_EQ(named.status, w.refused) << named.err;
         EXPECT_NE(named.err.find("block device"), std::string::npos) << named.err;
         ASSERT_EQ(symlink("disk", (f / "link").c_str()), 0);
         if (nobody) {
             ASSERT_EQ(lchown((f / "link").c_str(), kNobody, kNobody), 0);
         }
         // Named directly the device is refused, but the runner's own link to it is treated like a
         // link to a file: the link gives way to a regular file and the device node stays.
         Outcome linked = Write(w, nobody, f / "link");
         EXPECT_EQ(linked.status, 0) << linked.err;
         EXPECT_TRUE(Is(f / "link", S_IFREG));
         EXPECT_TRUE(Is(disk, S_IFBLK));
     }},
    {"a directory",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         ASSERT_EQ(mkdir((f / "dir").c_str(), 0777), 0);
         Outcome r = Write(w, nobody, f / "dir");
         EXPECT_EQ(r.status, w.refused) << r.err;
         EXPECT_TRUE(Is(f / "dir", S_IFDIR));
     }},
    {"a character device, named or through a link",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         Outcome named = Write(w, nobody, "/dev/null");
         EXPECT_EQ(named.status, 0) << named.err;
         // The writer has to write into the device. Renaming a finished file over the name would,
         // as root, turn /dev/null into a regular file for the whole system.
         EXPECT_TRUE(Is("/dev/null", S_IFCHR));
         ASSERT_EQ(symlink("/dev/null", (f / "null").c_str()), 0);
         Outcome linked = Write(w, nobody, f / "null");
         EXPECT_EQ(linked.status, 0) << linked.err;
         // Unlike a link to a file or a block device, this one is written through and stays a
         // link.
         EXPECT_TRUE(Is(f / "null", S_IFLNK));
     }},
    {"a FIFO",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         const std::string fifo = f / "fifo";
         ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
         // The mode given to mkfifo is cut by the umask; chmod sets it in full, so that nobody can
         // open the FIFO for writing.
         ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
         // Opened before the writer starts: a writer that never comes
         // fails the case instead of leaving the reader waiting.
         FifoReader reader(fifo);
         std::string received;
         // Read on another thread while the program runs, because a pipe holds a limited amount
         // and a writer with more than that would block. received may be looked at only after the
         // join.
         std::thread reading([&] { received = reader.ReadAll(60); });
         Outcome r = Write(w, nobody, fifo);
         reading.join();
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(Holds(w, received));
         EXPECT_TRUE(Is(fifo, S_IFIFO));
     }},
    {"/dev/stdout after a header, opened for append (>>) or not ((echo; ...) >)",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         for (int flags : {O_WRONLY | O_APPEND, O_WRONLY}) {
             int fd = OpenAt(f / "log", flags, "header\n");
             Outcome r = Write(w, nobody, "/dev/stdout", fd);
             close(fd);
             ASSERT_EQ(r.status, 0) << r.err;
             const std::string log = ReadFile(f / "log");
             // The header is 7 bytes. A writer that truncated the file or began again at offset 0
             // would lose it, with or without O_APPEND.
             EXPECT_EQ(log.substr(0, 7), "header\n");
             EXPECT_TRUE(Holds(w, log.substr(7)));
         }
     }},
    {"/dev/stdout to a deleted file",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         // Opened for reading too, because once the name is gone the content can be reached only
         // through this descriptor.
         int fd = OpenAt(f / "gone", O_RDWR, "");
         ASSERT_EQ(unlink((f / "gone").c_str()), 0);
         Outcome r = Write(w, nobody, "/dev/stdout", fd);
         ASSERT_EQ(r.status, 0) << r.err;
         // Opening the /proc entry gives a new descriptor with its own offset, so the read begins
         // at 0 although fd stands at the end.
         EXPECT_TRUE(Holds(w, ReadFile("/proc/self/fd/" + std::to_string(fd))));
         close(fd);
         // Linux shows the target of such a descriptor as its old path with " (deleted)" added. A
         // writer that took this for a file name would leave a new file here.
         EXPECT_TRUE(f.Names().empty());
     }},
    {"- and /dev/fd/1",
     [](const Writer& w, bool nobody, Folder& f, Folder&) {
         for (const char* name : {"-", "/dev/fd/1"}) {
             int fd = OpenAt(f / "out", O_WRONLY | O_TRUNC, "");
             Outcome r = Write(w, nobody, name, fd);
             close(fd);
             ASSERT_EQ(r.status, 0) << name << ": " << r.err;
             EXPECT_TRUE(Holds(w, ReadFile(f / "out"))) << name;
         }
         // Also shows that "-" was not taken as the name of a file.
         EXPECT_EQ(f.Names(), std::vector<std::string>{"out"});
     }},
};

// The parameter says whether the writer runs as nobody (true) or as root (false).
class Outputs : public ::testing::TestWithParam<bool> {};

TEST_P(Outputs, FollowTheRulesForEveryKindOfDestination)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root: the cases plant other users' files and links";
    const bool nobody = GetParam();
    if (nobody && !WhyNobodyCannotRun().empty())
        GTEST_SKIP() << WhyNobodyCannotRun();
    for (const Writer& w : kWriters) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            Folder f(true);
            Folder locked;  // 0700, root's
            c.run(w, nobody, f, locked);
        }
    }
}

// The prefix makes this suite As/Outputs, so the plain tests below can use the name Outputs
// without sharing its fixture.
INSTANTIATE_TEST_SUITE_P(As, Outputs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Nobody" : "Root"; });

// What a non-blocking descriptor holds now; it is closed.
std::string Drain(int fd)
{
    // The loop ends at end of file and on any error, including the one that says nothing is
    // waiting. A blocking descriptor could hang here. As the descriptor is closed, call this once
    // for each.
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        got.append(buffer, size_t(n));
    close(fd);
    return got;
}

// The kernel's rule for links, applied whatever fs.protected_symlinks says:
// root does not follow a link another user planted in a sticky
// world-writable folder, whatever it leads to, and says so.
TEST(Outputs, RootIsRefusedAPlantedLink)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root";
    // A copy, because --record is wanted here and not in the cases above.
    std::vector<Writer> writers(std::begin(kWriters), std::end(kWriters));
    writers.push_back({"saverhost --record",
                       [](const std::string& to) {
                           return std::vector<std::string>{kHost, "--headless", "--size", "8x8",
                                                           "--frames", "2", "--record", to};
                       },
                       "", 2});
    // Each target is root's own; what it received, read after the run.
    struct Target {
        const char* name;
        // Creates the target, returns its path for the link, and sets received to a function that
        // tells what reached it. That function must run after the writer, and an empty string
        // means nothing arrived.
        std::function<std::string(Folder& locked, std::function<std::string()>* received)> make;
    };
    const Target targets[] = {
        {"a file",
         [](Folder& locked, std::function<std::string()>* received) {
             const std::string secret = locked / "secret";
             WriteFile(secret, kSecret);
             *received = [secret] {
                 // An untouched file counts as nothing received; otherwise the new content is
                 // returned so that the failure shows it. A file that was emptied would also give
                 // an empty string.
                 const std::string now = ReadFile(secret);
                 return now == kSecret ? std::string() : now;
             };
             return secret;
         }},
        {"a FIFO",
         [](Folder& locked, std::function<std::string()>* received) {
             const std::string fifo = locked / "fifo";
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             // Held open for reading, so that a writer would not wait.
             auto reader = std::make_shared<int>(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             *received = [reader] { return Drain(*reader); };
             return fifo;
         }},
        {"a character device (a terminal)",
         [](Folder&, std::function<std::string()>* received) {
             // The link leads to the terminal side of a pseudo-terminal pair. Whatever a program
             // writes there can be read from the master, which is made non-blocking for Drain.
             auto master = std::make_shared<int>(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
             EXPECT_GE(*master, 0);
             EXPECT_EQ(grantpt(*master), 0);
             EXPECT_EQ(unlockpt(*master), 0);
             fcntl(*master, F_SETFL, O_NONBLOCK);
             *received = [master] { return Drain(*master); };
             return std::string(ptsname(*master));
         }},
    };
    for (const Writer& w : writers) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(w.name) + ", " + t.name);
            Folder f(true);
            Folder locked;
            std::function<std::string()> received;
            // make runs before Plant is entered, so the target exists and received is set by the
            // time the link is made.
            Plant(t.make(locked, &received), f / "x.png");
            Outcome r = Write(w, false, f / "x.png");
            EXPECT_EQ(r.status, w.refused);
            EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(Is(f / "x.png", S_IFLNK));
            EXPECT_EQ(received(), "");
        }
    }
}

// rsrc attach rewrites a file in place: owner and group kept where the
// process may set them, set-ID bits dropped where it may not.
TEST(Outputs, AttachKeepsTheOwnerOrDropsSetIdBits)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root";
    struct Row {
        const char* name;
        bool asNobody;
        uid_t owner;
        mode_t mode;
        uid_t ownerAfter;
        // Nobody cannot give the new file back to root, so it ends up as nobody's, and 06755 must
        // lose its 06000 and become 0755. Otherwise the program would run with the rights of an
        // owner who never set those bits.
        mode_t modeAfter;
    } rows[] = {
        {"root rewrites nobody's set-user-ID program", false, kNobody, 04755, kNobody, 04755},
        {"root rewrites nobody's set-group-ID program", false, kNobody, 02755, kNobody, 02755},
        {"nobody rewrites root's set-ID program in a folder it may write", true, 0, 06755,
         kNobody, 0755},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // nobody's row is the last: the others have run when it skips.
        if (row.asNobody && !WhyNobodyCannotRun().empty())
            GTEST_SKIP() << WhyNobodyCannotRun();
        Folder f(true);
        ASSERT_EQ(chmod(f.Path().c_str(), 0777), 0);  // not sticky: nobody may replace root's file
        // Where nobody can read them, whoever may enter the source.
        const std::string definitions = f / "Quorvels.def";
        WriteFile(definitions, ReadFile(QUORVELS_SOURCE_DIR "/resources/Quorvels.def"));
        ASSERT_EQ(chmod(definitions.c_str(), 0644), 0);
        const std::string path = f / "program";
        WriteFile(path, ReadFile(kAddOn));
        // The owner comes first, because chown clears the set-ID bits of an executable file; in
        // the other order 04755 would be 0755 before the program ran.
        ASSERT_EQ(chown(path.c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        How how;
        how.asNobody = row.asNobody;
        Outcome r = RunProgram({kTool, "attach", definitions, path}, how);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, row.ownerAfter);
        EXPECT_EQ(info.st_gid, row.ownerAfter);
        // The mask keeps the set-ID and sticky bits along with the permissions and drops only the
        // file type.
        EXPECT_EQ(info.st_mode & 07777, row.modeAfter);
    }
}

}  // namespace
