// What the safety tests share: the programs run as root or as nobody, with
// standard output where a case wants it, and scratch folders.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace safety {

const std::string kBuild = QUORVELS_BUILD_DIR;
const std::string kHost = kBuild + "/bin/saverhost";
const std::string kTool = kBuild + "/bin/rsrc";
const std::string kAddOn = kBuild + "/add-ons/Quorvels";
const uid_t kNobody = 65534;

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out;  // when standard output was not given
    std::string err;
    long maxRssKiB = 0;
};

struct How {
    bool asNobody = false;
    int out = -1;            // standard output: this descriptor, else captured
    std::string directory;   // run from here, else the test's folder
};

// Runs argv (DISPLAY unset) and waits, within a generous guard. Run as
// nobody, the build's programs and add-on are nobody's copies (below).
Outcome RunProgram(const std::vector<std::string>& argv, const How& how = {});
// Empty when nobody can run the build's programs, from the build or from
// copies in a folder it can reach (a build under a home of mode 0700); else
// why not, for a test to skip with.
std::string WhyNobodyCannotRun();
// What a FIFO receives from one writer, read from a descriptor opened
// before the writer starts (so neither side waits for the other to open);
// gives up after the given seconds instead of waiting for a writer forever.
class FifoReader {
public:
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    std::string ReadAll(int seconds);

private:
    int fFd;
};
// Starts argv with standard output and error on /dev/null, on display when
// one is named; the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display = "");
// Waits for pid (within a generous guard; killed after it): its status as above.
int Reap(pid_t pid);

// A fresh folder, removed with its contents afterwards. sticky: mode 1777,
// the way /tmp is, so that other users can plant names in it.
class Folder {
public:
    explicit Folder(bool sticky = false);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }
    std::vector<std::string> Names() const;

private:
    std::string fPath;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);  // the name itself, links not followed
bool IsRoot();

}  // namespace safety
