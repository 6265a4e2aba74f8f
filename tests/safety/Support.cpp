/*
 * Runs programs as child processes for the safety tests, either as the caller or as uid 65534, and
 * provides scratch folders and file helpers. RunProgram forks; the child redirects its output and
 * passes through Command and Exec, while the parent polls for its end and then reads the captured
 * files. Spawn and Reap are the same in two halves, for a caller with work to do in between. Where
 * nobody runs programs from is decided once per process, so calling WhyNobodyCannotRun in the
 * parent first lets later forked children inherit the answer.
 */
#include "tests/safety/Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace safety {

namespace {

const int kGuardSeconds = 120;

// Put before a command, since setpriv changes ids and then execs the rest. Without --clear-groups
// the child would keep the caller's supplementary groups and whatever they can reach.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Whether nobody may run argv: its exit status 0, within the guard.
bool NobodyCan(const std::vector<std::string>& argv)
{
    std::vector<std::string> command = kAsNobody;
    command.insert(command.end(), argv.begin(), argv.end());
    // Uses the bare prefix rather than Command, which would call Nobodys again while its static is
    // still being initialised.
    const pid_t pid = Spawn(command);
    return pid > 0 && Reap(pid) == 0;
}

// Where nobody runs the build's programs from: the build itself when it
// can reach it, else copies of what they need beside each other, the way
// the build lays them out (their RUNPATHs are relative to themselves).
struct NobodysBuild {
    std::string root;  // empty: nobody cannot run them at all
    std::string why;
    std::unique_ptr<Folder> copy;
    std::unique_ptr<Folder> home;  // nobody's HOME and TMPDIR: root's are not its
};

// Exactly one of root and why ends up filled. The two folders belong to the static, so they last
// until the process exits.
const NobodysBuild& Nobodys()
{
    static NobodysBuild build = [] {
        NobodysBuild b;
        b.home = std::make_unique<Folder>();
        // mkdtemp leaves the folder mode 0700 and owned by the caller, so nobody could not use it
        // otherwise. An unprivileged caller normally fails here.
        if (chown(b.home->Path().c_str(), kNobody, kNobody) != 0) {
            b.why = "cannot give nobody a folder of its own in /tmp";
            return b;
        }
        // Run by nobody, this also tests search permission on every directory above the three
        // paths.
        const std::vector<std::string> probe = {"test", "-x", kHost, "-a", "-x", kTool, "-a",
                                                "-r", kAddOn};
        if (NobodyCan(probe)) {
            b.root = kBuild;
            return b;
        }
        b.copy = std::make_unique<Folder>();
        const std::string& to = b.copy->Path();
        // Opens the 0700 folder for others to enter and read, but not to write.
        chmod(to.c_str(), 0755);
        // cp -p keeps the build's modes, so a+rX then adds reading for all, and execution only on
        // directories and files already executable.
        const std::string copy = "mkdir '" + to + "/bin' && cp -p '" + kHost + "' '" + kTool +
                                 "' '" + to + "/bin/' && cp -rp '" + kBuild + "/lib' '" +
                                 kBuild + "/add-ons' '" + to + "/' && chmod -R a+rX '" + to +
                                 "'";
        if (std::system(copy.c_str()) != 0) {
            b.why = "cannot copy the build's programs to " + to;
            return b;
        }
        const std::vector<std::string> reach = {"test", "-x", to + "/bin/saverhost"};
        if (!NobodyCan(reach)) {
            b.why = "nobody can reach neither the build (" + kBuild + ") nor a folder in /tmp";
            return b;
        }
        b.root = to;
        return b;
    }();
    return build;
}

std::vector<std::string> Command(const std::vector<std::string>& argv, bool asNobody)
{
    if (!asNobody)
        return argv;
    std::vector<std::string> command = kAsNobody;
    const std::string& root = Nobodys().root;
    if (Nobodys().home) {
        const std::string& home = Nobodys().home->Path();
        command.insert(command.end(), {"env", "HOME=" + home, "TMPDIR=" + home});
    }
    // With the build at /b and root /tmp/r, /b/bin/rsrc becomes /tmp/r/bin/rsrc. The slash in the
    // compared prefix keeps /b-old/x as it is, and a build path in the middle of an argument is
    // not rewritten.
    for (const std::string& a : argv) {
        // The build's own files, from where nobody can reach them.
        if (!root.empty() && a.rfind(kBuild + "/", 0) == 0)
            command.push_back(root + a.substr(kBuild.size()));
        else
            command.push_back(a);
    }
    return command;
}

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& display = "")
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XSCREENSAVER_WINDOW");
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's status for a command not found. _exit
    // skips static destructors, which in this forked copy would remove folders the parent still
    // uses.
    _exit(127);
}

