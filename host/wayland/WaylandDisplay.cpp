/*
 * Connects to the compositor, binds the globals this program can use, and turns their events into
 * state that surfaces and the run loop poll. libwayland calls the static functions in
 * WaylandListeners, which cast the data pointer back to the display or screen and hand on. Connect
 * has to finish its two round trips before the globals and outputs can be relied on; after that,
 * events are handled when something pumps through ReadOnce. Input ends in one flag, fQuit, while
 * output changes are passed to the attached surfaces, which the display points to but does not
 * own.
 */
#include "host/wayland/WaylandDisplay.h"

#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libdecor.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fractional-scale-client.h"
#include "host/wayland/WaylandSurface.h"
#include "layer-shell-client.h"
#include "presentation-time-client.h"
#include "tools/Values.h"
#include "viewporter-client.h"
#include "xdg-decoration-client.h"
#include "xdg-shell-client.h"

namespace host {

namespace {

// Times here are in nanoseconds, so the start guard below comes to 5000 * 1000000 = 5000000000, or
// five seconds.
const long long kMillisecond = 1000000LL;
// How long the compositor may take to answer while a run starts.
const long long kStartGuard = 5000 * kMillisecond;
// Pointer travel that counts as the user being back, as opposed to jitter.
const double kMotionSlack = 8;

// libwayland writes its complaints to standard error as they are, names
// from the environment and all: while connecting, the first becomes the
// reason given; later ones come out escaped.
bool sConnecting = false;
// Emptied before each connection attempt and filled at most once during it, so it holds the first
// complaint, not the last.
std::string sComplaint;

// Installed by Connect as libwayland's log handler. It is process-wide and gets no display
// pointer, which is why the connecting state lives in file-level variables.
void OnLibraryLog(const char* format, va_list arguments)
{
    char text[1024];
    // A message longer than the buffer is cut to 1023 characters and still ends in a null.
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    // The output below adds its own newline, and a stored complaint becomes part of a one-line
    // reason.
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    // The prefix is 7 characters long, counting the space; Connect puts its own wording in front
    // instead.
    if (line.rfind("error: ", 0) == 0)
        line.erase(0, 7);
    if (sConnecting) {
        if (sComplaint.empty())
            sComplaint = line;
        return;
    }
    std::fprintf(stderr, "%s\n", rsrc::Printable(line).c_str());
}

// Binds at the lower of the two versions, since asking for more than the compositor offers is a
// protocol error. Offered 6 and wanted 4 binds 4; offered 3 and wanted 4 binds 3, so callers that
// need a minimum check it first.
template <typename T>
T* BindGlobal(wl_registry* registry, uint32_t name, const wl_interface* interface,
              uint32_t offered, uint32_t wanted)
{
    return static_cast<T*>(
        wl_registry_bind(registry, name, interface, offered < wanted ? offered : wanted));
}

}  // namespace

// The C callbacks, each handing on to the display or a screen.
struct WaylandListeners {
    static void Global(void* data, wl_registry*, uint32_t name, const char* interface,
                       uint32_t version)
    {
        static_cast<WaylandDisplay*>(data)->Bind(name, interface, version);
    }
    // The registry reports removal by number alone, whatever kind of global it was; Unbind looks
    // for a screen with that number.
    static void GlobalRemove(void* data, wl_registry*, uint32_t name)
    {
        static_cast<WaylandDisplay*>(data)->Unbind(name);
    }
    // libwayland keeps the pointer to a listener table, so each table is static. The entries must
    // stand in the order of the interface's events, because they are called by position.
    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

    // Answered here without involving the display; a compositor may treat a client that leaves
    // pings unanswered as hung.
    static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener kWmBase = {Ping};

