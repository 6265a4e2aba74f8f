// The command line of saverhost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class Mode {
    Window,      // a window of its own (the default)
    Fullscreen,  // the whole screen, quits on input
    Preview,     // a small window, StartSaver(view, true)
    Root,        // the root window, or XSCREENSAVER_WINDOW
    WindowId,    // an existing window
    Headless,    // no display: PNG and trace only
    Info,        // what the module file holds, without running it
    Overlay,     // Wayland: an overlay-layer surface on every output
};

struct Options {
    Mode mode = Mode::Window;
    bool config = false;      // the settings panel instead of the saver
    bool help = false;
    int32_t width = 0;        // 0: the mode's default
    int32_t height = 0;
    int64_t frames = -1;      // -1: the mode's default
    double rate = 0;          // 0: the display's own pace (headless: none)
    bool antialias = false;
    bool fps = false;
    bool cairo = false;       // windows: cairo draws and the pixels are sent
    bool seedGiven = false;   // the module's clock fixed at seed
    int64_t seed = 0;
    unsigned long windowId = 0;
    std::string png;
    std::string trace;
    std::string record;       // a clip of the run; the extension picks the format
    int32_t recordWidth = 0, recordHeight = 0;  // 0: the view's size
    int64_t recordFrom = 0;   // the first frame recorded
    std::string module;       // empty: the Quorvels add-on beside the host
    // What every stock hack accepts, and --version.
    bool version = false;
    std::string display;      // -display DPY; empty: $DISPLAY
    int32_t geometryWidth = 0;   // -geometry: a window of its own, unless --size
    int32_t geometryHeight = 0;
    std::vector<std::string> notes;  // stock options taken but not honoured, one line each
    // The X toolkit's and stock hacks' own: two savers side by side, Xlib
    // synchronous, one colour (the foreground on the background), X
    // resources, the resource name and the visual. Where one cannot apply,
    // it is noted and ignored.
    bool pair = false;
    bool sync = false;
    bool mono = false;
    std::string foreground;   // -fg: a colour the X server names; empty: white
    std::string background;   // -bg: empty: black
    std::vector<std::string> resources;  // -xrm, never read
    std::string name;         // -name: the instance name in WM_CLASS
    std::string visual;       // -visual: an id, a class name or "default"
    // Output choice: X11 even where a Wayland compositor is named; the
    // output (0-based, in the display's own order) to cover.
    bool x11 = false;
    int32_t monitor = -1;     // -1: the display's choice (overlay: every output)
};

// Fills options from argv; false with a one-line message naming the argument.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// A window id as 0x... hex or decimal, 1 ... 0xffffffff.
bool ParseWindowId(const std::string& text, unsigned long* out);

// The --help text: for the program name "quorvels" only what a screen-saver
// user can use.
std::string Usage(const char* program);

// The --version line.
std::string VersionLine(const char* program);

}  // namespace host
