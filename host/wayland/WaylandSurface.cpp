#include "host/wayland/WaylandSurface.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include <libdecor.h>
#include <wayland-client.h>

#include "fractional-scale-client.h"
#include "host/linux/Signals.h"
#include "kit/Backend.h"
#include "layer-shell-client.h"
#include "presentation-time-client.h"
#include "viewporter-client.h"
#include "xdg-decoration-client.h"
#include "xdg-shell-client.h"

namespace host {

namespace {

const long long kMillisecond = 1000000LL;
// Five seconds, so a silent compositor cannot hang Open. AwaitSize starts a second such span of
// its own.
const long long kConfigureGuard = 5000 * kMillisecond;
// A frame callback this late means the surface is not being shown (another
// workspace, an output switched off); the wait then stops trusting it.
const long long kStallGuard = 100 * kMillisecond;

// Box edges are inclusive: 640x480 gives 0, 0, 639, 479.
kit::PixelBox Whole(int32 width, int32 height)
{
    return kit::PixelBox{0, 0, width - 1, height - 1};
}

}  // namespace

struct WaylandSurface::Listeners {
    static void Enter(void* data, wl_surface*, wl_output* output)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        // A window may lie across several outputs at once, so all are kept and the scale is worked
        // out again from the set.
        self->fEntered.insert(output);
        self->ScreensChanged();
    }
    static void Leave(void* data, wl_surface*, wl_output* output)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        self->fEntered.erase(output);
        self->ScreensChanged();
    }
    static constexpr wl_surface_listener kSurface = {Enter, Leave};

    // Closes a configure sequence: the toplevel's event has already stored the size, and this one
    // brings the serial to acknowledge.
    static void XdgConfigure(void* data, xdg_surface*, uint32_t serial)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        self->Configure(serial, self->fWantWidth, self->fWantHeight);
    }
    static constexpr xdg_surface_listener kXdgSurface = {XdgConfigure};

    static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                  wl_array*)
    {
        // 0 leaves the size to the client: keep what it has.
        auto* self = static_cast<WaylandSurface*>(data);
        // Both sides must be given to count: 0x600 changes nothing. A size left open also keeps
        // fSized false, which is what sends Open into AwaitSize.
        self->fSizeGiven = width > 0 && height > 0;
        if (self->fSizeGiven) {
            self->fWantWidth = width;
            self->fWantHeight = height;
        }
    }
    static void ToplevelClose(void* data, xdg_toplevel*)
    {
        static_cast<WaylandSurface*>(data)->fDisplay->RequestQuit();
    }
    // Events without use still need a handler, since libwayland aborts on an event whose listener
    // entry is null.
    static void Bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void Capabilities(void*, xdg_toplevel*, wl_array*) {}
    static constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, Bounds,
                                                        Capabilities};

    static void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial,
                               uint32_t width, uint32_t height)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        self->fSizeGiven = width > 0 && height > 0;
        // Here size and serial come in one event, and each side is taken on its own: a width of 0
        // keeps the old width while the height still changes.
        self->Configure(serial, width > 0 ? int32(width) : self->fWantWidth,
                        height > 0 ? int32(height) : self->fWantHeight);
    }
    static void LayerClosed(void* data, zwlr_layer_surface_v1*)
    {
        static_cast<WaylandSurface*>(data)->fClosed = true;
    }
    static constexpr zwlr_layer_surface_v1_listener kLayer = {LayerConfigure, LayerClosed};

    static void DecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                               void* data)
    {
        static_cast<WaylandSurface*>(data)->DecorConfigure(frame, configuration);
    }
    static void DecorClose(libdecor_frame*, void* data)
    {
        static_cast<WaylandSurface*>(data)->fDisplay->RequestQuit();
    }
    static void DecorCommit(libdecor_frame*, void* data)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        wl_surface_commit(self->fSurface);
    }
    static void DecorDismissPopup(libdecor_frame*, const char*, void*) {}
    static libdecor_frame_interface kDecorFrame;

    static void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}
    static constexpr zxdg_toplevel_decoration_v1_listener kDecoration = {DecorationConfigure};

    static void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
    {
        auto* self = static_cast<WaylandSurface*>(data);
        // The scale comes in 120ths, so 180 means 1.5. ResizeWanted notices the change, as it
        // compares device pixels.
        self->fFraction = int32(scale);
    }
    static constexpr wp_fractional_scale_v1_listener kFractional = {PreferredScale};

    static void FrameDone(void* data, wl_callback*, uint32_t)
    {
        static_cast<WaylandSurface*>(data)->FrameDone();
    }
    static constexpr wl_callback_listener kFrame = {FrameDone};

    static void SyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}
    static void Presented(void* data, struct wp_presentation_feedback* feedback, uint32_t secondsHigh,
                          uint32_t secondsLow, uint32_t nanoseconds, uint32_t refresh, uint32_t,
                          uint32_t, uint32_t)
    {
        // The seconds arrive as two 32-bit halves; the high one is widened before the shift,
        // because shifting a 32-bit value by 32 is undefined.
        long long seconds = (long long)(((uint64_t)secondsHigh << 32) | secondsLow);
        static_cast<WaylandSurface*>(data)->Presented(seconds * 1000000000LL + nanoseconds,
                                                      refresh);
        // A feedback object gets one final event, this or Discarded. Each destroys it and takes it
        // off the list, or Close would destroy it again; the empty list also lets Commit ask for
        // the next.
        wp_presentation_feedback_destroy(feedback);
        std::erase(static_cast<WaylandSurface*>(data)->fFeedbacks, feedback);
    }
    static void Discarded(void* data, struct wp_presentation_feedback* feedback)
    {
        wp_presentation_feedback_destroy(feedback);
        std::erase(static_cast<WaylandSurface*>(data)->fFeedbacks, feedback);
    }
    static constexpr wp_presentation_feedback_listener kFeedback = {SyncOutput, Presented,
                                                                    Discarded};
};

