/*
 * Shows a saver's frames in an X window, either one it creates or one it is given, and turns that
 * window's events into quit, resize and failure. Open sets up the window and then one of two
 * drawing routes: a ServerCanvas that the X server draws for, or a frame buffer whose changed
 * boxes X11Pixels sends. Events arrive through Pump and Dispatch, which for the most part just
 * record them in fields; Poll and Present act on those fields later. Present sends a frame and
 * Wait then paces the next one, by the Present extension's blanks or by a timer. Drawing, Poll and
 * Present need a successful Open first, and Close takes everything down in a fixed order.
 */
#include "host/x11/X11Output.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/linux/EventPump.h"
#include "host/linux/Clocks.h"
#include "host/linux/Signals.h"
#include "host/x11/ServerCanvas.h"
#include "host/x11/X11Monitors.h"
#include "host/x11/X11Pixels.h"
#include "kit/Backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/Xpresent.h>
#include <X11/extensions/Xrandr.h>

namespace host {

namespace {

const long long kMillisecond = 1000000LL;
// Longest a retrace wait trusts the server; a window that is not shown on
// any output may never see its next blank.
const long long kRetraceGuard = 100 * kMillisecond;
// Longest CreateWindow waits for its window to be mapped. Running out is no error: the window is
// then used as it is, and a later MapNotify still sets fMapped.
const long long kMapGuard = 5000 * kMillisecond;
// Pointer travel that counts as the user being back, as opposed to jitter.
const int kMotionSlack = 8;

// The edges of a PixelBox are inclusive, hence the minus one: 640 by 480 gives the box 0, 0, 639,
// 479.
kit::PixelBox Whole(int32 width, int32 height)
{
    return kit::PixelBox{0, 0, width - 1, height - 1};
}


}  // namespace

// Takes over the connection but sends nothing on it; the window comes with Open.
X11Output::X11Output(std::unique_ptr<X11Connection> connection, const X11OutputConfig& config)
    : fConnection(std::move(connection)), fConfig(config)
{
}

X11Output::~X11Output()
{
    // A destructor has nobody to tell, so a caller that wants to know whether the report was
    // written calls Close itself. The second Close then finds no connection and returns at once.
    std::string ignored;
    Close(&ignored);
}

// When fPixels converts, the frame buffer's memory is not what gets sent, so fPixels is asked
// about its own transfer; otherwise what counts is whether the frame buffer itself lies in shared
// memory. Without a frame buffer, as when the server draws, the answer is false.
bool X11Output::UsesShm() const
{
    if (fPixels == nullptr || fTarget == nullptr)
        return false;
    return fPixels->Converts() ? fPixels->SendsShared() : fPixels->Shared(fTarget->Data());
}

bool X11Output::Open(std::string* error)
{
    Display* display = fConnection->Get();
    bool ok = fConfig.kind == X11OutputConfig::Kind::Existing ? AdoptWindow(error)
                                                               : CreateWindow(error);
    if (!ok)
        return false;
    fOpen = true;
    // Asked only now because the window has to exist, and to have its place, before it can be
    // matched to a monitor.
    fMonitor = FindMonitor();

    // A rate given in the configuration rules out pacing by blanks. The trap keeps a refused
    // selection from reaching Poll as a fatal error; it just leaves fPresentEvents at 0.
    if (fConfig.rate <= 0 && fConnection->HasPresent()) {
        fConnection->BeginTrap();
        XID events = XPresentSelectInput(display, fWindow, PresentCompleteNotifyMask);
        if (fConnection->EndTrap().code == 0)
            fPresentEvents = events;
    }
    // Reached for a given rate, a missing extension and a refused selection alike, so exactly one
    // of fPresentEvents and fTimer paces Wait.
    if (fPresentEvents == 0) {
        fTimer = std::make_unique<Pacer>(fConfig.rate > 0 ? fConfig.rate : DisplayRate());
    }
    return true;
}

// The order matters: a window manager reads the name, protocols, hints and state when the window
// is mapped, so they are set before XMapRaised. The keyboard can be grabbed only for a viewable
// window, so TakeScreen comes after the wait for the map.
bool X11Output::CreateWindow(std::string* error)
{
    Display* display = fConnection->Get();
    const std::vector<ScreenRect> monitors = Monitors(display);
    ScreenRect place;
    if (!PlaceWindow(monitors, &place, error))
        return false;
    Visual* visual;
    int depth;
    Colormap colormap;
    ChooseVisual(&visual, &depth, &colormap);
    MakeWindow(place, visual, depth, colormap);
    const WindowAtoms atoms = NameWindow();
    const bool fullscreen = fConfig.kind == X11OutputConfig::Kind::Fullscreen;
    if (fullscreen)
        AskFullscreen(atoms);

    XMapRaised(display, fWindow);
    Pump(MonotonicNanoseconds() + kMapGuard, [&] { return fMapped; });
    if (fConnection->Lost()) {
        *error = fConnection->LostMessage();
        return false;
    }
    if (fullscreen)
        TakeScreen(monitors, atoms);

    fGc = XCreateGC(display, fWindow, 0, nullptr);
    // Otherwise every copy from a drawable made with this GC would bring back an exposure event of
    // its own.
    XSetGraphicsExposures(display, fGc, False);
    // The buffer gets the size asked for. If the window manager chose another, the ConfigureNotify
    // recorded meanwhile makes Poll report a resize.
    return MakeFrameBuffer(visual, depth, colormap, place.width, place.height, error);
}

// Works out the window's place in root coordinates. A negative monitor means none was given; an
// index past the last one fails here, before anything indexes the list with it.
bool X11Output::PlaceWindow(const std::vector<ScreenRect>& monitors, ScreenRect* place,
                            std::string* error) const
{
    Display* display = fConnection->Get();
    if (fConfig.monitor >= int(monitors.size())) {
        *error = "no monitor " + std::to_string(fConfig.monitor) + " for --monitor: display '" +
                 fConnection->Name() + "' has " + std::to_string(monitors.size()) +
                 (monitors.size() == 1 ? " monitor (0)" : " monitors (0 to " +
                                                             std::to_string(monitors.size() - 1) + ")");
        return false;
    }
    // Fullscreen spans every monitor unless given one; other windows open
    // in the middle of the monitor given.
    const bool fullscreen = fConfig.kind == X11OutputConfig::Kind::Fullscreen;
    *place = ScreenRect{0, 0, fConfig.width, fConfig.height};
    // A 640 by 480 window on a 1920 by 1080 monitor that starts at x 1920 lands at 2560, 300. A
    // window larger than the monitor starts at the monitor's top left corner, since the margin is
    // never negative.
    if (fConfig.monitor >= 0) {
        const ScreenRect& monitor = monitors[size_t(fConfig.monitor)];
        *place = fullscreen
                     ? monitor
                     : ScreenRect{monitor.x + std::max(0, (monitor.width - place->width) / 2),
                                  monitor.y + std::max(0, (monitor.height - place->height) / 2),
                                  place->width, place->height};
    } else if (fullscreen) {
        const int screen = DefaultScreen(display);
        *place = ScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    // A negative pair means a single window. Without a monitor given, the pair goes on the first
    // one.
    if (fConfig.pair >= 0)
        PlacePair(monitors[size_t(std::max(0, fConfig.monitor))], place);
    return true;
}

// Two windows side by side in the middle of the monitor, made smaller (4:3)
// where two of their size would not fit.
void X11Output::PlacePair(const ScreenRect& monitor, ScreenRect* place) const
{
    const int gap = 16;
    // A size the user chose is kept even if the pair does not fit. Otherwise two 800 by 600
    // windows on a 1280 by 1024 monitor need 1616 pixels, so each becomes 632 wide and 474 high;
    // they then stand at x 0 and 648, both at y 275.
    if (!fConfig.sized && 2 * place->width + gap > monitor.width) {
        place->width = std::max(1, (monitor.width - gap) / 2);
        place->height = std::max(1, std::min(place->height, place->width * 3 / 4));
    }
    const int left = monitor.x + std::max(0, (monitor.width - 2 * place->width - gap) / 2);
    place->x = left + fConfig.pair * (place->width + gap);
    place->y = monitor.y + std::max(0, (monitor.height - place->height) / 2);
}

// Picks the visual in this order: the one configured, a 24-bit TrueColor one if the default is
// colour-mapped, else the default. fColormap is set only when a colormap had to be made, and later
// code reads a nonzero fColormap as the map being ours.
void X11Output::ChooseVisual(Visual** visual, int* depth, Colormap* colormap)
{
    Display* display = fConnection->Get();
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    *visual = DefaultVisual(display, screen);
    *depth = DefaultDepth(display, screen);
    XVisualInfo wanted = {};
    wanted.visualid = fConfig.visual;
    wanted.screen = screen;
    int count = 0;
    // A configured visual that this screen does not have leaves asked null, and the choice goes on
    // as if none had been configured.
    XVisualInfo* asked =
        fConfig.visual == 0
            ? nullptr
            : XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
    XVisualInfo info;
    const bool rgb = (*visual)->c_class == TrueColor || (*visual)->c_class == DirectColor;
    if (asked != nullptr) {
        *visual = asked->visual;
        *depth = asked->depth;
    } else if (!rgb && XMatchVisualInfo(display, screen, 24, TrueColor, &info) &&
               DirectVisual(info.visual, info.depth)) {
        // A colour-mapped screen that also offers the frame buffer's own format.
        *visual = info.visual;
        *depth = info.depth;
    }
    // This frees only the list of descriptions. The Visual belongs to the display, so the pointer
    // taken from the list stays valid.
    if (asked != nullptr)
        XFree(asked);
    // A window needs a colormap of its own visual, or the server refuses to create it. DirectColor
    // gets a ramp even when it is the default visual, because the default map's entries may hold
    // anything.
    if ((*visual)->c_class == DirectColor)
        fColormap = RampColormap(display, root, *visual);
    else if (*visual != DefaultVisual(display, screen))
        fColormap = XCreateColormap(display, root, *visual, AllocNone);
    *colormap = fColormap != 0 ? fColormap : DefaultColormap(display, screen);
}

void X11Output::MakeWindow(const ScreenRect& place, Visual* visual, int depth, Colormap colormap)
{
    Display* display = fConnection->Get();
    const int screen = DefaultScreen(display);
    const bool fullscreen = fConfig.kind == X11OutputConfig::Kind::Fullscreen;
    XSetWindowAttributes attributes = {};
    // BlackPixel is an entry of the default colormap and means nothing in one of our own, where 0
    // is used.
    attributes.background_pixel = fColormap != 0 ? 0 : BlackPixel(display, screen);
    // Has to be given: a border left to default is copied from the parent, which the server
    // refuses when the depths differ.
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    // The server keeps what is shown at the top left while the window grows.
    attributes.bit_gravity = NorthWestGravity;
    // Clicks and pointer travel end only a fullscreen saver, so other windows do not ask for them.
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask;
    if (fullscreen)
        attributes.event_mask |= ButtonPressMask | PointerMotionMask;
    fWindow = XCreateWindow(display, RootWindow(display, screen), place.x, place.y,
                            unsigned(place.width), unsigned(place.height), 0, depth, InputOutput,
                            visual,
                            CWBackPixel | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask,
                            &attributes);
    // Decides later whether Close may destroy the window, how Poll reads an error that names it,
    // and where MakeCanvas keeps the picture.
    fOwnWindow = true;
    // Position and size are marked as the user's choice, so that a window manager honours them
    // rather than placing the window itself. A plain window leaves its place to the window
    // manager.
    if (fullscreen || fConfig.monitor >= 0 || fConfig.pair >= 0) {
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = place.x;
        hints.y = place.y;
        hints.width = place.width;
        hints.height = place.height;
        XSetWMNormalHints(display, fWindow, &hints);
    }
}

X11Output::WindowAtoms X11Output::NameWindow()
{
    Display* display = fConnection->Get();
    XStoreName(display, fWindow, fConfig.title.c_str());
    // All the names in one round trip.
    char* names[] = {const_cast<char*>("UTF8_STRING"), const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                     const_cast<char*>("_NET_WM_STATE"),
                     const_cast<char*>("_NET_WM_STATE_FULLSCREEN"),
                     const_cast<char*>("_NET_WM_FULLSCREEN_MONITORS")};
    // Filled in the order of names; the indices below depend on that order, so a new name is best
    // added at the end with both counts raised.
    Atom atoms[7];
    XInternAtoms(display, names, 7, False, atoms);
    // The title goes out a second time as UTF-8, in the property newer window managers prefer. Its
    // length is in bytes, without the closing zero.
    XChangeProperty(display, fWindow, atoms[1], atoms[0], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(fConfig.title.c_str()),
                    int(fConfig.title.size()));
    XClassHint classHint;
    std::string name = fConfig.resourceName.empty() ? "quorvels" : fConfig.resourceName;
    char className[] = "Quorvels";
    classHint.res_name = name.data();
    classHint.res_class = className;
    XSetClassHint(display, fWindow, &classHint);
    fProtocolsAtom = atoms[2];
    fDeleteAtom = atoms[3];
    Atom deleteAtom = fDeleteAtom;
    // With this protocol announced, a window manager asks for a close by ClientMessage, which
    // Dispatch turns into fQuit, instead of cutting off the connection.
    XSetWMProtocols(display, fWindow, &deleteAtom, 1);
    return WindowAtoms{atoms[4], atoms[5], atoms[6]};
}

// Setting the state property directly works only because the window is not mapped yet; once it is,
// a window manager expects a message to the root instead. Xlib reads 32-bit property data as an
// array of longs, which is what an Atom is.
void X11Output::AskFullscreen(const WindowAtoms& atoms)
{
    Display* display = fConnection->Get();
    Atom fullscreen = atoms.fullscreen;
    XChangeProperty(display, fWindow, atoms.state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&fullscreen), 1);
    // An invisible pointer.
    char bits[1] = {0};
    // One all-zero bitmap serves as both shape and mask, so the cursor has no visible pixel. The
    // pixmap can be freed at once, as the cursor does not need it after its creation.
    Pixmap blank = XCreateBitmapFromData(display, fWindow, bits, 1, 1);
    XColor black = {};
    fCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
    XDefineCursor(display, fWindow, fCursor);
}

void X11Output::TakeScreen(const std::vector<ScreenRect>& monitors, const WindowAtoms& atoms)
{
    Display* display = fConnection->Get();
    // A window manager spans a fullscreen window over the monitors named.
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = fWindow;
    message.xclient.message_type = atoms.fullscreenMonitors;
    message.xclient.format = 32;
    // The four values are the monitors at the top, bottom, left and right edges. For a single
    // monitor all four are the same: monitor 1 gives 1, 1, 1, 1.
    if (fConfig.monitor >= 0) {
        for (int i = 0; i < 4; i++)
            message.xclient.data.l[i] = fConfig.monitor;
    } else {
        Edges(monitors, message.xclient.data.l);
    }
    message.xclient.data.l[4] = 1;  // from an application
    // Sent to the root with the redirect mask, which is how a message reaches the window manager.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    // The grab fails when another client holds the keyboard. That is no error here: keys still
    // come while the window has the focus, and Close ungrabs only what was grabbed.
    fKeyboardGrabbed = XGrabKeyboard(display, fWindow, True, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
    Window rootReturn, child;
    int x, y;
    unsigned int mask;
    // Stores the root position that Dispatch measures travel from. It fails when the pointer is on
    // another screen; the first motion then sets the start.
    fPointerKnown = XQueryPointer(display, fWindow, &rootReturn, &child, &fPointerX, &fPointerY,
                                  &x, &y, &mask);
    // Told when the screen changes size, which can move the pointer.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
}

bool X11Output::MakeFrameBuffer(Visual* visual, int depth, Colormap colormap, int32 width,
                                int32 height, std::string* error)
{
    // Made even when the server does the drawing, because Wait asks fPixels whether it is busy on
    // either route.
    fPixels = std::make_unique<X11Pixels>(*fConnection, visual, depth, colormap,
                                          colormap == fColormap);
    // On this route fTarget stays null and fPixels is not asked whether it can handle the visual,
    // since no frame goes through it.
    if (ServerDraws(visual)) {
        MakeCanvas(visual, depth, width, height);
        return true;
    }
    std::string why;
    if (!fPixels->Ok(&why)) {
        *error = (fOwnWindow ? "display '" + fConnection->Name() + "'" : fConfig.windowName) +
                 " has a " + std::to_string(depth) + "-bit visual that cannot be drawn on (" +
                 why + ")";
        return false;
    }
    // The buffer's memory comes from fPixels, so fPixels must outlive it.
    fTarget = kit::MakeFrameBuffer(width, height, fConfig.antialias, fPixels.get());
    if (!fTarget->Ok()) {
        *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                 " frame buffer";
        return false;
    }
    return true;
}

bool X11Output::ServerDraws(const Visual* visual) const
{
    // A direct-colour window's map is a straight ramp only when it is ours.
    return fConfig.serverDraw && ServerCanvas::Serves(visual) &&
           (visual->c_class != DirectColor || fColormap != 0);
}

void X11Output::MakeCanvas(Visual* visual, int depth, int32 width, int32 height)
{
    Display* display = fConnection->Get();
    // Fullscreen is rarely covered: drawn on directly, as cheaply as the
    // server can. A window of its own among others gets the server's backing
    // store, or a pixmap. A window given (the root, a daemon's, a settings
    // preview) is cleared by its owner's resizes and by whatever covers it,
    // with no say over its gravity or backing store: the picture lives in a
    // pixmap, so that an expose puts it back whole at once.
    const bool window = fOwnWindow && fConfig.kind != X11OutputConfig::Kind::Fullscreen;
    // Only windows of our own start out drawn on directly: fullscreen ones, and others where the
    // server offers backing store. Setting keepPixmap turns both cases to the pixmap.
    ServerCanvas::Keep keep = fOwnWindow ? ServerCanvas::Keep::Window : ServerCanvas::Keep::Pixmap;
    if (window && !fConfig.keepPixmap &&
        DoesBackingStore(DefaultScreenOfDisplay(display)) != NotUseful) {
        // The server keeps what is covered; the window is the picture.
        XSetWindowAttributes attributes = {};
        // Backing store is a request the server may drop at any time. Exposes can still come, and
        // the canvas then turns to a pixmap by itself.
        attributes.backing_store = WhenMapped;
        XChangeWindowAttributes(display, fWindow, CWBackingStore, &attributes);
    } else if (window || fConfig.keepPixmap) {
        keep = ServerCanvas::Keep::Pixmap;
    }
    fCanvas =
        std::make_unique<ServerCanvas>(*fConnection, fWindow, visual, depth, width, height, keep);
}

// While the server draws there is no frame buffer until somebody asks for one; it is then made at
// the canvas's size.
kit::FrameBuffer& X11Output::Buffer()
{
    if (!fTarget)
        fTarget = kit::MakeFrameBuffer(CanvasWidth(), CanvasHeight(), fConfig.antialias);
    return *fTarget;
}

kit::DrawTarget& X11Output::Canvas()
{
    if (fCanvas)
        return fCanvas->Target();
    return Buffer();
}

// This and the three methods after it need a canvas or a frame buffer, so they may be called only
// between a successful Open and Close. The canvas takes precedence when both exist.
int32 X11Output::CanvasWidth()
{
    return fCanvas ? fCanvas->Width() : fTarget->Width();
}

int32 X11Output::CanvasHeight()
{
    return fCanvas ? fCanvas->Height() : fTarget->Height();
}

bool X11Output::ResizeCanvas(int32 width, int32 height)
{
    return fCanvas ? fCanvas->Resize(width, height) : fTarget->Resize(width, height);
}

kit::DirtyRegion X11Output::TakeDirty()
{
    return fCanvas ? fCanvas->TakeDirty() : fTarget->TakeDirty();
}

// The answer can change while running, since a canvas drawn on the window may turn to a pixmap
// after an expose.
std::string X11Output::Drawing() const
{
    if (!fCanvas)
        return "cairo";
    return fCanvas->Keeping() == ServerCanvas::Keep::Pixmap ? "server in a pixmap"
                                                             : "server on the window";
}

// Uses a window made by somebody else, which may vanish at any moment. Requests that name it
// therefore run inside traps, so that a bad window becomes a message for the user.
bool X11Output::AdoptWindow(std::string* error)
{
    Display* display = fConnection->Get();
    fWindow = fConfig.window;
    XWindowAttributes attributes;
    fConnection->BeginTrap();
    Status got = XGetWindowAttributes(display, fWindow, &attributes);
    X11Error failed = fConnection->EndTrap();
    // Checked first, because a lost connection also makes EndTrap return an error, which would
    // read as a missing window.
    if (fConnection->Lost()) {
        *error = fConnection->LostMessage();
        return false;
    }
    if (!got || failed.code != 0) {
        *error = fConfig.windowName + " does not exist on display '" + fConnection->Name() + "'";
        return false;
    }
    if (attributes.c_class != InputOutput) {
        *error = fConfig.windowName + " is input-only and cannot be drawn on";
        return false;
    }
    // Size changes and exposures only: the daemon holds the input.
    fConnection->BeginTrap();
    XSelectInput(display, fWindow, StructureNotifyMask | ExposureMask);
    fGc = XCreateGC(display, fWindow, 0, nullptr);
    XSetGraphicsExposures(display, fGc, False);
    failed = fConnection->EndTrap();
    if (failed.code != 0) {
        *error = fConfig.windowName + " went away";
        return false;
    }
    // No MapNotify comes for a window that is already mapped, so the state is taken from its
    // attributes.
    fMapped = attributes.map_state == IsViewable;
    return MakeFrameBuffer(attributes.visual, attributes.depth, attributes.colormap,
                           attributes.width, attributes.height, error);
}

// Gives the index of the monitor showing the window, or 0 when the window cannot be asked about.
int X11Output::FindMonitor() const
{
    Display* display = fConnection->Get();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    fConnection->BeginTrap();
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates.
    bool known = XGetWindowAttributes(display, fWindow, &attributes) &&
                 XTranslateCoordinates(display, fWindow, root, 0, 0, &x, &y, &child);
    // EndTrap stands on the left so that it runs whatever known holds; the other way round, a
    // failed query would leave the trap open.
    known = fConnection->EndTrap().code == 0 && known;
    if (!known)
        return 0;
    const int screen = DefaultScreen(display);
    return MonitorOf(Monitors(display), ScreenRect{x, y, attributes.width, attributes.height},
                     ScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
}

// Finds the refresh rate the timer falls back on, in frames per second, and gives 60 wherever
// RandR has no usable answer.
double X11Output::DisplayRate() const
{
    Display* display = fConnection->Get();
    int event, errorBase;
    if (!XRRQueryExtension(display, &event, &errorBase))
        return 60;
    Window root = DefaultRootWindow(display);
    // The Current variant returns what the server already knows, without probing the outputs,
    // which can take long.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return 60;
    double rate = 0;
    RROutput primary = XRRGetOutputPrimary(display, root);
    // The first pass accepts only the controller driving the primary output, the second any
    // controller with a mode. Both end at the first rate above zero.
    for (int pass = 0; pass < 2 && rate <= 0; pass++) {
        for (int i = 0; i < resources->ncrtc && rate <= 0; i++) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
            if (crtc == nullptr)
                continue;
            bool wanted = crtc->mode != None;
            if (pass == 0) {
                wanted = wanted && primary != None &&
                         std::find(crtc->outputs, crtc->outputs + crtc->noutput, primary) !=
                             crtc->outputs + crtc->noutput;
            }
            for (int m = 0; wanted && m < resources->nmode; m++) {
                const XRRModeInfo& mode = resources->modes[m];
                if (mode.id != crtc->mode || mode.hTotal == 0 || mode.vTotal == 0)
                    continue;
                // The rate is the dot clock divided by the pixels of a whole scan, blanking
                // included: 148500000 / (2200 * 1125) is 60. Double scan sends each line twice and
                // so halves the rate; an interlaced field has half the lines and so doubles it.
                double vTotal = mode.vTotal;
                if (mode.modeFlags & RR_DoubleScan)
                    vTotal *= 2;
                if (mode.modeFlags & RR_Interlace)
                    vTotal /= 2;
                // A dot clock of 0 (as Xvfb reports) means the rate is unknown.
                rate = double(mode.dotClock) / (double(mode.hTotal) * vTotal);
            }
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(resources);
    // Catches the 0 of an unknown rate as well as values no display would run at.
    return rate >= 1 && rate <= 1000 ? rate : 60;
}

// Handles events until done returns true or the deadline, in monotonic nanoseconds, has passed.
// Every wait in this class goes through here, so events are recorded during mapping and pacing
// too, not just in Poll.
template <typename Done>
void X11Output::Pump(long long deadline, Done done)
{
    Display* display = fConnection->Get();
    auto read = [&](long long wait) {
        // Sleeps until the socket has data or the time is up; 1500000000 splits into 1 second and
        // 500000000 nanoseconds.
        if (wait > 0) {
            timespec timeout = {time_t(wait / 1000000000LL), long(wait % 1000000000LL)};
            pollfd readable = {fConnection->Fd(), POLLIN, 0};
            // A signal cuts the wait short; the pump then sees StopRequested.
            ppoll(&readable, 1, &timeout, nullptr);
        }
        // XPending sends our buffered requests and reads what has arrived. Asking it before each
        // XNextEvent keeps that call from blocking, and fLost is looked at again each time because
        // any Xlib call may find the server gone.
        while (!fConnection->Lost() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Dispatch(event);
        }
        return !fConnection->Lost();
    };
    PumpEvents(deadline, read, done);
}

// Records what an event means without drawing or resizing, because it also runs in the middle of
// Wait and CreateWindow, where the caller is not ready for either.
void X11Output::Dispatch(XEvent& event)
{
    Display* display = fConnection->Get();
    if (event.type == GenericEvent) {
        // The payload of a generic event has to be fetched before it can be read, and whatever was
        // fetched must be freed, even when its type is of no interest.
        if (event.xcookie.extension == fConnection->PresentOpcode() &&
            XGetEventData(display, &event.xcookie)) {
            if (event.xcookie.evtype == PresentCompleteNotify) {
                auto* complete = static_cast<XPresentCompleteNotifyEvent*>(event.xcookie.data);
                if (complete->window == fWindow)
                    fCompleted = complete->serial_number;
            }
            XFreeEventData(display, &event.xcookie);
        }
        return;
    }
    // The server assigns this event number at run time, so it cannot be a case label in the switch
    // below.
    if (fConnection->HasShm() && event.type == fConnection->ShmCompletionType()) {
        if (fPixels != nullptr)
            fPixels->ShmDone(event.xany.serial);
        return;
    }
    const bool fullscreen = fConfig.kind == X11OutputConfig::Kind::Fullscreen;
    switch (event.type) {
    case MapNotify:
        if (event.xmap.window == fWindow)
            fMapped = true;
        break;
    case UnmapNotify:
        if (event.xunmap.window == fWindow)
            fMapped = false;
        break;
    case ConfigureNotify:
        // Only the latest size is kept, so a drag that sends many of these ends in one resize at
        // the next Poll.
        if (event.xconfigure.window == fWindow) {
            fConfiguredWidth = event.xconfigure.width;
            fConfiguredHeight = event.xconfigure.height;
        } else if (fullscreen && event.xconfigure.window == DefaultRootWindow(display)) {
            // The server keeps the pointer on a smaller screen by moving it;
            // the user did not. Where it ends up is the new start.
            fPointerKnown = false;
        }
        break;
    case Expose:
        if (event.xexpose.window == fWindow) {
            // Gathers until Poll or Present repaints it. Edges are inclusive: x 10 with width 5
            // ends at 14.
            fExposed.Include(kit::PixelBox{event.xexpose.x, event.xexpose.y,
                                           event.xexpose.x + event.xexpose.width - 1,
                                           event.xexpose.y + event.xexpose.height - 1});
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == fWindow)
            fGone = true;
        break;
    case KeyPress: {
        // Index 0 is the key without modifiers, so Q quits with Shift held as well.
        KeySym key = XLookupKeysym(&event.xkey, 0);
        if (fullscreen || key == XK_Escape || key == XK_q)
            fQuit = true;
        break;
    }
    case ButtonPress:
        if (fullscreen)
            fQuit = true;
        break;
    case MotionNotify:
        if (fullscreen) {
            // With no start known, the first motion only sets it. The start does not follow small
            // moves: from 100, a pointer at 108 is still jitter and one at 109 quits, and a slow
            // drift quits as soon as it adds up to that.
            if (!fPointerKnown) {
                fPointerKnown = true;
                fPointerX = event.xmotion.x_root;
                fPointerY = event.xmotion.y_root;
            } else if (std::abs(event.xmotion.x_root - fPointerX) > kMotionSlack ||
                       std::abs(event.xmotion.y_root - fPointerY) > kMotionSlack) {
                fQuit = true;
            }
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == fProtocolsAtom && event.xclient.format == 32 &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == fDeleteAtom)
            fQuit = true;
        break;
    default:
        break;
    }
}

// Collects what has happened since the last call. Failures come first and return at once, so quit
// and size are filled in only for a working window.
OutputEvents X11Output::Poll()
{
    OutputEvents events;
    // A deadline already past and a condition already met: this takes what is there without
    // waiting.
    Pump(0, [] { return true; });
    if (fConnection->Lost()) {
        events.failed = true;
        events.error = fConnection->LostMessage();
        return events;
    }
    X11Error error = fConnection->TakeError();
    // For a window given to us, an error naming it means its owner destroyed it, even if no
    // DestroyNotify was seen. Status 2 sets this apart from a refused request.
    if (fGone || (error.code != 0 && !fOwnWindow && error.resource == fWindow)) {
        events.failed = true;
        events.status = 2;
        events.error = fConfig.windowName + " went away";
        return events;
    }
    if (error.code != 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "the X server refused a request (error %d, request %d)", error.code,
                      error.request);
        events.failed = true;
        events.error = text;
        return events;
    }
    events.quit = fQuit || StopRequested();
    // Zero means no ConfigureNotify has come yet. A new size is reported at every Poll until
    // ResizeCanvas has made the sizes equal; exposed boxes wait in fExposed meanwhile.
    if (fConfiguredWidth > 0 &&
        (fConfiguredWidth != CanvasWidth() || fConfiguredHeight != CanvasHeight())) {
        events.resized = true;
        events.width = fConfiguredWidth;
        events.height = fConfiguredHeight;
    } else if (!fExposed.Empty()) {
        // The run loop may not present again soon (a settings panel waits).
        if (fCanvas)
            fCanvas->Restore(fExposed, fConfig.fps ? &fMeter : nullptr);
        else
            Show(fExposed);
        fExposed.Clear();
        // Nothing else may send the repaint for a while, so it must not stay in Xlib's buffer.
        XFlush(fConnection->Get());
    }
    return events;
}

// Sends the boxes of region from the frame buffer to the window, then the readout if one of them
// touched it. Needs fTarget, so it is for the route without a canvas.
void X11Output::Show(const kit::DirtyRegion& region)
{
    const int32 width = fTarget->Width();
    const int32 height = fTarget->Height();
    const unsigned char* pixels = fTarget->Data();
    const int32 stride = fTarget->Stride();
    GC gc = fGc;
    kit::PixelBox meter = fConfig.fps ? fMeter.Box(width, height) : kit::PixelBox{};
    bool underMeter = false;
    for (const kit::PixelBox& wanted : region) {
        // An expose can reach past the buffer when the window has grown and the resize has not
        // been done yet.
        kit::PixelBox box = wanted.Within(width, height);
        if (box.Empty())
            continue;
        fPixels->Put(fWindow, gc, pixels, width, height, stride, box, box.left, box.top);
        fPushed += box.Area();
        underMeter = underMeter || box.Overlaps(meter);
    }

    // The readout goes over what was just sent, from a copy of its box.
    if (!underMeter)
        return;
    const int32 w = meter.Width();
    const int32 h = meter.Height();
    // The readout is drawn on a copy, four bytes a pixel, so that it never gets into the frame
    // buffer, where later frames would show old digits as part of the picture.
    fMeterPixels.resize(size_t(w) * size_t(h));
    unsigned char* copy = reinterpret_cast<unsigned char*>(fMeterPixels.data());
    kit::CopyPixels(pixels, stride, meter, copy, w * 4, 0, 0);
    fMeter.Draw(copy, w * 4, w, h);
    fPixels->Put(fWindow, gc, copy, w, h, w * 4, kit::PixelBox{0, 0, w - 1, h - 1}, meter.left,
                 meter.top);
}

// Sends one frame along with whatever was exposed since the last. False means the connection is
// lost; refused requests show up later, in Poll.
bool X11Output::Present(const kit::DirtyRegion& dirty, std::string* error)
{
    if (fConnection->Lost()) {
        *error = fConnection->LostMessage();
        return false;
    }
    long long now;
    if (fCanvas) {
        // What the server cleared is put back first, so Show has only the new frame's boxes to
        // deal with.
        fCanvas->Restore(fExposed, fConfig.fps ? &fMeter : nullptr);
        fExposed.Clear();
        now = MonotonicNanoseconds();
        const bool changed = fConfig.fps && fMeter.Count(now);
        fPushed += fCanvas->Show(dirty, fConfig.fps ? &fMeter : nullptr, changed);
    } else {
        const int32 width = fTarget->Width();
        const int32 height = fTarget->Height();
        kit::DirtyRegion region;
        if (fConfig.fullFrames)
            region.Include(Whole(width, height));
        else
            region = dirty;
        region.Include(fExposed);
        fExposed.Clear();
        now = MonotonicNanoseconds();
        // Count has to run once for every frame. When it says the readout changed, the readout's
        // box joins the region even if the saver drew nothing there; otherwise Show would not
        // repaint it.
        if (fConfig.fps && fMeter.Count(now))
            region.Include(fMeter.Box(width, height));
        Show(region);
    }
    // Sent before the frame is counted and before the next blank is asked for, so that the blank
    // comes after this frame.
    XFlush(fConnection->Get());
    CountShown(now);
    if (fPresentEvents != 0)
        AskForBlank();
    return true;
}

void X11Output::CountShown(long long now)
{
    // The first frame is stamped with the wall clock, while frames are counted in monotonic time;
    // the two must not be mixed. The round trip is paid for only when a report will be written.
    if (fFigures.Frames() == 0) {
        // Shown means the server has it, which only a round trip proves.
        if (!fConfig.report.empty())
            XSync(fConnection->Get(), False);
        fFigures.SetFirstShown(ClockNanoseconds(CLOCK_REALTIME));
    }
    fFigures.Count(now, !fConfig.report.empty());
}

// Asked for when a frame goes out, the blank after it is already on its way
// when the saver waits: savers stepped in turn (-pair) share one blank
// instead of waiting one each.
void X11Output::AskForBlank()
{
    // The next blank: target 0 with divisor 1 means the first MSC after now.
    XPresentNotifyMSC(fConnection->Get(), fWindow, ++fSerial, 0, 1, 0);
    // Present flushed before this request was made, so it needs a flush of its own to be on its
    // way while the saver does other work.
    XFlush(fConnection->Get());
    fBlankAsked = true;
}

// Holds the saver until it should draw the next frame. It returns at once when not open, lost or
// told to stop, so a caller has to look at Poll to leave its loop.
status_t X11Output::Wait()
{
    if (!fOpen || fConnection->Lost() || StopRequested())
        return B_OK;
    if (fPresentEvents != 0) {
        // Present normally has asked already; this covers a Wait with no frame before it.
        if (!fBlankAsked)
            AskForBlank();
        fBlankAsked = false;
        // Only the completion carrying this number ends the wait, so a late one from an earlier
        // request that ran out is ignored. A window that gets no blanks goes on after 100
        // milliseconds, at about ten frames a second.
        const uint32 serial = fSerial;
        // The saver draws next, into memory the server may still be reading.
        Pump(MonotonicNanoseconds() + kRetraceGuard,
             [&] { return fCompleted == serial && !fPixels->Busy(); });
        return B_OK;
    }
    // The condition is never met, so this lasts until the timer's next tick unless a stop or a
    // lost connection cuts it short.
    Pump(fTimer->Advance(), [] { return false; });
    // A tick says nothing about the server having read the last frame, so shared memory still in
    // use gets a further, bounded wait.
    if (fPixels->Busy())
        Pump(MonotonicNanoseconds() + kRetraceGuard, [&] { return !fPixels->Busy(); });
    return B_OK;
}

// Has to run while the canvas, frame buffer and fPixels still exist, because the transfer and
// drawing entries are read from them.
bool X11Output::WriteReport(std::string* error)
{
    return fFigures.Write(fConfig.report, fPushed,
                          {std::string("pacing ") + (UsesPresent() ? "present" : "timer"),
                           std::string("transfer ") + (UsesShm() ? "shm" : "putimage"),
                           "drawing " + Drawing()},
                          error);
}

// Safe to call twice: the first call gives up the connection, and the next returns true. A report
// that cannot be written makes the result false but does not stop the teardown.
bool X11Output::Close(std::string* error)
{
    if (fConnection == nullptr)
        return true;
    bool ok = true;
    if (!fConfig.report.empty())
        ok = WriteReport(error);
    Display* display = fConnection->Get();
    // Read once here; requests that name server resources are sent only to a living server, which
    // frees the rest itself when a connection ends.
    const bool live = !fConnection->Lost();
    if (live && fPresentEvents != 0)
        XPresentFreeInput(display, fWindow, fPresentEvents);
    // The frame buffer goes first: its memory belongs to fPixels.
    fCanvas.reset();
    fTarget.reset();
    fPixels.reset();
    // Frees our copy of the GC too; a broken display sends nothing more.
    if (fGc != nullptr)
        XFreeGC(display, fGc);
    if (live) {
        if (fKeyboardGrabbed)
            XUngrabKeyboard(display, CurrentTime);
        // A window given to us is left standing for its owner; only our event selection on it is
        // dropped.
        if (fOwnWindow && fWindow != 0)
            XDestroyWindow(display, fWindow);
        else if (fWindow != 0)
            XSelectInput(display, fWindow, NoEventMask);
        if (fCursor != 0)
            XFreeCursor(display, fCursor);
        if (fColormap != 0)
            XFreeColormap(display, fColormap);
        // Waits until the server has carried out the requests above, while the connection still
        // exists to receive any errors.
        XSync(display, False);
    }
    fGc = nullptr;
    // Comes last, since it closes the display that everything above was using.
    fConnection.reset();
    fOpen = false;
    return ok;
}

}  // namespace host
