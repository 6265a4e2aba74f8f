// An animated, lossless WebP through libwebp's animation encoder.
#pragma once

#include <memory>

#include "host/record/ClipWriter.h"

namespace host::record {

std::unique_ptr<ClipWriter> MakeWebpWriter(const ClipSettings& settings);

}  // namespace host::record
