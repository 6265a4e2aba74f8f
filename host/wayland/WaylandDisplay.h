// One connection to a Wayland compositor, shared by the surfaces a run
// shows: the globals it offers, its outputs in the order it announced them,
// the seat's keyboard and pointer, and the one place events are read.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_presentation;
struct wp_viewporter;
struct xdg_wm_base;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwlr_layer_shell_v1;
struct zxdg_decoration_manager_v1;
struct libdecor;

namespace host {

class WaylandSurface;

// How input ends a run: a window quits on Escape or q (and on close); a
// screen saver quits on any key, any button, or the pointer moving on.
enum class QuitOn { WindowKeys, AnyInput };

struct WaylandScreen {
    wl_output* output = nullptr;
    uint32_t name = 0;        // the registry's
    std::string connector;    // e.g. HEADLESS-1, when the compositor says
    int32_t scale = 1;
    int32_t refresh = 0;      // current mode, millihertz; 0: unknown
    int32_t width = 0;        // current mode, device pixels
    int32_t height = 0;
    bool ready = false;       // it has said what it is
    bool gone = false;
    class WaylandDisplay* display = nullptr;
};

class WaylandDisplay {
public:
    // Connects to the compositor WAYLAND_DISPLAY names and learns its globals
    // and outputs; nullptr with a one-line reason.
    static std::shared_ptr<WaylandDisplay> Connect(std::string* error);
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    // The compositor's name as messages show it: escaped, and shortened when long.
    const std::string& Name() const { return fName; }
    wl_display* Get() const { return fDisplay; }
    wl_compositor* Compositor() const { return fCompositor; }
    wl_shm* Shm() const { return fShm; }
    xdg_wm_base* WmBase() const { return fWmBase; }
    zwlr_layer_shell_v1* LayerShell() const { return fLayerShell; }
    zxdg_decoration_manager_v1* Decorations() const { return fDecorations; }
    wp_presentation* Presentation() const { return fPresentation; }
    wp_viewporter* Viewporter() const { return fViewporter; }
    wp_fractional_scale_manager_v1* FractionalScale() const { return fFractional; }
    // The desktop's decoration library, made on first use; nullptr where it
    // cannot start (the window then goes undecorated).
    libdecor* Decor();
    // The clock presentation times are given in.
    int PresentationClock() const { return fPresentationClock; }

    // The outputs still there, in the compositor's order.
    std::vector<WaylandScreen*> Screens();
    WaylandScreen* ScreenOf(wl_output* output);

    void SetQuitOn(QuitOn quitOn, bool hidePointer);
    // Input asked to stop (or a window's close, through RequestQuit).
    bool QuitRequested() const { return fQuit; }
    void RequestQuit() { fQuit = true; }
    // The next pointer position is where the pointer is, not a move: the
    // surface under it moved, or the outputs changed.
    void RebasePointer() { fPointerKnown = false; }

    // Reads and handles events until done() holds, the deadline (monotonic
    // nanoseconds; 0: just what is there now) passes, a stop signal comes,
    // input asks to quit, or the connection fails. Sends what is queued first.
    template <typename Done>
    void Pump(long long deadline, Done done);
    // Blocks, with the same exits, until every request sent so far was
    // handled or the deadline passes; false when it did not get there.
    bool Roundtrip(long long deadline);
    void Flush();

    // The connection is broken (the compositor went away or reported a
    // protocol error); Failure says which, in one line.
    bool Failed();
    std::string Failure();

    void Attach(WaylandSurface* surface);
    void Detach(WaylandSurface* surface);
    const std::vector<WaylandSurface*>& Surfaces() const { return fSurfaces; }

private:
    WaylandDisplay() = default;
    bool ReadOnce(long long timeout);
    void Bind(uint32_t name, const char* interface, uint32_t version);
    void Unbind(uint32_t name);
    void SeatCapabilities(uint32_t capabilities);
    void Keymap(uint32_t format, int fd, uint32_t size);
    void Key(uint32_t key, uint32_t state);
    void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void PointerAt(uint32_t serial, double x, double y, bool entered);
    void ScreensChanged();

    std::string fName;
    wl_display* fDisplay = nullptr;
    wl_registry* fRegistry = nullptr;
    wl_compositor* fCompositor = nullptr;
    wl_shm* fShm = nullptr;
    xdg_wm_base* fWmBase = nullptr;
    zwlr_layer_shell_v1* fLayerShell = nullptr;
    zxdg_decoration_manager_v1* fDecorations = nullptr;
    wp_presentation* fPresentation = nullptr;
    wp_viewporter* fViewporter = nullptr;
    wp_fractional_scale_manager_v1* fFractional = nullptr;
    libdecor* fDecor = nullptr;
    std::string fDecorFailure;  // what the decoration library reported
    int fPresentationClock = 1;  // CLOCK_MONOTONIC until told
    wl_seat* fSeat = nullptr;
    uint32_t fSeatVersion = 0;
    wl_keyboard* fKeyboard = nullptr;
    wl_pointer* fPointer = nullptr;
    xkb_context* fXkb = nullptr;
    xkb_keymap* fKeymap = nullptr;
    xkb_state* fKeyState = nullptr;
    std::vector<std::unique_ptr<WaylandScreen>> fScreens;
    std::vector<WaylandSurface*> fSurfaces;

    QuitOn fQuitOn = QuitOn::WindowKeys;
    bool fHidePointer = false;
    bool fQuit = false;
    bool fPointerKnown = false;
    double fPointerX = 0;
    double fPointerY = 0;

    friend struct WaylandListeners;
    friend struct DecorListeners;
};

}  // namespace host

#include "host/wayland/WaylandPump.h"
