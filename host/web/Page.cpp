// The page's host: what saverhost does for one view, cut into steps the
// page's script calls, since a browser draws a frame per animation callback
// and must never block. The module is a side module in the page's own file
// system; it is compiled asynchronously first (browsers refuse to compile it
// synchronously on the main thread), then dlopen finds it ready.
#include <Message.h>
#include <ScreenSaver.h>
#include <View.h>

#include <dlfcn.h>
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/Context.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"
#include "kit/backend/CairoTarget.h"

namespace {

typedef BScreenSaver* (*Factory)(BMessage*, image_id);

const char* const kModule = "/Quorvels.so";

struct Page {
    void* handle = nullptr;
    Factory factory = nullptr;
    std::string error;

    BMessage message;
    // The saver's clock, random numbers and trace, current around every call.
    kit::SaverContext context;
    std::unique_ptr<kit::CairoTarget> target;
    std::unique_ptr<BScreenSaver> saver;
    std::unique_ptr<BView> view;
    bool config = false;
    bool started = false;
    bool paint = false;  // the panel needs painting
    int64_t frame = 0;

    // The drawing trace, kept in memory for whoever asks.
    char* traceText = nullptr;
    size_t traceLength = 0;
    std::FILE* traceFile = nullptr;
    std::unique_ptr<kit::Trace> trace;

    // RGBA copies of the frame buffer's changed boxes, for the canvas.
    std::vector<unsigned char> rgba;
    int32 boxes[4 * kit::DirtyRegion::kMaxBoxes];
};

Page& Current()
{
    static Page page;
    return page;
}

void Fail(const std::string& why)
{
    Current().error = why;
}

void Loaded(const char*)
{
    Page& page = Current();
    void* handle = dlopen(kModule, RTLD_NOW);
    if (handle == nullptr) {
        const char* why = dlerror();
        Fail(std::string("cannot load the module: ") + (why != nullptr ? why : "unknown error"));
        EM_ASM({ Module.quorvelsLoaded(0); });
        return;
    }
    page.handle = handle;
    page.factory = reinterpret_cast<Factory>(dlsym(handle, "instantiate_screen_saver"));
    if (page.factory == nullptr)
        Fail("the module has no instantiate_screen_saver");
    EM_ASM({ Module.quorvelsLoaded($0); }, page.factory != nullptr);
}

void NotLoaded(const char*)
{
    Fail("cannot compile the module");
    EM_ASM({ Module.quorvelsLoaded(0); });
}

// Copies the boxes the last frame changed to the RGBA buffer; their count.
int Convert(Page& page)
{
    kit::DirtyRegion dirty = page.target->TakeDirty();
    const int32 width = page.target->Width();
    const int32 height = page.target->Height();
    const unsigned char* data = page.target->Data();
    const int32 stride = page.target->Stride();
    int count = 0;
    for (const kit::PixelBox& whole : dirty) {
        kit::PixelBox box = whole.Within(width, height);
        if (box.Empty())
            continue;
        for (int32 y = box.top; y <= box.bottom; y++) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            unsigned char* to = page.rgba.data() + (size_t(y) * width + box.left) * 4;
            for (int32 x = box.left; x <= box.right; x++, to += 4) {
                // The frame buffer is opaque: 0xffRRGGBB words.
                uint32_t word = from[x];
                to[0] = (unsigned char)(word >> 16);
                to[1] = (unsigned char)(word >> 8);
                to[2] = (unsigned char)word;
                to[3] = 0xff;
            }
        }
        page.boxes[count * 4 + 0] = box.left;
        page.boxes[count * 4 + 1] = box.top;
        page.boxes[count * 4 + 2] = box.Width();
        page.boxes[count * 4 + 3] = box.Height();
        count++;
    }
    return count;
}

}  // namespace

