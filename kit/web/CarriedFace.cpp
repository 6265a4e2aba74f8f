// The face in the browser: a file of the page's own file system, embedded in
// the page when it is built (the DejaVu Sans the Linux build finds through
// fontconfig, cut down to the scripts a saver's text is likely to use).
#include "kit/cairo/embedded/CarriedFace.h"

namespace kit::cairo {

CarriedFace Carried()
{
    static const char* const kFaceFile = "/fonts/DejaVuSans.ttf";
    CarriedFace carried;
    carried.path = kFaceFile;
    carried.name = kFaceFile;
    return carried;
}

}  // namespace kit::cairo
