/*
 * Runs a program in a forked child, polls until it ends or a guard runs out, and reduces its fate
 * to one number. RunProgram does this in one call and captures output in a scratch Folder, while
 * Spawn returns at once and leaves the caller to pass the pid to Reap. Both children go through
 * Exec, which fixes the environment before replacing the process image.
 */
#include "tests/safety/Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace safety {

namespace {

const int kGuardSeconds = 120;

std::vector<std::string> Command(const std::vector<std::string>& argv, bool asNobody)
{
    if (!asNobody)
        return argv;
    std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The pointers borrow from argv's strings, which must live until execvp. Failure ends in _exit
// with 127, so the forked copy never returns into the test or runs its exit handlers.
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
    _exit(127);
}

// A SIGKILL (9) gives 137, as a shell would report it.
int StatusOf(int wstatus)
{
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

// Polls 12000 times at 10 ms, about 120 seconds. A run killed here gives -1, which differs from
// the 137 of one killed by the test.
int Reap(pid_t pid)
{
    int wstatus = 0;
    for (int i = 0; i < kGuardSeconds * 100; i++) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            return StatusOf(wstatus);
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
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
    Folder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before setpriv drops privileges, so a run as nobody can still write to these 0600
        // files through the inherited descriptors.
        int out = how.out >= 0 ? how.out : open(outPath.c_str(), O_WRONLY | O_CREAT, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (!how.directory.empty() && chdir(how.directory.c_str()) != 0)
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
    // Counts the largest child reaped so far, so it is an upper bound for this run.
    getrusage(RUSAGE_CHILDREN, &usage);
    run.maxRssKiB = usage.ru_maxrss;
    run.status = ended ? StatusOf(wstatus) : -1;
    // Empty when how.out was given, since the file was then never created.
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

Folder::Folder(bool sticky)
{
    char name[] = "/tmp/quorvels-safety-XXXXXX";
    fPath = mkdtemp(name);
    if (sticky)
        chmod(fPath.c_str(), 01777);
}

Folder::~Folder()
{
    // rm removes symbolic links themselves, so a linked build directory survives.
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
    // readdir promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so callers can truncate or run the
    // file straight away.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsRoot()
{
    return geteuid() == 0;
}

}  // namespace safety
