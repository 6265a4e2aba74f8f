/*
 * Supplies the memory that frames are drawn into and the buffers a Wayland compositor reads, and
 * keeps them in step. fCurrent is the buffer being drawn into; Drew records in every other buffer
 * what it now lacks, and CatchUp copies just that when a buffer is next needed. For each frame the
 * caller takes a buffer from ToShow, may lay a readout on it with Overlay, and reports it with
 * Shown, which marks it busy until the compositor releases it. Before drawing again it asks
 * Writable, which moves the drawing elsewhere if the buffer is still held. Plain memory stands in
 * when no shared buffer can be had.
 */
#include "host/wayland/ShmBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <wayland-client.h>

namespace host {

// One frame's memory and its state. The missing region is where this buffer lags behind the one
// drawn into; busy means the compositor may still be reading the pixels.
struct ShmBuffers::Buffer {
    wl_buffer* handle = nullptr;
    unsigned char* pixels = nullptr;
    size_t bytes = 0;
    bool shared = false;  // may be shown (shared memory, or a test's stand-in)
    bool mapped = false;  // shared memory, not plain
    bool owned = true;    // false: the frame buffer's own memory, adopted
    bool busy = false;
    kit::DirtyRegion missing;
    // What an overlay (the readout) covers, and the pixels it covered.
    kit::PixelBox under;
    std::vector<unsigned char> saved;

