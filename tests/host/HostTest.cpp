// saverhost as a user runs it: the built program, the built add-on.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/linux/Options.h"

namespace {

// Runs the built saverhost as a child process and checks its exit status, its output and the files
// it leaves, then calls the option parser directly for rules that need no process. RunHost waits
// for the child and collects what it printed, while Scratch gives a test its own directory and
// removes it afterwards. Counting the files in that directory shows whether a run left anything
// extra. The SIGTERM test forks for itself, because it has to act while the host is still running.
const std::string kBuild = QUORVELS_BUILD_DIR;
// Must stay below kBuild: objects at namespace scope in one file are initialised in the order they
// are defined.
const std::string kHost = kBuild + "/bin/saverhost";

// status is the exit code, or 128 plus the signal number if a signal ended the process.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps PNG bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output goes to temporary files rather than pipes, so the child cannot block on a full pipe while
// the parent waits. That wait has no time limit.
Result RunHost(const std::vector<std::string>& args)
{
    // mkstemp writes the chosen name over the X's, so this has to be a writable array.
    char outName[] = "/tmp/quorvels-test-out-XXXXXX";
    char errName[] = "/tmp/quorvels-test-err-XXXXXX";
    int out = mkstemp(outName);
    int err = mkstemp(errName);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kHost.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Done in the child only: the run sees no X display named by the environment, and the test
        // process keeps its own setting.
        unsetenv("DISPLAY");
        execv(kHost.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 differs from the 0 and 2 the tests expect.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(out);
    close(err);
    Result result;
    // A child killed by signal 11 gives 139, so a crash cannot pass for an expected status.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = Slurp(outName);
    result.err = Slurp(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/quorvels-host-XXXXXX";
        // mkdtemp returns a pointer into name, so the path is copied before that array goes away.
        fDir = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + fDir + "'").c_str()); }
    // Since / binds tighter than +, "cannot find module " + dir / "missing" joins the path first.
    // An empty name gives the directory with a trailing slash.
    std::string operator/(const std::string& name) const { return fDir + "/" + name; }
    // ls -A lists dot files too, so hidden temporaries are counted. Each entry keeps its newline,
    // which does not matter to tests that use only the count.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        FILE* list = popen(("ls -A '" + fDir + "'").c_str(), "r");
        char line[512];
        while (fgets(line, sizeof line, list) != nullptr)
            names.push_back(line);
        pclose(list);
        return names;
    }

private:
    std::string fDir;
};

// stat follows links, so a link whose target is missing counts as absent.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(Host, RunsHeadlessToAPngAndATrace)
{
    Scratch dir;
    Result r = RunHost({"--headless", "--size", "96x64", "--frames", "40", "--png", dir / "q.png",
                    "--trace", dir / "q.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "q.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 96);
    EXPECT_EQ(cairo_image_surface_get_height(png), 64);
    // Coloured outlines on black.
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    int stride = cairo_image_surface_get_stride(png);
    int coloured = 0;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 96; x++) {
            // Rows are stride bytes apart, which may be more than 4 * 96. On a little-endian
            // machine p[3] is alpha, left out because opaque black would otherwise count as
            // coloured.
            const unsigned char* p = data + y * stride + 4 * x;
            coloured += (p[0] | p[1] | p[2]) != 0;
        }
    }
    cairo_surface_destroy(png);
    EXPECT_GT(coloured, 20);

    std::istringstream trace(Slurp(dir / "q.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);)
        lines.push_back(line);
    ASSERT_GT(lines.size(), 10u);
    // The opening calls are fixed: start, first frame, a black fill of the whole view, then the
    // wait. Bounds are inclusive, so 96x64 reads as 0 to 95 and 0 to 63.
    EXPECT_EQ(lines[0], R"({"op":"StartSaver","preview":false})");
    EXPECT_EQ(lines[1], R"({"op":"StartSaverResult","status":0})");
    EXPECT_EQ(lines[2], R"({"op":"Draw","frame":0,"bounds":[0,0,95,63]})");
    EXPECT_EQ(lines[3], R"({"op":"SetHighColor","color":[0,0,0,255]})");
    EXPECT_EQ(lines[4], R"({"op":"FillRect","rect":[0,0,95,63],"pattern":"high"})");
    EXPECT_EQ(lines[5], R"({"op":"WaitForRetrace"})");
    int draws = 0;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.front(), '{');
        ASSERT_EQ(line.back(), '}');
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        ASSERT_EQ(line.rfind("{\"op\":\"", 0), 0u) << line;
        // The closing quote and comma keep longer names that begin with Draw out of the count.
        draws += line.rfind("{\"op\":\"Draw\",", 0) == 0;
    }
    EXPECT_EQ(draws, 40);
    // Only the two files: no temporaries left behind.
    EXPECT_EQ(dir.Files().size(), 2u);
}

