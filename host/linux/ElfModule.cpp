#include "host/linux/ElfModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "host/posix/OpenedModule.h"
#include "tools/Elf.h"
#include "tools/FileIo.h"
#include "tools/Values.h"

namespace host {

namespace {

std::string ProgramDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string full(path);
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

}  // namespace

std::string DefaultModulePath()
{
    const std::string here = ProgramDirectory();
    const std::vector<std::string> candidates = {
        here + "/../add-ons/Quorvels",                  // build tree
        here + "/../lib/quorvels/add-ons/Quorvels",     // installed program
        here + "/../../lib/quorvels/add-ons/Quorvels",  // installed hack in libexec/xscreensaver
    };
    for (const std::string& candidate : candidates) {
        char resolved[PATH_MAX];
        if (access(candidate.c_str(), R_OK) == 0)
            return realpath(candidate.c_str(), resolved) != nullptr ? resolved : candidate;
    }
    return candidates.front();
}

std::unique_ptr<Module> LoadModuleFile(const std::string& path, std::string* error)
{
    const std::string shown = rsrc::Printable(path);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot find module " + shown;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "module " + shown + " is not a file";
        return nullptr;
    }
    // The loader trusts the file's headers: a truncated or damaged module
    // would crash it, so the file is checked before it is mapped, once, as
    // it is read. Only a file whose first bytes did not pass (or were the
    // whole file) is checked here, whole, for the reason.
    rsrc::Bytes bytes;
    std::string why;
    bool checked = false;
    auto loadable = [&checked](const uint8_t* data, uint64_t size) {
        rsrc::CheckLoadable(data, size, rsrc::ThisMachine());
        checked = true;
    };
    if (!rsrc::ReadFile(path, &bytes, &why, rsrc::ReadAs::Module, nullptr, loadable)) {
        *error = "cannot load module " + why;
        return nullptr;
    }
    if (!checked) {
        try {
            rsrc::CheckLoadable(bytes.data(), bytes.size(), rsrc::ThisMachine());
        } catch (const rsrc::FormatError& e) {
            *error = "cannot load module " + shown + ": " + e.what();
            return nullptr;
        }
    }
    // dlopen only searches the library path for names without a slash.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load module " + shown + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle, "instantiate_screen_saver");
    if (symbol == nullptr) {
        dlclose(handle);
        *error = "cannot find instantiate_screen_saver in " + shown;
        return nullptr;
    }
    auto factory = reinterpret_cast<Module::Factory>(symbol);
    return std::make_unique<OpenedModule>(shown, handle, factory);
}

}  // namespace host
