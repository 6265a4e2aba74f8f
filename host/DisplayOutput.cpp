#include "host/DisplayOutput.h"

namespace host {

std::unique_ptr<Output> MakeDisplayOutput(const Options&, std::string* error)
{
    *error = "this build has no display output; use --headless";
    return nullptr;
}

}  // namespace host
