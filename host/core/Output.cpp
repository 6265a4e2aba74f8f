#include "host/core/Output.h"

namespace host {

Output::~Output()
{
}

}  // namespace host
