#include "host/x11/X11Stock.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

}  // namespace

VisualID VisualNamed(Display* display, const std::string& spec, std::vector<std::string>* notes)
{
    if (spec.empty() || strcasecmp(spec.c_str(), "default") == 0)
        return 0;
    const std::string ignoring = "ignoring -visual '" + spec + "': ";
    XVisualInfo wanted = {};
    wanted.screen = DefaultScreen(display);
    long mask = VisualScreenMask;
    const VisualClass* named = nullptr;
    for (const VisualClass& entry : kClasses) {
        if (strcasecmp(spec.c_str(), entry.name) == 0)
            named = &entry;
    }
    if (named != nullptr) {
        wanted.c_class = named->value;
        mask |= VisualClassMask;
    } else {
        errno = 0;
        char* end = nullptr;
        const unsigned long id = std::strtoul(spec.c_str(), &end, 0);
        if (spec[0] == '-' || spec[0] == '+' || errno != 0 || *end != '\0' || id == 0) {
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
    if (!XParseColor(display, DefaultColormap(display, DefaultScreen(display)), name.c_str(),
                     &colour)) {
        notes->push_back(std::string("ignoring ") + option + " '" + name +
                         "': not a colour the X server knows; using the default");
        return fallback;
    }
    return rgb_color{uint8(colour.red >> 8), uint8(colour.green >> 8), uint8(colour.blue >> 8),
                     255};
}

}  // namespace host
