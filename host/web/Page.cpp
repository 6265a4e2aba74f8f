// The page's host: what saverhost does for one view, cut into the steps the
// page's script calls, since a browser draws a frame per animation callback
// and must never block. The saver runs through the portable run (one
// SaverRun step a frame, paced by the page); its module is a side module.
#include <Message.h>
#include <ScreenSaver.h>
#include <View.h>

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/core/Module.h"
#include "host/core/RunLoop.h"
#include "host/web/SideModule.h"
#include "host/web/WebOutput.h"
#include "kit/Context.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"

namespace {

const char* const kModule = "/Quorvels.so";
// About 2000 frames: half a minute at 60 a second.
constexpr size_t kTraceBytes = 16u << 20;

struct Page;
Page& Current();

// The trace's stream: lines are kept until the next would pass the bound;
// then the trace says it stopped keeping them, and the rest are let go (the
// run goes on, traced or not).
ssize_t KeepTrace(void* cookie, const char* data, size_t size);


struct Page {
    std::unique_ptr<host::Module> module;
    std::string error;

    BMessage message;
    std::unique_ptr<BScreenSaver> saver;
    std::unique_ptr<host::WebOutput> output;
    host::RunSettings settings;
    std::unique_ptr<host::SaverRun> run;
    bool running = false;

    // The settings panel: painted once, and again after a resize.
    std::unique_ptr<host::PanelRun> panel;

    // The drawing trace, kept in memory for whoever asks, up to a bound: a
    // page left tracing for hours must not take all the memory it can get.
    std::string traceText;
    bool traceStopped = false;
    std::FILE* traceFile = nullptr;
    std::unique_ptr<kit::Trace> trace;
};

Page& Current()
{
    static Page page;
    return page;
}

ssize_t KeepTrace(void*, const char* data, size_t size)
{
    Page& page = Current();
    if (page.traceStopped)
        return ssize_t(size);
    std::string& text = page.traceText;
    if (text.size() + size <= kTraceBytes) {
        text.append(data, size);
        return ssize_t(size);
    }
    // Whole lines only: what the bound cuts off of the last line goes too.
    text.append(data, kTraceBytes - text.size());
    const size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    text += "{\"op\":\"TraceStopped\",\"keptBytes\":" + std::to_string(text.size()) +
            ",\"reason\":\"the page keeps at most " + std::to_string(kTraceBytes >> 20) +
            " MiB of trace\"}\n";
    page.traceStopped = true;
    return ssize_t(size);
}

void PaintPanel(Page& page)
{
    page.output->Present(page.panel->Paint(), nullptr);
}

}  // namespace

extern "C" {

// Starts loading the module; Module.quorvelsLoaded(ok) is called when done.
EMSCRIPTEN_KEEPALIVE void qv_load()
{
    host::LoadSideModule(kModule, [](std::unique_ptr<host::Module> module, const std::string& why) {
        Page& page = Current();
        page.module = std::move(module);
        page.error = why;
        EM_ASM({ Module['quorvelsLoaded']($0); }, page.module != nullptr);
    });
}

EMSCRIPTEN_KEEPALIVE const char* qv_error()
{
    return Current().error.c_str();
}

// The saver (or with config, its settings panel) on a width x height view.
// seed < 0: the real clock; frames < 0: no end. 0 when it started;
// otherwise qv_error says why (2: the view is larger than memory allows).
EMSCRIPTEN_KEEPALIVE int qv_start(int width, int height, double seed, double frames,
                                  int preview, int config, int antialias, int trace)
{
    Page& page = Current();
    if (page.module == nullptr) {
        page.error = "the module is not loaded";
        return 1;
    }
    page.output = std::make_unique<host::WebOutput>(width, height, antialias != 0);
    // 2: too large for the memory the page can have; a smaller one may do.
    if (!page.output->Open(&page.error))
        return 2;
    if (trace != 0) {
        page.traceFile = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, KeepTrace, nullptr, nullptr});
        if (page.traceFile == nullptr || std::setvbuf(page.traceFile, nullptr, _IOFBF, 1 << 16) != 0) {
            page.error = "cannot keep a trace";
            return 1;
        }
        page.trace = std::make_unique<kit::Trace>(page.traceFile);
    }
    page.saver.reset(page.module->Instantiate(&page.message, &page.error));
    if (page.saver == nullptr)
        return 1;

    host::RunRequest request;
    if (seed >= 0)
        request.seed = int64_t(seed);
    request.frames = frames >= 0 ? int64_t(frames) : -1;
    request.preview = preview != 0;
    page.settings = host::RunSettingsFor(request);
    page.settings.hostPaced = true;
    page.settings.trace = page.trace.get();

    if (config != 0) {
        page.panel = std::make_unique<host::PanelRun>(page.saver.get(), page.output->Buffer(),
                                                      page.settings);
        page.panel->Start();
        PaintPanel(page);
        return 0;
    }
    page.run = std::make_unique<host::SaverRun>(page.saver.get(), *page.output, page.settings,
                                                 page.output->ClockAhead());
    if (!page.run->Start(&page.error))
        return 1;
    page.running = true;
    return 0;
}

