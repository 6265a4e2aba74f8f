#include "host/Output.h"

namespace host {

Output::~Output()
{
}

}  // namespace host
