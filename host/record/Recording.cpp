#include "host/record/Recording.h"

#include <dlfcn.h>

namespace host {

std::unique_ptr<Output> AddRecording(std::unique_ptr<Output> output, const Options& options,
                                     const char* program, std::string* error)
{
    using Add = Output* (*)(Output*, const Options*, const char*, std::string*);
    // Found through the host's own library path, like the kit; kept loaded,
    // as its encoders' threads and buffers live until the process ends.
    void* library = dlopen("libquorvels_record.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
