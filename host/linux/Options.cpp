/*
 * Turns the command line into an Options value and writes the usage texts, both from one table,
 * kOptionRows. ParseOptions finds the row for an argument and, by the row's kind, sets the mode, a
 * flag or a file name, or calls the row's reader to check and store a value. After the last
 * argument Settle fills in what depends on the mode and refuses combinations that cannot work. A
 * reader either fails with a message, which ends the parsing, or leaves a note in Options and lets
 * it go on.
 */
#include "host/linux/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "host/core/RunRequest.h"
#include "tools/AtomicFile.h"
#include "tools/Values.h"

namespace host {

namespace {

// The largest view has 16384 x 16384 = 268435456 pixels, a count that still fits an int32.
// ParseSize applies the limit, so the view, the geometry and the recorded size share it.
const int32_t kMaxSide = 16384;
// A wait of ten seconds at most; beyond a thousand a second nothing paces.
const double kMinRate = 0.1;
// ParseDelay writes the same ceiling out as 1000.0 and the texts for --rate name both limits, so
// they have to change together.
const double kMaxRate = 1000;

// Reads a whole decimal number from low to high, both included; out is left alone on failure. The
// characters are checked first because strtoll by itself would also take leading blanks and a plus
// sign.
bool ParseInteger(const std::string& text, long long low, long long high, long long* out)
{
    // At most 18 characters keep the number below 10 to the 18th, well inside a long long.
    if (text.empty() || text.size() > 18)
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-'))
            return false;
    }
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // A lone "-" gets through the loop above, but strtoll then reads no digits and leaves end on
    // the dash, so it is refused here.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Splits at the first x: "800x600" gives "800" and "600", while in "800x600x2" the height part is
// "600x2" and fails. The options change only when both halves have been read.
bool ParseSize(const std::string& text, Options* options)
{
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    long long w, h;
    if (!ParseInteger(text.substr(0, x), 1, kMaxSide, &w) ||
        !ParseInteger(text.substr(x + 1), 1, kMaxSide, &h))
        return false;
    options->width = int32_t(w);
    options->height = int32_t(h);
    return true;
}

// Leaves the syntax to strtod, so "2.5e1" reads as 25.
bool ParseRate(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // NaN would slip past the two range tests, since comparing with it is false either way;
    // isfinite is what stops it.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < kMinRate || value > kMaxRate)
        return false;
    *out = value;
    return true;
}

// X geometry, [=][WxH][{+-}X{+-}Y]: the size becomes the view's; where a
// window is placed is the window manager's business.
bool ParseGeometry(const std::string& text, Options* options)
{
    // Traced for "=640x480+10-20": rest is "640x480+10-20", size is "640x480" and place is
    // "+10-20"; the second sign is at 3 in place, so x is read from "10" and y from "20". Without
    // a sign, offset is npos and size takes the whole of rest.
    std::string rest = !text.empty() && text[0] == '=' ? text.substr(1) : text;
    size_t offset = rest.find_first_of("+-");
    std::string size = rest.substr(0, offset);
    if (offset != std::string::npos) {
        std::string place = rest.substr(offset);
        size_t second = place.find_first_of("+-", 1);
        long long x, y;
        // The position is only checked for form and then dropped. Both numbers are needed: "+10"
        // has no second sign, and "+-5+3" leaves nothing between its first two signs, so both are
        // refused.
        if (second == std::string::npos || !ParseInteger(place.substr(1, second - 1), 0, 65535, &x) ||
            !ParseInteger(place.substr(second + 1), 0, 65535, &y))
            return false;
    }
    // A position alone, such as "+10+20", is valid and stores nothing; an empty text or a lone "="
    // is not.
    if (size.empty())
        return offset != std::string::npos;
    // Read into a separate Options so that the real width and height, which belong to --size, stay
    // untouched; Settle decides later whether the geometry is used.
    Options sized;
    if (!ParseSize(size, &sized))
        return false;
    options->geometryWidth = sized.width;
    options->geometryHeight = sized.height;
    return true;
}

// -delay USEC, the pause a stock hack makes after each frame: here the pace
// of the retrace wait. 0 leaves the display's own pace.
bool ParseDelay(const std::string& text, Options* options)
{
    long long usec;
    if (!ParseInteger(text, 0, 100000000LL, &usec))
        return false;
    // 20000 microseconds give 1e6 / 20000 = 50 frames a second; 500 would give 2000 and is held at
    // 1000. Zero is handled apart, which also avoids the division. The result goes where --rate
    // puts its own, so the later of the two options wins.
    options->rate = usec == 0 ? 0 : std::min(1000.0, 1e6 / double(usec));
    return true;
}


// Each option's reader: false with the message naming the argument.
using Reader = bool (*)(const std::string& value, Options* options, std::string* error);

// The message for a value that does not read; always false.
bool Bad(const char* option, const std::string& value, const std::string& expected,
         std::string* error)
{
    *error = std::string("bad --") + option + " '" + value + "': expected " + expected;
    // Returning false lets a reader write its check and this call as one expression: the message
    // is made only when the check fails.
    return false;
}

// Declared ahead because the table needs its address; the definition follows ParseWindowId, which
// is outside this unnamed namespace.
bool ReadWindowId(const std::string& value, Options* options, std::string* error);

bool ReadSize(const std::string& value, Options* options, std::string* error)
{
    return ParseSize(value, options) ||
           Bad("size", value, "WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide), error);
}

// 0 is a real count here. Settle takes a negative number to mean that no count was given.
bool ReadFrames(const std::string& value, Options* options, std::string* error)
{
    long long frames;
    if (!ParseInteger(value, 0, 2147483647LL, &frames))
        return Bad("frames", value, "a whole number 0 or more", error);
    options->frames = frames;
    return true;
}

bool ReadRate(const std::string& value, Options* options, std::string* error)
{
    return ParseRate(value, &options->rate) ||
           Bad("rate", value, "frames per second from 0.1 to 1000", error);
}

bool ReadRecordSize(const std::string& value, Options* options, std::string* error)
{
    // ParseSize writes to width and height, so a separate Options takes them and the view's own
    // size is not overwritten.
    Options size;
    if (!ParseSize(value, &size))
        return Bad("record-size", value,
                   "WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide), error);
    options->recordWidth = size.width;
    options->recordHeight = size.height;
    return true;
}

bool ReadRecordFrom(const std::string& value, Options* options, std::string* error)
{
    long long from;
    if (!ParseInteger(value, 0, 2147483647LL, &from))
        return Bad("record-from", value, "a frame number 0 or more", error);
    options->recordFrom = from;
    return true;
}

bool ReadSeed(const std::string& value, Options* options, std::string* error)
{
    long long seed;
    if (!ParseInteger(value, kSeedLowest, kSeedHighest, &seed))
        return Bad("seed", value, kSeedExpected, error);
    // The flag tells that a seed was given, so no value of the seed itself has to mean "none".
    options->seedGiven = true;
    options->seed = seed;
    return true;
}

bool ReadMonitor(const std::string& value, Options* options, std::string* error)
{
    long long monitor;
    if (!ParseInteger(value, 0, 63, &monitor))
        return Bad("monitor", value, "an output number, 0 to 63", error);
    // Settle treats numbers from 0 up as a choice of output, 0 included, so "none chosen" has to
    // be negative.
    options->monitor = int32_t(monitor);
    return true;
}

// The X toolkit's and stock hacks' options: taken where they mean something
// here, otherwise noted and ignored, never refused.
bool ReadDisplay(const std::string& value, Options* options, std::string*)
{
    options->display = value;
    return true;
}

bool ReadGeometry(const std::string& value, Options* options, std::string*)
{
    // Leaves a note instead of failing, so error is not used; a geometry that does not read
    // changes nothing in the sizes.
    if (!ParseGeometry(value, options))
        options->notes.push_back("ignoring -geometry '" + rsrc::Shortened(value) +
                                 "': expected WIDTHxHEIGHT+X+Y");
    return true;
}

bool ReadDelay(const std::string& value, Options* options, std::string*)
{
    if (!ParseDelay(value, options))
        options->notes.push_back("ignoring -delay '" + rsrc::Shortened(value) +
                                 "': expected microseconds");
    return true;
}

// The X toolkit's values, kept for the run to apply or note; an empty one
// is noted here, never silently dropped.
bool Empty(const char* option, const std::string& value, Options* options)
{
    // The result tells the caller whether to store the value: an empty one leaves the field as it
    // was, so an earlier value stays in force.
    if (value.empty())
        options->notes.push_back(std::string("ignoring -") + option + " '': expected a value");
    return value.empty();
}

// One reader for the options that just store a text. The field and the name in the note are
// template arguments because a Reader is a plain function pointer and has no room for data of its
// own.
template <std::string Options::*Field, const char* Name>
bool ReadToolkit(const std::string& value, Options* options, std::string*)
{
    if (!Empty(Name, value, options))
        options->*Field = value;
    return true;
}
// Named arrays, since a string literal cannot be a template argument.
constexpr char kFg[] = "fg";
constexpr char kBg[] = "bg";
constexpr char kVisual[] = "visual";
constexpr char kName[] = "name";
// Shared by an option and its longer form, so an empty --foreground is noted under the name -fg.
const Reader ReadForeground = &ReadToolkit<&Options::foreground, kFg>;
const Reader ReadBackground = &ReadToolkit<&Options::background, kBg>;
const Reader ReadVisual = &ReadToolkit<&Options::visual, kVisual>;
const Reader ReadName = &ReadToolkit<&Options::name, kName>;

// Kept only to be noted: the hack reads no X resources.
bool ReadResource(const std::string& value, Options* options, std::string*)
{
    if (!Empty("xrm", value, options))
        options->resources.push_back(value);
    return true;
}

// What each option is: how it reads and what the two usages say of it. The
// usages list the options in this order.
struct OptionRow {
    enum Kind {
        kMode,     // chooses the mode (one at most); may read a value first
        kSwitch,   // sets a flag
        kFile,     // names a file
        kValue,    // read by its reader
        kHelp,
        kIgnored,  // the screen-saver framework's, meaningless here
    };
    // ParseOptions strips the dashes and cuts off "=value" before it compares, so a name in the
    // table can hold neither a leading dash nor an equals sign.
    const char* name;       // without dashes
    Kind kind;
    // More than a word for the usage: when it is not nullptr, ParseOptions takes a value from
    // after the equals sign or from the next argument.
    const char* value;      // what the value is called; nullptr: takes none
    Reader read;            // kMode with a value, kValue, kIgnored with a value
    Mode mode;              // kMode
    bool Options::*flag;    // kSwitch
    std::string Options::*file;  // kFile
    const char* help;       // saverhost's usage, lines apart; nullptr: not listed
    const char* hackHelp;   // the hack's usage; nullptr: not listed
};

// Before the rows that point into it.
const std::string kConfigHelp = "show the saver's settings panel instead of running it\n(" +
                                std::to_string(kPanelWidth) + "x" + std::to_string(kPanelHeight) +
                                " headless, painted once)";

// The macros fill OptionRow by position, with nullptr where a kind has no use for a field.
// Mode::Window is a mere filler in the rows that are not kMode, since the mode is read for that
// kind alone. A new field has to be added in the same place here and in the rows written out by
// hand.
#define MODE(n, m, h, hh) {n, OptionRow::kMode, nullptr, nullptr, m, nullptr, nullptr, h, hh}
#define SWITCH(n, f, h, hh) {n, OptionRow::kSwitch, nullptr, nullptr, Mode::Window, f, nullptr, h, hh}
#define FILE_(n, f, h) {n, OptionRow::kFile, "FILE", nullptr, Mode::Window, nullptr, f, h, nullptr}
#define VALUE(n, v, r, h, hh) {n, OptionRow::kValue, v, r, Mode::Window, nullptr, nullptr, h, hh}
// Both help texts are nullptr, so these rows get no usage line of their own; IgnoredList names
// them in the closing paragraph instead.
#define IGNORED(n, v, r) {n, OptionRow::kIgnored, v, r, Mode::Window, nullptr, nullptr, nullptr, nullptr}

// Adding an option mostly means adding a row: parsing and both usages follow from it. Find and
// ModeName return the first row that matches, so a name may appear once, and a mode should have a
// single kMode row.
const OptionRow kOptionRows[] = {
    MODE("fullscreen", Mode::Fullscreen,
         "the whole screen; any key, button or mouse move quits", nullptr),
    MODE("preview", Mode::Preview,
         "a small window (160x120); the saver is told it previews", nullptr),
    MODE("root", Mode::Root,
         "draw on the root window, or on the window named by\n"
         "XSCREENSAVER_WINDOW when that is set",
         "draw on the window the screen-saver daemon names in\n"
         "XSCREENSAVER_WINDOW, or on the root window"),
    {"window-id", OptionRow::kMode, "ID", &ReadWindowId, Mode::WindowId, nullptr, nullptr,
     "draw into the existing window ID (0x... or decimal);\n"
     "given with --root, as a settings app previews, it wins",
     "draw into the existing window ID (0x... or decimal)"},
    MODE("headless", Mode::Headless,
         "no display: run N frames, write --png and/or --trace", nullptr),
    MODE("info", Mode::Info,
         "show the module file's name, libraries, exports and\n"
         "resources without running it",
         nullptr),
    MODE("overlay", Mode::Overlay,
         "Wayland: cover every output above its panels, a saver\n"
         "of its own on each, until a key, button or mouse move",
         "Wayland: cover every output, as an idle manager runs it,\n"
         "in the background: swayidle -w timeout 300\n"
         "'quorvels -overlay &' (and a resume that ends it)"),

    SWITCH("config", &Options::config, kConfigHelp.c_str(), nullptr),
    VALUE("size", "WxH", &ReadSize, "view size in pixels (headless default 1280x720)", nullptr),
    VALUE("frames", "N", &ReadFrames, "frames to run headless (default 600)", nullptr),
    FILE_("png", &Options::png, "headless: write the view after the last frame as PNG"),
    FILE_("trace", &Options::trace,
          "write every drawing call as JSON Lines; with a saver on\n"
          "every output, one file each (t.HEADLESS-1.jsonl)"),
    FILE_("record", &Options::record,
          "record the run as a clip; the extension picks the format:\n"
          ".mp4 (H.264), .webm (VP9), .gif, .webp (lossless),\n"
          ".apng or .png (animated PNG). Its rate is the run's pace"),
    VALUE("record-size", "WxH", &ReadRecordSize, "scale the recorded frames to WxH", nullptr),
    VALUE("record-from", "N", &ReadRecordFrom, "start recording at frame N (default 0)", nullptr),
    VALUE("rate", "HZ", &ReadRate,
          "pace the retrace wait at HZ frames per second\n"
          "(default: the display's refresh; headless: no wait)",
          "frames per second, 0.1 to 1000\n"
          "(default: the display's refresh)"),
    SWITCH("antialias", &Options::antialias, "smooth edges instead of the platform's aliased look",
           "smooth edges instead of the original aliased look"),
    SWITCH("fps", &Options::fps, "draw a frames-per-second readout in the corner",
           "show the frame rate in the corner"),
    VALUE("display", "DPY", &ReadDisplay, "the X display to use (default: $DISPLAY)",
          "the X display to use (default: $DISPLAY)"),
    VALUE("geometry", "WxH+X+Y", &ReadGeometry,
          "the same as --size WxH where that applies, else\n"
          "ignored; --size wins, and the position is ignored",
          "size of the window of its own (ignored with -root or\n"
          "-window-id; the position is left to the window manager)"),
    VALUE("delay", "USEC", &ReadDelay, "microseconds per frame: --rate 1000000/USEC",
          "microseconds per frame, as other hacks take it:\n"
          "the same as -rate 1000000/USEC; 0 for the default"),
    SWITCH("cairo", &Options::cairo,
           "windows: draw with cairo and send the pixels, instead\n"
           "of having the X server draw",
           nullptr),
    VALUE("seed", "T", &ReadSeed,
          "the module's clock stands still at T (seconds since\n"
          "1970), so a run can be repeated exactly (on the k-th\n"
          "of several monitors, at T+k)",
          nullptr),
    VALUE("monitor", "N", &ReadMonitor,
          "fullscreen or overlay on output N only (0 is the first,\n"
          "in the display's order); a window opens on it",
          nullptr),
    SWITCH("x11", &Options::x11, "use X11 even when WAYLAND_DISPLAY names a compositor", nullptr),
    // The stock hacks' own; where one cannot apply, the run notes it.
    SWITCH("pair", &Options::pair, "X11: two windows side by side, each its own saver",
           "two windows side by side, a saver of its own in each"),
    SWITCH("mono", &Options::mono, "draw in one colour: --fg on --bg (white on black)",
           "draw in one colour: -fg on -bg (white on black)"),
    VALUE("fg", "COLOUR", ReadForeground, "X11: the colour of --mono, as the X server names it",
          "the colour of -mono, as the X server names it"),
    VALUE("foreground", "COLOUR", ReadForeground, nullptr, nullptr),
    VALUE("bg", "COLOUR", ReadBackground, "X11: the ground of --mono", "the ground of -mono"),
    VALUE("background", "COLOUR", ReadBackground, nullptr, nullptr),
    VALUE("visual", "V", ReadVisual, "X11: the window's visual (an id, a class, default)",
          "the window's visual: an id, a class such as\n"
          "TrueColor, or default"),
    VALUE("name", "NAME", ReadName, "X11: the instance name in the window's WM_CLASS",
          "the instance name in the window's WM_CLASS"),
    SWITCH("sync", &Options::sync, "X11: make requests synchronously, for debugging",
           "make X requests synchronously, for debugging"),
    {"help", OptionRow::kHelp, nullptr, nullptr, Mode::Window, nullptr, nullptr,
     "show this help and exit", "show this help and exit"},
    {"h", OptionRow::kHelp, nullptr, nullptr, Mode::Window, nullptr, nullptr, nullptr, nullptr},
    SWITCH("version", &Options::version, "show the version and exit", "show the version and exit"),

    // Common screen-saver options that mean nothing here; a hack that
    // refused them would fail to start.
    IGNORED("window", nullptr, nullptr),
    IGNORED("no-fps", nullptr, nullptr),
    IGNORED("install", nullptr, nullptr),
    IGNORED("noinstall", nullptr, nullptr),
    IGNORED("xrm", "RESOURCE", &ReadResource),
};

#undef MODE
#undef SWITCH
#undef FILE_
#undef VALUE
#undef IGNORED

// Compares whole names, so a shortened option is unknown; returns nullptr then. The result points
// into the table and stays valid for the whole run.
const OptionRow* Find(const std::string& name)
{
    for (const OptionRow& row : kOptionRows) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

// For messages. Mode::Window has no row and gives an empty string, but Settle asks only about
// modes that have one.
const char* ModeName(Mode mode)
{
    for (const OptionRow& row : kOptionRows) {
        if (row.kind == OptionRow::kMode && row.mode == mode)
            return row.name;
    }
    return "";
}

// The options after the last is read: defaults that depend on the mode, and
// the combinations that cannot be; false with the message.
bool Settle(Options* options, std::string* error)
{
    // Drawing on a window given to it, a hack takes that window's size.
    if (options->geometryWidth > 0 && options->width == 0 &&
        (options->mode == Mode::Window || options->mode == Mode::Preview ||
         options->mode == Mode::Headless)) {
        // Reached only without --size, since ParseSize accepts no width below 1 and 0 therefore
        // means "not given". In the other modes the geometry stays out of width, so the tests for
        // --size further down do not fire for it and it is ignored rather than refused.
        options->width = options->geometryWidth;
        options->height = options->geometryHeight;
    }
    if (options->mode == Mode::Headless) {
        // Comes after the geometry step, so the default size applies only when neither --size nor
        // --geometry gave one. Width and height are set together, which makes testing the width
        // enough.
        if (options->width == 0) {
            options->width = options->config ? kPanelWidth : 1280;
            options->height = options->config ? kPanelHeight : 720;
        }
        // Done before the --record-from test below, which then also sees the default count.
        if (options->frames < 0)
            options->frames = 600;
    }
    if (options->mode != Mode::Headless && !options->png.empty()) {
        *error = "option --png needs --headless";
        return false;
    }
    if (!options->png.empty() && !options->trace.empty() &&
        files::SameDestination(options->png, options->trace)) {
        *error = "options --png and --trace name the same file '" + options->png + "'";
        return false;
    }
    if (options->mode == Mode::Overlay) {
        // Every output runs a saver of its own, each sized by its output.
        const char* clash = options->x11            ? "--x11"
                            : options->config       ? "--config"
                            : options->width > 0    ? "--size"
                                                    : nullptr;
        // Only the first clash is named, in the order of the tests above: with both --x11 and
        // --size the message is about --x11.
        if (clash != nullptr) {
            *error = std::string("option ") + clash + " cannot be combined with --overlay";
            return false;
        }
    }
    // A negative monitor means that none was chosen. The modes left out are those that draw on a
    // window given to them, those without a display, and the listing of the module file.
    if (options->monitor >= 0 && options->mode != Mode::Window &&
        options->mode != Mode::Fullscreen && options->mode != Mode::Preview &&
        options->mode != Mode::Overlay) {
        *error = "option --monitor needs --fullscreen, --overlay, --preview or a window of "
                 "the host's own";
        return false;
    }
    // Without --record, a size or a start frame has nothing to act on. A --record-from of 0 equals
    // the default and cannot be told from it, so it passes.
    if (options->record.empty() && (options->recordWidth > 0 || options->recordFrom > 0)) {
        *error = std::string("option ") +
                 (options->recordWidth > 0 ? "--record-size" : "--record-from") + " needs --record";
        return false;
    }
    if (!options->record.empty() &&
        (options->config || options->mode == Mode::Info || options->mode == Mode::Overlay)) {
        // One clip follows one view.
        *error = std::string("option --record cannot be combined with ") +
                 (options->config ? "--config" : options->mode == Mode::Info ? "--info" : "--overlay");
        return false;
    }
    // Goes over addresses rather than copies, so that comparing with &options->png tells which
    // option to name in the message.
    for (const std::string* other : {&options->png, &options->trace}) {
        if (!options->record.empty() && !other->empty() &&
            files::SameDestination(options->record, *other)) {
            *error = std::string("options --record and ") +
                     (other == &options->png ? "--png" : "--trace") + " name the same file '" +
                     options->record + "'";
            return false;
        }
    }
    // Frames count from 0, so a run of 600 ends with frame 599: --record-from 599 passes and 600
    // is refused. With no frame count given, frames is still negative here and any start is
    // accepted.
    if (!options->record.empty() && options->frames >= 0 && options->recordFrom >= options->frames) {
        *error = "bad --record-from " + std::to_string(options->recordFrom) + ": the run has only " +
                 std::to_string(options->frames) + " frames";
        return false;
    }
    // The display modes on a window that is not the host's own.
    const bool display = options->mode == Mode::Fullscreen || options->mode == Mode::Root ||
                         options->mode == Mode::WindowId;
    // A width left at this point can only have come from --size, because the geometry is not
    // copied for these modes.
    if (display && options->width > 0) {
        *error = std::string("option --size cannot be used with --") + ModeName(options->mode) +
                 ": the window's own size is used";
        return false;
    }
    if (options->config && (display || options->mode == Mode::Preview)) {
        *error = std::string("option --config cannot be combined with --") +
                 ModeName(options->mode);
        return false;
    }
    if (options->config && options->fps && options->mode == Mode::Window) {
        *error = "option --fps cannot be combined with --config";
        return false;
    }
    return true;
}

// One usage line: the option and its value in a column of 21, then its
// help, each further line of it under the first.
void AddLine(std::string* out, const std::string& dashes, const OptionRow& row, const char* help)
{
    std::string left = "  " + dashes + row.name;
    if (row.value != nullptr)
        left += std::string(" ") + row.value;
    // Two blanks of indent and the 21 columns for the option.
    const size_t column = 23;
    std::string text = help;
    size_t at = 0;
    bool first = true;
    // With <= an empty help text still prints its option once. After the last line, at is one past
    // the end of the text, and the loop stops.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string pad = first ? left : "";
        // Pads to the column, or to one blank past an option that is longer: "  --record-size WxH"
        // has 19 characters and gets four blanks. For further lines pad starts empty and becomes
        // 23 blanks.
        pad.resize(std::max(column, pad.size() + 1), ' ');
        *out += pad + text.substr(at, end - at) + "\n";
        first = false;
        at = end + 1;
    }
}

// Words filled into lines of at most 79 columns.
std::string Fill(const std::string& words)
{
    // Expects words parted by single blanks and ends the text with a line break.
    std::string out, line;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(at, end - at);
        // The 1 is the blank before the word: a line of 70 still takes a word of 8, making 79, but
        // not one of 9. A word too long for any line gets one to itself, because an empty line is
        // not broken off.
        if (!line.empty() && line.size() + 1 + word.size() > 79) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

// The framework options taken and ignored, as a sentence: "-a, -b and -c V".
std::string IgnoredList(const std::string& dashes)
{
    // The names are collected first because the last one is joined differently, and which is last
    // is known only after the whole table has been read.
    std::vector<std::string> names;
    for (const OptionRow& row : kOptionRows) {
        if (row.kind == OptionRow::kIgnored)
            names.push_back(dashes + row.name +
                            (row.value != nullptr ? std::string(" ") + row.value : ""));
    }
    std::string list;
    for (size_t i = 0; i < names.size(); i++) {
        // With the rows above and one dash this gives "-window, -no-fps, -install, -noinstall and
        // -xrm RESOURCE".
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

}  // namespace

// Window ids come as 0x... hex or decimal.
bool ParseWindowId(const std::string& text, unsigned long* out)
{
    // strtoul takes signs and would turn "-1" into a huge number instead of failing, so a leading
    // sign is refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // X window ids have 32 bits while an unsigned long may have 64, hence the upper limit; 0 is
    // X's "no window".
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xffffffffUL)
        return false;
    *out = value;
    return true;
}

namespace {

bool ReadWindowId(const std::string& value, Options* options, std::string* error)
{
    return ParseWindowId(value, &options->windowId) ||
           Bad("window-id", value, "a window id such as 0x2a00007", error);
}

}  // namespace

// Returns false with a message at the first argument it cannot take; options then keeps what was
// read before it.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error)
{
    // Tells a mode chosen on the command line from the one options started with, which may be
    // replaced freely.
    bool modeGiven = false;
    std::string modeName;
    // Giving the same mode twice is fine; two different ones are refused, except for the pair
    // handled first. On a refusal the earlier mode stays.
    auto setMode = [&](Mode mode, const std::string& name) {
        // The screen saver's settings app previews with --root --window-id ID.
        if (modeGiven && (mode == Mode::Root || mode == Mode::WindowId) &&
            (options->mode == Mode::Root || options->mode == Mode::WindowId)) {
            // The window id wins in either order: after --root it replaces the mode, and a --root
            // that comes after it changes nothing.
            if (mode == Mode::WindowId) {
                options->mode = mode;
                modeName = name;
            }
            return true;
        }
        if (modeGiven && options->mode != mode) {
            *error = "options " + modeName + " and " + name + " cannot be combined";
            return false;
        }
        modeGiven = true;
        modeName = name;
        options->mode = mode;
        return true;
    };

    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Whatever does not begin with a dash is the module's path, and so is a lone "-", being
        // shorter than two characters.
        if (arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) {
                *error = "bad MODULE '': expected the path of a module file";
                return false;
            }
            if (!options->module.empty()) {
                *error = "unexpected argument '" + arg + "': only one module may be given";
                return false;
            }
            options->module = arg;
            continue;
        }
        // -opt and --opt alike, and --opt=value.
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        std::string value;
        bool hasValue = false;
        // Only the first equals sign splits: "--xrm=a=b" has the value "a=b". "--png=" has an
        // empty value but still sets hasValue, so the next argument is not taken in its place.
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        const OptionRow* row = Find(name);
        if (row == nullptr) {
            *error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
        if (row->value != nullptr && !hasValue) {
            if (i + 1 >= argc) {
                *error = "option --" + name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so that "--png -" can name
            // standard output. Moving i on keeps it from being read again as an option or a
            // module.
            value = argv[++i];
        }
        // --help reads no further, whatever follows it.
        if (row->value == nullptr && hasValue && row->kind != OptionRow::kHelp) {
            *error = "option --" + name + " takes no value";
            return false;
        }
        switch (row->kind) {
        case OptionRow::kMode:
            // The value is read before the mode is set, so a bad window id is reported ahead of a
            // clash between modes.
            if (row->read != nullptr && !row->read(value, options, error))
                return false;
            if (!setMode(row->mode, "--" + name))
                return false;
            break;
        case OptionRow::kSwitch:
            // The row holds a pointer to the member, so a new switch needs a field and a row but
            // no code here.
            options->*(row->flag) = true;
            break;
        case OptionRow::kFile:
            // Settle reads an empty name as "option not given", so one given empty is refused here
            // instead of being lost without a word. The other kinds leave an empty value to their
            // readers.
            if (value.empty()) {
                *error = "bad --" + name + " '': expected a file name";
                return false;
            }
            options->*(row->file) = value;
            break;
        case OptionRow::kValue:
        case OptionRow::kIgnored:
            // An ignored option may have no reader, and then nothing is left to do; one with a
            // value has taken it by now, so the value is not mistaken for the module.
            if (row->read != nullptr && !row->read(value, options, error))
                return false;
            break;
        case OptionRow::kHelp:
            options->help = true;
            break;
        }
    }

    // Settle is skipped, so a combination it would refuse does not keep the help or the version
    // from being shown.
    if (options->help || options->version)
        return true;
    return Settle(options, error);
}

// The hack's help: what a screen-saver user can give it.
static std::string HackUsage()
{
    std::string text = R"(Usage: quorvels [OPTIONS]

Blooms of kite-shaped petals drift across the screen, bounce off its edges,
turn, pulse and shift through the colour wheel, leaving trails behind them.
An XScreenSaver hack: the daemon runs it as "quorvels -root". Without -root
or -window-id it opens a window of its own.

Options:
)";
    // Modes and options are listed together in the table's order, with one dash; hackHelp rather
    // than help decides which rows appear.
    for (const OptionRow& row : kOptionRows) {
        if (row.hackHelp != nullptr)
            AddLine(&text, "-", row, row.hackHelp);
    }
    text += "\n" + Fill("Options may be written with one dash or two. " + IgnoredList("-") +
                         " are accepted and ignored; an option that cannot apply (such as "
                         "-visual with -root) is ignored with a note. See quorvels(6x).");
    return text;
}

std::string VersionLine(const char* program)
{
    // The version is joined to the literal before it when compiled, so QUORVELS_VERSION must
    // itself be a string literal.
    return std::string(program != nullptr ? program : "saverhost") + " (Quorvels) " QUORVELS_VERSION;
}

std::string Usage(const char* program)
{
    std::string name = program != nullptr ? program : "saverhost";
    // The hack's usage is chosen by the exact name, so program has to come without a directory; a
    // null program counts as "saverhost".
    if (name == "quorvels")
        return HackUsage();
    std::string text = "Usage: " + name + " [MODE] [OPTIONS] [MODULE]\n" + R"(
Loads a screen-saver module (by default the Quorvels add-on installed beside
this program) and runs it, as the platform's screen-saver host would.

Modes (one at most):
  (none)               a window of its own, 800x600, resizable; Escape, q or
                       closing the window quits
)";
    // Two passes over the table put the modes under their own heading and keep the table's order
    // within both lists. Rows without a help text, such as the longer forms of --fg and --bg, are
    // left out.
    for (const OptionRow& row : kOptionRows) {
        if (row.kind == OptionRow::kMode && row.help != nullptr)
            AddLine(&text, "--", row, row.help);
    }
    text += "\nOptions:\n";
    for (const OptionRow& row : kOptionRows) {
        if (row.kind != OptionRow::kMode && row.help != nullptr)
            AddLine(&text, "--", row, row.help);
    }
    text += "\n" +
            Fill("Every option may be written with one dash or two (-root, --root). The "
                 "screen-saver framework's " + IgnoredList("--") +
                 " are accepted and ignored; a stock option that cannot apply, and a "
                 "--geometry or --delay that does not read, are ignored with a note. Files are written whole or not at all; FILE may be - "
                 "(standard output), a FIFO or a device, written straight through.") +
            Fill("Exit status: 0 on success, 1 when the run failed, 2 for bad arguments or a "
                 "module that cannot be loaded; a headless run stopped by a signal writes "
                 "nothing and exits 128 + the signal's number.");
    return text;
}

}  // namespace host
