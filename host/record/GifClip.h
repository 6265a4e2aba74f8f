// A GIF with one palette made from the clip's own colours: the frames wait
// in a temporary file while a first pass counts their colours, and a second
// pass maps them onto the palette and encodes them. Runs faster than 50
// frames a second keep 50 of them a second, each shown for two hundredths.
#pragma once

#include <memory>

#include "host/record/ClipWriter.h"

namespace host::record {

std::unique_ptr<ClipWriter> MakeGifWriter(const ClipSettings& settings);

}  // namespace host::record
