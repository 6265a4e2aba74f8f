#include "host/win/Arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/core/RunRequest.h"

#ifndef QUORVELS_VERSION
#define QUORVELS_VERSION "unknown"
#endif

namespace scr {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Whole(const std::string& text, long long least, long long most, long long* value)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        from = 2;
    }
    for (size_t i = from; i < text.size(); i++) {
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(text[i]))
                         : std::isdigit(static_cast<unsigned char>(text[i]))))
            return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str() + from, &end, base);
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
    std::string base = Lower(path.substr(from, path.find_first_of(".:", from) - from));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : kDevices) {
        if (base == device)
            return true;
    }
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

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error)
{
    Arguments result;
    bool modeGiven = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        size_t start = 0;
        if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'))
            start = arg[1] == '-' && arg[0] == '-' ? 2 : 1;
        if (start == 0) {
            *error = "unexpected argument '" + arg + "' (see /?)";
            return false;
        }
        // "/c:1234" and "/trace:C:\x.jsonl": the name ends at the first ':' or '='.
        std::string body = arg.substr(start);
        size_t split = body.find_first_of(":=");
        const std::string name = Lower(body.substr(0, split));
        const bool attached = split != std::string::npos;
        std::string value = attached ? body.substr(split + 1) : std::string();

        // The value of a switch that must have one, attached or next.
        auto take = [&](std::string* into) {
            if (attached) {
                *into = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        auto mode = [&](Mode m) {
            if (modeGiven && result.mode != m) {
                *error = "'" + arg + "' given with another of /s, /p and /c";
                return false;
            }
            modeGiven = true;
            result.mode = m;
            return true;
        };

        if (name == "s") {
            if (attached) {
                *error = "'" + arg + "': /s takes no value";
                return false;
            }
            if (!mode(Mode::Saver))
                return false;
        } else if (name == "p" || name == "l") {
            std::string text;
            if (!take(&text)) {
                *error = "option '" + arg + "' needs the handle of the preview's window";
                return false;
            }
            if (!Handle(text, &result.window)) {
                *error = "bad window handle '" + text + "' for " + arg;
                return false;
            }
            if (!mode(Mode::Preview))
                return false;
        } else if (name == "c") {
            if (!mode(Mode::Config))
                return false;
            // The owner is optional: "/c", "/c:1234" or "/c 1234".
            std::string text = value;
            if (!attached && i + 1 < args.size() && !args[i + 1].empty() &&
                args[i + 1][0] != '/' && args[i + 1][0] != '-')
                text = args[++i];
            if (!text.empty() && !Handle(text, &result.window)) {
                *error = "bad window handle '" + text + "' for " + arg;
                return false;
            }
        } else if (name == "seed" || name == "frames") {
            const bool seed = name == "seed";
            std::string text;
            long long number;
            if (!take(&text)) {
                *error = "option '" + arg + "' needs a value";
                return false;
            }
            if (!Whole(text, 0, seed ? host::kSeedHighest : 2147483647LL, &number)) {
                *error = "bad /" + name + " '" + text + "': expected " +
                         (seed ? host::kSeedExpected : "a whole number 0 or more");
                return false;
            }
            if (seed) {
                result.seedGiven = true;
                result.seed = number;
            } else {
                result.frames = number;
            }
        } else if (name == "trace" || name == "frametimes") {
            std::string* into = name == "trace" ? &result.trace : &result.frameTimes;
            if (!take(into) || into->empty()) {
                *error = "option '" + arg + "' needs a file name";
                return false;
            }
        } else if (name == "hold" && !attached) {
            result.hold = true;
        } else if ((name == "?" || name == "h" || name == "help") && !attached) {
            out->mode = Mode::Help;
            return true;
        } else if ((name == "v" || name == "version") && !attached) {
            out->mode = Mode::Version;
            return true;
        } else {
            *error = "unknown option '" + arg + "' (see /?)";
            return false;
        }
    }
    if (result.hold && result.frames < 0) {
        *error = "/hold needs /frames N: it keeps the last of N frames shown";
        return false;
    }
    if (result.mode == Mode::Config &&
        (result.frames >= 0 || result.hold || result.seedGiven || !result.trace.empty() ||
         !result.frameTimes.empty())) {
        *error = "/seed, /frames, /hold, /trace and /frametimes are for /s and /p, not the settings";
        return false;
    }
    if (!CheckOutputs(result, error))
        return false;
    *out = result;
    return true;
}

std::string Usage()
{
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
    return std::string("Quorvels.scr ") + QUORVELS_VERSION;
}

}  // namespace scr
