/*
 * Keeps a small pool of frame buffers and copies into the chosen one just the pixels it lacks.
 * Reset sets the size, Miss adds a changed region to what every buffer still owes, and Take
 * settles that for the first idle buffer, or for one that Add makes, and marks it busy. The
 * compositor's release event, or Release, clears the mark. A change must reach Miss before the
 * Take that is to show it.
 */
#include "host/wayland/ShmBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <wayland-client.h>

namespace host {

struct ShmBuffers::Buffer {
    wl_buffer* handle = nullptr;
    unsigned char* pixels = nullptr;
    size_t bytes = 0;
    bool mapped = false;  // shared memory, not plain
    bool busy = false;
    kit::DirtyRegion missing;

    ~Buffer()
    {
        if (handle != nullptr)
            wl_buffer_destroy(handle);
        if (mapped)
            munmap(pixels, bytes);
        else
            delete[] pixels;
    }
};

namespace {

// data is the Buffer given in Add; it lives on the heap behind a unique_ptr, so growth of the
// vector does not move it.
void OnRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffers::Buffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnRelease};

}  // namespace

ShmBuffers::ShmBuffers(wl_shm* shm) : fShm(shm)
{
}

ShmBuffers::~ShmBuffers()
{
}

void ShmBuffers::Reset(int32 width, int32 height)
{
    // Destroys busy buffers too, so pointers from Take and Handle end here.
    fBuffers.clear();
    fWidth = width;
    fHeight = height;
}

void ShmBuffers::Miss(const kit::DirtyRegion& region)
{
    for (auto& buffer : fBuffers)
        buffer->missing.Include(region);
}

bool ShmBuffers::Add(std::string* error)
{
    auto buffer = std::make_unique<Buffer>();
    buffer->bytes = size_t(Stride()) * size_t(fHeight);
    // The pool size is passed as an int32: 32768x16384 needs 2147483648 bytes, one more than fits.
    if (buffer->bytes > size_t(INT32_MAX)) {
        *error = "a " + std::to_string(fWidth) + "x" + std::to_string(fHeight) +
                 " frame is too large for a shared-memory buffer";
        return false;
    }
    if (fShm == nullptr) {
        buffer->pixels = new unsigned char[buffer->bytes]();
    } else {
        int fd = memfd_create("quorvels-frame", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(buffer->bytes)) != 0) {
            *error = std::string("cannot make shared memory for a frame: ") + std::strerror(errno);
            if (fd >= 0)
                close(fd);
            return false;
        }
        void* memory = mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            *error = std::string("cannot map shared memory for a frame: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        buffer->pixels = static_cast<unsigned char*>(memory);
        buffer->mapped = true;
        wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, int32_t(buffer->bytes));
        buffer->handle = wl_shm_pool_create_buffer(pool, 0, fWidth, fHeight, Stride(),
                                                   WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the memory; the pool and the descriptor are done.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(buffer->handle, &kBufferListener, buffer.get());
    }
    // Box edges are inclusive, and a new buffer lacks everything, so its first Take copies the
    // whole frame.
    buffer->missing.Include(kit::PixelBox{0, 0, fWidth - 1, fHeight - 1});
    fBuffers.push_back(std::move(buffer));
    return true;
}

ShmBuffers::Buffer* ShmBuffers::Take(const unsigned char* source, int32 stride,
                                     std::string* error)
{
    error->clear();
    if (fWidth <= 0 || fHeight <= 0)
        return nullptr;
    // The first idle buffer wins, so a further one is made only while the others are all busy.
    auto free = std::find_if(fBuffers.begin(), fBuffers.end(),
                             [](const auto& buffer) { return !buffer->busy; });
    Buffer* buffer = nullptr;
    if (free != fBuffers.end())
        buffer = free->get();
    else if (int(fBuffers.size()) < kMaxBuffers && Add(error))
        buffer = fBuffers.back().get();
    if (buffer == nullptr)
        return nullptr;

    const int32 own = Stride();
    for (const kit::PixelBox& wanted : buffer->missing) {
        // Clipping keeps the copy inside both source and buffer, which share one size, even if a
        // region given to Miss reaches past it.
        const kit::PixelBox box = wanted.Within(fWidth, fHeight);
        if (box.Empty())
            continue;
        kit::CopyPixels(source, stride, box, buffer->pixels, own, box.left, box.top);
        fCopied += box.Area();
    }
    // Cleared only once all is copied; from here the pixels are the compositor's until release.
    buffer->missing.Clear();
    buffer->busy = true;
    return buffer;
}

size_t ShmBuffers::Bytes() const
{
    size_t bytes = 0;
    for (const auto& buffer : fBuffers)
        bytes += buffer->bytes;
    return bytes;
}

wl_buffer* ShmBuffers::Handle(Buffer* buffer)
{
    return buffer->handle;
}

unsigned char* ShmBuffers::Pixels(Buffer* buffer)
{
    return buffer->pixels;
}

void ShmBuffers::Release(Buffer* buffer)
{
    buffer->busy = false;
}

}  // namespace host
