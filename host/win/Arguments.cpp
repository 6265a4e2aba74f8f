/*
 * Turns the command line into one Arguments, or refuses it with a message. ParseArguments splits
 * each argument with ReadSwitch, answers help and version itself, and passes the other switches to
 * one Reading, which fills a local Arguments and moves the loop's index past a value it takes from
 * the next argument. Checks that involve several switches wait for Consistent, after the last one
 * is read, so they do not depend on the order of the switches. The caller's Arguments is replaced
 * only when everything has passed; help and version set just its mode.
 */
#include "host/win/Arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/core/RunRequest.h"

#ifndef QUORVELS_VERSION
// Must be a string literal, as VersionLine appends it to a std::string; a build that defines it
// keeps its own value.
#define QUORVELS_VERSION "unknown"
#endif

namespace scr {

namespace {

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, which a plain char holds for bytes above 127 where
    // char is signed; hence the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Accepts digits only, then the range least to most, both included. *value is left alone on
// failure.
bool Whole(const std::string& text, long long least, long long most, long long* value)
{
    if (text.empty())
        return false;
    // strtoll itself would let leading spaces and a sign through, so " 5" and "+5" are turned away
    // here.
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < least || parsed > most)
        return false;
    *value = parsed;
    return true;
}

// A window handle as the system passes it: decimal, or 0x hexadecimal.
bool Handle(const std::string& text, uint64_t* value)
{
    if (text.empty())
        return false;
    int base = 10;
    size_t from = 0;
    // "0x1A" is read from its third character in base 16, giving 26. A bare "0x" is too short for
    // this branch, stays decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        from = 2;
    }
    // Checked by hand because strtoull takes a sign and wraps "-1" round to a huge number, and in
    // base 16 would skip a second "0x".
    for (size_t i = from; i < text.size(); i++) {
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(text[i]))
                         : std::isdigit(static_cast<unsigned char>(text[i]))))
            return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str() + from, &end, base);
    // Zero is refused as well: a null handle names no window.
    if (errno != 0 || *end != '\0' || parsed == 0)
        return false;
    *value = parsed;
    return true;
}

// The names Windows keeps for devices in every folder, whatever the
// extension: a "file" NUL.jsonl is the null device, CON the console.
bool NamesDevice(const std::string& path)
{
    size_t from = path.find_last_of("\\/");
    from = from == std::string::npos ? 0 : from + 1;
    if (from == 0 && path.size() >= 2 && path[1] == ':')
        from = 2;  // "C:NUL"
    // The name ends at its first dot or colon: "C:\logs\NUL.jsonl" leaves "nul", and so does
    // "nul.tar.gz". Spaces left at the end are dropped next, so "nul .txt" is caught too.
    std::string base = Lower(path.substr(from, path.find_first_of(".:", from) - from));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : kDevices) {
        if (base == device)
            return true;
    }
    // Ports count only with a single digit 1 to 9: "com1" is a device, "com0" and "com10" are not.
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// The same path written alike but for case and the kind of slash.
std::string Spelling(const std::string& path)
{
    std::string text = Lower(path);
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

// The trace and the frame times each need a file of their own.
bool CheckOutputs(const Arguments& arguments, std::string* error)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        {"/trace", &arguments.trace}, {"/frametimes", &arguments.frameTimes}};
    for (const auto& [name, path] : outputs) {
        // An empty path means the switch was not given, as ReadFile accepts no empty name.
        if (!path->empty() && NamesDevice(*path)) {
            *error = std::string("bad ") + name + " '" + *path +
                     "': the name is one Windows keeps for a device, not a file";
            return false;
        }
    }
    if (!arguments.trace.empty() && !arguments.frameTimes.empty() &&
        Spelling(arguments.trace) == Spelling(arguments.frameTimes)) {
        *error = "options /trace and /frametimes name the same file '" + arguments.trace + "'";
        return false;
    }
    return true;
}

// One switch as written: "/s", "-c:1234", "--help", "/trace=C:\x.jsonl".
struct Switch {
    // Messages quote arg, so the user sees the switch as typed, while Reading compares the
    // lower-case name.
    std::string arg;          // as given, for messages
    std::string name;         // lower case, without its dashes and value
    bool attached = false;    // a value followed ':' or '='
    std::string value;        // what followed it
};

