// The face a program carries in itself, where the system's fonts cannot be
// relied on, reached as the platform keeps it: bytes in memory (a resource
// of the .scr) or a file FreeType reads (one of the page's own file system).
#pragma once

#include <cstddef>
#include <string>

namespace kit::cairo {

struct CarriedFace {
    const unsigned char* bytes = nullptr;  // kept for good
    std::size_t size = 0;
    const char* path = nullptr;            // where there are no bytes; kept for good
    std::string name;                      // what the face is called where it is asked for
    std::string problem;                   // neither: why
};
CarriedFace Carried();

}  // namespace kit::cairo