extern "C" {

// Starts loading the module; Module.quorvelsLoaded(ok) is called when done.
EMSCRIPTEN_KEEPALIVE void qv_load()
{
    if (emscripten_run_preload_plugins(kModule, Loaded, NotLoaded) != 0) {
        Fail(std::string("the page holds no module at ") + kModule);
        EM_ASM({ Module.quorvelsLoaded(0); });
    }
}

EMSCRIPTEN_KEEPALIVE const char* qv_error()
{
    return Current().error.c_str();
}

// The saver (or with config, its settings panel) on a width x height view.
// seed < 0: the real clock. 0 when it started; otherwise qv_error says why.
EMSCRIPTEN_KEEPALIVE int qv_start(int width, int height, double seed, int preview, int config,
                                  int antialias, int trace)
{
    Page& page = Current();
    if (page.factory == nullptr) {
        Fail("the module is not loaded");
        return 1;
    }
    page.target = std::make_unique<kit::CairoTarget>(width, height, antialias != 0);
    if (!page.target->Ok()) {
        Fail("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
             " frame buffer");
        return 1;
    }
    page.rgba.assign(size_t(width) * height * 4, 0);
    if (seed >= 0)
        page.context.clock = kit::ClockSetting::Fixed(int64_t(seed));
    kit::ContextScope scope(page.context);
    if (trace != 0) {
        page.traceFile = open_memstream(&page.traceText, &page.traceLength);
        if (page.traceFile == nullptr) {
            Fail("cannot keep a trace");
            return 1;
        }
        page.trace = std::make_unique<kit::Trace>(page.traceFile);
        page.context.trace = page.trace.get();
    }
    page.saver.reset(page.factory(&page.message, 0));
    if (page.saver == nullptr) {
        Fail("instantiate_screen_saver made no saver");
        return 1;
    }
    page.config = config != 0;
    kit::Trace* active = page.context.trace;
    if (page.config) {
        page.view.reset(kit::MakeTopView(width, height, "Settings", page.target.get()));
        if (active != nullptr)
            active->StartConfig(page.view->Bounds());
        page.saver->StartConfig(page.view.get());
        page.paint = true;
        return 0;
    }
    page.view.reset(kit::MakeTopView(width, height, "Quorvels", page.target.get()));
    if (active != nullptr)
        active->StartSaver(preview != 0);
    status_t status = page.saver->StartSaver(page.view.get(), preview != 0);
    if (active != nullptr)
        active->StartSaverResult(status);
    if (status != B_OK) {
        Fail("the saver did not start (StartSaver returned " + std::to_string(status) + ")");
        return 1;
    }
    page.started = true;
    return 0;
}

// One frame (or the panel, when it needs painting): the number of changed
// boxes now in qv_boxes, their pixels in qv_pixels. draw 0 only collects
// what changed, as after a resize.
EMSCRIPTEN_KEEPALIVE int qv_frame(int draw)
{
    Page& page = Current();
    if (page.view == nullptr)
        return 0;
    kit::ContextScope scope(page.context);
    if (draw != 0 && page.config) {
        if (page.paint)
            kit::PaintChildren(page.view.get(), page.view->Bounds());
        page.paint = false;
    } else if (draw != 0 && page.started) {
        // Frame numbers are 32-bit; a run long enough to wrap starts over.
        int32 number = int32(page.frame % 2147483648LL);
        if (kit::Trace* active = page.context.trace)
            active->Draw(number, page.view->Bounds());
        page.saver->Draw(page.view.get(), number);
        page.frame++;
    }
    return Convert(page);
}

// The view is now width x height; what was drawn stays where it still fits.
EMSCRIPTEN_KEEPALIVE int qv_resize(int width, int height)
{
    Page& page = Current();
    if (page.target == nullptr || !page.target->Resize(width, height))
        return 1;
    page.rgba.assign(size_t(width) * height * 4, 0);
    kit::ContextScope scope(page.context);
    kit::ResizeTopView(page.view.get(), width, height);
    page.paint = true;
    return 0;
}

EMSCRIPTEN_KEEPALIVE unsigned char* qv_pixels()
{
    return Current().rgba.data();
}

EMSCRIPTEN_KEEPALIVE int32* qv_boxes()
{
    return Current().boxes;
}

EMSCRIPTEN_KEEPALIVE double qv_frames()
{
    return double(Current().frame);
}

// Ends the saver (or panel); the picture stays on the canvas.
EMSCRIPTEN_KEEPALIVE void qv_stop()
{
    Page& page = Current();
    kit::ContextScope scope(page.context);
    if (page.started)
        page.saver->StopSaver();
    if (page.config && page.saver != nullptr && page.view != nullptr)
        page.saver->StopConfig();
    page.started = false;
    page.config = false;
}

// The trace so far, as JSON Lines; empty when not tracing.
EMSCRIPTEN_KEEPALIVE const char* qv_trace()
{
    Page& page = Current();
    if (page.traceFile == nullptr)
        return "";
    std::fflush(page.traceFile);
    return page.traceText != nullptr ? page.traceText : "";
}

}  // extern "C"