    static void Capabilities(void* data, wl_seat*, uint32_t capabilities)
    {
        static_cast<WaylandDisplay*>(data)->SeatCapabilities(capabilities);
    }
    // Does nothing, but the slot must be filled: libwayland aborts when an event arrives for a
    // null handler. The other empty handlers are there for the same reason.
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeat = {Capabilities, SeatName};

    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
    {
        static_cast<WaylandDisplay*>(data)->Keymap(format, fd, size);
    }
    // The keys already held when focus arrives are ignored, so a key still down from starting the
    // program does not end the run.
    static void KeyEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void KeyLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
    {
        static_cast<WaylandDisplay*>(data)->Key(key, state);
    }
    static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group)
    {
        static_cast<WaylandDisplay*>(data)->Modifiers(depressed, latched, locked, group);
    }
    static void Repeat(void*, wl_keyboard*, int32_t, int32_t) {}
    static constexpr wl_keyboard_listener kKeyboard = {Keymap, KeyEnter, KeyLeave,
                                                       Key,    Modifiers, Repeat};

    // The enter serial is passed on because setting the cursor requires it. Coordinates arrive as
    // 24.8 fixed point and are converted to double.
    static void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface*,
                             wl_fixed_t x, wl_fixed_t y)
    {
        static_cast<WaylandDisplay*>(data)->PointerAt(serial, wl_fixed_to_double(x),
                                                      wl_fixed_to_double(y), true);
    }
    static void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
    {
        // Positions on another surface are not comparable.
        static_cast<WaylandDisplay*>(data)->fPointerKnown = false;
    }
    // Motion carries no serial; 0 is fine because PointerAt uses the serial only for an enter.
    static void Motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
    {
        static_cast<WaylandDisplay*>(data)->PointerAt(0, wl_fixed_to_double(x),
                                                      wl_fixed_to_double(y), false);
    }
    // A press counts and its release does not, so letting go of a button held since before the
    // start does not quit. In window mode, buttons are ignored here.
    static void Button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state)
    {
        auto* display = static_cast<WaylandDisplay*>(data);
        if (state == WL_POINTER_BUTTON_STATE_PRESSED && display->fQuitOn == QuitOn::AnyInput)
            display->fQuit = true;
    }
    // Scrolling does not count as input that ends a run.
    static void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void Frame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, uint32_t) {}
    static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
    static void AxisValue(void*, wl_pointer*, uint32_t, int32_t) {}
    static constexpr wl_pointer_listener kPointer = {
        PointerEnter, PointerLeave, Motion,       Button,   Axis,
        Frame,        AxisSource,   AxisStop,     AxisDiscrete, AxisValue};

    static void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t)
    {
    }
    static void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t refresh)
    {
        auto* screen = static_cast<WaylandScreen*>(data);
        // An output may announce several modes; those not flagged current would otherwise
        // overwrite the size and refresh in use.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            screen->width = width;
            screen->height = height;
            screen->refresh = refresh;
        }
    }
    // Closes a batch of output events, so surfaces hear of the change once the new values are all
    // in place. The event exists from wl_output version 2, which is why Bind takes no older
    // output.
    static void OutputDone(void* data, wl_output*)
    {
        auto* screen = static_cast<WaylandScreen*>(data);
        screen->ready = true;
        screen->display->ScreensChanged();
    }
    static void Scale(void* data, wl_output*, int32_t factor)
    {
        // Keeps the scale at 1 or more, so a factor of 0 or below becomes 1 and the value can be
        // divided by.
        static_cast<WaylandScreen*>(data)->scale = factor >= 1 ? factor : 1;
    }
    // Sent from wl_output version 4 on; with an older one the connector stays empty.
    static void OutputName(void* data, wl_output*, const char* name)
    {
        static_cast<WaylandScreen*>(data)->connector = name;
    }
    static void Description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutput = {Geometry, Mode,       OutputDone,
                                                   Scale,    OutputName, Description};

    static void Clock(void* data, wp_presentation*, uint32_t clock)
    {
        static_cast<WaylandDisplay*>(data)->fPresentationClock = int(clock);
    }
    static constexpr wp_presentation_listener kPresentation = {Clock};

    // Here data is the bool on Roundtrip's stack, not a display.
    static void SyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
    static constexpr wl_callback_listener kSync = {SyncDone};
};

