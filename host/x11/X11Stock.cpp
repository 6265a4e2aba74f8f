/*
 * Turns a run's options into the X11 outputs it draws on. MakeX11Outputs goes round once, or twice
 * for a pair, and each round opens a connection, resolves the visual and mono colours against that
 * display, then hands the connection to a new output. VisualNamed and NamedColour do the lookups;
 * a value they cannot use adds a note and yields the default, so only a refused option combination
 * or a failed connection leaves the result empty. The config is one copy carried through the
 * rounds, so what one round sets is still there in the next.
 */
#include "host/x11/X11Stock.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/linux/MonoOutput.h"
#include "tools/Values.h"

#include <X11/Xutil.h>

namespace host {

namespace {

struct VisualClass {
    const char* name;
    int value;
};
const VisualClass kClasses[] = {
    {"StaticGray", StaticGray},   {"GrayScale", GrayScale},     {"StaticColor", StaticColor},
    {"PseudoColor", PseudoColor}, {"TrueColor", TrueColor},     {"DirectColor", DirectColor},
};

// The classes the output can show the saver on: colour by masks, or a map
// that holds a colour cube.
bool Drawable(int visualClass)
{
    return visualClass == TrueColor || visualClass == DirectColor ||
           visualClass == PseudoColor || visualClass == StaticColor;
}

std::string Hex(unsigned long value)
{
    // Room for "0x", the 16 digits of a 64-bit value and the terminator: 19 characters at most.
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

}  // namespace

std::vector<std::unique_ptr<Output>> MakeX11Outputs(X11OutputConfig config, const Options& options,
                                                    std::vector<std::string>* notes,
                                                    std::string* error)
{
    std::vector<std::unique_ptr<Output>> outputs;
    // Outside window and preview mode, or with options.config set, -pair has no effect and a
    // single output is made.
    const bool pair = options.pair && !options.config &&
                      (options.mode == Mode::Window || options.mode == Mode::Preview);
    if (pair && !options.record.empty()) {
        *error = "option --record cannot be combined with -pair: a clip follows one view";
        return outputs;
    }
    config.resourceName = options.name;
    config.sized = options.width > 0 || options.geometryWidth > 0;
    for (int k = 0; k < (pair ? 2 : 1); k++) {
        std::unique_ptr<X11Connection> connection = X11Connection::Open(error);
        if (!connection) {
            // If the second connection fails, the first output goes too: the caller gets the full
            // set or nothing.
            outputs.clear();
            return outputs;
        }
        Display* display = connection->Get();
        // Comes before the lookups below, so that their errors also surface at the call that
        // caused them.
        if (options.sync)
            XSynchronize(display, True);
        if (config.kind == X11OutputConfig::Kind::Existing && config.window == 0) {
            config.window = connection->Root();
            config.windowName = "the root window";
        }
        // Said once, for the first window of a pair.
        std::vector<std::string> again;
        // Both rounds look up the same options, so the second one's notes go to a list that is
        // dropped.
        std::vector<std::string>* said = k == 0 ? notes : &again;
        // An existing window already has its visual, so -visual is not even looked up for it.
        if (config.kind != X11OutputConfig::Kind::Existing)
            config.visual = VisualNamed(display, options.visual, said);
        rgb_color foreground = MonoForeground();
        rgb_color background = MonoBackground();
        if (options.mono) {
            foreground = NamedColour(display, "-fg", options.foreground, foreground, said);
            background = NamedColour(display, "-bg", options.background, background, said);
        }
        if (pair) {
            config.pair = k;
            config.title = k == 0 ? "Quorvels" : "Quorvels 2";
        }
        // The connection changes owner here, after the lookups that need its display.
        std::unique_ptr<Output> output = std::make_unique<X11Output>(std::move(connection), config);
        if (options.mono)
            output = AddMono(std::move(output), foreground, background);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

// Fills a template with the screen and either a class or an id, lets Xlib list the matches, then
// takes the best ranked. 0 stands for the default, whether asked for or fallen back to.
VisualID VisualNamed(Display* display, const std::string& asked, std::vector<std::string>* notes)
{
    if (asked.empty() || strcasecmp(asked.c_str(), "default") == 0)
        return 0;
    const std::string ignoring = "ignoring -visual '" + rsrc::Shortened(asked) + "': ";
    XVisualInfo wanted = {};
    wanted.screen = DefaultScreen(display);
    long mask = VisualScreenMask;
    const VisualClass* named = nullptr;
    for (const VisualClass& entry : kClasses) {
        if (strcasecmp(asked.c_str(), entry.name) == 0)
            named = &entry;
    }
    if (named != nullptr) {
        wanted.c_class = named->value;
        mask |= VisualClassMask;
    } else {
        // strtoul sets errno on overflow but never clears it, so an older error would look like a
        // bad id.
        errno = 0;
        char* end = nullptr;
        const unsigned long id = std::strtoul(asked.c_str(), &end, 0);
        // strtoul would accept a sign and wrap "-1" to a huge id. Text without digits leaves end
        // at its start, and "0x21z" leaves it at the z. Base 0 reads "0x21" and "33" alike, but a
        // leading 0 means octal.
        if (asked[0] == '-' || asked[0] == '+' || errno != 0 || *end != '\0' || id == 0) {
            notes->push_back(ignoring + "expected a visual id, a class such as TrueColor, or "
                                        "default; using the default");
            return 0;
        }
        wanted.visualid = id;
        mask |= VisualIDMask;
    }

    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, mask, &wanted, &count);
    // Of a class, the screen's own visual where it is one; else the deepest,
    // but one with alpha (32 bits) only when there is nothing else: under a
    // compositor its pixels would be see-through.
    const Visual* own = DefaultVisual(display, wanted.screen);
    // With depths 24, 30 and 32 and none the screen's own, the ranks are 24, 30 and -68, so 30
    // wins. On a tie the first one listed stays.
    auto rank = [&](const XVisualInfo& info) {
        return info.visual == own ? 1000 : info.depth > 30 ? info.depth - 100 : info.depth;
    };
    const XVisualInfo* best = nullptr;
    for (int i = 0; i < count; i++) {
        if (best == nullptr || rank(found[i]) > rank(*best))
            best = &found[i];
    }
    VisualID chosen = 0;
    if (best == nullptr) {
        notes->push_back(ignoring + "screen " + std::to_string(wanted.screen) + " has no " +
                         (named != nullptr ? std::string(named->name) + " visual"
                                           : "visual " + Hex(wanted.visualid)) +
                         "; using the default");
    } else if (!Drawable(best->c_class)) {
        notes->push_back(ignoring + "a grey visual cannot show the saver's colours; using the "
                                    "default");
    } else {
        chosen = best->visualid;
    }
    // best points into this list, so its id was copied out before the list is freed.
    if (found != nullptr)
        XFree(found);
    return chosen;
}

rgb_color NamedColour(Display* display, const char* option, const std::string& name,
                      rgb_color fallback, std::vector<std::string>* notes)
{
    XColor colour = {};
    if (name.empty())
        return fallback;
    // Only translates the name to RGB; no colour cell is allocated, so there is none to free.
    if (!XParseColor(display, DefaultColormap(display, DefaultScreen(display)), name.c_str(),
                     &colour)) {
        notes->push_back(std::string("ignoring ") + option + " '" + rsrc::Shortened(name) +
                         "': not a colour the X server knows; using the default");
        return fallback;
    }
    // X channels have 16 bits and the high byte is kept: 0x8000 becomes 0x80, or 128.
    return rgb_color{uint8(colour.red >> 8), uint8(colour.green >> 8), uint8(colour.blue >> 8),
                     255};
}

}  // namespace host