// A child ended by SIGKILL (9) gives 137.
int StatusOf(int wstatus)
{
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

int Reap(pid_t pid)
{
    int wstatus = 0;
    // 12000 polls 10 ms apart make the 120 seconds.
    for (int i = 0; i < kGuardSeconds * 100; i++) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            return StatusOf(wstatus);
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    // Blocks only briefly after SIGKILL, and collects the child so no zombie remains.
    waitpid(pid, &wstatus, 0);
    return -1;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        Exec(argv, display);
    }
    return pid;
}

Outcome RunProgram(const std::vector<std::string>& argv, const How& how)
{
    // Made before the fork so both sides know the paths; removed on return, after both files have
    // been read.
    Folder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before setpriv changes the user, so nobody's program writes through inherited
        // descriptors to files it could not open. With how.out given, no "out" file exists and
        // run.out stays empty.
        int out = how.out >= 0 ? how.out : open(outPath.c_str(), O_WRONLY | O_CREAT, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(out, 1);
        dup2(err, 2);
        // nobody may not be able to enter the test's folder.
        const std::string from =
            !how.directory.empty() ? how.directory : how.asNobody ? "/" : "";
        if (!from.empty() && chdir(from.c_str()) != 0)
            _exit(126);
        Exec(Command(argv, how.asNobody));
    }
    Outcome run;
    int wstatus = 0;
    bool ended = false;
    for (int i = 0; i < kGuardSeconds * 100 && !ended; i++) {
        ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!ended)
            usleep(5 * 1000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    struct rusage usage;
    // Has to follow the wait, as only children already waited for are counted. ru_maxrss is the
    // largest among them all, in KiB on Linux.
    getrusage(RUSAGE_CHILDREN, &usage);
    run.maxRssKiB = usage.ru_maxrss;
    run.status = ended ? StatusOf(wstatus) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

std::string WhyNobodyCannotRun()
{
    return Nobodys().why;
}

// O_NONBLOCK lets the open return with no writer present; O_CLOEXEC keeps the descriptor out of
// programs started later.
FifoReader::FifoReader(const std::string& path)
    : fFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
}

FifoReader::~FifoReader()
{
    if (fFd >= 0)
        close(fFd);
}

std::string FifoReader::ReadAll(int seconds)
{
    std::string got;
    if (fFd < 0)
        return got;
    // The FIFO reports a hang-up only once a writer has come and gone.
    for (int waited = 0; waited < seconds * 10;) {
        // Only polls that time out count towards the limit: 2 seconds allow 20 silent ones, and
        // arriving data uses up none.
        pollfd p = {fFd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready == 0) {
            waited++;
            continue;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[4096];
        // Reads before looking at the hang-up flag, so bytes left by a departed writer are drained
        // first; 0 then marks the end.
        const ssize_t n = ready > 0 ? read(fFd, buffer, sizeof buffer) : -1;
        if (n > 0)
            got.append(buffer, size_t(n));
        else if (n == 0 || (p.revents & (POLLHUP | POLLERR)) != 0 || ready < 0)
            break;
    }
    return got;
}

Folder::Folder(bool sticky)
{
    char name[] = "/tmp/quorvels-safety-XXXXXX";
    fPath = mkdtemp(name);
    // chmod ignores the umask, so the mode is exactly 1777.
    if (sticky)
        chmod(fPath.c_str(), 01777);
}

Folder::~Folder()
{
    std::system(("rm -rf '" + fPath + "'").c_str());
}

std::vector<std::string> Folder::Names() const
{
    std::vector<std::string> names;
    DIR* dir = opendir(fPath.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (dir != nullptr)
        closedir(dir);
    // readdir gives no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as empty, just like an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Replaces any old content; the temporary stream closes at the end of the statement, so the
    // bytes are written out before returning.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat info;
    // A dangling link therefore counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

bool IsRoot()
{
    return geteuid() == 0;
}

}  // namespace safety