TEST(Host, HelpExplainsTheOptions)
{
    Result r = RunHost({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--headless", "--size", "--frames", "--png", "--trace", "--rate"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// args are added to a command that is valid without them; message needs to be only a part of the
// error line.
struct BadCase {
    std::vector<std::string> args;
    std::string message;
};

// Bad arguments and modules: one line naming the problem, status 2, no file.
TEST(Host, RejectsBadInputWithoutWritingAnything)
{
    Scratch dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first run.
    std::ofstream(dir / "notes.txt") << "not a module\n";
    // Beyond malformed values, these cover one output file spelled two ways, such as out.png and
    // ./out.png, and a library that lacks the saver's factory function.
    const std::vector<BadCase> cases = {
        {{"--size", "0x0"}, "bad --size '0x0'"},
        {{"--size", "abc"}, "bad --size 'abc'"},
        {{"--size", "100x"}, "bad --size '100x'"},
        {{"--size", "99999x10"}, "bad --size '99999x10'"},
        {{"--frames", "-1"}, "bad --frames '-1'"},
        {{"--frames", "1e3"}, "bad --frames '1e3'"},
        {{"--rate", "0"}, "bad --rate '0'"},
        {{"--rate", "nan"}, "bad --rate 'nan'"},
        {{"--seed", "soon"}, "bad --seed 'soon'"},
        {{"--seed", "-5"}, "bad --seed '-5'"},
        {{"--monitor", "first"}, "bad --monitor 'first'"},
        {{"--monitor", "0"}, "option --monitor needs --fullscreen"},
        {{"--cairo=yes"}, "option --cairo takes no value"},
        {{"--rate", "1e-300"}, "bad --rate '1e-300'"},
        {{"--rate", "1e-9"}, "bad --rate '1e-9'"},
        {{"--rate", "1001"}, "bad --rate '1001'"},
        {{""}, "bad MODULE ''"},
        {{"--trace", dir / "out.png"}, "options --png and --trace name the same file"},
        {{"--trace", dir / "./out.png"}, "options --png and --trace name the same file"},
        {{"--trace", "-", "--png", "/dev/stdout"}, "options --png and --trace name the same file"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames"}, "option --frames needs a value"},
        {{dir / "missing"}, "cannot find module " + dir / "missing"},
        {{dir / "notes.txt"}, "cannot load module " + dir / "notes.txt"},
        {{kBuild + "/lib/libnet.so"}, "cannot find instantiate_screen_saver in " + kBuild +
                                          "/lib/libnet.so"},
        {{dir.operator/("")}, "is not a file"},
    };
    for (const BadCase& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "2", "--png", dir / "out.png",
                                         "--trace", dir / "out.jsonl"};
        // Placed last, so a repeated option such as --frames -1 follows the valid --frames 2 and
        // must still be refused.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunHost(args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("saverhost: ", 0), 0u) << r.err;
        EXPECT_FALSE(Exists(dir / "out.png"));
        EXPECT_FALSE(Exists(dir / "out.jsonl"));
        // The count also catches a temporary under another name, which the two Exists checks would
        // miss.
        EXPECT_EQ(dir.Files().size(), 1u);  // notes.txt alone
    }
}

TEST(Host, FailsWhenTheOutputCannotBeWritten)
{
    Scratch dir;
    // The parent directories are missing, so the write fails whatever rights the test runs with.
    Result r = RunHost({"--headless", "--frames", "1", "--png", dir / "no/such/dir/q.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write " + dir / "no/such/dir/q.png"), std::string::npos)
        << r.err;
}

// A link is replaced by the picture; the file it names is left alone.
TEST(Host, ReplacesALinkRatherThanWhatItNames)
{
    Scratch dir;
    // The relative target is resolved from the link's own directory, where no real.png exists, so
    // the link starts out dangling.
    ASSERT_EQ(symlink("real.png", (dir / "link.png").c_str()), 0);
    Result r = RunHost({"--headless", "--size", "8x8", "--frames", "1", "--png", dir / "link.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info;
    // lstat reports on the entry itself; stat would follow a link and could not tell it from a
    // regular file.
    ASSERT_EQ(lstat((dir / "link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // A PNG file starts with one non-text byte followed by the letters PNG, hence offset 1.
    EXPECT_EQ(Slurp(dir / "link.png").substr(1, 3), "PNG");
    EXPECT_FALSE(Exists(dir / "real.png"));
}

// A signal ends a slowly paced headless run at once, without its picture.
TEST(Host, StopsOnSigtermBetweenFrames)
{
    Scratch dir;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // A thousand frames at this rate leave the run far from finished when the signal arrives.
        execl(kHost.c_str(), kHost.c_str(), "--headless", "--size", "32x24", "--frames", "1000",
              "--rate", "0.5", "--png", (dir / "q.png").c_str(), nullptr);
        _exit(127);
    }
    // Gives the host time to start handling signals. A SIGTERM that came too early would kill it
    // outright, and WIFEXITED below would be false.
    usleep(300 * 1000);
    kill(pid, SIGTERM);
    int wstatus = 0;
    // Only a guard against hanging: a stop waits for no further frame.
    pid_t ended = 0;
    // At most 1000 waits of 10 ms, about ten seconds. waitpid returns 0 while the child runs, and
    // any other result ends the loop.
    for (int i = 0; i < 1000 && ended == 0; i++) {
        usleep(10 * 1000);
        ended = waitpid(pid, &wstatus, WNOHANG);
    }
    // The child is killed and reaped before FAIL, which returns from the test and would otherwise
    // leave it running.
    if (ended != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        FAIL() << "saverhost went on after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(wstatus));
    // The host exits by itself with 128 + 15 = 143, the value RunHost would also give for a death
    // by that signal, so WIFEXITED is checked first.
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + SIGTERM);
    EXPECT_TRUE(dir.Files().empty());
}

TEST(Options, DefaultsAndSpellings)
{
    // args is taken by value, so the program name can be put in front as argv[0] without changing
    // the caller's list.
    auto parse = [](std::vector<const char*> args, host::Options* options) {
        args.insert(args.begin(), "saverhost");
        std::string error;
        return host::ParseOptions(int(args.size()), const_cast<char**>(args.data()), options,
                                  &error);
    };
    host::Options headless;
    ASSERT_TRUE(parse({"--headless"}, &headless));
    EXPECT_EQ(headless.width, 1280);
    EXPECT_EQ(headless.height, 720);
    EXPECT_EQ(headless.frames, 600);
    EXPECT_EQ(headless.rate, 0);

    host::Options dashes;
    // One dash works like two, a value may follow = or a space, and the size accepts a capital X.
    ASSERT_TRUE(parse({"-headless", "--size=320X200", "-frames", "7", "-rate=30"}, &dashes));
    EXPECT_EQ(dashes.width, 320);
    EXPECT_EQ(dashes.height, 200);
    EXPECT_EQ(dashes.frames, 7);
    EXPECT_EQ(dashes.rate, 30);

    host::Options both;
    EXPECT_FALSE(parse({"--headless", "--fullscreen"}, &both));
}

// What cannot be combined is refused while the options are read, before any
// module is loaded or display opened; what can, is not.
TEST(Options, RefusesWhatCannotBeCombined)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {{"--fullscreen", "--size", "10x10"},
         "option --size cannot be used with --fullscreen: the window's own size is used"},
        {{"--root", "--size", "10x10"},
         "option --size cannot be used with --root: the window's own size is used"},
        {{"--window-id", "0x200", "--size", "10x10"},
         "option --size cannot be used with --window-id: the window's own size is used"},
        {{"--preview", "--config"}, "option --config cannot be combined with --preview"},
        {{"--root", "--config"}, "option --config cannot be combined with --root"},
        {{"--config", "--fps"}, "option --fps cannot be combined with --config"},
        {{"--overlay", "--size", "10x10"}, "option --size cannot be combined with --overlay"},
        {{"--png", "a.png"}, "option --png needs --headless"},
        {{"--preview", "--size", "10x10"}, nullptr},
        {{"--headless", "--config", "--fps"}, nullptr},
        {{"--fullscreen", "--geometry", "10x10"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        // Each case is const, so the program name goes into a copy, and c.args stays as written
        // for the trace message below.
        args.insert(args.begin(), "saverhost");
        host::Options options;
        std::string error;
        const bool ok =
            host::ParseOptions(int(args.size()), const_cast<char**>(args.data()), &options, &error);
        SCOPED_TRACE(c.args.front() + std::string(" ") + c.args.back());
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error != nullptr) {
            // Compared in full, unlike the partial match on the host's printed errors, because the
            // parser hands back the bare message.
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