// False for what is not a switch at all.
bool ReadSwitch(const std::string& arg, Switch* out)
{
    size_t start = 0;
    // Two dashes count as one prefix, but "/-x" loses only its slash and keeps the name "-x". A
    // lone "/" or "-" is no switch.
    if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'))
        start = arg[1] == '-' && arg[0] == '-' ? 2 : 1;
    if (start == 0)
        return false;
    // "/c:1234" and "/trace:C:\x.jsonl": the name ends at the first ':' or '='.
    std::string body = arg.substr(start);
    // Only the first separator splits, so "/trace:C:\x.jsonl" gives the name "trace" and the value
    // "C:\x.jsonl", drive colon included.
    size_t split = body.find_first_of(":=");
    out->arg = arg;
    out->name = Lower(body.substr(0, split));
    out->attached = split != std::string::npos;
    out->value = out->attached ? body.substr(split + 1) : std::string();
    return true;
}

// The command line read switch by switch into one Arguments.
class Reading {
public:
    Reading(const std::vector<std::string>& args, Arguments* into, std::string* error)
        : fArgs(args), fInto(into), fError(error)
    {
    }

    // Reads the switch at *at (and a value after it, moving *at past it).
    bool Read(const Switch& sw, size_t* at)
    {
        // Kept for Take and ReadConfig, which advance the caller's index when they use the next
        // argument as a value.
        fAt = at;
        if (sw.name == "s")
            return ReadSaver(sw);
        if (sw.name == "p" || sw.name == "l")
            return ReadPreview(sw);
        if (sw.name == "c")
            return ReadConfig(sw);
        if (sw.name == "seed" || sw.name == "frames")
            return ReadNumber(sw);
        if (sw.name == "trace" || sw.name == "frametimes")
            return ReadFile(sw);
        // "/hold:1" does not match here and ends as an unknown option.
        if (sw.name == "hold" && !sw.attached) {
            fInto->hold = true;
            return true;
        }
        return Fail("unknown option '" + sw.arg + "' (see /?)");
    }

private:
    bool Fail(const std::string& message)
    {
        *fError = message;
        return false;
    }

    // The value of a switch that must have one, attached or next.
    bool Take(const Switch& sw, std::string* value)
    {
        if (sw.attached) {
            *value = sw.value;
            return true;
        }
        // The next argument is taken whatever it starts with: "/frames /s" reads "/s" as the
        // count, which Whole then refuses.
        if (*fAt + 1 >= fArgs.size())
            return false;
        *value = fArgs[++*fAt];
        return true;
    }

    bool SetMode(const Switch& sw, Mode mode)
    {
        // Repeating one mode is fine, as is /l after /p. fModeGiven tells a mode the user chose
        // from the one Arguments starts with, which any switch may replace.
        if (fModeGiven && fInto->mode != mode)
            return Fail("'" + sw.arg + "' given with another of /s, /p and /c");
        fModeGiven = true;
        fInto->mode = mode;
        return true;
    }

    bool ReadSaver(const Switch& sw)
    {
        if (sw.attached)
            return Fail("'" + sw.arg + "': /s takes no value");
        return SetMode(sw, Mode::Saver);
    }

    bool ReadPreview(const Switch& sw)
    {
        std::string text;
        if (!Take(sw, &text))
            return Fail("option '" + sw.arg + "' needs the handle of the preview's window");
        if (!Handle(text, &fInto->window))
            return Fail("bad window handle '" + text + "' for " + sw.arg);
        return SetMode(sw, Mode::Preview);
    }

    bool ReadConfig(const Switch& sw)
    {
        if (!SetMode(sw, Mode::Config))
            return false;
        // The owner is optional: "/c", "/c:1234" or "/c 1234".
        std::string text = sw.value;
        // Since the owner may be missing, the next argument is used only if it does not look like
        // a switch: "/c 1234" takes it, "/c /seed" leaves it to the loop. An empty value, as in
        // "/c:", means no owner.
        const size_t next = *fAt + 1;
        if (!sw.attached && next < fArgs.size() && !fArgs[next].empty() &&
            fArgs[next][0] != '/' && fArgs[next][0] != '-')
            text = fArgs[++*fAt];
        if (!text.empty() && !Handle(text, &fInto->window))
            return Fail("bad window handle '" + text + "' for " + sw.arg);
        return true;
    }