// Draws the next frame; the number of boxes it changed (qv_boxes, of the
// picture at qv_pixels), -1 when the run has ended.
EMSCRIPTEN_KEEPALIVE int qv_frame()
{
    Page& page = Current();
    if (!page.running)
        return page.output != nullptr ? page.output->TakeShown() : 0;
    if (!page.run->Step(&page.error)) {
        page.running = false;
        page.run->Stop();
        return -1;
    }
    // The frames asked for are drawn: the saver stops, the picture stays.
    if (page.run->Finished()) {
        page.running = false;
        page.run->Stop();
    }
    return page.output->TakeShown();
}

// The canvas is now width x height. A running saver follows on its next
// frame; otherwise the picture is resized now (what fits stays) and the
// panel painted again. The boxes to show, as qv_frame.
EMSCRIPTEN_KEEPALIVE int qv_resize(int width, int height)
{
    Page& page = Current();
    if (page.output == nullptr)
        return 0;
    if (page.running) {
        page.output->RequestResize(width, height);
        return 0;
    }
    if (!page.output->Resize(width, height))
        return 0;
    if (page.panel != nullptr) {
        page.panel->Resize(width, height);
        PaintPanel(page);
    }
    return page.output->TakeShown();
}

EMSCRIPTEN_KEEPALIVE int qv_width()
{
    Page& page = Current();
    return page.output != nullptr ? page.output->Buffer().Width() : 0;
}

EMSCRIPTEN_KEEPALIVE int qv_height()
{
    Page& page = Current();
    return page.output != nullptr ? page.output->Buffer().Height() : 0;
}

// The picture, R, G, B, A bytes, rows qv_stride bytes apart.
EMSCRIPTEN_KEEPALIVE const unsigned char* qv_pixels()
{
    return Current().output->Pixels();
}

EMSCRIPTEN_KEEPALIVE int qv_stride()
{
    return Current().output->Stride();
}

EMSCRIPTEN_KEEPALIVE const int32* qv_boxes()
{
    return Current().output->Boxes();
}

// Ends the saver (or panel); the picture stays on the canvas.
EMSCRIPTEN_KEEPALIVE void qv_stop()
{
    Page& page = Current();
    if (page.running) {
        page.running = false;
        page.run->Stop();
    }
    page.panel.reset();
}

// The trace so far, as JSON Lines; empty when not tracing.
EMSCRIPTEN_KEEPALIVE const char* qv_trace()
{
    Page& page = Current();
    if (page.traceFile == nullptr)
        return "";
    std::fflush(page.traceFile);
    return page.traceText.c_str();
}

// 1 once the trace has stopped keeping lines.
EMSCRIPTEN_KEEPALIVE int qv_trace_stopped()
{
    Page& page = Current();
    if (page.traceFile != nullptr)
        std::fflush(page.traceFile);
    return page.traceStopped ? 1 : 0;
}

}  // extern "C"
