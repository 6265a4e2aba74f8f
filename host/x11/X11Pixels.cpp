#include "host/x11/X11Pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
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

int BitsPerPixel(Display* display, int depth)
{
    int count = 0;
    int bits = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; i++) {
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr)
        XFree(formats);
    return bits;
}

uint16_t Level(int step, int levels)
{
    return uint16_t(step * 65535 / std::max(levels - 1, 1));
}

long Distance(const XColor& a, const XColor& b)
{
    const long r = (long(a.red) - long(b.red)) >> 4;
    const long g = (long(a.green) - long(b.green)) >> 4;
    const long bl = (long(a.blue) - long(b.blue)) >> 4;
    return r * r + g * g + bl * bl;
}

}  // namespace

bool DirectVisual(const Visual* visual, int depth)
{
    return visual != nullptr && (depth == 24 || depth == 32) && visual->c_class == TrueColor &&
           visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff;
}

Colormap RampColormap(Display* display, Window root, Visual* visual)
{
    Colormap colormap = XCreateColormap(display, root, visual, AllocAll);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    const char flags[3] = {DoRed, DoGreen, DoBlue};
    std::vector<XColor> cells;
    for (int channel = 0; channel < 3; channel++) {
        const int shift = masks[channel] == 0 ? 0 : __builtin_ctzl(masks[channel]);
        const int steps = int(masks[channel] >> shift) + 1;
        for (int i = 0; i < steps && i < visual->map_entries; i++) {
            XColor cell = {};
            cell.pixel = (unsigned long)i << shift;
            cell.red = cell.green = cell.blue = Level(i, steps);
            cell.flags = flags[channel];
            cells.push_back(cell);
        }
    }
    XStoreColors(display, colormap, cells.data(), int(cells.size()));
    return colormap;
}

X11Pixels::X11Pixels(X11Connection& connection, Visual* visual, int depth, Colormap colormap,
                     bool ours)
    : fConnection(connection),
      fVisual(visual),
      fDepth(depth),
      fColormap(colormap),
      fTryShm(connection.HasShm())
{
    Describe(visual, depth, ours);
}

X11Pixels::~X11Pixels()
{
    while (!fSegments.empty())
        Release(fSegments.back()->pixels);
    if (fStage != nullptr)
        Detach(*fStage);
    if (fPlain != nullptr)
        XDestroyImage(fPlain);
    if (!fCells.empty() && !fConnection.Lost()) {
        fConnection.BeginTrap();
        XFreeColors(fConnection.Get(), fColormap, fCells.data(), int(fCells.size()), 0);
        fConnection.EndTrap();
    }
}

