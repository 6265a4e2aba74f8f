/*
 * Runs a sway or weston process for the tests, drives it with command-line tools and reads back
 * screenshots and trace files. Start builds a temporary folder, has ReachHost settle which host
 * binary the clients' user can execute, spawns the compositor and polls until its sockets appear;
 * Run, Sway and Shot rely on the folder, socket and paths it leaves in the fields. When the tests
 * run as root, commands are wrapped by AsUser to drop privileges and tools also by WithPrivateTmp.
 * Stop, which the destructor calls too, ends and reaps the process. The free functions at the end
 * are polling loops and parsers that judge pictures and traces.
 */
#include "tests/wayland/WaylandSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <cairo.h>

extern char** environ;

namespace wltest {

namespace {

// Compositors refuse to run as root; tests run their clients as this user.
const uid_t kUser = 65534;
const gid_t kGroup = 65534;

// The effective uid decides here whether files are handed over with chown and commands go through
// setpriv and unshare.
bool Root()
{
    return geteuid() == 0;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mode is set with chmod because mkdir's mode is cut by the umask and mkdtemp makes its folder
// 0700. A failed chown is reported and the mode is still applied.
void Own(const std::string& path, mode_t mode)
{
    if (Root() && chown(path.c_str(), kUser, kGroup) != 0)
        std::perror("chown");
    chmod(path.c_str(), mode);
}

// Starts argv with standard output to out (and standard error to error, or
// with it when error is empty); the pid, or -1.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& out,
            const std::string& error)
{
    std::vector<char*> args, envs;
    for (auto& a : argv)
        args.push_back(a.data());
    // Both arrays end in a null pointer, as exec expects, and point into argv and env, which are
    // by-value parameters and so outlive the posix_spawn call.
    args.push_back(nullptr);
    for (auto& e : env)
        envs.push_back(e.data());
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in order in the new process before it executes args[0], so a log is opened
    // with the test's own rights even when setpriv then drops them. Descriptor 1 must be open
    // before it is duplicated to 2; sharing one file offset keeps the two streams from overwriting
    // each other.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a full path. It returns an error
    // number, zero for success.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// wtype keeps its keymap in a file of a fixed name in /tmp, whatever TMPDIR
// says, and /tmp need not be the tools' user's to write (a machine may have
// it at 0755): as root, each tool gets a /tmp of its own in a private mount
// namespace, with the test's folder (the compositor's socket, the user's
// home) mounted back where it was. Where there can be none and /tmp is
// closed to the user, says so once, as the keys sent will then fail.
std::vector<std::string> WithPrivateTmp(std::vector<std::string> argv, const std::string& keep)
{
    // The probe runs once per process and its answer is kept: a trivial command under unshare -m
    // exits with 0 just when a mount namespace can be made.
    static const bool privateTmp = [] {
        if (!Root())
            return false;
        pid_t pid = Spawn({"/usr/bin/unshare", "-m", "/bin/true"}, {}, "/dev/null", "/dev/null");
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    // argv arrives already wrapped by AsUser, so the mounts are made as root and setpriv drops the
    // rights afterwards, inside the namespace. In the script $1 is keep, and shift leaves the
    // tool's own arguments for exec. Since unshare, sh and setpriv each replace themselves with
    // the next program, the pid Spawn returned ends up being the tool's, which Run's kill and exit
    // status depend on.
    if (privateTmp) {
        // "." is the folder as it was before the mount covered it, taken as
        // it is (not canonicalised into the path now covered).
        std::vector<std::string> wrapped = {
            "/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
            "cd \"$1\" && mount -t tmpfs -o mode=1777,size=16m quorvels-tmp /tmp && "
            "mkdir -p \"$1\" && mount --no-canonicalize --bind . \"$1\" && cd / && shift && "
            "exec \"$@\"",
            "sh", keep};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }
    static bool said = false;
    struct stat tmp;
    // A /tmp of mode 1777 passes quietly, as does one the tools' user owns; a 0755 one owned by
    // somebody else brings the note.
    if (!said && stat("/tmp", &tmp) == 0 && (tmp.st_mode & S_IWOTH) == 0 &&
        tmp.st_uid != (Root() ? kUser : geteuid())) {
        std::fprintf(stderr, "note: /tmp is mode %04o and no private one can be mounted: wtype, "
                             "which writes its keymap there, will fail\n",
                     unsigned(tmp.st_mode & 07777));
        said = true;
    }
    return argv;
}

}  // namespace

Compositor::~Compositor()
{
    // The compositor goes first, because its windows may live on fX's server and its log and
    // sockets lie in the folder. Stop does nothing when Start never got as far as spawning.
    Stop(SIGTERM);
    fX.reset();
    if (!fFolder.empty()) {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }
}

// An early return leaves whatever was set up so far in the fields, for the destructor to take
// down. The configuration is written for each kind, but only sway is given it; weston takes its
// settings from the command line.
bool Compositor::Start(Kind kind, int outputs, const std::string& config, std::string* error)
{
    fKind = kind;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvels-wayland-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        *error = "mkdtemp failed";
        return false;
    }
    fFolder = folder.data();
    Own(fFolder, 0755);
    fRuntime = fFolder + "/run";
    fHome = fFolder + "/home";
    mkdir(fRuntime.c_str(), 0700);
    mkdir(fHome.c_str(), 0755);
    // XDG_RUNTIME_DIR is expected to belong to the user and be closed to others, hence 0700 here
    // and 0755 for the home.
    Own(fRuntime, 0700);
    Own(fHome, 0755);
    // This has to follow the folder setup: ReachHost calls Run, which writes its output file into
    // fFolder and passes fHome and fRuntime on in the environment.
    if (!ReachHost(error))
        return false;
    const std::string configPath = fFolder + "/config";
    {
        // The inner scope closes the stream, so the text is on disk before sway reads it.
        std::ofstream out(configPath);
        out << config;
    }
    chmod(configPath.c_str(), 0644);

    std::vector<std::string> argv;
    if (kind == Kind::WestonOnX11) {
        fX = std::make_unique<xtest::Xvfb>();
        // The pointer rests off weston's window, so that moving it in gives
        // weston the pointer's entry, which it follows motion from.
        if (!fX->Start(1100, 800, error))
            return false;
        Display* x = fX->Get();
        // 1099,799 is the last pixel of the 1100x800 screen, while the weston window asked for
        // below is 1024x768.
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 1099, 799);
        XSync(x, False);
    }
    if (kind == Kind::SwayOnX11) {
        // The pointer rests off every output's window, which all open at the
        // top left: an output appearing under it would move sway's pointer.
        fX = std::make_unique<xtest::Xvfb>();
        if (!fX->Start(3200, 2000, error))
            return false;
        Display* x = fX->Get();
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 3199, 1999);
        // The backend looks these up without making them; a fresh server
        // lacks them, and its windows could then not be closed.
        XInternAtom(x, "WM_PROTOCOLS", False);
        // False for only_if_exists makes the server create a missing atom, which a lookup that
        // creates nothing can then find.
        XInternAtom(x, "WM_DELETE_WINDOW", False);
        XSync(x, False);
    }
    const bool weston = kind == Kind::Weston || kind == Kind::WestonOnX11;
    if (!weston)
        argv = {"/usr/bin/sway", "-c", configPath};
    else
        argv = {"/usr/bin/weston",
                kind == Kind::Weston ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                "--use-pixman", "--socket=wayland-1",
                kind == Kind::Weston ? "--width=640" : "--width=1024",
                kind == Kind::Weston ? "--height=480" : "--height=768",
                "--idle-time=0"};
    // As root argv[0] is setpriv from here on, so a compositor that cannot be executed shows up as
    // an early exit in the wait below rather than as a failed spawn.
    argv = AsUser(argv);
    // The number of outputs is given for both wlroots backends; WLR_BACKENDS picks the one whose
    // number counts.
    xtest::Environment environment = {
        {"HOME", fHome},
        {"XDG_RUNTIME_DIR", fRuntime},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DISPLAY", fX ? std::optional<std::string>(fX->Name()) : std::nullopt},
        {"WLR_BACKENDS", kind == Kind::SwayOnX11 ? "x11" : "headless"},
        {"WLR_X11_OUTPUTS", std::to_string(outputs)},
        {"WLR_RENDERER", "pixman"},
        {"WLR_LIBINPUT_NO_DEVICES", "1"},
        {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
        // The compositor is not under test: no sanitizer runtime reaches it,
        // but keep its environment plain all the same.
        {"LD_PRELOAD", std::nullopt},
    };
    const std::string log = fFolder + "/compositor.log";
    fPid = Spawn(argv, xtest::MergedEnvironment(environment), log, "");
    if (fPid < 0) {
        *error = "cannot start " + argv[0];
        return false;
    }
    // Ready when it listens (and, for sway, its IPC socket is there).
    bool ready = xtest::WaitFor([&] {
        // A compositor that died early is reaped here. Setting fPid to -1 keeps Stop from
        // signalling a pid that may be reused, and returning true ends the wait at once; the check
        // after the loop tells this case from readiness by fPid.
        if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
            fPid = -1;
            return true;
        }
        bool display = false;
        for (const auto& entry : std::filesystem::directory_iterator(fRuntime)) {
            const std::string name = entry.path().filename().string();
            // Env hands clients the fixed name wayland-1, so no other socket will do. Weston is
            // told the name, and sway starts in a fresh runtime folder. The exact comparison also
            // passes over the wayland-1.lock file beside it.
            if (name == "wayland-1")
                display = true;
            // A prefix test, as the rest of the name differs from run to run. Weston has no such
            // socket, so fSocket stays empty and Env leaves SWAYSOCK out.
            if (name.rfind("sway-ipc.", 0) == 0)
                fSocket = entry.path().string();
        }
        return display && (weston || !fSocket.empty());
    });
    if (!ready || fPid < 0) {
        *error = "the compositor did not start: " + Slurp(log);
        return false;
    }
    // Unplug and CreateOutput count from fWindows, so the first outputs' windows are collected
    // before a test gets control.
    if (fX) {
        xtest::WaitFor([&] {
            SeeWindows();
            return fWindows.size() >= size_t(outputs);
        });
    }
    return true;
}

