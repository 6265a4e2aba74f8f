/*
 * Answers an info request with one line on standard error and status 2.
 */
#include "host/Info.h"

#include <cstdio>

namespace host {

int ShowInfo(const std::string& path, const char* program)
{
    std::fprintf(stderr, "%s: --info is not available yet for %s\n", program, path.c_str());
    return 2;
}

}  // namespace host
