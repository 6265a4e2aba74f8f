// The browser's kind of module: a WebAssembly side module in the page's
// file system, compiled asynchronously (browsers refuse to compile it
// synchronously on the main thread), then opened with dlopen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/core/Module.h"

namespace host {

// Starts loading the side module at path; done gets the module, or nullptr
// and the reason. done runs later, from the browser's event loop.
void LoadSideModule(const std::string& path,
                    std::function<void(std::unique_ptr<Module>, const std::string&)> done);

}  // namespace host
