// The face on Windows: a resource of the program itself.
#include <windows.h>

#include "kit/cairo/embedded/CarriedFace.h"
#include "kit/win/FontResource.h"

namespace kit::cairo {

CarriedFace Carried()
{
    CarriedFace carried;
    carried.name = "DejaVuSans.ttf (built in)";
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(QUORVELS_FONT_RESOURCE), RT_RCDATA);
    HGLOBAL loaded = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = resource != nullptr ? SizeofResource(nullptr, resource) : 0;
    if (bytes == nullptr || size == 0) {
        carried.problem = "no font found: the program carries no face";
        return carried;
    }
    // A resource stays mapped as long as the program runs.
    carried.bytes = static_cast<const unsigned char*>(bytes);
    carried.size = size;
    return carried;
}

}  // namespace kit::cairo
