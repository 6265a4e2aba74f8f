#include "host/x11/X11Pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace host {

namespace {

int NativeByteOrder()
{
    const uint32 probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? LSBFirst : MSBFirst;
}

}  // namespace

bool DirectVisual(const Visual* visual, int depth)
{
    return visual != nullptr && (depth == 24 || depth == 32) && visual->c_class == TrueColor &&
           visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff;
}

X11Pixels::X11Pixels(X11Connection& connection, Visual* visual, int depth)
    : fConnection(connection), fVisual(visual), fDepth(depth), fTryShm(connection.HasShm())
{
}

X11Pixels::~X11Pixels()
{
    while (!fSegments.empty())
        Release(fSegments.back()->pixels);
}

unsigned char* X11Pixels::Allocate(int32 width, int32 height, int32 stride)
{
    if (!fTryShm)
        return nullptr;
    Display* display = fConnection.Get();
    auto owned = std::make_unique<Segment>();
    Segment& segment = *owned;
    segment.image = XShmCreateImage(display, fVisual, unsigned(fDepth), ZPixmap, nullptr,
                                    &segment.info, unsigned(width), unsigned(height));
    if (segment.image == nullptr)
        return nullptr;
    if (segment.image->bits_per_pixel != 32 || segment.image->bytes_per_line != stride) {
        XDestroyImage(segment.image);
        return nullptr;
    }
    // The trap's first round trip comes before the segment exists: from
    // shmget to IPC_RMID there is only the one that proves the server attached.
    fConnection.BeginTrap();
    segment.info.shmid = shmget(IPC_PRIVATE, size_t(stride) * size_t(height), IPC_CREAT | 0600);
    void* address = segment.info.shmid >= 0 ? shmat(segment.info.shmid, nullptr, 0) : (void*)-1;
    if (address != (void*)-1) {
        segment.info.shmaddr = segment.image->data = static_cast<char*>(address);
        segment.info.readOnly = True;
        XShmAttach(display, &segment.info);
    }
    bool attached = fConnection.EndTrap().code == 0 && address != (void*)-1;
    // Gone once both sides let go, even if we are killed.
    if (segment.info.shmid >= 0)
        shmctl(segment.info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // A server that cannot reach our memory (remote) gets plain puts.
        if (address != (void*)-1)
            shmdt(address);
        XDestroyImage(segment.image);
        fTryShm = false;
        return nullptr;
    }
    segment.pixels = static_cast<unsigned char*>(address);
    fSegments.push_back(std::move(owned));
    return segment.pixels;
}

void X11Pixels::Release(unsigned char* pixels)
{
    for (size_t i = 0; i < fSegments.size(); i++) {
        Segment& segment = *fSegments[i];
        if (segment.pixels != pixels)
            continue;
        // Requests run in order: puts made before the detach still read it.
        if (!fConnection.Lost())
            XShmDetach(fConnection.Get(), &segment.info);
        XDestroyImage(segment.image);  // the image only; the memory is the segment
        shmdt(segment.info.shmaddr);
        fSegments.erase(fSegments.begin() + long(i));
        return;
    }
}

bool X11Pixels::Shared(const unsigned char* pixels) const
{
    for (const auto& segment : fSegments) {
        if (segment->pixels == pixels)
            return true;
    }
    return false;
}

void X11Pixels::Put(Drawable drawable, GC gc, const unsigned char* pixels, int32 width,
                    int32 height, int32 stride, const kit::PixelBox& box, int x, int y)
{
    if (box.Empty() || fConnection.Lost())
        return;
    Display* display = fConnection.Get();
    for (const auto& segment : fSegments) {
        if (segment->pixels == pixels) {
            XShmPutImage(display, drawable, gc, segment->image, box.left, box.top, x, y,
                         unsigned(box.Width()), unsigned(box.Height()), True);
            fBusy = true;
            return;
        }
    }
    XImage* image = XCreateImage(display, fVisual, unsigned(fDepth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<unsigned char*>(pixels)),
                                 unsigned(width), unsigned(height), 32, stride);
    if (image == nullptr)
        return;
    // Our words are native-endian; Xlib swaps them for a server that differs.
    image->byte_order = NativeByteOrder();
    XPutImage(display, drawable, gc, image, box.left, box.top, x, y, unsigned(box.Width()),
              unsigned(box.Height()));
    image->data = nullptr;  // not ours to free
    XDestroyImage(image);
}

}  // namespace host
