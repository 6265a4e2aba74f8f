// saverhost --info: what the host and the file system see of a module file.
#pragma once

#include <string>

namespace host {

// Prints to standard output; returns the exit status.
int ShowInfo(const std::string& path, const char* program);

}  // namespace host
