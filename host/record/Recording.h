// Recording a run. The encoders live in a library of their own,
// libquorvels_record.so beside the kit's, loaded only when a run is recorded:
// FFmpeg's libraries and all they need would otherwise load with every run.
#pragma once

#include <memory>
#include <string>

#include "host/Options.h"
#include "host/Output.h"

namespace host {

// The output wrapped in a recorder; nullptr with a one-line reason (an
// unknown extension, a codec this machine lacks, the library missing).
std::unique_ptr<Output> AddRecording(std::unique_ptr<Output> output, const Options& options,
                                     const char* program, std::string* error);

// The same, in the library itself.
std::unique_ptr<Output> MakeRecording(std::unique_ptr<Output> output, const Options& options,
                                      const char* program, std::string* error);

}  // namespace host