// Each early return drops the only reference, so the destructor must cope with a display at any
// stage: no connection, or only some globals bound.
std::shared_ptr<WaylandDisplay> WaylandDisplay::Connect(std::string* error)
{
    std::shared_ptr<WaylandDisplay> display(new WaylandDisplay());
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Used for messages alone: the connect call below gets nullptr and reads the environment
    // itself, with the same wayland-0 default.
    display->fName = rsrc::PrintableValue(name != nullptr && name[0] != '\0' ? name : "wayland-0");
    wl_log_set_handler_client(OnLibraryLog);
    sConnecting = true;
    sComplaint.clear();
    // Cleared so that an older error is not reported as the reason; 0 afterwards means that the
    // library set none, and ENOENT is worded instead.
    errno = 0;
    display->fDisplay = wl_display_connect(nullptr);
    // Saved at once, before later library calls can change errno.
    const int code = errno;
    sConnecting = false;
    if (display->fDisplay == nullptr) {
        // The library's complaint about a name too long would repeat it whole.
        const bool own = sComplaint.empty() || code == ENAMETOOLONG;
        *error = "cannot connect to the Wayland compositor '" + display->fName + "': " +
                 (own ? std::strerror(code != 0 ? code : ENOENT)
                      : rsrc::PrintableValue(sComplaint, 160));
        return nullptr;
    }
    display->fRegistry = wl_display_get_registry(display->fDisplay);
    // The listener keeps the raw pointer, so the display must stay at this address; it lives on
    // the heap and cannot be copied.
    wl_registry_add_listener(display->fRegistry, &WaylandListeners::kRegistry, display.get());
    // Globals first, then what the bound outputs and seat say of themselves.
    const long long deadline = MonotonicNanoseconds() + kStartGuard;
    // The first pass runs Bind for each global, which sends new requests; the second waits for the
    // answers to those. Both share one deadline, so the two together get five seconds, not five
    // each.
    for (int pass = 0; pass < 2; pass++) {
        if (!display->Roundtrip(deadline)) {
            *error = display->Failed() ? display->Failure()
                                       : "the Wayland compositor '" + display->fName +
                                             "' did not answer";
            return nullptr;
        }
    }
    // The globals no surface can do without. The others may stay nullptr, and their getters then
    // return that. A wl_compositor older than version 4 is not bound, so it is reported here as
    // missing too.
    struct Required {
        bool present;
        const char* what;
    } required[] = {{display->fCompositor != nullptr, "wl_compositor (version 4)"},
                    {display->fShm != nullptr, "wl_shm"}};
    for (const Required& item : required) {
        if (!item.present) {
            *error = "the Wayland compositor '" + display->fName + "' offers no " + item.what;
            return nullptr;
        }
    }
    return display;
}

// Routes libdecor's errors to the displays they concern, by way of a list of displays that have
// asked for the library.
struct DecorListeners {
    // The library names only its context in its reports.
    static std::vector<WaylandDisplay*>& Displays()
    {
        static std::vector<WaylandDisplay*> displays;
        return displays;
    }
    // A display whose fDecor is still nullptr matches as well, because an error can come while
    // libdecor_new is running, before its result is stored. The first message is kept and later
    // ones are dropped.
    static void Error(libdecor* context, libdecor_error, const char* message)
    {
        for (WaylandDisplay* self : Displays()) {
            if ((self->fDecor == context || self->fDecor == nullptr) && self->fDecorFailure.empty())
                self->fDecorFailure = message != nullptr ? message : "unknown error";
        }
    }
    static libdecor_interface kInterface;
};

// Value-initialised first, so the slots not set here are null rather than garbage.
libdecor_interface DecorListeners::kInterface = [] {
    libdecor_interface callbacks{};
    callbacks.error = DecorListeners::Error;
    return callbacks;
}();