void X11Pixels::Describe(Visual* visual, int depth, bool ours)
{
    Display* display = fConnection.Get();
    const int bits = BitsPerPixel(display, depth);
    const bool msb = ImageByteOrder(display) == MSBFirst;
    if (DirectVisual(visual, depth) && bits == 32 && ImageByteOrder(display) == NativeByteOrder())
        return;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        fProblem = std::to_string(bits) + " bits a pixel";
        return;
    }
    switch (visual->c_class) {
    case DirectColor:
        // Someone else's map (the root's, a daemon's window's) holds what it
        // holds: grey ramps of our own in it give each channel its steps.
        if (!ours && DescribeRamps(bits, msb))
            return;
        [[fallthrough]];
    case TrueColor: {
        const uint32_t all = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
        const uint32_t rgb = uint32_t(visual->red_mask | visual->green_mask | visual->blue_mask);
        fFormat = PixelFormat::Masks(uint32_t(visual->red_mask), uint32_t(visual->green_mask),
                                     uint32_t(visual->blue_mask), all & ~rgb, bits, msb);
        return;
    }
    case PseudoColor:
    case StaticColor: {
        // The largest cube the map has room for, so that every colour is
        // the cube's nearest; a map too full even for eight takes the
        // nearest of what it holds.
        for (int levels = PixelFormat::CubeLevels(visual->map_entries);; levels--) {
            std::vector<XColor> wanted;
            for (int r = 0; r < levels; r++) {
                for (int g = 0; g < levels; g++) {
                    for (int b = 0; b < levels; b++) {
                        XColor colour = {};
                        colour.red = Level(r, levels);
                        colour.green = Level(g, levels);
                        colour.blue = Level(b, levels);
                        wanted.push_back(colour);
                    }
                }
            }
            bool whole = false;
            std::vector<uint32_t> pixels = Allocate(wanted, levels == 2, &whole);
            if (whole || levels == 2) {
                fFormat = PixelFormat::Cube(levels, std::move(pixels), bits, msb);
                return;
            }
        }
    }
    case GrayScale:
    case StaticGray: {
        const int levels = std::clamp(visual->map_entries * 7 / 8, 2, 64);
        std::vector<XColor> wanted;
        for (int i = 0; i < levels; i++) {
            XColor colour = {};
            colour.red = colour.green = colour.blue = Level(i, levels);
            wanted.push_back(colour);
        }
        bool whole = false;
        fFormat = PixelFormat::Gray(Allocate(wanted, true, &whole), bits, msb);
        return;
    }
    default:
        fProblem = "an unknown visual class";
        return;
    }
}

bool X11Pixels::DescribeRamps(int bits, bool msb)
{
    // No more steps than the smallest channel has cells, leaving a few.
    int cells = std::min(fVisual->map_entries, 256);
    for (unsigned long mask : {fVisual->red_mask, fVisual->green_mask, fVisual->blue_mask})
        cells = std::min(cells, 1 << std::min(__builtin_popcountl(mask), 8));
    for (int levels = cells * 7 / 8; levels >= 2; levels /= 2) {
        std::vector<XColor> wanted(static_cast<size_t>(levels));
        for (int i = 0; i < levels; i++)
            wanted[size_t(i)].red = wanted[size_t(i)].green = wanted[size_t(i)].blue =
                Level(i, levels);
        bool whole = false;
        std::vector<uint32_t> pixels = Allocate(wanted, false, &whole);
        if (!whole)
            continue;
        // Channels are independent: grey i's red part is red step i.
        uint32_t red[256], green[256], blue[256];
        for (int c = 0; c < 256; c++) {
            const uint32_t pixel = pixels[size_t((c * (levels - 1) + 127) / 255)];
            red[c] = pixel & uint32_t(fVisual->red_mask);
            green[c] = pixel & uint32_t(fVisual->green_mask);
            blue[c] = pixel & uint32_t(fVisual->blue_mask);
        }
        fFormat = PixelFormat::Channels(red, green, blue, bits, msb);
        return true;
    }
    return false;
}

// Each wanted colour gets a read-only cell, shared with whoever wants the
// same (so nothing flickers). Where the map has no room: with nearest, the
// nearest colour it holds; otherwise none, and the cells taken go back.
std::vector<uint32_t> X11Pixels::Allocate(const std::vector<XColor>& wanted, bool nearest,
                                          bool* whole)
{
    Display* display = fConnection.Get();
    const bool dynamic = fVisual->c_class == PseudoColor || fVisual->c_class == GrayScale ||
                         fVisual->c_class == DirectColor;
    std::vector<uint32_t> pixels(wanted.size(), 0);
    std::vector<size_t> missing;
    fConnection.BeginTrap();
    for (size_t i = 0; i < wanted.size(); i++) {
        XColor colour = wanted[i];
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, fColormap, &colour)) {
            pixels[i] = uint32_t(colour.pixel);
            if (dynamic)
                fCells.push_back(colour.pixel);
        } else {
            missing.push_back(i);
        }
    }
    fConnection.EndTrap();
    *whole = missing.empty();
    if (missing.empty())
        return pixels;
    if (!nearest) {
        if (!fCells.empty())
            XFreeColors(display, fColormap, fCells.data(), int(fCells.size()), 0);
        fCells.clear();
        return {};
    }
    std::vector<XColor> map(size_t(std::max(fVisual->map_entries, 1)));
    for (size_t i = 0; i < map.size(); i++)
        map[i].pixel = i;
    fConnection.BeginTrap();
    XQueryColors(display, fColormap, map.data(), int(map.size()));
    fConnection.EndTrap();
    for (size_t i : missing) {
        const XColor* best = &map[0];
        for (const XColor& entry : map) {
            if (Distance(entry, wanted[i]) < Distance(*best, wanted[i]))
                best = &entry;
        }
        pixels[i] = uint32_t(best->pixel);
    }
    return pixels;
}