    // The handle goes first, so no release event can reach a Buffer that is gone. Adopted memory
    // is neither mapped nor owned, and is left alone.
    ~Buffer()
    {
        if (handle != nullptr)
            wl_buffer_destroy(handle);
        if (mapped)
            munmap(pixels, bytes);
        else if (owned)
            delete[] pixels;
    }
};

namespace {

void OnRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffers::Buffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnRelease};

// Edges are inclusive. Boxes that do not meet give right < left or bottom < top, so callers must
// test Empty() before using the result.
kit::PixelBox Intersection(const kit::PixelBox& a, const kit::PixelBox& b)
{
    return kit::PixelBox{std::max(a.left, b.left), std::max(a.top, b.top),
                         std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Takes the overlay off by copying the saved pixels back. They are packed without gaps, Width() *
// 4 bytes a row, unlike the frame's own stride.
void Restore(ShmBuffers::Buffer* buffer, int32 stride)
{
    const kit::PixelBox& under = buffer->under;
    if (under.Empty())
        return;
    const kit::PixelBox local{0, 0, under.Width() - 1, under.Height() - 1};
    kit::CopyPixels(buffer->saved.data(), under.Width() * 4, local, buffer->pixels, stride,
                    under.left, under.top);
    // Forgotten once restored, or a second call would put old pixels over newer drawing. This
    // relies on a default PixelBox being empty.
    buffer->under = kit::PixelBox{};
}

// Counts busy buffers and the current one too, since the limit is on how many exist.
template <typename Buffers>
int SharedCount(const Buffers& buffers)
{
    return int(std::count_if(buffers.begin(), buffers.end(),
                             [](const auto& buffer) { return buffer->shared; }));
}

}  // namespace

ShmBuffers::ShmBuffers(wl_shm* shm) : fShm(shm)
{
}

ShmBuffers::~ShmBuffers()
{
}

std::unique_ptr<ShmBuffers::Buffer> ShmBuffers::Make(bool shared, std::string* error)
{
    auto buffer = std::make_unique<Buffer>();
    buffer->shared = shared;
    buffer->bytes = size_t(Stride()) * size_t(fHeight);
    // A wl_shm pool takes its size as a signed 32-bit number. At 4 bytes a pixel, 32768x16384
    // needs 2147483648 bytes, one more than INT32_MAX, and is refused.
    if (fWidth <= 0 || fHeight <= 0 || buffer->bytes > size_t(INT32_MAX)) {
        *error = "a " + std::to_string(fWidth) + "x" + std::to_string(fHeight) +
                 " frame is too large for a shared-memory buffer";
        return nullptr;
    }
    // Without a wl_shm a buffer asked for as shared still gets plain, zeroed memory; shared stays
    // true but handle stays null.
    if (!shared || fShm == nullptr) {
        buffer->pixels = new (std::nothrow) unsigned char[buffer->bytes]();
        if (buffer->pixels == nullptr) {
            *error = "no memory for a " + std::to_string(fWidth) + "x" +
                     std::to_string(fHeight) + " frame";
            return nullptr;
        }
        return buffer;
    }
    int fd = memfd_create("quorvels-frame", MFD_CLOEXEC);
    // The message is built before the descriptor is closed, because close may change errno.
    if (fd < 0 || ftruncate(fd, off_t(buffer->bytes)) != 0) {
        *error = std::string("cannot make shared memory for a frame: ") + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        *error = std::string("cannot map shared memory for a frame: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    buffer->pixels = static_cast<unsigned char*>(memory);
    // Set as soon as the mapping exists, so the destructor unmaps it instead of calling delete[].
    buffer->mapped = true;
    wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, int32_t(buffer->bytes));
    buffer->handle =
        wl_shm_pool_create_buffer(pool, 0, fWidth, fHeight, Stride(), WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the memory; the pool and the descriptor are done.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The listener keeps the raw Buffer pointer. It stays valid when the lists change, because
    // they move the unique_ptr and not the Buffer itself.
    wl_buffer_add_listener(buffer->handle, &kBufferListener, buffer.get());
    return buffer;
}

// Makes a buffer and puts it in the list, marked as lacking the whole frame, so its first CatchUp
// copies everything. On failure the list is unchanged and error holds the reason.
ShmBuffers::Buffer* ShmBuffers::Add(bool shared, std::string* error)
{
    std::unique_ptr<Buffer> buffer = Make(shared, error);
    if (!buffer)
        return nullptr;
    // It holds nothing yet.
    buffer->missing.Include(kit::PixelBox{0, 0, fWidth - 1, fHeight - 1});
    fBuffers.push_back(std::move(buffer));
    return fBuffers.back().get();
}

unsigned char* ShmBuffers::Allocate(int32 width, int32 height, int32 stride)
{
    fProblem.clear();
    if (width <= 0 || height <= 0 || stride != width * 4) {
        fProblem = "a frame buffer of rows " + std::to_string(stride) +
                   " bytes apart cannot be a shared-memory buffer";
        return nullptr;
    }
    // The old set is retired, not freed, because Release has yet to tell whether the resize went
    // through. Its size is kept beside it for going back.
    for (auto& buffer : fBuffers)
        fRetired.push_back(std::move(buffer));
    fBuffers.clear();
    fCurrent = nullptr;
    fPinned = false;
    fDeferred = false;
    fRetiredWidth = fWidth;
    fRetiredHeight = fHeight;
    fWidth = width;
    fHeight = height;
    Buffer* first = Add(true, &fProblem);
    if (first == nullptr) {
        // The second failure is dropped so that fProblem keeps why shared memory was refused, even
        // when plain memory then succeeds.
        std::string ignored;
        first = Add(false, &ignored);
    }
    if (first == nullptr)
        return nullptr;
    // The frame buffer puts the whole picture into it.
    first->missing.Clear();
    fCurrent = first;
    return first->pixels;
}

// The pointer tells how a resize ended. Pixels from the retired set mean the new one is in use,
// and the old is freed; pixels from the present set mean it is given up, and any retired set
// returns with its size. Unknown pixels change nothing.
void ShmBuffers::Release(unsigned char* pixels)
{
    auto holds = [pixels](const std::unique_ptr<Buffer>& buffer) {
        return buffer->pixels == pixels;
    };
    if (std::any_of(fRetired.begin(), fRetired.end(), holds)) {
        fRetired.clear();
        return;
    }
    if (std::any_of(fBuffers.begin(), fBuffers.end(), holds)) {
        fBuffers.clear();
        fCurrent = nullptr;
        fDeferred = false;
        if (!fRetired.empty()) {
            // A resize that failed: the old set is drawn into again.
            fBuffers = std::move(fRetired);
            fRetired.clear();
            fWidth = fRetiredWidth;
            fHeight = fRetiredHeight;
        }
    }
}

void ShmBuffers::Adopt(unsigned char* pixels, int32 width, int32 height)
{
    // Memory that is not ours: every shared buffer is copied into from it.
    if (width != fWidth || height != fHeight) {
        fBuffers.clear();
        fWidth = width;
        fHeight = height;
    }
    auto buffer = std::make_unique<Buffer>();
    buffer->pixels = pixels;
    buffer->owned = false;
    // Plain buffers go, including memory adopted earlier; shared ones stay but lack the whole
    // frame. erase returns the next position, so only the other branch advances.
    for (auto it = fBuffers.begin(); it != fBuffers.end();) {
        if (!(*it)->shared)
            it = fBuffers.erase(it);
        else {
            (*it)->missing.Include(kit::PixelBox{0, 0, fWidth - 1, fHeight - 1});
            ++it;
        }
    }
    fBuffers.push_back(std::move(buffer));
    fCurrent = fBuffers.back().get();
    // Pinned: Shown keeps returning this memory, and drawing never moves to a shared buffer.
    fPinned = true;
    fDeferred = false;
}

// Call after each drawing into the current buffer. Regions add up in the others until CatchUp
// clears them; an unreported change would leave stale pixels there.
void ShmBuffers::Drew(const kit::DirtyRegion& region)
{
    for (auto& buffer : fBuffers) {
        if (buffer.get() != fCurrent)
            buffer->missing.Include(region);
    }
}

// Skips the current buffer and those still held, and returns null when none is left. On equal
// areas the earlier buffer wins.
ShmBuffers::Buffer* ShmBuffers::FreeShared() const
{
    // The one missing least costs least to bring up to date.
    Buffer* best = nullptr;
    for (const auto& buffer : fBuffers) {
        if (buffer->shared && !buffer->busy && buffer.get() != fCurrent &&
            (best == nullptr || buffer->missing.Area() < best->missing.Area()))
            best = buffer.get();
    }
    return best;
}

// Returns a buffer holding the current picture: the current one itself if shared, else a shared
// one brought up to date. Null with an empty error means there is no picture or every buffer is
// held; null with a message means a new one could not be made.
ShmBuffers::Buffer* ShmBuffers::ToShow(std::string* error)
{
    error->clear();
    if (fCurrent == nullptr)
        return nullptr;
    if (fCurrent->shared)
        return fCurrent;
    Buffer* buffer = FreeShared();
    if (buffer == nullptr && SharedCount(fBuffers) < kMaxBuffers)
        buffer = Add(true, error);
    if (buffer != nullptr)
        CatchUp(buffer, fCurrent);
    return buffer;
}

// Saves the pixels under the clipped box and returns the address of its top left corner, for the
// caller to write at the frame's stride. With rows of 2560 bytes, left 10 and top 2 give an offset
// of 2 * 2560 + 40 = 5160.
unsigned char* ShmBuffers::Overlay(Buffer* buffer, const kit::PixelBox& wanted)
{
    // The previous overlay comes off first, or its pixels could be saved as if they were picture.
    Restore(buffer, Stride());
    const kit::PixelBox box = wanted.Within(fWidth, fHeight);
    if (box.Empty())
        return nullptr;
    buffer->saved.resize(size_t(box.Width()) * size_t(box.Height()) * 4);
    kit::CopyPixels(buffer->pixels, Stride(), box, buffer->saved.data(), box.Width() * 4, 0, 0);
    buffer->under = box;
    return buffer->pixels + size_t(box.top) * size_t(Stride()) + size_t(box.left) * 4;
}

// Returns where the next frame is to be drawn, or null with an error.
unsigned char* ShmBuffers::Shown(Buffer* buffer, std::string* error)
{
    error->clear();
    buffer->busy = true;
    if (fPinned)
        return fCurrent->pixels;
    if (buffer == fCurrent) {
        // Moving now would cost a copy that is needless if the compositor releases the buffer
        // before the next drawing, so Writable decides then.
        fDeferred = true;
        return buffer->pixels;
    }
    Buffer* next = MoveOff(buffer, error);
    return next != nullptr ? next->pixels : nullptr;
}

// Call before drawing. Null means drawing stays where it is; if that came from a failed move,
// TakeWritableProblem has the reason.
unsigned char* ShmBuffers::Writable()
{
    if (!fDeferred)
        return nullptr;
    fDeferred = false;
    if (!fCurrent->busy) {
        // Given back already: it holds the picture; only the readout laid
        // over it goes.
        Restore(fCurrent, Stride());
        return nullptr;
    }
    Buffer* next = MoveOff(fCurrent, &fWritableProblem);
    return next != nullptr ? next->pixels : nullptr;
}

std::string ShmBuffers::TakeWritableProblem()
{
    std::string problem;
    // The swap empties the stored message, so a problem is handed out once.
    problem.swap(fWritableProblem);
    return problem;
}

// Picks a new buffer to draw into, in order of preference: a free shared one, a new shared one
// below kMaxBuffers, the plain one in use, another plain one, a new plain one. The picture is then
// brought over from the buffer just shown.
ShmBuffers::Buffer* ShmBuffers::MoveOff(Buffer* shown, std::string* error)
{
    Buffer* next = FreeShared();
    if (next == nullptr && SharedCount(fBuffers) < kMaxBuffers)
        next = Add(true, error);
    if (next == nullptr && fCurrent != nullptr && !fCurrent->shared)
        next = fCurrent;  // the plain memory drawn into already
    if (next == nullptr) {
        // Every shared buffer is held: draw into plain memory meanwhile.
        for (const auto& candidate : fBuffers) {
            if (!candidate->shared)
                next = candidate.get();
        }
        if (next == nullptr)
            next = Add(false, error);
    }
    if (next == nullptr)
        return nullptr;
    // A failed try for shared memory may have left a message although a plain buffer was found
    // after it.
    error->clear();
    CatchUp(next, shown);
    fCurrent = next;
    return next;
}

void ShmBuffers::CatchUp(Buffer* to, Buffer* from)
{
    if (to == from)
        return;
    const int32 stride = Stride();
    // Must precede the copying: restored later, the saved pixels of an old overlay would overwrite
    // the new picture.
    Restore(to, stride);
    const kit::PixelBox& under = from->under;
    for (const kit::PixelBox& wanted : to->missing) {
        const kit::PixelBox box = wanted.Within(fWidth, fHeight);
        if (box.Empty())
            continue;
        kit::CopyPixels(from->pixels, stride, box, to->pixels, stride, box.left, box.top);
        fCopied += box.Area();
        // Not the readout laid over the source: what it covers.
        kit::PixelBox covered = Intersection(box, under);
        if (!under.Empty() && !covered.Empty()) {
            // Saved pixels are addressed from the overlay's own corner. If it starts at 10,10 and
            // the overlap at 20,12, the copy reads from 10,2.
            const kit::PixelBox local{covered.left - under.left, covered.top - under.top,
                                      covered.right - under.left, covered.bottom - under.top};
            kit::CopyPixels(from->saved.data(), under.Width() * 4, local, to->pixels, stride,
                            covered.left, covered.top);
        }
    }
    to->missing.Clear();
}

// Counts the present set only; adopted memory belongs to the frame buffer, and retired buffers are
// left out.
size_t ShmBuffers::Bytes() const
{
    size_t bytes = 0;
    for (const auto& buffer : fBuffers) {
        if (buffer->owned)
            bytes += buffer->bytes;
    }
    return bytes;
}

// Null for a plain buffer, or when there is no wl_shm.
wl_buffer* ShmBuffers::Handle(Buffer* buffer)
{
    return buffer->handle;
}

unsigned char* ShmBuffers::Pixels(Buffer* buffer)
{
    return buffer->pixels;
}

// Frees a buffer for reuse without a release event, with the same effect as OnRelease.
void ShmBuffers::GiveBack(Buffer* buffer)
{
    buffer->busy = false;
}

bool ShmBuffers::Busy(const Buffer* buffer)
{
    return buffer->busy;
}

}  // namespace host
