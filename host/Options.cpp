/*
 * Turns a command line into an Options record and supplies the help and version texts.
 * ParseOptions walks the arguments once, handing values to small parsers that check the whole text
 * before storing anything. After the walk it applies the rules that need the complete set: sizes,
 * default frame counts, options that exclude each other and files named twice. The first error
 * ends the parse with a one-line reason, while toolkit options whose values do not read are put
 * down in options->notes and the run goes on.
 */
#include "host/Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "tools/AtomicFile.h"

namespace host {

namespace {

// Upper limit for both sides of --size, --record-size and -geometry. It also keeps the narrowing
// from long long to int32_t in ParseSize exact.
const int32_t kMaxSide = 16384;
// A wait of ten seconds at most; beyond a thousand a second nothing paces.
const double kMinRate = 0.1;
const double kMaxRate = 1000;

// Reads an optional minus sign and decimal digits, with low and high both allowed. out is written
// on success alone, so a caller's earlier value survives a refusal.
bool ParseInteger(const std::string& text, long long low, long long high, long long* out)
{
    // Eighteen characters hold at most eighteen digits, fewer than the nineteen of the largest
    // long long, so the conversion cannot overflow. Leading zeros count towards the length too.
    if (text.empty() || text.size() > 18)
        return false;
    // strtoll would skip leading blanks and accept a plus sign; this loop refuses both. A lone "-"
    // gets through, but then strtoll converts nothing and leaves end at the sign, where the *end
    // test below turns it down.
    for (size_t i = 0; i < text.size(); i++) {
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-'))
            return false;
    }
    // strtoll sets errno on failure but does not clear it on success, so a value left by an
    // earlier call would look like an error here.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Splits at the first x, so "640x480" gives 640 and 480. In "1x2x3" the height text is "2x3",
// which the digit check refuses. Both sides are parsed before either is stored, so a failure
// leaves options untouched.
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

// Takes what strtod takes, so "1e2" is 100. Zero is refused here, being below kMinRate; the
// display's own pace is asked for by leaving the option out or with -delay 0.
bool ParseRate(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The isfinite test is what stops "nan": comparisons with a NaN are false, so the two range
    // tests would let it through.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < kMinRate || value > kMaxRate)
        return false;
    *out = value;
    return true;
}

// X geometry, [=][WxH][{+-}X{+-}Y]: the size becomes the view's; where a
// window is placed is the window manager's business.
bool ParseGeometry(const std::string& text, Options* options)
{
    // For "=640x480+10-20" the equals sign is dropped, size becomes "640x480" and place "+10-20".
    // The second sign is then found at index 3, which leaves "10" and "20" as the offsets.
    std::string rest = !text.empty() && text[0] == '=' ? text.substr(1) : text;
    size_t offset = rest.find_first_of("+-");
    std::string size = rest.substr(0, offset);
    if (offset != std::string::npos) {
        std::string place = rest.substr(offset);
        size_t second = place.find_first_of("+-", 1);
        long long x, y;
        // The offsets are checked for form and then dropped. Both must be there: "640x480+10" has
        // no second sign and fails.
        if (second == std::string::npos || !ParseInteger(place.substr(1, second - 1), 0, 65535, &x) ||
            !ParseInteger(place.substr(second + 1), 0, 65535, &y))
            return false;
    }
    // A position alone, such as "+10+20", is valid and leaves the size as it was. An empty text or
    // a bare "=" has neither part and fails.
    if (size.empty())
        return offset != std::string::npos;
    // ParseSize writes width and height, which belong to --size. Parsing into a scratch record and
    // copying to the geometry fields keeps the two apart, so that ParseOptions can let --size win
    // whichever came first.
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
    // 20000 microseconds give 50 frames per second; 500 would give 2000 and is capped at 1000.
    // Zero is taken out first because it would be a divisor, and is stored as rate 0.
    options->rate = usec == 0 ? 0 : std::min(1000.0, 1e6 / double(usec));
    return true;
}

}  // namespace

// Window ids come as 0x... hex or decimal.
bool ParseWindowId(const std::string& text, unsigned long* out)
{
    // strtoul accepts a sign and would turn "-1" into a huge positive number, so signs are refused
    // before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" is 16 and "10" is ten.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Zero is no window in X, and MakeDisplayOutput reads a zero id as none named. The upper limit
    // matters where unsigned long is 64 bits wide, since a window id has to fit in 32.
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xffffffffUL)
        return false;
    *out = value;
    return true;
}

// Expects options to hold its defaults on entry, because absence is read from them later: width 0
// means no size, and negative frames or monitor mean not given. On false, error holds the reason
// and options may already carry the arguments read before the bad one, so the record should not be
// used.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error)
{
    // Tells a mode the user chose from the one options held on entry. Without it the first mode
    // option would clash with that default.
    bool modeGiven = false;
    std::string modeName;
    // Records a mode and refuses a second, different one, naming both. Repeating the same mode is
    // harmless. Root and WindowId are the one pair that may meet.
    auto setMode = [&](Mode mode, const std::string& name) {
        // The screen saver's settings app previews with --root --window-id ID.
        if (modeGiven && (mode == Mode::Root || mode == Mode::WindowId) &&
            (options->mode == Mode::Root || options->mode == Mode::WindowId)) {
            // The window id wins in either order: after --root it replaces the mode, and a --root
            // that follows it changes nothing.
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
        // A lone "-" is shorter than two characters and so counts as a module path, not as an
        // option.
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
        // The cut is at the first equals sign, so a value may contain more of them:
        // "--png=a=b.png" gives the name "png" and the value "a=b.png". hasValue keeps "--png=",
        // an empty value, distinct from "--png", which takes the next argument.
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // Fetches the value from after the equals sign or from the next argument, moving the
        // loop's own i past it. The next argument is taken whatever it looks like, so in "--png
        // --fps" the file name is "--fps".
        auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                *error = "option --" + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Refuses forms such as "--fps=1". Callers test it before storing anything or setting a
        // mode, so the message is about the stray value.
        auto noValue = [&]() {
            if (hasValue) {
                *error = "option --" + name + " takes no value";
                return false;
            }
            return true;
        };

        // Switches, and options that name a file: the same shape each.
        static const std::pair<const char*, bool Options::*> kSwitches[] = {
            {"config", &Options::config}, {"antialias", &Options::antialias},
            {"fps", &Options::fps},       {"version", &Options::version},
            {"cairo", &Options::cairo},   {"x11", &Options::x11},
            {"pair", &Options::pair},     {"sync", &Options::sync},
            {"mono", &Options::mono},
        };
        // The X toolkit's options that take a value, long names beside short.
        static const std::pair<const char*, std::string Options::*> kToolkit[] = {
            {"fg", &Options::foreground}, {"foreground", &Options::foreground},
            {"bg", &Options::background}, {"background", &Options::background},
            {"name", &Options::name},     {"visual", &Options::visual},
        };
        // A row here is enough for a new file option to be read and stored. The checks for two
        // options naming the same file, after the loop, list their members by hand and need the
        // new one as well.
        static const std::pair<const char*, std::string Options::*> kFiles[] = {
            {"png", &Options::png}, {"trace", &Options::trace}, {"record", &Options::record}};
        // The three searches run for each option before the branches below; an end iterator means
        // that the name is not in that table.
        auto isSwitch = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                     [&](const auto& entry) { return name == entry.first; });
        auto isFile = std::find_if(std::begin(kFiles), std::end(kFiles),
                                   [&](const auto& entry) { return name == entry.first; });
        auto isToolkit = std::find_if(std::begin(kToolkit), std::end(kToolkit),
                                      [&](const auto& entry) { return name == entry.first; });

        if (isSwitch != std::end(kSwitches)) {
            if (!noValue())
                return false;
            options->*(isSwitch->second) = true;
        } else if (isFile != std::end(kFiles)) {
            if (!takeValue())
                return false;
            // An empty string in these members later stands for an option that was not given, so
            // an empty name has to be refused instead of being silently ignored.
            if (value.empty()) {
                *error = "bad --" + name + " '': expected a file name";
                return false;
            }
            options->*(isFile->second) = value;
        } else if (isToolkit != std::end(kToolkit) || name == "xrm") {
            // A missing value is still an error, whereas an empty one is only noted. For "xrm"
            // isToolkit is the end iterator, so that case must be handled before the final else
            // dereferences it. Repeated -xrm values pile up; for the other names the last one
            // stays.
            if (!takeValue())
                return false;
            if (value.empty())
                options->notes.push_back("ignoring -" + name + " '': expected a value");
            else if (name == "xrm")
                options->resources.push_back(value);
            else
                options->*(isToolkit->second) = value;
        } else if (name == "help" || name == "h") {
            // Parsing goes on after this, so a bad argument further along still fails the call.
            options->help = true;
        } else if (name == "headless") {
            if (!noValue() || !setMode(Mode::Headless, "--headless"))
                return false;
        } else if (name == "fullscreen") {
            if (!noValue() || !setMode(Mode::Fullscreen, "--fullscreen"))
                return false;
        } else if (name == "preview") {
            if (!noValue() || !setMode(Mode::Preview, "--preview"))
                return false;
        } else if (name == "root") {
            if (!noValue() || !setMode(Mode::Root, "--root"))
                return false;
        } else if (name == "info") {
            if (!noValue() || !setMode(Mode::Info, "--info"))
                return false;
        } else if (name == "window-id") {
            if (!takeValue())
                return false;
            // The id is stored before the mode is set, and when the option is repeated the last id
            // stays.
            if (!ParseWindowId(value, &options->windowId)) {
                *error = "bad --window-id '" + value + "': expected a window id such as 0x2a00007";
                return false;
            }
            if (!setMode(Mode::WindowId, "--window-id"))
                return false;
        } else if (name == "size") {
            if (!takeValue())
                return false;
            if (!ParseSize(value, options)) {
                *error = "bad --size '" + value + "': expected WIDTHxHEIGHT, each 1 to " +
                         std::to_string(kMaxSide);
                return false;
            }
        } else if (name == "frames") {
            if (!takeValue())
                return false;
            long long frames;
            // 0 is a real request, which is why "not given" has to be a negative count in the
            // checks after the loop.
            if (!ParseInteger(value, 0, 2147483647LL, &frames)) {
                *error = "bad --frames '" + value + "': expected a whole number 0 or more";
                return false;
            }
            options->frames = frames;
        } else if (name == "rate") {
            if (!takeValue())
                return false;
            // --rate and -delay share this member, so whichever comes last decides: "-rate 30
            // -delay 0" ends with 0, the display's own pace.
            if (!ParseRate(value, &options->rate)) {
                *error = "bad --rate '" + value + "': expected frames per second from 0.1 to 1000";
                return false;
            }
        } else if (name == "record-size") {
            if (!takeValue())
                return false;
            // A scratch record again, so that the clip's size does not overwrite the view's width
            // and height.
            Options size;
            if (!ParseSize(value, &size)) {
                *error = "bad --record-size '" + value + "': expected WIDTHxHEIGHT, each 1 to " +
                         std::to_string(kMaxSide);
                return false;
            }
            options->recordWidth = size.width;
            options->recordHeight = size.height;
        } else if (name == "record-from") {
            if (!takeValue())
                return false;
            long long from;
            if (!ParseInteger(value, 0, 2147483647LL, &from)) {
                *error = "bad --record-from '" + value + "': expected a frame number 0 or more";
                return false;
            }
            options->recordFrom = from;
        } else if (name == "display" || name == "geometry" || name == "delay") {
            // The X toolkit's and stock hacks' options: taken where they mean
            // something here, otherwise noted and ignored, never refused.
            if (!takeValue())
                return false;
            // A geometry or delay that does not read leaves a note, and the size or pace stays as
            // it was.
            if (name == "display")
                options->display = value;
            else if (name == "geometry" ? !ParseGeometry(value, options) : !ParseDelay(value, options))
                options->notes.push_back("ignoring -" + name + " '" + value + "': expected " +
                                         (name == "geometry" ? "WIDTHxHEIGHT+X+Y" : "microseconds"));
        } else if (name == "seed") {
            if (!takeValue())
                return false;
            long long seed;
            if (!ParseInteger(value, 0, 4102444800LL, &seed)) {
                *error = "bad --seed '" + value + "': expected seconds since 1970, 0 to 4102444800";
                return false;
            }
            // Zero is a valid seed, so a flag of its own has to say whether one was given.
            options->seedGiven = true;
            options->seed = seed;
        } else if (name == "overlay") {
            if (!noValue() || !setMode(Mode::Overlay, "--overlay"))
                return false;
        } else if (name == "monitor") {
            if (!takeValue())
                return false;
            long long monitor;
            // Output 0 is the first one, so the later checks recognise a given monitor by its
            // being 0 or more.
            if (!ParseInteger(value, 0, 63, &monitor)) {
                *error = "bad --monitor '" + value + "': expected an output number, 0 to 63";
                return false;
            }
            options->monitor = int32_t(monitor);
        } else if (name == "no-fps" || name == "window" || name == "install" ||
                   name == "noinstall") {
            // Common screen-saver options that mean nothing here; a hack
            // that refused them would fail to start.
            if (!noValue())
                return false;
        } else {
            *error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }

    // Asking for help or the version skips the checks below, so options that clash do not stand in
    // the way of the text.
    if (options->help || options->version)
        return true;
    // Drawing on a window given to it, a hack takes that window's size.
    if (options->geometryWidth > 0 && options->width == 0 &&
        (options->mode == Mode::Window || options->mode == Mode::Preview ||
         options->mode == Mode::Headless)) {
        // This waits until the loop is over so that --size, seen as a nonzero width, wins in
        // either order. It must also come before the headless defaults, which fill in a width and
        // would hide the geometry.
        options->width = options->geometryWidth;
        options->height = options->geometryHeight;
    }
    if (options->mode == Mode::Headless) {
        // Both sides are set together, so testing the width is enough. The settings panel gets
        // 400x300, a running saver 1280x720.
        if (options->width == 0) {
            options->width = options->config ? 400 : 1280;
            options->height = options->config ? 300 : 720;
        }
        // Filled in before the --record-from check, which needs the real count. An explicit
        // --frames 0 is not negative and stays 0.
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
    // A positive width can only be from --size here, because -geometry is not applied in this mode
    // and so causes no clash. The chain stops at its first match: with both --x11 and --config the
    // message names --x11.
    if (options->mode == Mode::Overlay) {
        // Every output runs a saver of its own, each sized by its output.
        const char* clash = options->x11            ? "--x11"
                            : options->config       ? "--config"
                            : options->width > 0    ? "--size"
                            : !options->trace.empty() ? "--trace"
                                                      : nullptr;
        if (clash != nullptr) {
            *error = std::string("option ") + clash + " cannot be combined with --overlay";
            return false;
        }
    }
    // Root, WindowId, Headless and Info are the modes that refuse an output number, since none of
    // them places a window of its own.
    if (options->monitor >= 0 && options->mode != Mode::Window &&
        options->mode != Mode::Fullscreen && options->mode != Mode::Preview &&
        options->mode != Mode::Overlay) {
        *error = "option --monitor needs --fullscreen, --overlay, --preview or a window of "
                 "the host's own";
        return false;
    }
    // The width speaks for both sides of the recording size. "--record-from 0" passes without
    // --record, as it equals the default start.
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
    // --png against --trace was compared above; this loop covers the two remaining pairs.
    // Comparing addresses tells which member other points to, so the message can name the option.
    for (const std::string* other : {&options->png, &options->trace}) {
        if (!options->record.empty() && !other->empty() &&
            files::SameDestination(options->record, *other)) {
            *error = std::string("options --record and ") +
                     (other == &options->png ? "--png" : "--trace") + " name the same file '" +
                     options->record + "'";
            return false;
        }
    }
    // Frames count from 0, so a run of 600 ends with frame 599 and a start at 600 is refused. A
    // count still negative here means that none was given, and there is nothing to compare with.
    if (!options->record.empty() && options->frames >= 0 && options->recordFrom >= options->frames) {
        *error = "bad --record-from " + std::to_string(options->recordFrom) + ": the run has only " +
                 std::to_string(options->frames) + " frames";
        return false;
    }
    return true;
}

// The hack's help: what a screen-saver user can give it.
static std::string HackUsage()
{
    return R"(Usage: quorvels [OPTIONS]

Blooms of kite-shaped petals drift across the screen, bounce off its edges,
turn, pulse and shift through the colour wheel, leaving trails behind them.
An XScreenSaver hack: the daemon runs it as "quorvels -root". Without -root
or -window-id it opens a window of its own.

Options:
  -root                draw on the window the screen-saver daemon names in
                       XSCREENSAVER_WINDOW, or on the root window
  -window-id ID        draw into the existing window ID (0x... or decimal)
  -display DPY         the X display to use (default: $DISPLAY)
  -geometry WxH+X+Y    size of the window of its own (ignored with -root or
                       -window-id; the position is left to the window manager)
  -rate HZ             frames per second, 0.1 to 1000
                       (default: the display's refresh)
  -delay USEC          microseconds per frame, as other hacks take it:
                       the same as -rate 1000000/USEC; 0 for the default
  -fps                 show the frame rate in the corner
  -antialias           smooth edges instead of the original aliased look
  -overlay             Wayland: cover every output, as an idle manager runs it
                       (swayidle -w timeout 300 'quorvels -overlay')
  -pair                two windows side by side, a saver of its own in each
  -mono                draw in one colour: -fg on -bg (white on black)
  -fg COLOUR, -bg COLOUR
                       the colours of -mono, as the X server names them
  -visual V            the window's visual: an id, a class such as
                       TrueColor, or default
  -name NAME           the instance name in the window's WM_CLASS
  -sync                make X requests synchronously, for debugging
  -help                show this help and exit
  -version             show the version and exit

Options may be written with one dash or two. -window, -no-fps, -install and
-noinstall are accepted and ignored; -xrm, and an option that cannot apply
(such as -visual with -root), are ignored with a note. See quorvels(6x).
)";
}

// The version macro is joined to the literal before it at compile time, so it has to be defined as
// a string literal. A null program name falls back to "saverhost".
std::string VersionLine(const char* program)
{
    return std::string(program != nullptr ? program : "saverhost") + " (Quorvels) " QUORVELS_VERSION;
}

std::string Usage(const char* program)
{
    std::string name = program != nullptr ? program : "saverhost";
    // The match is on the exact name, so a path ending in quorvels would get the general text
    // below.
    if (name == "quorvels")
        return HackUsage();
    // The raw string begins with a line break of its own, which together with the "\n" here leaves
    // a blank line under the usage line.
    return "Usage: " + name + " [MODE] [OPTIONS] [MODULE]\n"
R"(
Loads a screen-saver module (by default the Quorvels add-on installed beside
this program) and runs it, as the platform's screen-saver host would.

Modes (one at most):
  (none)               a window of its own, 800x600, resizable; Escape, q or
                       closing the window quits
  --fullscreen         the whole screen; any key, button or mouse move quits
  --preview            a small window (160x120); the saver is told it previews
  --root               draw on the root window, or on the window named by
                       XSCREENSAVER_WINDOW when that is set
  --window-id ID       draw into the existing window ID (0x... or decimal);
                       given with --root, as a settings app previews, it wins
  --headless           no display: run N frames, write --png and/or --trace
  --info               show the module file's name, libraries, exports and
                       resources without running it
  --overlay            Wayland: cover every output above its panels, a saver
                       of its own on each, until a key, button or mouse move

Options:
  --config             show the saver's settings panel instead of running it
                       (400x300 headless, painted once)
  --size WxH           view size in pixels (headless default 1280x720)
  --frames N           frames to run headless (default 600)
  --png FILE           headless: write the view after the last frame as PNG
  --trace FILE         write every drawing call as JSON Lines
  --record FILE        record the run as a clip; the extension picks the format:
                       .mp4 (H.264), .webm (VP9), .gif, .webp (lossless),
                       .apng or .png (animated PNG). Its rate is the run's pace
  --record-size WxH    scale the recorded frames to WxH
  --record-from N      start recording at frame N (default 0)
  --rate HZ            pace the retrace wait at HZ frames per second
                       (default: the display's refresh; headless: no wait)
  --antialias          smooth edges instead of the platform's aliased look
  --fps                draw a frames-per-second readout in the corner
  --display DPY        the X display to use (default: $DISPLAY)
  --geometry WxH+X+Y   the same as --size WxH where that applies, else
                       ignored; --size wins, and the position is ignored
  --delay USEC         microseconds per frame: --rate 1000000/USEC
  --cairo              windows: draw with cairo and send the pixels, instead
                       of having the X server draw
  --seed T             the module's clock stands still at T (seconds since
                       1970), so a run can be repeated exactly (on the k-th
                       of several monitors, at T+k)
  --monitor N          fullscreen or overlay on output N only (0 is the first,
                       in the display's order); a window opens on it
  --x11                use X11 even when WAYLAND_DISPLAY names a compositor
  --pair               X11: two windows side by side, each its own saver
  --mono               draw in one colour: --fg on --bg (white on black)
  --fg COLOUR, --bg COLOUR
                       X11: the colours of --mono, as the X server names them
  --visual V           X11: the window's visual (an id, a class, default)
  --name NAME          X11: the instance name in the window's WM_CLASS
  --sync               X11: make requests synchronously, for debugging
  --help               show this help and exit
  --version            show the version and exit

Every option may be written with one dash or two (-root, --root). The
screen-saver framework's --window, --no-fps, --install and --noinstall are
accepted and ignored; --xrm, a stock option that cannot apply and a
--geometry or --delay that does not read are ignored with a note. Files are
written whole or not at all; FILE may be - (standard output), a FIFO or a
device, written straight through.
Exit status: 0 on success, 1 when the run failed, 2 for bad arguments or a
module that cannot be loaded; a headless run stopped by a signal writes
nothing and exits 128 + the signal's number.
)";
}

}  // namespace host