// Adds the root window's new children to fWindows and never removes closed ones, so the N-th entry
// goes on meaning X11-N after an earlier output is unplugged. fX must be set.
void Compositor::SeeWindows()
{
    Display* x = fX->Get();
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0)
        return;
    // Window ids grow: a new one sorts after those seen before it.
    std::vector<unsigned long> found(children, children + count);
    XFree(children);
    std::sort(found.begin(), found.end());
    for (unsigned long window : found) {
        // With 5 and 9 found and 5 already seen, only 9 is appended; repeated calls therefore add
        // no duplicates.
        if (fWindows.empty() || window > fWindows.back())
            fWindows.push_back(window);
    }
}

bool Compositor::CreateOutput()
{
    // Counted before the request, so that a window opening while swaymsg still runs is recognised
    // as new.
    const size_t before = fWindows.size();
    // The match is on the literal text of swaymsg's reply, space included, not on parsed JSON.
    if (Sway({"create_output"}).find("\"success\": true") == std::string::npos)
        return false;
    return xtest::WaitFor([&] {
        SeeWindows();
        return fWindows.size() > before;
    });
}

bool Compositor::Unplug(const std::string& output)
{
    const size_t dash = output.rfind('-');
    // For X11-2 the dash is at 3, the rest is "2", and fWindows[1] is the window meant. A name
    // without a dash gives 0 and is refused below; what follows the dash must be a number, as
    // std::stoul throws otherwise.
    const size_t n = dash == std::string::npos ? 0 : std::stoul(output.substr(dash + 1));
    if (!fX || n == 0 || n > fWindows.size())
        return false;
    Display* x = fX->Get();
    XEvent event = {};
    // This is the ICCCM close request: a WM_PROTOCOLS client message of format 32 with
    // WM_DELETE_WINDOW as its first item.
    event.xclient.type = ClientMessage;
    event.xclient.window = fWindows[n - 1];
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the compositor.
    XSendEvent(x, fWindows[n - 1], False, NoEventMask, &event);
    XSync(x, False);
    // The name is sought with its quotes, so that X11-1 is not found in X11-10.
    return xtest::WaitFor(
        [&] { return Sway({"-t", "get_outputs"}).find("\"" + output + "\"") == std::string::npos; });
}