bool X11Pixels::Ok(std::string* why) const
{
    if (fProblem.empty())
        return true;
    *why = fProblem;
    return false;
}

std::unique_ptr<X11Pixels::Segment> X11Pixels::Attach(int32 width, int32 height, int32 stride)
{
    if (!fTryShm)
        return nullptr;
    Display* display = fConnection.Get();
    auto segment = std::make_unique<Segment>();
    segment->image = XShmCreateImage(display, fVisual, unsigned(fDepth), ZPixmap, nullptr,
                                     &segment->info, unsigned(width), unsigned(height));
    if (segment->image == nullptr)
        return nullptr;
    if (stride > 0 &&
        (segment->image->bits_per_pixel != 32 || segment->image->bytes_per_line != stride)) {
        XDestroyImage(segment->image);
        return nullptr;
    }
    // The trap's first round trip comes before the segment exists: from
    // shmget to IPC_RMID there is only the one that proves the server attached.
    fConnection.BeginTrap();
    const size_t bytes = size_t(segment->image->bytes_per_line) * size_t(height);
    segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = segment->info.shmid >= 0 ? shmat(segment->info.shmid, nullptr, 0) : (void*)-1;
    if (address != (void*)-1) {
        segment->info.shmaddr = segment->image->data = static_cast<char*>(address);
        segment->info.readOnly = True;
        XShmAttach(display, &segment->info);
    }
    bool attached = fConnection.EndTrap().code == 0 && address != (void*)-1;
    // Gone once both sides let go, even if we are killed.
    if (segment->info.shmid >= 0)
        shmctl(segment->info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // A server that cannot reach our memory (remote) gets plain puts.
        if (address != (void*)-1)
            shmdt(address);
        segment->image->data = nullptr;
        XDestroyImage(segment->image);
        fTryShm = false;
        return nullptr;
    }
    segment->pixels = static_cast<unsigned char*>(address);
    return segment;
}

void X11Pixels::Detach(Segment& segment)
{
    // Requests run in order: puts made before the detach still read it.
    if (!fConnection.Lost())
        XShmDetach(fConnection.Get(), &segment.info);
    segment.image->data = nullptr;
    XDestroyImage(segment.image);  // the image only; the memory is the segment
    shmdt(segment.info.shmaddr);
}

unsigned char* X11Pixels::Allocate(int32 width, int32 height, int32 stride)
{
    if (Converts() || !fProblem.empty())
        return nullptr;
    std::unique_ptr<Segment> segment = Attach(width, height, stride);
    if (segment == nullptr)
        return nullptr;
    fSegments.push_back(std::move(segment));
    return fSegments.back()->pixels;
}