    bool ReadNumber(const Switch& sw)
    {
        const bool seed = sw.name == "seed";
        std::string text;
        long long number;
        if (!Take(sw, &text))
            return Fail("option '" + sw.arg + "' needs a value");
        // Both numbers start at 0, so a stored frame count is never negative; Consistent relies on
        // that.
        if (!Whole(text, 0, seed ? host::kSeedHighest : 2147483647LL, &number))
            return Fail("bad /" + sw.name + " '" + text + "': expected " +
                        (seed ? host::kSeedExpected : "a whole number 0 or more"));
        if (seed) {
            fInto->seedGiven = true;
            fInto->seed = number;
        } else {
            fInto->frames = number;
        }
        return true;
    }

    bool ReadFile(const Switch& sw)
    {
        std::string* into = sw.name == "trace" ? &fInto->trace : &fInto->frameTimes;
        // The name goes straight into the Arguments being filled, so when a switch is repeated the
        // last file counts.
        if (!Take(sw, into) || into->empty())
            return Fail("option '" + sw.arg + "' needs a file name");
        return true;
    }

    const std::vector<std::string>& fArgs;
    Arguments* fInto;
    std::string* fError;
    size_t* fAt = nullptr;
    bool fModeGiven = false;
};

// What the switches ask together, once all are read.
bool Consistent(const Arguments& arguments, std::string* error)
{
    // A negative count means /frames was not given; "/frames 0 /hold" passes.
    if (arguments.hold && arguments.frames < 0) {
        *error = "/hold needs /frames N: it keeps the last of N frames shown";
        return false;
    }
    if (arguments.mode == Mode::Config &&
        (arguments.frames >= 0 || arguments.hold || arguments.seedGiven ||
         !arguments.trace.empty() || !arguments.frameTimes.empty())) {
        *error = "/seed, /frames, /hold, /trace and /frametimes are for /s and /p, not the settings";
        return false;
    }
    return CheckOutputs(arguments, error);
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error)
{
    // Filled apart from *out, so a switch refused halfway leaves the caller's values as they were.
    Arguments result;
    Reading reading(args, &result, error);
    for (size_t i = 0; i < args.size(); i++) {
        Switch sw;
        if (!ReadSwitch(args[i], &sw)) {
            *error = "unexpected argument '" + args[i] + "' (see /?)";
            return false;
        }
        // Help and version end the reading, whatever came before or comes after.
        if ((sw.name == "?" || sw.name == "h" || sw.name == "help") && !sw.attached) {
            // Consistent is skipped on this way out, and the switches read so far are dropped with
            // result. A switch refused earlier has already returned its error.
            out->mode = Mode::Help;
            return true;
        }
        if ((sw.name == "v" || sw.name == "version") && !sw.attached) {
            out->mode = Mode::Version;
            return true;
        }
        // Read may move i onto a value it used; the loop's own step then goes on to the next
        // switch.
        if (!reading.Read(sw, &i))
            return false;
    }
    if (!Consistent(result, error))
        return false;
    *out = result;
    return true;
}

std::string Usage()
{
    // The switches are compared by name in Reading and ParseArguments, so one added there has to
    // be added to this text by hand.
    return "Usage: Quorvels.scr [/s | /p HWND | /c[:HWND]] [/seed T] [/frames N [/hold]] "
           "[/trace FILE] [/frametimes FILE]\n"
           "\n"
           "  /s           the saver, full screen on every monitor\n"
           "  /p HWND      the preview, inside the window HWND (/l HWND the same)\n"
           "  /c[:HWND]    the settings (the default), owned by the window HWND\n"
           "  /seed T      the saver's clock stands still at T (seconds since 1970)\n"
           "  /frames N    stop after N frames\n"
           "  /hold        with /frames: keep the last frame shown until a key or the pointer moves\n"
           "  /trace FILE  every drawing call, as JSON Lines\n"
           "  /frametimes FILE\n"
           "               when each frame was shown: milliseconds from the first, one a line\n"
           "  /?, /h, /help\n"
           "               this text\n"
           "  /v, /version the version\n"
           "\n"
           "Switches take '/' or '-', in any case; a value follows after ':' or a space.\n";
}

std::string VersionLine()
{
    // The std::string comes first because two string literals cannot be joined with +.
    return std::string("Quorvels.scr ") + QUORVELS_VERSION;
}

}  // namespace scr
