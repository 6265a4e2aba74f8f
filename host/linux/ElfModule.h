// The Linux kind of module: an ELF file, checked and then opened with dlopen.
#pragma once

#include <memory>
#include <string>

#include "host/core/Module.h"

namespace host {

// Loads path; nullptr with a one-line reason in error. The file is checked
// before the loader maps it, since the loader trusts its headers.
std::unique_ptr<Module> LoadModuleFile(const std::string& path, std::string* error);

// The Quorvels add-on next to this program, in the build tree or installed.
std::string DefaultModulePath();

}  // namespace host