void X11Pixels::Release(unsigned char* pixels)
{
    for (size_t i = 0; i < fSegments.size(); i++) {
        if (fSegments[i]->pixels != pixels)
            continue;
        Detach(*fSegments[i]);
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

bool X11Pixels::SendsShared() const
{
    // Converting: shared once staged, or until sharing failed.
    if (Converts())
        return fStage != nullptr || (fPlain == nullptr && fTryShm);
    return !fSegments.empty();
}

void X11Pixels::ShmDone(unsigned long serial)
{
    // A late completion of an earlier put says nothing about the last one.
    if (serial >= fLastShared) {
        fBusy = false;
        fPending.Clear();
    }
}

void X11Pixels::Put(Drawable drawable, GC gc, const unsigned char* pixels, int32 width,
                    int32 height, int32 stride, const kit::PixelBox& box, int x, int y)
{
    if (box.Empty() || fConnection.Lost() || !fProblem.empty())
        return;
    if (Converts()) {
        PutConverted(drawable, gc, pixels, width, height, stride, box, x, y);
        return;
    }
    Display* display = fConnection.Get();
    for (const auto& segment : fSegments) {
        if (segment->pixels == pixels) {
            fLastShared = NextRequest(display);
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

// An image of the visual's format at least width x height, shared when the
// server can reach our memory.
bool X11Pixels::Stage(int32 width, int32 height)
{
    XImage* current = fStage != nullptr ? fStage->image : fPlain;
    if (current != nullptr && current->width >= width && current->height >= height)
        return true;
    if (current != nullptr) {
        width = std::max(width, current->width);
        height = std::max(height, current->height);
    }
    if (fStage != nullptr) {
        Detach(*fStage);
        fStage.reset();
    }
    if (fPlain != nullptr) {
        XDestroyImage(fPlain);
        fPlain = nullptr;
    }
    fBusy = false;  // the detach waits for the puts before it
    fPending.Clear();
    fStage = Attach(width, height, 0);
    if (fStage != nullptr)
        return fStage->image->bits_per_pixel == fFormat->BitsPerPixel();
    fPlain = XCreateImage(fConnection.Get(), fVisual, unsigned(fDepth), ZPixmap, 0, nullptr,
                          unsigned(width), unsigned(height), 32, 0);
    if (fPlain == nullptr)
        return false;
    // XDestroyImage frees it.
    fPlain->data = static_cast<char*>(
        std::calloc(size_t(fPlain->bytes_per_line) * size_t(height), 1));
    return fPlain->data != nullptr && fPlain->bits_per_pixel == fFormat->BitsPerPixel();
}

void X11Pixels::PutConverted(Drawable drawable, GC gc, const unsigned char* pixels,
                             int32 width, int32 height, int32 stride,
                             const kit::PixelBox& box, int x, int y)
{
    const int32 w = box.Width();
    const int32 h = box.Height();
    // The image mirrors the drawable: each box goes where it is shown.
    if (!Stage(std::max(x + w, width), std::max(y + h, height)))
        return;
    Display* display = fConnection.Get();
    // A box the server may still be reading from: once it has answered a
    // round trip, it has read all it was sent. Boxes of one present never
    // need this, as they do not overlap (the readout goes over them last).
    bool overlaps = false;
    for (const kit::PixelBox& pending : fPending)
        overlaps = overlaps || pending.Overlaps(kit::PixelBox{x, y, x + w - 1, y + h - 1});
    if (fBusy && overlaps) {
        XSync(display, False);
        fBusy = false;
        fPending.Clear();
    }
    XImage* image = fStage != nullptr ? fStage->image : fPlain;
    const int bytes = image->bits_per_pixel / 8;
    fFormat->Convert(pixels + size_t(box.top) * size_t(stride) + size_t(box.left) * 4, stride,
                     reinterpret_cast<unsigned char*>(image->data) +
                         size_t(y) * size_t(image->bytes_per_line) + size_t(x) * size_t(bytes),
                     image->bytes_per_line, w, h);
    if (fStage != nullptr) {
        fLastShared = NextRequest(display);
        XShmPutImage(display, drawable, gc, image, x, y, x, y, unsigned(w), unsigned(h), True);
        fBusy = true;
        fPending.Include(kit::PixelBox{x, y, x + w - 1, y + h - 1});
    } else {
        XPutImage(display, drawable, gc, image, x, y, x, y, unsigned(w), unsigned(h));
    }
}

}  // namespace host