// Tried once: a recorded failure prevents another start. After a later failure it returns nullptr
// although fDecor is still set, and the destructor still releases it.
libdecor* WaylandDisplay::Decor()
{
    if (fDecor == nullptr && fDecorFailure.empty()) {
        // Must come before libdecor_new, or an error reported during the call would find no
        // display to record it.
        DecorListeners::Displays().push_back(this);
        fDecor = libdecor_new(fDisplay, &DecorListeners::kInterface);
        if (fDecor == nullptr)
            fDecorFailure = "cannot start";
    }
    return fDecorFailure.empty() ? fDecor : nullptr;
}

// Child objects go before the connection they belong to, and each pointer is checked because an
// optional global may never have been bound.
WaylandDisplay::~WaylandDisplay()
{
    // The xkb objects do not depend on the connection, so they are released ahead of the early
    // return below.
    if (fKeyState != nullptr)
        xkb_state_unref(fKeyState);
    if (fKeymap != nullptr)
        xkb_keymap_unref(fKeymap);
    if (fXkb != nullptr)
        xkb_context_unref(fXkb);
    if (fDisplay == nullptr)
        return;
    // Its frames are gone with their surfaces; its own objects go first.
    if (fDecor != nullptr)
        libdecor_unref(fDecor);
    // Done even when libdecor could not start, since Decor lists the display before trying; a
    // pointer left here would dangle.
    std::erase(DecorListeners::Displays(), this);
    if (fKeyboard != nullptr)
        wl_keyboard_destroy(fKeyboard);
    if (fPointer != nullptr)
        wl_pointer_destroy(fPointer);
    if (fSeat != nullptr)
        wl_seat_destroy(fSeat);
    // Includes the screens marked gone, whose proxies were kept until now.
    for (auto& screen : fScreens)
        wl_output_destroy(screen->output);
    if (fLayerShell != nullptr)
        zwlr_layer_shell_v1_destroy(fLayerShell);
    if (fDecorations != nullptr)
        zxdg_decoration_manager_v1_destroy(fDecorations);
    if (fPresentation != nullptr)
        wp_presentation_destroy(fPresentation);
    if (fViewporter != nullptr)
        wp_viewporter_destroy(fViewporter);
    if (fFractional != nullptr)
        wp_fractional_scale_manager_v1_destroy(fFractional);
    if (fWmBase != nullptr)
        xdg_wm_base_destroy(fWmBase);
    if (fShm != nullptr)
        wl_shm_destroy(fShm);
    if (fCompositor != nullptr)
        wl_compositor_destroy(fCompositor);
    wl_registry_destroy(fRegistry);
    // Disconnecting does not send what is still queued, so the destroy requests are flushed first,
    // unless the connection has failed.
    if (!Failed())
        wl_display_flush(fDisplay);
    wl_display_disconnect(fDisplay);
}

