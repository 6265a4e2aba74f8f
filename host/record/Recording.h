// Recording a run. The encoders live in a library of their own,
// libquorvels_record.so beside the kit's, loaded only when a run is recorded:
// FFmpeg's libraries and all they need would otherwise load with every run.
// The host keeps the recording itself (the queue, the encoder thread); the
// library only encodes, behind the C table in ClipLibrary.h.
#pragma once

#include <memory>
#include <string>

#include "host/linux/Options.h"
#include "host/core/Output.h"
#include "host/record/ClipLibrary.h"

namespace host {

// The recorder library's table, loaded once; nullptr with a one-line reason
// (the library missing, or of another version).
const quorvels_clip_library* LoadClipLibrary(std::string* error);

// The output wrapped in a recorder; nullptr with a one-line reason (an
// unknown extension, a codec this machine lacks, a size the format cannot
// take, the library missing).
std::unique_ptr<Output> AddRecording(std::unique_ptr<Output> output, const Options& options,
                                     const char* program, std::string* error);

// After a run on a display failed: the clip of what was recorded up to then,
// put in place, and said tells its fate. False (nothing to say) when output
// does not record, recorded nothing, or its recording is what failed.
bool KeepRecording(Output& output, std::string* said);

}  // namespace host