libdecor_frame_interface WaylandSurface::Listeners::kDecorFrame = [] {
    libdecor_frame_interface callbacks{};
    callbacks.configure = DecorConfigure;
    callbacks.close = DecorClose;
    callbacks.commit = DecorCommit;
    callbacks.dismiss_popup = DecorDismissPopup;
    return callbacks;
}();

WaylandSurface::WaylandSurface(std::shared_ptr<WaylandDisplay> display,
                               const WaylandSurfaceConfig& config)
    : fDisplay(std::move(display)), fConfig(config)
{
    // Attached from construction on, before anything is on the compositor, which is why OthersPace
    // has to test fOpen.
    fDisplay->Attach(this);
    fWantWidth = config.width;
    fWantHeight = config.height;
}

WaylandSurface::~WaylandSurface()
{
    std::string ignored;
    // Does nothing after an earlier Close. A report that fails here is lost, so a caller that
    // wants the error calls Close itself.
    Close(&ignored);
    fDisplay->Detach(this);
}

bool WaylandSurface::Open(std::string* error)
{
    WaylandDisplay& display = *fDisplay;
    const bool layer = fConfig.kind == WaylandSurfaceConfig::Kind::Layer;
    if (layer ? display.LayerShell() == nullptr : display.WmBase() == nullptr) {
        *error = "the Wayland compositor '" + display.Name() + "' offers no " +
                 (layer ? "zwlr_layer_shell_v1 (layer-shell), which --overlay needs"
                        : "xdg_wm_base (xdg-shell), which a window needs");
        return false;
    }
    fSurface = wl_compositor_create_surface(display.Compositor());
    wl_surface_add_listener(fSurface, &Listeners::kSurface, this);
    if (display.Viewporter() != nullptr && display.FractionalScale() != nullptr) {
        fViewport = wp_viewporter_get_viewport(display.Viewporter(), fSurface);
        fFractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(display.FractionalScale(), fSurface);
        wp_fractional_scale_v1_add_listener(fFractional, &Listeners::kFractional, this);
    }
    // Until the surface enters an output, guess the one it will be on.
    std::vector<WaylandScreen*> screens = display.Screens();
    if (fConfig.screen != nullptr)
        fScale = fConfig.screen->scale;
    else if (screens.size() == 1)
        fScale = screens[0]->scale;

    wl_output* output = fConfig.screen != nullptr ? fConfig.screen->output : nullptr;
    if (layer) {
        fLayer = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), fSurface, output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                       "quorvels");
        zwlr_layer_surface_v1_add_listener(fLayer, &Listeners::kLayer, this);
        // The whole output, over panels and their reserved space, with the
        // keyboard to itself.
        zwlr_layer_surface_v1_set_anchor(fLayer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(fLayer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(fLayer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            fLayer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else if (libdecor* decor = UsesDecor() ? display.Decor() : nullptr; decor != nullptr) {
        // Where the compositor draws no decorations, the desktop's library
        // draws them around the surface: a title bar that moves and closes it,
        // borders that resize it.
        fDecorFrame = libdecor_decorate(decor, fSurface, &Listeners::kDecorFrame, this);
        libdecor_frame_set_title(fDecorFrame, fConfig.title.c_str());
        libdecor_frame_set_app_id(fDecorFrame, "quorvels");
        libdecor_frame_map(fDecorFrame);
    } else {
        fXdgSurface = xdg_wm_base_get_xdg_surface(display.WmBase(), fSurface);
        xdg_surface_add_listener(fXdgSurface, &Listeners::kXdgSurface, this);
        fToplevel = xdg_surface_get_toplevel(fXdgSurface);
        xdg_toplevel_add_listener(fToplevel, &Listeners::kToplevel, this);
        xdg_toplevel_set_title(fToplevel, fConfig.title.c_str());
        xdg_toplevel_set_app_id(fToplevel, "quorvels");
        if (fConfig.kind == WaylandSurfaceConfig::Kind::Fullscreen)
            xdg_toplevel_set_fullscreen(fToplevel, output);
        if (display.Decorations() != nullptr) {
            fDecoration = zxdg_decoration_manager_v1_get_toplevel_decoration(display.Decorations(),
                                                                           fToplevel);
            zxdg_toplevel_decoration_v1_add_listener(fDecoration, &Listeners::kDecoration, this);
            zxdg_toplevel_decoration_v1_set_mode(fDecoration,
                                                 ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        }
    }
    wl_surface_commit(fSurface);
    display.Pump(MonotonicNanoseconds() + kConfigureGuard,
                 [&] { return fConfigured || fClosed; });
    if (display.Failed()) {
        *error = display.Failure();
        return false;
    }
    if (!fConfigured || fClosed) {
        if (StopRequested() || display.QuitRequested()) {
            *error = "stopped before the surface was shown";
            return false;
        }
        *error = "the Wayland compositor '" + display.Name() + "' did not " +
                 (fClosed ? "keep" : "configure") + " the " + (layer ? "overlay surface" : "window");
        return false;
    }

    // The frame buffer draws straight into the buffers the compositor shows.
    fBuffers = std::make_unique<ShmBuffers>(display.Shm());
    fTarget = kit::MakeFrameBuffer(Device(fWantWidth), Device(fWantHeight), fConfig.antialias,
                                   fBuffers.get());
    if (fTarget->Ok() && !fSized)
        AwaitSize();
    if (!fTarget->Ok() || (ResizeWanted() && !fTarget->Resize(Device(fWantWidth),
                                                              Device(fWantHeight)))) {
        *error = "cannot make a " + std::to_string(Device(fWantWidth)) + "x" +
                 std::to_string(Device(fWantHeight)) + " frame buffer";
        return false;
    }
    if (fConfig.rate > 0)
        fTimer = std::make_unique<Pacer>(fConfig.rate);
    fOpen = true;
    return true;
}

void WaylandSurface::AwaitSize()
{
    // A compositor that leaves a window's first size to the client may still
    // size it once it is shown (tiled, or fullscreen on its output): show it
    // black at the size asked for, and take the answer before the saver
    // starts, so that no frame is drawn for a view the output never shows.
    std::string ignored;
    if (!Track(&ignored))
        return;
    ShmBuffers::Buffer* blank = fBuffers->ToShow(&ignored);
    if (blank == nullptr)
        return;
    fUncommitted.Include(Whole(fTarget->Width(), fTarget->Height()));
    Commit(blank, false);
    if (!Shown(blank, &ignored))
        return;
    // It answers the commit after the requests in flight: two round trips.
    const long long deadline = MonotonicNanoseconds() + kConfigureGuard;
    for (int pass = 0; pass < 2 && !fSized && !fClosed; pass++) {
        if (!fDisplay->Roundtrip(deadline))
            return;
    }
}

bool WaylandSurface::UsesDecor() const
{
    // Fullscreen and the overlay show the picture alone; where the compositor
    // offers server-side decorations, it draws them.
    return fConfig.kind == WaylandSurfaceConfig::Kind::Window && fDisplay->Decorations() == nullptr;
}

void WaylandSurface::DecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration)
{
    int width = 0;
    int height = 0;
    fSizeGiven = libdecor_configuration_get_content_size(configuration, frame, &width, &height) &&
                 width > 0 && height > 0;
    if (fSizeGiven) {
        fWantWidth = width;
        fWantHeight = height;
    }
    Configure(0, fWantWidth, fWantHeight);
    // The library answers the configure itself, and frames the size the
    // next buffer will have.
    libdecor_state* state = libdecor_state_new(fWantWidth, fWantHeight);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    fAcked = true;
}

// Only records the request. The acknowledgement waits for Commit, or for Poll when the size stays
// the same, so several configures in a row collapse into the last serial, which stands for the
// earlier ones too.
void WaylandSurface::Configure(uint32_t serial, int32 width, int32 height)
{
    // Stays true once any configure has given a size.
    fSized = fSized || fSizeGiven;
    fConfigured = true;
    fSerial = serial;
    fAcked = false;
    fWantWidth = std::max(width, 1);
    fWantHeight = std::max(height, 1);
}

// Takes the largest scale among the outputs the surface is on: across outputs of scale 1 and 2 it
// is drawn at 2 and stays sharp on both.
void WaylandSurface::ScreensChanged()
{
    int32 scale = 0;
    for (wl_output* output : fEntered) {
        if (WaylandScreen* screen = fDisplay->ScreenOf(output); screen != nullptr && !screen->gone)
            scale = std::max(scale, screen->scale);
    }
    // On no known output, the configured one decides; failing that too, the last scale is kept.
    if (scale == 0 && fConfig.screen != nullptr && !fConfig.screen->gone)
        scale = fConfig.screen->scale;
    if (scale > 0)
        fScale = scale;
}

void WaylandSurface::ScreenRemoved()
{
    // The compositor moves what the output showed to another one, where it
    // may hide this window behind it: fullscreen again on its own output
    // puts it in front there.
    if (fToplevel != nullptr && fConfig.kind == WaylandSurfaceConfig::Kind::Fullscreen &&
        fConfig.screen != nullptr && !fConfig.screen->gone) {
        xdg_toplevel_set_fullscreen(fToplevel, fConfig.screen->output);
    }
}

int32 WaylandSurface::Device(int32 logical) const
{
    // Rounds to the nearest pixel, halves up: 1001 at 180 is (180180 + 60) / 120 = 1502, for an
    // exact 1501.5. The product is taken in 64 bits so that it cannot overflow.
    if (fViewport != nullptr && fFraction > 0)
        return std::max(1, int32((int64(logical) * fFraction + 60) / 120));
    return logical * fScale;
}

// Compares device pixels, so a new scale at the same logical size counts as a resize as well.
bool WaylandSurface::ResizeWanted() const
{
    return fTarget != nullptr &&
           (Device(fWantWidth) != fTarget->Width() || Device(fWantHeight) != fTarget->Height());
}

bool WaylandSurface::Interrupted() const
{
    // A size the run loop was told of and could not take (no memory for it)
    // must not cut every wait short.
    const bool news = ResizeWanted() && (Device(fWantWidth) != fAnnouncedWidth ||
                                         Device(fWantHeight) != fAnnouncedHeight);
    // Each of these is something Poll reports, so Wait returns to let the run loop call it.
    return Gone() || news || fDisplay->Failed();
}

bool WaylandSurface::Gone() const
{
    // Without leavesWithScreen a surface outlives its output, and the compositor may move it to
    // another.
    return fClosed || (fConfig.leavesWithScreen && fConfig.screen != nullptr &&
                       fConfig.screen->gone);
}

OutputEvents WaylandSurface::Poll()
{
    OutputEvents events;
    // Deadline 0: handles what has arrived, without waiting for more.
    fDisplay->Pump(0, [] { return true; });
    if (fDisplay->Failed()) {
        events.failed = true;
        events.error = fDisplay->Failure();
        return events;
    }
    events.quit = fDisplay->QuitRequested() || StopRequested();
    if (Gone()) {
        // Its output went away: its saver ends.
        events.left = true;
        return events;
    }
    // A resize comes before the acknowledgement: that is left to Commit, which sends it along with
    // a buffer of the new size.
    if (ResizeWanted()) {
        events.resized = true;
        events.width = fAnnouncedWidth = Device(fWantWidth);
        events.height = fAnnouncedHeight = Device(fWantHeight);
    } else if (!fAcked && fEverCommitted) {
        // A configure that changes nothing the buffer shows.
        if (fToplevel != nullptr)
            xdg_surface_ack_configure(fXdgSurface, fSerial);
        else
            zwlr_layer_surface_v1_ack_configure(fLayer, fSerial);
        fAcked = true;
        // An acknowledgement takes effect with the next commit. This one attaches no buffer, so
        // the picture stays, and a window at rest still answers.
        wl_surface_commit(fSurface);
        fDisplay->Flush();
    }
    return events;
}

bool WaylandSurface::Track(std::string* error)
{
    const int32 width = fTarget->Width();
    const int32 height = fTarget->Height();
    ShmBuffers::Buffer* current = fBuffers->Current();
    if (current != nullptr && ShmBuffers::Pixels(current) == fTarget->Data() &&
        fBuffers->Width() == width && fBuffers->Height() == height)
        return true;
    // The frame buffer could not take shared memory: its pixels are copied.
    if (fTarget->Stride() != width * 4) {
        *error = "the frame buffer's rows are not those of a shared-memory buffer";
        return false;
    }
    fBuffers->Adopt(const_cast<unsigned char*>(fTarget->Data()), width, height);
    return true;
}

bool WaylandSurface::DrawInto(unsigned char* pixels, std::string* error)
{
    if (pixels != fTarget->Data() && !fTarget->DrawInto(pixels)) {
        *error = "cannot draw into a " + std::to_string(fTarget->Width()) + "x" +
                 std::to_string(fTarget->Height()) + " shared-memory buffer";
        return false;
    }
    return true;
}

bool WaylandSurface::Shown(ShmBuffers::Buffer* buffer, std::string* error)
{
    unsigned char* next = fBuffers->Shown(buffer, error);
    return next != nullptr && DrawInto(next, error);
}

bool WaylandSurface::Settle(std::string* error)
{
    // Where nothing was drawn since the last frame was shown, its buffer is
    // chosen now, before the frame is shown from it.
    unsigned char* moved = fBuffers->Writable();
    if (moved != nullptr && !DrawInto(moved, error))
        return false;
    *error = fBuffers->TakeWritableProblem();
    return error->empty();
}

bool WaylandSurface::Present(const kit::DirtyRegion& dirty, std::string* error)
{
    if (fDisplay->Failed()) {
        *error = fDisplay->Failure();
        return false;
    }
    if (!fOpen || Gone())
        return true;
    const int32 width = fTarget->Width();
    const int32 height = fTarget->Height();
    if (!Settle(error) || !Track(error))
        return false;
    kit::DirtyRegion region;
    if (width != fPresentedWidth || height != fPresentedHeight) {
        // A new size: new buffers, the kept picture in the first.
        fPresentedWidth = width;
        fPresentedHeight = height;
        fUncommitted.Clear();
        fLastMeter = kit::PixelBox{};
        region.Include(Whole(width, height));
    } else if (fConfig.fullFrames) {
        region.Include(Whole(width, height));
    } else {
        region = dirty;
    }
    fBuffers->Drew(region);
    fUncommitted.Include(region);
    const long long now = MonotonicNanoseconds();
    if (fConfig.fps)
        fMeter.Count(now);
    if (fStalled)
        return true;  // not shown: catch up when it is

    ShmBuffers::Buffer* buffer = fBuffers->ToShow(error);
    if (buffer == nullptr)
        return error->empty();  // every buffer still read: the next frame catches up
    // The readout is laid over the buffer sent, never into the picture the
    // saver goes on drawing: the buffer gets back what it covered before it
    // is drawn into or copied from again.
    kit::PixelBox meter = fConfig.fps ? fMeter.Box(width, height) : kit::PixelBox{};
    if (!meter.Empty()) {
        if (unsigned char* at = fBuffers->Overlay(buffer, meter); at != nullptr)
            fMeter.Draw(at, fBuffers->Stride(), meter.Width(), meter.Height());
        fUncommitted.Include(meter);
    }
    if (!fLastMeter.Empty())
        fUncommitted.Include(fLastMeter);
    fLastMeter = meter;
    Commit(buffer, true);
    if (!Shown(buffer, error))
        return false;

    fFigures.Count(now, !fConfig.report.empty());
    return true;
}

// Sends one buffer. The requests up to wl_surface_commit only collect pending state, which the
// compositor then applies as a whole, so acknowledgement, scale, damage and callback all belong to
// this buffer. With paced false, no frame callback or feedback is asked for.
void WaylandSurface::Commit(ShmBuffers::Buffer* buffer, bool paced)
{
    const int32 width = fTarget->Width();
    const int32 height = fTarget->Height();
    // A buffer of the size last asked for answers that configure; one the
    // run loop has not resized yet keeps the size and scale it was made for.
    const bool current = Device(fWantWidth) == width && Device(fWantHeight) == height;
    if (current) {
        // A pointer at rest over a window that moves or grows gets new
        // positions in it, which are not the user moving it.
        if (fShownWidth != fWantWidth || fShownHeight != fWantHeight)
            fDisplay->RebasePointer();
        fShownWidth = fWantWidth;
        fShownHeight = fWantHeight;
        if (!fAcked) {
            if (fToplevel != nullptr)
                xdg_surface_ack_configure(fXdgSurface, fSerial);
            else
                zwlr_layer_surface_v1_ack_configure(fLayer, fSerial);
            fAcked = true;
        }
    }
    // With a fractional scale the buffer scale stays 1 and the viewport maps the pixels to the
    // logical size: 1200 pixels at 180 fill 800. An outdated buffer keeps the previous
    // destination.
    if (fViewport != nullptr && fFraction > 0) {
        if (current && fShownWidth > 0)
            wp_viewport_set_destination(fViewport, fShownWidth, fShownHeight);
        if (fCommittedScale != 1)
            wl_surface_set_buffer_scale(fSurface, 1);
        fCommittedScale = 1;
    } else {
        int32 scale = current ? fScale : std::max(fCommittedScale, 1);
        // The protocol refuses a buffer whose sides are not multiples of its scale: one 1201
        // pixels wide cannot go out at 2, so it goes at 1.
        if (width % scale != 0 || height % scale != 0)
            scale = 1;
        if (scale != fCommittedScale)
            wl_surface_set_buffer_scale(fSurface, scale);
        fCommittedScale = scale;
    }

    wl_surface_attach(fSurface, ShmBuffers::Handle(buffer), 0, 0);
    // Boxes are clipped to the buffer, and one wholly outside is skipped. Edges are inclusive, so
    // 10 to 19 is 10 pixels wide.
    for (const kit::PixelBox& box : fUncommitted) {
        const int32 left = std::max(box.left, 0);
        const int32 top = std::max(box.top, 0);
        const int32 right = std::min(box.right, width - 1);
        const int32 bottom = std::min(box.bottom, height - 1);
        if (right >= left && bottom >= top)
            wl_surface_damage_buffer(fSurface, left, top, right - left + 1, bottom - top + 1);
    }
    fUncommitted.Clear();
    // One callback at a time: with a timer, more frames may go out before the compositor answers
    // the first. Wait measures lateness from fFrameAsked.
    if (paced && fFrame == nullptr) {
        fFrame = wl_surface_frame(fSurface);
        wl_callback_add_listener(fFrame, &Listeners::kFrame, this);
        fFrameAsked = MonotonicNanoseconds();
        fFrameDone = false;
    }
    // Now and then, for the refresh and the time the first frame was shown.
    if (paced && fDisplay->Presentation() != nullptr && fFeedbacks.empty() &&
        fFigures.Frames() % 60 == 0) {
        struct wp_presentation_feedback* feedback =
            wp_presentation_feedback(fDisplay->Presentation(), fSurface);
        wp_presentation_feedback_add_listener(feedback, &Listeners::kFeedback, this);
        fFeedbacks.push_back(feedback);
    }
    wl_surface_commit(fSurface);
    // libwayland holds requests in its own buffer; without this the frame could sit there until
    // the next pump.
    fDisplay->Flush();
    fEverCommitted = true;
}

void WaylandSurface::FrameDone()
{
    // A callback fires once, so the object is done with. The null pointer is what Wait looks for.
    wl_callback_destroy(fFrame);
    fFrame = nullptr;
    // Lets Wait tell a callback that has just come from none asked for; both leave fFrame null.
    fFrameDone = true;
    // Being shown again ends the stall, and the next Present sends all the damage gathered
    // meanwhile.
    fStalled = false;
    // Until presentation feedback (where it comes) says exactly when.
    if (fFigures.FirstShown() == 0)
        fFigures.SetFirstShown(ClockNanoseconds(CLOCK_REALTIME));
}

void WaylandSurface::Presented(long long nanoseconds, uint32_t refresh)
{
    // 0 means the refresh is unknown; the last known value stays.
    if (refresh > 0)
        fRefresh = refresh;
    if (!fPresentedSeen) {
        fPresentedSeen = true;
        // Into wall-clock time, which the figures are compared in.
        const clockid_t clock = clockid_t(fDisplay->PresentationClock());
        // The age of the frame on the presentation clock is taken off the wall clock: shown 5 ms
        // ago there gives the wall time now less 5 ms. This replaces the estimate from FrameDone,
        // once.
        fFigures.SetFirstShown(ClockNanoseconds(CLOCK_REALTIME) -
                               (ClockNanoseconds(clock) - nanoseconds));
    }
}

// Nanoseconds per refresh, from the best source at hand: presentation feedback, then the output's
// mode, then 60 Hz.
long long WaylandSurface::Period() const
{
    if (fRefresh > 0)
        return fRefresh;
    WaylandScreen* screen = fConfig.screen;
    if (screen == nullptr && !fEntered.empty())
        screen = fDisplay->ScreenOf(*fEntered.begin());
    // Millihertz to nanoseconds: 60000 gives 16666666. Rates of 1 Hz or less, and 0 for unknown,
    // fall through to the default.
    if (screen != nullptr && screen->refresh > 1000)
        return 1000000000000LL / screen->refresh;
    return 1000000000LL / 60;
}

// True when another open surface is still being shown, so its Wait sets the pace for this one too.
bool WaylandSurface::OthersPace() const
{
    for (WaylandSurface* surface : fDisplay->Surfaces()) {
        if (surface != this && surface->fOpen && !surface->Gone() && !surface->fStalled)
            return true;
    }
    return false;
}

// Returns B_OK in every case; failure, quit and resize are left for Poll to report.
status_t WaylandSurface::Wait()
{
    WaylandDisplay& display = *fDisplay;
    if (!fOpen || display.Failed() || StopRequested() || display.QuitRequested() || Interrupted())
        return B_OK;
    auto interrupted = [this] { return Interrupted(); };
    // At a fixed rate the timer alone paces. The callbacks still arrive, but fStalled is never set
    // on this path.
    if (fTimer) {
        display.Pump(fTimer->Advance(), interrupted);
        return B_OK;
    }
    if (fFrame == nullptr) {
        // The retrace came while others were drawn: go on.
        if (fFrameDone) {
            // Used up here, so one callback lets just one frame through.
            fFrameDone = false;
            return B_OK;
        }
        // Nothing asked of the compositor (the first frame, a settings panel
        // at rest, every buffer held): a refresh's time, not a spin.
        if (fEverCommitted)
            display.Pump(MonotonicNanoseconds() + Period(), interrupted);
        return B_OK;
    }
    if (!fStalled) {
        // Counted from when the callback was asked for, not from now: if other surfaces took 30 ms
        // to draw, 70 ms remain.
        const long long deadline = fFrameAsked + kStallGuard;
        display.Pump(deadline, [&] { return fFrame == nullptr || Interrupted(); });
        // The pump may also have ended on an interruption, so the time is checked: only a callback
        // that is really late stalls the surface.
        if (fFrame != nullptr && MonotonicNanoseconds() >= deadline)
            fStalled = true;
        return B_OK;
    }
    // Not shown. Where another surface is, it paces the round; otherwise
    // wait, without drawing, until the compositor shows one again.
    if (OthersPace())
        return B_OK;
    // Has no deadline. Another surface being shown again ends it as well, since that one's
    // FrameDone clears its stall and OthersPace turns true.
    display.Pump(LLONG_MAX, [&] { return fFrame == nullptr || OthersPace() || Interrupted(); });
    return B_OK;
}

bool WaylandSurface::WriteReport(std::string* error)
{
    char refresh[64];
    std::snprintf(refresh, sizeof refresh, "refresh_hz %.3f", fRefresh > 0 ? 1e9 / fRefresh : 0.0);
    return fFigures.Write(fConfig.report, fBuffers->Copied(),
                          {std::string("pacing ") + (fTimer ? "timer" : "frame-callbacks"),
                           "transfer wl_shm-in-place", refresh},
                          error);
}

bool WaylandSurface::Close(std::string* error)
{
    if (fSurface == nullptr)
        return true;
    bool ok = true;
    if (fOpen && !fConfig.report.empty())
        ok = WriteReport(error);
    for (struct wp_presentation_feedback* feedback : fFeedbacks)
        wp_presentation_feedback_destroy(feedback);
    fFeedbacks.clear();
    if (fFrame != nullptr)
        wl_callback_destroy(fFrame);
    fFrame = nullptr;
    // The frame buffer's memory is the buffers'.
    fTarget.reset();
    fBuffers.reset();
    if (fViewport != nullptr)
        wp_viewport_destroy(fViewport);
    if (fFractional != nullptr)
        wp_fractional_scale_v1_destroy(fFractional);
    if (fDecoration != nullptr)
        zxdg_toplevel_decoration_v1_destroy(fDecoration);
    if (fDecorFrame != nullptr)
        libdecor_frame_unref(fDecorFrame);
    fDecorFrame = nullptr;
    if (fToplevel != nullptr)
        xdg_toplevel_destroy(fToplevel);
    if (fXdgSurface != nullptr)
        xdg_surface_destroy(fXdgSurface);
    if (fLayer != nullptr)
        zwlr_layer_surface_v1_destroy(fLayer);
    wl_surface_destroy(fSurface);
    fViewport = nullptr;
    fFractional = nullptr;
    fDecoration = nullptr;
    fToplevel = nullptr;
    fXdgSurface = nullptr;
    fLayer = nullptr;
    fSurface = nullptr;
    fOpen = false;
    fDisplay->Flush();
    return ok;
}

}  // namespace host
