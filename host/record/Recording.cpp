/*
 * Puts a recorder around a run's output and, after a display run fails, decides whether its clip
 * is kept. AddRecording gets the encoder library's function table through LoadClipLibrary, asks it
 * for the format of the requested path, checks the size as far as it is known, and returns a
 * RecordingOutput that owns the original output. KeepRecording later finds that same wrapper
 * behind the plain Output. Setup failures come back as nullptr with the reason in error.
 */
#include "host/record/Recording.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/record/RecordingOutput.h"
#include "kit/RetraceSource.h"
#include "tools/Values.h"

namespace host {

const quorvels_clip_library* LoadClipLibrary(std::string* error)
{
    // Beside the kit's libraries, wherever those were found (built or
    // installed); kept loaded, as its encoders' threads and buffers live
    // until the process ends.
    std::string path = "libquorvels_record.so";
    Dl_info kit;
    // dladdr names the shared object that holds a kit function, so /opt/q/lib/libkit.so yields
    // /opt/q/lib/libquorvels_record.so. Without a slash the bare name stays, and dlopen searches
    // for it in its usual places.
    if (dladdr(reinterpret_cast<void*>(&kit::SetRetraceSource), &kit) != 0 &&
        kit.dli_fname != nullptr) {
        const std::string beside = kit.dli_fname;
        const size_t slash = beside.rfind('/');
        if (slash != std::string::npos)
            path = beside.substr(0, slash + 1) + path;
    }
    // Packaged apart from the saver, so that drawing alone does not pull in
    // FFmpeg: name what to install rather than the file dlopen missed.
    struct stat file;
    // Only a path with a slash is tested, since a bare name is not looked up in the current
    // directory. Errors other than ENOENT go on to dlopen, which gives its own reason.
    if (path.find('/') != std::string::npos && stat(path.c_str(), &file) != 0 && errno == ENOENT) {
        *error = "cannot record without the recorder: install the package quorvels-recorder";
        return nullptr;
    }
    using Get = const quorvels_clip_library* (*)(uint32_t);
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the middle
    // of a run.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    Get get = library != nullptr ? reinterpret_cast<Get>(dlsym(library, "quorvels_clip_library_get"))
                                 : nullptr;
    if (get == nullptr) {
        // Covers a failed dlopen and a failed dlsym alike. dlerror clears its message when read,
        // so it is called once and the result held.
        const char* why = dlerror();
        *error = std::string("cannot record: ") + (why != nullptr ? rsrc::Printable(why) : "no recorder");
        return nullptr;
    }
    const quorvels_clip_library* table = get(QUORVELS_CLIP_VERSION);
    // Checked before any function pointer in the table is used; the size also catches a layout
    // that changed while the version number did not.
    if (table == nullptr || table->version != QUORVELS_CLIP_VERSION ||
        table->size != sizeof(quorvels_clip_library)) {
        *error = "cannot record: " + rsrc::Printable(path) + " is not of this saverhost's version " +
                 std::to_string(QUORVELS_CLIP_VERSION);
        return nullptr;
    }
    return table;
}

std::unique_ptr<Output> AddRecording(std::unique_ptr<Output> output, const Options& options,
                                     const char* program, std::string* error)
{
    const quorvels_clip_library* library = LoadClipLibrary(error);
    if (library == nullptr)
        return nullptr;
    quorvels_clip_format format;
    char reason[512];
    if (library->format(options.record.c_str(), &format, reason, sizeof reason) == 0) {
        *error = reason;
        return nullptr;
    }
    const std::string what = "cannot record to '" + rsrc::Printable(options.record) + "': ";
    // An unset size is 0x0 and passes as even; 641x480 is refused rather than rounded, because the
    // user asked for exactly that.
    if (format.even_sides && (options.recordWidth % 2 != 0 || options.recordHeight % 2 != 0)) {
        *error = "bad --record-size " + std::to_string(options.recordWidth) + "x" +
                 std::to_string(options.recordHeight) + ": " + format.name +
                 " needs an even width and height";
        return nullptr;
    }
    // Sizes known now are checked now; a window's, once it is open.
    int64 width = options.recordWidth, height = options.recordHeight;
    if (width == 0 && options.mode == Mode::Headless) {
        width = ClipSide(format, options.width);
        height = ClipSide(format, options.height);
    }
    std::string why;
    // A window without a requested size still has width 0 here, so it skips this check and
    // RecordingOutput::Open makes it.
    if (width > 0 && !ClipSizeFits(format, width, height, &why)) {
        *error = what + why;
        return nullptr;
    }
    RecordSettings settings;
    settings.path = options.record;
    settings.width = options.recordWidth;
    settings.height = options.recordHeight;
    settings.from = options.recordFrom;
    settings.live = options.mode != Mode::Headless;
    settings.program = program;
    // The table is passed by reference and outlives the output, as the library is never unloaded.
    return std::make_unique<RecordingOutput>(std::move(output), *library, format, settings);
}

bool KeepRecording(Output& output, std::string* said)
{
    // A recording that failed has said why; one with nothing in it keeps nothing.
    auto* recording = dynamic_cast<RecordingOutput*>(&output);
    if (recording == nullptr || recording->HasFailed() || recording->Recorded() == 0)
        return false;
    std::string why;
    // True even when keeping fails: said then carries the reason, and the return value only means
    // there is something to tell.
    if (!recording->Keep(&why)) {
        *said = why;
        return true;
    }
    *said = "kept the " + std::to_string(recording->Recorded()) + " frames recorded until then";
    return true;
}

}  // namespace host