bool Compositor::ReachHost(std::string* error)
{
    fHost = xtest::HostPath();
    fPointer = std::string(QUORVELS_BUILD_DIR) + "/bin/quorvels_test_pointer";
    // Without root the clients run as the same user as the tests, so there is nothing to try. As
    // root, --info exiting with 0 under setpriv proves that the user can reach and load the
    // program.
    if (!Root() || Run({fHost, "--info"}) == 0)
        return true;
    // A build tree below a private folder: the programs and libraries the
    // host loads, copied in the build tree's layout.
    namespace fs = std::filesystem;
    const fs::path build = QUORVELS_BUILD_DIR;
    const fs::path tree = fs::path(fFolder) / "tree";
    // Each step below overwrites failed and none acts on it; the second --info run decides whether
    // the copy works.
    std::error_code failed;
    for (const char* folder : {"bin", "lib", "add-ons"})
        fs::create_directories(tree / folder, failed);
    for (const char* program : {"saverhost", "quorvels_test_pointer"})
        fs::copy_file(build / "bin" / program, tree / "bin" / program, failed);
    fs::copy_file(build / "add-ons" / "Quorvels", tree / "add-ons" / "Quorvels", failed);
    for (const auto& entry : fs::directory_iterator(build / "lib", failed)) {
        if (entry.path().extension() == ".so")
            fs::copy_file(entry.path(), tree / "lib" / entry.path().filename(), failed);
    }
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string key = "suppressions=";
    // The suppressions file is copied too, and its path swapped within the options. In
    // "a=1:suppressions=/b/lsan.supp:c=2" start is 17 and end is 29, so the first 17 characters
    // and the trailing ":c=2" are kept around the new path. Without a later colon end is npos and
    // the path runs to the end of the string.
    if (lsan != nullptr && std::string(lsan).find(key) != std::string::npos) {
        std::string options = lsan;
        size_t start = options.find(key) + key.size();
        size_t end = options.find(':', start);
        fSuppressions = (tree / "lsan.supp").string();
        fs::copy_file(options.substr(start, end - start), fSuppressions, failed);
        // fSuppressions held the copy's path until here; now it becomes the whole LSAN_OPTIONS
        // value, which is how Env uses it.
        fSuppressions = options.substr(0, start) + fSuppressions +
                        (end == std::string::npos ? "" : options.substr(end));
    }
    fHost = (tree / "bin" / "saverhost").string();
    fPointer = (tree / "bin" / "quorvels_test_pointer").string();
    if (Run({fHost, "--info"}) != 0) {
        *error = "the host cannot be run as the compositor's user, even from a copy";
        return false;
    }
    return true;
}

