/*
 * Keeps one XImage of 32-bit pixels and sends rectangles of it to a drawable. Resize has to
 * succeed first: it puts the pixels in a System V shared-memory segment if it can, and in heap
 * memory otherwise. CopyFrom then fills the pixels and Put sends them. fShmAttached records which
 * kind of image is held, and so decides how Put sends it and how Release frees it.
 */
#include "host/X11Image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Looks at the lowest-addressed byte of a 1: it holds the 1 on a little-endian machine and 0 on a
// big-endian one.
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

X11Image::X11Image(X11Connection& connection, Visual* visual, int depth)
    : fConnection(connection), fVisual(visual), fDepth(depth), fTryShm(connection.HasShm())
{
}

X11Image::~X11Image()
{
    Release();
}

void X11Image::Release()
{
    if (fImage == nullptr)
        return;
    Display* display = fConnection.Get();
    // Detaching is a request to the server, so a lost connection skips it; the local memory is
    // freed either way. XSync has the server handle the detach before the mapping goes.
    if (fShmAttached) {
        if (!fConnection.Lost()) {
            XShmDetach(display, &fShm);
            XSync(display, False);
        }
        // For a shared image this frees only the structure; the pixels belong to the segment and
        // go with shmdt.
        XDestroyImage(fImage);
        shmdt(fShm.shmaddr);
        fShmAttached = false;
    } else {
        XDestroyImage(fImage);  // frees the pixels too
    }
    fImage = nullptr;
    fBusy = false;
    fWidth = fHeight = 0;
}

bool X11Image::Resize(int32 width, int32 height, std::string* error)
{
    Release();
    Display* display = fConnection.Get();
    if (fTryShm) {
        fImage = XShmCreateImage(display, fVisual, unsigned(fDepth), ZPixmap, nullptr, &fShm,
                                 unsigned(width), unsigned(height));
        if (fImage != nullptr && fImage->bits_per_pixel == 32) {
            fShm.shmid = shmget(IPC_PRIVATE, size_t(fImage->bytes_per_line) * size_t(height),
                                IPC_CREAT | 0600);
            void* address = fShm.shmid >= 0 ? shmat(fShm.shmid, nullptr, 0) : (void*)-1;
            if (address != (void*)-1) {
                fShm.shmaddr = fImage->data = static_cast<char*>(address);
                fShm.readOnly = False;
                // A server that refuses the segment says so with an X error, not through the
                // return value, so the attach runs inside a trap.
                fConnection.BeginTrap();
                XShmAttach(display, &fShm);
                X11Error failed = fConnection.EndTrap();
                // Gone once both sides let go, even if we are killed.
                shmctl(fShm.shmid, IPC_RMID, nullptr);
                if (failed.code == 0) {
                    fShmAttached = true;
                } else {
                    shmdt(address);
                    fImage->data = nullptr;
                }
            } else if (fShm.shmid >= 0) {
                shmctl(fShm.shmid, IPC_RMID, nullptr);
            }
        }
        // Every way shared memory can fail ends here. Clearing fTryShm sends later calls straight
        // to the heap image.
        if (!fShmAttached) {
            // A server that cannot reach our memory (remote) gets plain puts.
            if (fImage != nullptr)
                XDestroyImage(fImage);
            fImage = nullptr;
            fTryShm = false;
        }
    }
    if (fImage == nullptr) {
        fImage = XCreateImage(display, fVisual, unsigned(fDepth), ZPixmap, 0, nullptr,
                              unsigned(width), unsigned(height), 32, 0);
        if (fImage != nullptr) {
            // The pixels come from calloc because XDestroyImage releases them with free.
            fImage->data = static_cast<char*>(
                std::calloc(size_t(fImage->bytes_per_line) * size_t(height), 1));
            if (fImage->data == nullptr) {
                XDestroyImage(fImage);
                fImage = nullptr;
            }
        }
    }
    if (fImage == nullptr || fImage->bits_per_pixel != 32) {
        Release();
        *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                 " image for the display";
        return false;
    }
    // Our words are native-endian; Xlib swaps plain puts for a server that
    // differs. Shared memory only works locally, where the orders agree.
    if (!fShmAttached)
        fImage->byte_order = NativeByteOrder();
    fWidth = width;
    fHeight = height;
    return true;
}

unsigned char* X11Image::Pixels() const
{
    return fImage != nullptr ? reinterpret_cast<unsigned char*>(fImage->data) : nullptr;
}

int X11Image::BytesPerLine() const
{
    return fImage != nullptr ? fImage->bytes_per_line : 0;
}

void X11Image::CopyFrom(const unsigned char* data, int32 stride, const kit::PixelBox& box)
{
    if (fImage == nullptr || box.Empty())
        return;
    // Four bytes a pixel. The bottom row is included: top 2 and bottom 4 copy three rows.
    const size_t bytes = size_t(box.Width()) * 4;
    for (int32 y = box.top; y <= box.bottom; y++) {
        std::memcpy(fImage->data + size_t(y) * size_t(fImage->bytes_per_line) + size_t(box.left) * 4,
                    data + size_t(y) * size_t(stride) + size_t(box.left) * 4, bytes);
    }
}

void X11Image::Put(Drawable drawable, GC gc, const kit::PixelBox& box)
{
    if (fImage == nullptr || box.Empty() || fConnection.Lost())
        return;
    Display* display = fConnection.Get();
    if (fShmAttached) {
        // True asks for a completion event. The server reads the segment after this call returns,
        // so the image stays busy until ShmDone; XPutImage below copies the pixels into the
        // request and leaves nothing pending.
        XShmPutImage(display, drawable, gc, fImage, box.left, box.top, box.left, box.top,
                     unsigned(box.Width()), unsigned(box.Height()), True);
        fBusy = true;
    } else {
        XPutImage(display, drawable, gc, fImage, box.left, box.top, box.left, box.top,
                  unsigned(box.Width()), unsigned(box.Height()));
    }
}

}  // namespace host
