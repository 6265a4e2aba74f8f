/*
 * LoadSideModule parks the path and the callback in sPending, because Emscripten's two callbacks
 * are plain functions that get only a file name. Compiled or NotCompiled picks them up there, and
 * success or failure ends in Finish, which empties the slot and reports through done.
 */
#include "host/web/SideModule.h"

#include <dlfcn.h>
#include <emscripten.h>

#include "host/posix/OpenedModule.h"

namespace host {

namespace {

struct Pending {
    std::string path;
    std::function<void(std::unique_ptr<Module>, const std::string&)> done;
};

// One load at a time: the page loads its one module once.
Pending* sPending = nullptr;

// Needs a load in sPending. The slot is cleared before done runs, so done may start another load;
// the Pending itself lives until done returns.
void Finish(std::unique_ptr<Module> module, const std::string& why)
{
    std::unique_ptr<Pending> pending(sPending);
    sPending = nullptr;
    pending->done(std::move(module), why);
}

void Compiled(const char*)
{
    // A reference into *sPending, which Finish frees: messages and the module are built from it
    // before Finish is entered.
    const std::string& path = sPending->path;
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        const char* why = dlerror();
        Finish(nullptr, "cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
        return;
    }
    void* symbol = dlsym(handle, "instantiate_screen_saver");
    if (symbol == nullptr) {
        dlclose(handle);
        Finish(nullptr, "cannot find instantiate_screen_saver in " + path);
        return;
    }
    Finish(std::make_unique<OpenedModule>(path, handle, reinterpret_cast<Module::Factory>(symbol)), "");
}

void NotCompiled(const char*)
{
    Finish(nullptr, "cannot compile " + sPending->path);
}

}  // namespace

void LoadSideModule(const std::string& path,
                    std::function<void(std::unique_ptr<Module>, const std::string&)> done)
{
    if (sPending != nullptr) {
        done(nullptr, "a module is already loading");
        return;
    }
    sPending = new Pending{path, std::move(done)};
    // The file system's preload step compiles .so files and keeps the result
    // where dlopen looks first.
    if (emscripten_run_preload_plugins(path.c_str(), Compiled, NotCompiled) != 0)
        Finish(nullptr, "the page holds no module at " + path);
}

}  // namespace host
