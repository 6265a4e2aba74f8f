// The library's side of the C boundary: each call turns the C types into the
// writers' own and every failure into a terminated line.
#include "host/record/ClipLibrary.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "host/record/ClipFormat.h"
#include "host/record/ClipWriter.h"

// What the C side holds as an opaque pointer; deleting it destroys the writer with it.
struct quorvels_clip {
    std::unique_ptr<host::record::ClipWriter> writer;
};

namespace {

using namespace host::record;

// Returns 0, the boundary's failure value, so callers can return its result directly. A long
// reason is cut to fit: with size 8, seven bytes and the terminator. The check for size 0 also
// keeps size - 1 from wrapping round.
int Fail(const std::string& reason, char* error, size_t size)
{
    if (error != nullptr && size > 0) {
        const size_t length = std::min(reason.size(), size - 1);
        std::memcpy(error, reason.data(), length);
        error[length] = '\0';
    }
    return 0;
}

// Nothing may throw across the boundary.
template <typename Call>
auto Guarded(Call call, char* error, size_t size) -> decltype(call())
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        Fail("out of memory", error, size);
    } catch (const std::exception& e) {
        Fail(e.what(), error, size);
    }
    // Reached only after an exception: the empty braces become 0 for the int calls and a null
    // pointer for Begin, which is failure in both cases.
    return {};
}

int Format(const char* path, quorvels_clip_format* out, char* error, size_t size)
{
    return Guarded(
        [&] {
            ClipFormat format;
            std::string why;
            // CanWrite runs only once FormatFor has filled format, and why comes from whichever of
            // them failed.
            if (!FormatFor(path, &format, &why) || !CanWrite(format, &why))
                return Fail(why, error, size);
            // strncpy adds no terminator when it fills its count, so the zeroed last byte ends a
            // name cut to 47 characters.
            std::memset(out, 0, sizeof *out);
            std::strncpy(out->name, format.name, sizeof out->name - 1);
            out->even_sides = format.evenSides;
            out->max_side = format.maxSide;
            out->max_pixels = format.maxPixels;
            return 1;
        },
        error, size);
}

quorvels_clip* Begin(const char* path, const quorvels_clip_settings* settings, FILE* file,
                     char* error, size_t size)
{
    return Guarded(
        [&]() -> quorvels_clip* {
            ClipFormat format;
            std::string why;
            // CanWrite is not asked here; a caller who wants its answer before starting calls
            // Format first.
            if (!FormatFor(path, &format, &why)) {
                Fail(why, error, size);
                return nullptr;
            }
            ClipSettings clip;
            clip.width = settings->width;
            clip.height = settings->height;
            clip.rate = settings->rate;
            clip.live = settings->live != 0;
            clip.path = path;
            // Owned here until release, so a failed or throwing Begin destroys the clip and its
            // writer on the way out.
            auto made = std::make_unique<quorvels_clip>();
            made->writer = MakeClipWriter(format, clip);
            if (!made->writer->Begin(file, &why)) {
                Fail(why, error, size);
                return nullptr;
            }
            return made.release();
        },
        error, size);
}

int Add(quorvels_clip* clip, const quorvels_clip_frame* frame, int64_t index, char* error,
        size_t size)
{
    return Guarded([&] {
        // The view borrows the caller's pixels, which must stay valid throughout the call.
        FrameView view{frame->pixels, frame->width, frame->height, frame->stride};
        std::string why;
        return clip->writer->Add(view, index, &why) ? 1 : Fail(why, error, size);
    }, error, size);
}

int Finish(quorvels_clip* clip, quorvels_clip_progress progress, void* context, char* error,
           size_t size)
{
    return Guarded([&] {
        std::string why;
        Progress told;
        // Without a callback told stays empty, which writers must test before calling. Otherwise
        // the lambda puts context first, as the C signature has it.
        if (progress != nullptr)
            told = [=](int64_t done, int64_t total) { progress(context, done, total); };
        return clip->writer->Finish(told, &why) ? 1 : Fail(why, error, size);
    }, error, size);
}

void Free(quorvels_clip* clip)
{
    delete clip;
}

// Filled by position, so the order must follow the struct's fields in ClipLibrary.h.
const quorvels_clip_library kLibrary = {
    QUORVELS_CLIP_VERSION, sizeof(quorvels_clip_library), Format, Begin, Add, Finish, Free,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const quorvels_clip_library*
quorvels_clip_library_get(uint32_t version)
{
    return version == QUORVELS_CLIP_VERSION ? &kLibrary : nullptr;
}
