// One surface on a Wayland compositor, shown as a window of its own (plain,
// preview, settings, fullscreen) or as an overlay-layer surface on one
// output. The view has the output's device pixels: the buffer scale (or,
// where the compositor offers fractional scales, a viewport) maps them back
// to the surface's size. Frames are paced by the surface's frame callbacks.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/core/FpsMeter.h"
#include "host/core/Output.h"
#include "host/linux/Clocks.h"
#include "host/linux/ShownFigures.h"
#include "host/linux/WindowConfig.h"
#include "host/wayland/ShmBuffers.h"
#include "host/wayland/WaylandDisplay.h"

struct libdecor_configuration;
struct libdecor_frame;
struct wl_callback;
struct wp_fractional_scale_v1;
struct wp_presentation_feedback;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;
struct zxdg_toplevel_decoration_v1;

namespace host {

// A window's size is in surface coordinates.
struct WaylandSurfaceConfig : WindowConfig {
    enum class Kind { Window, Fullscreen, Layer };
    Kind kind = Kind::Window;
    WaylandScreen* screen = nullptr;  // fullscreen, layer: the output; nullptr: any
    bool leavesWithScreen = false;    // reports left when its output goes
    int64_t clock = 0;                // seconds a saver's clock runs ahead here
};

class WaylandSurface final : public Output, public kit::RetraceSource {
public:
    WaylandSurface(std::shared_ptr<WaylandDisplay> display, const WaylandSurfaceConfig& config);
    ~WaylandSurface() override;

    bool Open(std::string* error) override;
    kit::FrameBuffer& Buffer() override { return *fTarget; }
    kit::RetraceSource* Retrace() override { return this; }
    // --rate, else the output's refresh as far as it is known yet.
    double FrameRate() const override { return fTimer ? fTimer->Rate() : 1e9 / double(Period()); }
    // The k-th output's saver reads a clock k seconds ahead, as on X11.
    int64 ClockAhead() const override { return fConfig.clock; }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    OutputEvents Poll() override;
    bool Close(std::string* error) override;

    // The retrace wait: this surface's next frame callback.
    status_t Wait() override;

    // An output came, went or changed its scale.
    void ScreensChanged();
    // An output went away.
    void ScreenRemoved();

private:
    struct Listeners;

    void AwaitSize();
    void Configure(uint32_t serial, int32 width, int32 height);
    bool UsesDecor() const;
    void DecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration);
    void FrameDone();
    int32 Device(int32 logical) const;
    bool ResizeWanted() const;
    // Closed by the compositor, or its output gone.
    bool Gone() const;
    bool Interrupted() const;
    bool OthersPace() const;
    long long Period() const;
    // paced: a saver's frame, with a frame callback and now and then feedback.
    void Commit(ShmBuffers::Buffer* buffer, bool paced);
    // The buffers follow the frame buffer's size and memory.
    bool Track(std::string* error);
    // The frame buffer draws into pixels from now on.
    bool DrawInto(unsigned char* pixels, std::string* error);
    // buffer went to the compositor: the frame buffer draws into another,
    // or into it again once given back.
    bool Shown(ShmBuffers::Buffer* buffer, std::string* error);
    // The buffer a frame that drew nothing is shown from; a problem the
    // buffers met choosing one while the frame was drawn.
    bool Settle(std::string* error);
    void Presented(long long nanoseconds, uint32_t refresh);
    bool WriteReport(std::string* error);

    std::shared_ptr<WaylandDisplay> fDisplay;
    WaylandSurfaceConfig fConfig;
    wl_surface* fSurface = nullptr;
    xdg_surface* fXdgSurface = nullptr;
    xdg_toplevel* fToplevel = nullptr;
    zxdg_toplevel_decoration_v1* fDecoration = nullptr;
    // A window the decoration library frames: it owns the toplevel.
    libdecor_frame* fDecorFrame = nullptr;
    zwlr_layer_surface_v1* fLayer = nullptr;
    wp_viewport* fViewport = nullptr;
    wp_fractional_scale_v1* fFractional = nullptr;
    std::unique_ptr<ShmBuffers> fBuffers;
    std::unique_ptr<kit::FrameBuffer> fTarget;
    FpsMeter fMeter;
    bool fOpen = false;

    // Size and scale: what the compositor asked for, and what was shown.
    bool fConfigured = false;
    bool fSizeGiven = false;       // the configure coming names a size
    bool fSized = false;           // some configure did
    uint32_t fSerial = 0;
    bool fAcked = true;
    int32 fWantWidth = 0;          // surface coordinates
    int32 fWantHeight = 0;
    int32 fAnnouncedWidth = 0;     // the last size Poll reported
    int32 fAnnouncedHeight = 0;
    int32 fShownWidth = 0;
    int32 fShownHeight = 0;
    int32 fScale = 1;
    int32 fFraction = 0;           // preferred scale x 120; 0: none offered
    int32 fCommittedScale = 0;
    std::set<wl_output*> fEntered;
    bool fClosed = false;

    // Pacing.
    wl_callback* fFrame = nullptr;  // the frame callback asked for
    long long fFrameAsked = 0;
    bool fFrameDone = false;       // it came since the last wait
    bool fStalled = false;         // no callback for a while: not shown
    bool fEverCommitted = false;
    uint32_t fRefresh = 0;         // nanoseconds, from presentation feedback
    std::unique_ptr<Pacer> fTimer;  // --rate
    kit::DirtyRegion fUncommitted;  // damage: what changed since the buffer shown last
    int32 fPresentedWidth = 0;
    int32 fPresentedHeight = 0;
    kit::PixelBox fLastMeter;       // where the readout was in the buffer shown last
    std::vector<struct wp_presentation_feedback*> fFeedbacks;

    // Figures.
    ShownFigures fFigures;
    bool fPresentedSeen = false;
};

}  // namespace host
