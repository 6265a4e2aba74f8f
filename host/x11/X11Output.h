// A run shown on an X display: a window of its own (plain, preview,
// settings, fullscreen) or a window that already exists (the root window,
// the screen saver daemon's window, a --window-id). It paces frames by the
// display's vertical blank through the Present extension, or on a timer at
// the display's refresh rate when Present is missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/FpsMeter.h"
#include "host/core/Output.h"
#include "host/linux/Clocks.h"
#include "host/linux/ShownFigures.h"
#include "host/linux/WindowConfig.h"
#include "host/x11/X11Connection.h"
#include "host/x11/X11Monitors.h"

#include <X11/Xlib.h>

namespace host {

class X11Pixels;
class ServerCanvas;

struct X11OutputConfig : WindowConfig {
    enum class Kind { Window, Fullscreen, Existing };
    Kind kind = Kind::Window;
    Window window = 0;           // Existing: the window to draw on
    std::string windowName;      // Existing: how messages name it
    int32 monitor = -1;          // own windows: on this RandR monitor; -1: fullscreen spans all
    // The saver drawn by the X server where the visual allows; the frame
    // buffer (cairo) otherwise. keepPixmap: in a server pixmap even where
    // drawing straight on the window would do.
    bool serverDraw = false;
    bool keepPixmap = false;
    // Own windows: this visual (0: the screen's choice), WM_CLASS's instance
    // name (empty: quorvels), and which of a pair (-pair) the window is: 0
    // the left, 1 the right, -1 none. sized: the size was asked for, so a
    // pair keeps it even where two do not fit side by side.
    VisualID visual = 0;
    std::string resourceName;
    int pair = -1;
    bool sized = false;
};

class X11Output final : public Output, public kit::RetraceSource {
public:
    X11Output(std::unique_ptr<X11Connection> connection, const X11OutputConfig& config);
    ~X11Output() override;

    bool Open(std::string* error) override;
    // Drawn by the server, the frame buffer is only made when asked for.
    kit::FrameBuffer& Buffer() override;
    kit::DrawTarget& Canvas() override;
    int32 CanvasWidth() override;
    int32 CanvasHeight() override;
    bool ResizeCanvas(int32 width, int32 height) override;
    kit::DirtyRegion TakeDirty() override;
    kit::RetraceSource* Retrace() override { return this; }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    double FrameRate() const override { return fTimer ? fTimer->Rate() : DisplayRate(); }
    // The k-th monitor's saver reads a clock k seconds ahead.
    int64 ClockAhead() const override { return fMonitor; }
    OutputEvents Poll() override;
    bool Close(std::string* error) override;

    // The retrace wait: the next vertical blank, or the next timer tick.
    status_t Wait() override;

    // What the output ended up using; for tests and figures.
    Window WindowId() const { return fWindow; }
    bool UsesShm() const;
    bool UsesPresent() const { return fPresentEvents != 0; }
    double TimerRate() const { return fTimer ? fTimer->Rate() : 0; }
    // "server on the window", "server in a pixmap" or "cairo".
    std::string Drawing() const;
    // The RandR monitor the window is shown on (0 when it spans the screen).
    int Monitor() const { return fMonitor; }

private:
    // The steps of making a window of its own, in order.
    struct WindowAtoms {
        Atom state, fullscreen, fullscreenMonitors;
    };
    bool CreateWindow(std::string* error);
    bool PlaceWindow(const std::vector<ScreenRect>& monitors, ScreenRect* place,
                     std::string* error) const;
    void PlacePair(const ScreenRect& monitor, ScreenRect* place) const;
    void ChooseVisual(Visual** visual, int* depth, Colormap* colormap);
    void MakeWindow(const ScreenRect& place, Visual* visual, int depth, Colormap colormap);
    WindowAtoms NameWindow();
    void AskFullscreen(const WindowAtoms& atoms);  // before it is mapped
    void TakeScreen(const std::vector<ScreenRect>& monitors, const WindowAtoms& atoms);
    bool AdoptWindow(std::string* error);
    bool MakeFrameBuffer(Visual* visual, int depth, Colormap colormap, int32 width,
                         int32 height, std::string* error);
    bool ServerDraws(const Visual* visual) const;
    void MakeCanvas(Visual* visual, int depth, int32 width, int32 height);
    int FindMonitor() const;
    double DisplayRate() const;
    template <typename Done>
    void Pump(long long deadline, Done done);
    void Dispatch(XEvent& event);
    void Show(const kit::DirtyRegion& region);
    // Adds a frame sent at now to the figures the benchmarks read.
    void CountShown(long long now);
    void AskForBlank();
    bool WriteReport(std::string* error);

    std::unique_ptr<X11Connection> fConnection;
    X11OutputConfig fConfig;
    // The pixels before the frame buffer that lives in them.
    std::unique_ptr<X11Pixels> fPixels;
    std::unique_ptr<kit::FrameBuffer> fTarget;
    std::unique_ptr<ServerCanvas> fCanvas;  // when the server draws
    FpsMeter fMeter;
    std::vector<uint32> fMeterPixels;  // the readout over a copy of its box
    bool fOpen = false;

    Window fWindow = 0;
    bool fOwnWindow = false;
    GC fGc = nullptr;
    Colormap fColormap = 0;
    Cursor fCursor = 0;
    Atom fDeleteAtom = 0;
    Atom fProtocolsAtom = 0;
    bool fKeyboardGrabbed = false;
    int fMonitor = 0;

    // Events since the last poll.
    bool fMapped = false;
    bool fQuit = false;
    bool fGone = false;
    int32 fConfiguredWidth = 0;
    int32 fConfiguredHeight = 0;
    kit::DirtyRegion fExposed;
    bool fPointerKnown = false;
    int fPointerX = 0;
    int fPointerY = 0;

    // Pacing.
    XID fPresentEvents = 0;
    uint32 fSerial = 0;
    uint32 fCompleted = 0;
    bool fBlankAsked = false;       // the next blank is asked for (fSerial)
    std::unique_ptr<Pacer> fTimer;  // when Present is missing

    // Figures.
    ShownFigures fFigures;
    int64 fPushed = 0;               // pixels sent
};

}  // namespace host