void Compositor::Stop(int signal)
{
    // Makes a second call harmless, and keeps kill from getting -1, which would signal every
    // process the caller may signal.
    if (fPid <= 0)
        return;
    kill(fPid, signal);
    int status;
    // A process that outlasts the wait is killed, and the blocking waitpid then reaps it so that
    // no zombie is left.
    if (!xtest::WaitFor([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, 10)) {
        kill(fPid, SIGKILL);
        waitpid(fPid, &status, 0);
    }
    fPid = -1;
}

xtest::Environment Compositor::Env(xtest::Environment more) const
{
    // DISPLAY is withheld for the X11 kinds too: a client should open on the compositor, not on
    // the Xvfb its outputs are shown on.
    xtest::Environment environment = {
        {"HOME", fHome},
        {"XDG_RUNTIME_DIR", fRuntime},
        {"WAYLAND_DISPLAY", "wayland-1"},
        {"DISPLAY", std::nullopt},
        {"XSCREENSAVER_WINDOW", std::nullopt},
    };
    if (!fSocket.empty())
        environment.push_back({"SWAYSOCK", fSocket});
    if (!fSuppressions.empty())
        environment.push_back({"LSAN_OPTIONS", fSuppressions});
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

std::vector<std::string> Compositor::AsUser(std::vector<std::string> argv) const
{
    if (!Root())
        return argv;
    // setpriv executes the command in its own place, so the pid and exit status remain the
    // command's. --clear-groups drops the supplementary groups inherited from root.
    std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser),
                                        "--regid=" + std::to_string(kGroup), "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// Start failure, timeout and death by a signal all give -1. In the first two cases out is left
// untouched. Standard error is discarded.
int Compositor::Run(const std::vector<std::string>& argv, std::string* out) const
{
    // One file serves all runs and is truncated by each, so runs on the same compositor must not
    // overlap.
    std::string path = fFolder + "/tool-output";
    pid_t pid = Spawn(WithPrivateTmp(AsUser(argv), fFolder), xtest::MergedEnvironment(Env()), path,
                      "/dev/null");
    if (pid < 0)
        return -1;
    int status = 0;
    if (!xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    if (out != nullptr)
        *out = Slurp(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status is dropped, so callers judge success by the text.
std::string Compositor::Sway(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv = {"/usr/bin/swaymsg", "-s", fSocket};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string out;
    Run(argv, &out);
    return out;
}

bool Compositor::Shot(const std::string& output, xtest::Pixels* pixels) const
{
    const std::string path = fHome + "/shot.png";
    // The path is the same for each shot; removing the old picture keeps it from being taken for a
    // new one.
    std::remove(path.c_str());
    std::vector<std::string> argv = {"/usr/bin/grim"};
    if (!output.empty())
        argv.insert(argv.end(), {"-o", output});
    argv.push_back(path);
    if (Run(argv) != 0)
        return false;
    return ReadPng(path, pixels);
}

bool ReadPng(const std::string& path, xtest::Pixels* pixels)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface object even when reading fails, with the reason in its status, so
    // the destroy below is right in both cases.
    bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(image);
        pixels->width = cairo_image_surface_get_width(image);
        pixels->height = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        pixels->argb.resize(size_t(pixels->width) * size_t(pixels->height));
        for (int y = 0; y < pixels->height; y++) {
            // Rows are stride bytes apart, which can be more than width * 4, so each row's start
            // is computed from the stride.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            // The mask drops the top byte: 0xff102030 becomes 0x102030, and opaque black becomes
            // 0, the value the tests' Overlap treats as empty ground.
            for (int x = 0; x < pixels->width; x++)
                pixels->argb[size_t(y) * size_t(pixels->width) + size_t(x)] = row[x] & 0xffffff;
        }
    }
    cairo_surface_destroy(image);
    return ok;
}

std::vector<std::string> Host(const Compositor& compositor, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), compositor.HostPath());
    return compositor.AsUser(arguments);
}

bool PointUntilGone(const Compositor& compositor, xtest::Child& host,
                    const std::vector<std::string>& actions)
{
    std::vector<std::string> argv = {compositor.PointerPath()};
    argv.insert(argv.end(), actions.begin(), actions.end());
    // The host is checked before each round so that nothing is sent once it has gone, and again
    // right after the tool ends.
    return xtest::WaitFor([&] {
        if (!host.Running())
            return true;
        compositor.Run(argv);
        return !host.Running();
    });
}

bool TypeUntilGone(const Compositor& compositor, xtest::Child& host,
                   const std::vector<std::string>& wtypeArguments)
{
    std::vector<std::string> argv = {"/usr/bin/wtype"};
    argv.insert(argv.end(), wtypeArguments.begin(), wtypeArguments.end());
    return xtest::WaitFor([&] {
        if (!host.Running())
            return true;
        compositor.Run(argv);
        // Gives the host time to act on the key and exit before it is checked and another round of
        // keys is typed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return !host.Running();
    });
}

bool ShowsBlooms(const xtest::Pixels& pixels)
{
    xtest::Census census = xtest::Count(pixels);
    // For 640x480, 307200 pixels, this asks for more than 153600 black ones, at least 615 coloured
    // ones and 20 distinct colours. An empty picture fails.
    return census.total > 0 && census.black * 2 > census.total &&
           census.coloured * 500 > census.total && census.distinct >= 20;
}

bool PixelDoubled(const xtest::Pixels& pixels)
{
    for (int y = 0; y < pixels.height; y++) {
        // Compares columns 0 and 1, 2 and 3 and so on; with an odd width the last column is left
        // out. One unequal pair settles it, while a picture of a single colour passes as doubled,
        // so the result means something only once blooms are known to show.
        for (int x = 0; x + 1 < pixels.width; x += 2) {
            if (pixels.At(x, y) != pixels.At(x + 1, y))
                return false;
        }
    }
    return true;
}

long long StartClock(const std::string& tracePath)
{
    std::ifstream in(tracePath);
    const std::regex start(R"re("op":"StartSaver".*"clock":(\d+))re");
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        // The first StartSaver line decides: if it has no clock the answer is -1, and later lines
        // are not tried.
        if (line.find("\"op\":\"StartSaver\"") != std::string::npos)
            return std::regex_search(line, match, start) ? std::stoll(match[1]) : -1;
    }
    return -1;
}

std::vector<std::pair<int, int>> DrawSizes(const std::string& tracePath)
{
    std::vector<std::pair<int, int>> sizes;
    std::ifstream in(tracePath);
    const std::regex draw(R"re("op":"Draw".*"bounds":\[(-?\d+),(-?\d+),(-?\d+),(-?\d+)\])re");
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, draw)) {
            // The bounds are left, top, right and bottom with the last two inclusive, hence the +
            // 1: [0,0,639,479] gives 640 by 480. Lines that do not match are skipped, and a file
            // that cannot be read gives an empty list.
            sizes.push_back({std::stoi(match[3]) - std::stoi(match[1]) + 1,
                             std::stoi(match[4]) - std::stoi(match[2]) + 1});
        }
    }
    return sizes;
}

}  // namespace wltest
