#include "host/record/Recording.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "kit/RetraceSource.h"

namespace host {

std::unique_ptr<Output> AddRecording(std::unique_ptr<Output> output, const Options& options,
                                     const char* program, std::string* error)
{
    using Add = Output* (*)(Output*, const Options*, const char*, std::string*);
    // Beside the kit's libraries, wherever those were found (built or
    // installed); kept loaded, as its encoders' threads and buffers live
    // until the process ends.
    std::string path = "libquorvels_record.so";
    Dl_info kit;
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
    if (path.find('/') != std::string::npos && stat(path.c_str(), &file) != 0 && errno == ENOENT) {
        *error = "cannot record without the recorder: install the package quorvels-recorder";
        return nullptr;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    Add add = library != nullptr
                  ? reinterpret_cast<Add>(dlsym(library, "quorvels_add_recording"))
                  : nullptr;
    if (add == nullptr) {
        const char* why = dlerror();
        *error = std::string("cannot record: ") + (why != nullptr ? why : "no recorder");
        return nullptr;
    }
    return std::unique_ptr<Output>(add(output.release(), &options, program, error));
}

}  // namespace host