// Called for each global announced, at the start or later in the run. Interfaces not matched below
// are ignored, and the wanted versions cap which events and requests can occur.
void WaylandDisplay::Bind(uint32_t name, const char* interface, uint32_t version)
{
    const std::string kind = interface;
    if (kind == wl_compositor_interface.name && version >= 4) {
        fCompositor = BindGlobal<wl_compositor>(fRegistry, name, &wl_compositor_interface,
                                                version, 4);
    } else if (kind == wl_shm_interface.name) {
        fShm = BindGlobal<wl_shm>(fRegistry, name, &wl_shm_interface, version, 1);
    } else if (kind == xdg_wm_base_interface.name) {
        fWmBase = BindGlobal<xdg_wm_base>(fRegistry, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(fWmBase, &WaylandListeners::kWmBase, this);
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        fLayerShell = BindGlobal<zwlr_layer_shell_v1>(fRegistry, name,
                                                      &zwlr_layer_shell_v1_interface, version, 3);
    } else if (kind == zxdg_decoration_manager_v1_interface.name) {
        fDecorations = BindGlobal<zxdg_decoration_manager_v1>(
            fRegistry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (kind == wp_presentation_interface.name) {
        fPresentation = BindGlobal<wp_presentation>(fRegistry, name, &wp_presentation_interface,
                                                    version, 1);
        wp_presentation_add_listener(fPresentation, &WaylandListeners::kPresentation, this);
    } else if (kind == wp_viewporter_interface.name) {
        fViewporter = BindGlobal<wp_viewporter>(fRegistry, name, &wp_viewporter_interface,
                                                version, 1);
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        fFractional = BindGlobal<wp_fractional_scale_manager_v1>(
            fRegistry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (kind == wl_seat_interface.name && fSeat == nullptr) {
        // The same minimum that BindGlobal works out, kept because SeatCapabilities has to know
        // which requests the seat's objects understand.
        fSeatVersion = version < 5 ? version : 5;
        fSeat = BindGlobal<wl_seat>(fRegistry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(fSeat, &WaylandListeners::kSeat, this);
    } else if (kind == wl_output_interface.name && version >= 2) {
        // A new output can shift the layout, so the next position becomes the starting point
        // instead of counting as travel.
        RebasePointer();
        auto screen = std::make_unique<WaylandScreen>();
        screen->name = name;
        screen->display = this;
        screen->output = BindGlobal<wl_output>(fRegistry, name, &wl_output_interface, version, 4);
        // The listener holds the screen's address. It stays valid when fScreens grows, because the
        // vector moves the unique_ptrs and not the screens.
        wl_output_add_listener(screen->output, &WaylandListeners::kOutput, screen.get());
        fScreens.push_back(std::move(screen));
    }
}

// A removed screen is marked and kept, not erased, so pointers that surfaces hold and events still
// under way find a live object. Surfaces hear of the changed set first, then of the removal.
void WaylandDisplay::Unbind(uint32_t name)
{
    RebasePointer();
    for (auto& screen : fScreens) {
        if (screen->name == name)
            screen->gone = true;
    }
    ScreensChanged();
    for (WaylandSurface* surface : fSurfaces)
        surface->ScreenRemoved();
}

// Surfaces must not attach or detach inside these calls, since that would change fSurfaces while
// it is being walked.
void WaylandDisplay::ScreensChanged()
{
    for (WaylandSurface* surface : fSurfaces)
        surface->ScreensChanged();
}

// The pointers belong to the display and stay valid as long as it does. A screen that is not ready
// yet is listed too.
std::vector<WaylandScreen*> WaylandDisplay::Screens()
{
    std::vector<WaylandScreen*> screens;
    for (auto& screen : fScreens) {
        if (!screen->gone)
            screens.push_back(screen.get());
    }
    return screens;
}

// Unlike Screens, this also finds a screen that is gone; nullptr means the output is not one bound
// here.
WaylandScreen* WaylandDisplay::ScreenOf(wl_output* output)
{
    for (auto& screen : fScreens) {
        if (screen->output == output)
            return screen.get();
    }
    return nullptr;
}

// Hiding takes effect when the pointer next enters a surface, as the cursor is set only then.
void WaylandDisplay::SetQuitOn(QuitOn quitOn, bool hidePointer)
{
    fQuitOn = quitOn;
    fHidePointer = hidePointer;
}

// The event carries the full set each time, so it is compared with the objects held: one is made
// when its bit appears and dropped when the bit goes. A repeated set changes nothing.
void WaylandDisplay::SeatCapabilities(uint32_t capabilities)
{
    // Keyboards and pointers come and go (a virtual keyboard lives only as
    // long as the program typing with it).
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && fKeyboard == nullptr) {
        fKeyboard = wl_seat_get_keyboard(fSeat);
        wl_keyboard_add_listener(fKeyboard, &WaylandListeners::kKeyboard, this);
    } else if (!keyboard && fKeyboard != nullptr) {
        // The release request tells the compositor as well; on a seat too old to know it, the
        // object can only be dropped on this side.
        if (fSeatVersion >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(fKeyboard);
        else
            wl_keyboard_destroy(fKeyboard);
        fKeyboard = nullptr;
    }
    if (pointer && fPointer == nullptr) {
        fPointer = wl_seat_get_pointer(fSeat);
        wl_pointer_add_listener(fPointer, &WaylandListeners::kPointer, this);
    } else if (!pointer && fPointer != nullptr) {
        if (fSeatVersion >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(fPointer);
        else
            wl_pointer_destroy(fPointer);
        fPointer = nullptr;
        // A pointer that comes back later starts from a fresh position.
        fPointerKnown = false;
    }
}

// Replaces the current keymap, also when the new one cannot be used: fKeymap and fKeyState then
// become nullptr, so no keys are read through an outdated layout. The descriptor is ours and is
// closed on every path.
void WaylandDisplay::Keymap(uint32_t format, int fd, uint32_t size)
{
    xkb_keymap* keymap = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // Made on the first keymap and reused after that. The compositor's text is complete in
            // itself, so neither include directories nor names from the environment are wanted.
            if (fXkb == nullptr)
                fXkb = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                         XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
            if (fXkb != nullptr) {
                const char* chars = static_cast<const char*>(text);
                // The size usually counts the closing null, which must not be parsed; strnlen
                // stops there, or at size when there is none.
                keymap = xkb_keymap_new_from_buffer(fXkb, chars, strnlen(chars, size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
            }
            munmap(text, size);
        }
    }
    close(fd);
    if (fKeyState != nullptr)
        xkb_state_unref(fKeyState);
    if (fKeymap != nullptr)
        xkb_keymap_unref(fKeymap);
    // Without a keymap, keys still end a screen saver; a window then has
    // only its close button.
    fKeymap = keymap;
    // A new state starts with no modifiers and the first layout, until the next Modifiers event.
    fKeyState = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
}

void WaylandDisplay::Key(uint32_t key, uint32_t state)
{
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    // Comes before the keymap check so that any key ends a screen saver even when the keymap could
    // not be loaded.
    if (fQuitOn == QuitOn::AnyInput) {
        fQuit = true;
        return;
    }
    if (fKeyState == nullptr)
        return;
    // Wayland sends evdev codes; xkb's are 8 higher.
    xkb_keysym_t sym = xkb_state_key_get_one_sym(fKeyState, key + 8);
    if (sym == XKB_KEY_Escape || sym == XKB_KEY_q)
        fQuit = true;
}

void WaylandDisplay::Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                               uint32_t group)
{
    // The compositor sends one effective layout group, which goes in as the locked layout; the two
    // zeros are the depressed and latched ones.
    if (fKeyState != nullptr)
        xkb_state_update_mask(fKeyState, depressed, latched, locked, 0, 0, group);
}

// Sets the reference position on an enter or after RebasePointer, and otherwise measures travel
// from it. The reference does not follow the pointer, so slow drift adds up: from (100, 100), a
// move to (106, 107) is within the slack of 8, and a later one to (109, 100) quits.
void WaylandDisplay::PointerAt(uint32_t serial, double x, double y, bool entered)
{
    // A null surface as cursor hides the pointer. This comes before the quit check because hiding
    // applies in either mode.
    if (entered && fHidePointer && fPointer != nullptr)
        wl_pointer_set_cursor(fPointer, serial, nullptr, 0, 0);
    if (fQuitOn != QuitOn::AnyInput)
        return;
    if (!fPointerKnown || entered) {
        fPointerKnown = true;
        fPointerX = x;
        fPointerY = y;
    } else if (std::fabs(x - fPointerX) > kMotionSlack || std::fabs(y - fPointerY) > kMotionSlack) {
        fQuit = true;
    }
}

// One turn of the event loop: send, wait up to timeout nanoseconds, read, dispatch. False means
// that the connection failed; a wait that ends with nothing to read still gives true.
bool WaylandDisplay::ReadOnce(long long timeout)
{
    if (Failed())
        return false;
    // Preparing fails while events sit undispatched in the queue, so they are handled first;
    // otherwise the poll could sleep with work waiting. Once it succeeds, each path below must
    // either read or cancel.
    while (wl_display_prepare_read(fDisplay) != 0) {
        if (wl_display_dispatch_pending(fDisplay) < 0)
            return false;
    }
    // A full socket is waited out along with the events.
    short events = POLLIN;
    if (wl_display_flush(fDisplay) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(fDisplay);
            return false;
        }
        // EAGAIN means that the socket took only part of the data. Waking when it is writable lets
        // the next call's flush go on with the rest.
        events |= POLLOUT;
    }
    // Splits the nanoseconds: 2500000000 becomes 2 s and 500000000 ns, and 0 makes the poll return
    // at once.
    timespec wait = {time_t(timeout / 1000000000LL), long(timeout % 1000000000LL)};
    pollfd readable = {wl_display_get_fd(fDisplay), events, 0};
    // A signal cuts the wait short.
    int ready = ppoll(&readable, 1, &wait, nullptr);
    // Errors and hang-ups go to the read as well, which is how libwayland notices a lost
    // connection. A timeout, a signal (-1) or a socket that is merely writable takes the cancel
    // branch.
    if (ready > 0 && (readable.revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(fDisplay) < 0)
            return false;
    } else {
        wl_display_cancel_read(fDisplay);
    }
    return wl_display_dispatch_pending(fDisplay) >= 0;
}

// The compositor answers a sync after the requests sent before it, so its callback shows that
// those were handled.
bool WaylandDisplay::Roundtrip(long long deadline)
{
    bool done = false;
    wl_callback* sync = wl_display_sync(fDisplay);
    wl_callback_add_listener(sync, &WaylandListeners::kSync, &done);
    Pump(deadline, [&] { return done; });
    // Also needed when no answer came: a late one would otherwise write to done after this stack
    // frame is gone.
    wl_callback_destroy(sync);
    return done;
}

// The result is not checked: data the socket cannot take stays queued for a later flush, and a
// broken connection shows in Failed.
void WaylandDisplay::Flush()
{
    if (!Failed())
        wl_display_flush(fDisplay);
}

// A decoration failure counts only when the library had started. If it could not start, fDecor is
// nullptr and the display goes on working without decorations.
bool WaylandDisplay::Failed()
{
    return wl_display_get_error(fDisplay) != 0 || (fDecor != nullptr && !fDecorFailure.empty());
}

// Meant to be called once Failed holds. A connection error takes precedence over a decoration
// failure, even if both are recorded.
std::string WaylandDisplay::Failure()
{
    if (wl_display_get_error(fDisplay) == 0 && !fDecorFailure.empty())
        return "the window decorations on the Wayland compositor '" + fName +
               "' failed: " + rsrc::PrintableValue(fDecorFailure);
    int code = wl_display_get_error(fDisplay);
    // EPROTO means that the compositor rejected a request; the interface can be null when the
    // object is no longer known on this side.
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        uint32_t error = wl_display_get_protocol_error(fDisplay, &interface, &id);
        return "the Wayland compositor '" + fName + "' reported a protocol error (" +
               (interface != nullptr ? interface->name : "unknown interface") + " error " +
               std::to_string(error) + ")";
    }
    return "lost the connection to the Wayland compositor '" + fName + "' (" +
           std::strerror(code) + ")";
}

// The surface is not owned, so it must detach before it is destroyed, or output changes would call
// into freed memory.
void WaylandDisplay::Attach(WaylandSurface* surface)
{
    fSurfaces.push_back(surface);
}

void WaylandDisplay::Detach(WaylandSurface* surface)
{
    // Detaching a surface that is not in the list does nothing.
    std::erase(fSurfaces, surface);
}

}  // namespace host
