// A module the platform's loader opened (dlopen): the handle is closed when
// the module is let go of. Linux files and browser side modules alike.
#pragma once

#include <dlfcn.h>

#include <string>

#include "host/core/Module.h"

namespace host {

class OpenedModule final : public Module {
public:
    // name: as messages show it; handle: from dlopen, owned from now on.
    OpenedModule(const std::string& name, void* handle, Factory factory)
        : fName(name), fHandle(handle), fFactory(factory)
    {
    }
    ~OpenedModule() override { dlclose(fHandle); }
    OpenedModule(const OpenedModule&) = delete;
    OpenedModule& operator=(const OpenedModule&) = delete;

    const std::string& Name() const override { return fName; }
    Factory SaverFactory() const override { return fFactory; }

private:
    std::string fName;
    void* fHandle;
    Factory fFactory;
};

}  // namespace host
