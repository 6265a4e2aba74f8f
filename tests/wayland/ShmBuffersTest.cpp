// The buffers a Wayland surface shows, drawn into in place: a buffer that
// sat out some frames must get what those frames drew before it is drawn
// into again, and nothing else; the readout laid over a buffer sent must
// never reach the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wayland/ShmBuffers.h"

namespace {

using host::ShmBuffers;

const int32 kWidth = 256;
const int32 kHeight = 128;

// The buffers, and the picture the saver has drawn so far.
struct Ring {
    ShmBuffers buffers{nullptr};
    std::vector<uint32> picture = std::vector<uint32>(size_t(kWidth) * kHeight, 0);
    unsigned char* drawing = nullptr;
    std::string error;

    Ring() { drawing = buffers.Allocate(kWidth, kHeight, kWidth * 4); }

    // The next frame starts drawing: the buffer it draws into is chosen.
    void Start()
    {
        if (unsigned char* moved = buffers.Writable())
            drawing = moved;
    }
    // A frame drawn into the current buffer.
    void Paint(kit::PixelBox box, uint32 value)
    {
        Start();
        ASSERT_NE(drawing, nullptr);
        auto* pixels = reinterpret_cast<uint32*>(drawing);
        for (int32 y = box.top; y <= box.bottom; y++) {
            for (int32 x = box.left; x <= box.right; x++) {
                pixels[size_t(y) * kWidth + size_t(x)] = value;
                picture[size_t(y) * kWidth + size_t(x)] = value;
            }
        }
        kit::DirtyRegion region;
        region.Include(box);
        buffers.Drew(region);
    }
    // The frame shown; the next is drawn elsewhere, or in it again once the
    // compositor gives it back.
    ShmBuffers::Buffer* Show()
    {
        ShmBuffers::Buffer* shown = buffers.ToShow(&error);
        if (shown != nullptr)
            drawing = buffers.Shown(shown, &error);
        return shown;
    }
    bool Holds(const unsigned char* pixels) const
    {
        return std::memcmp(pixels, picture.data(), picture.size() * 4) == 0;
    }
};

TEST(ShmBuffers, ABufferThatSatOutCatchesUpOnlyOnWhatItMissed)
{
    Ring ring;
    ASSERT_NE(ring.drawing, nullptr);
    ring.Paint({0, 0, 3, 3}, 0x112233);
    ShmBuffers::Buffer* first = ring.Show();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ShmBuffers::Busy(first));
    // The first frame was drawn in place; held still when the next starts,
    // so a second buffer starts from it.
    ring.Start();
    EXPECT_NE(ring.drawing, ShmBuffers::Pixels(first));
    EXPECT_TRUE(ring.Holds(ring.drawing));
    EXPECT_EQ(ring.buffers.Copied(), kWidth * kHeight);

    const kit::PixelBox a{4, 0, 7, 1};
    ring.Paint(a, 0x445566);
    ShmBuffers::GiveBack(first);
    const int64 before = ring.buffers.Copied();
    ShmBuffers::Buffer* second = ring.Show();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(ring.Holds(ShmBuffers::Pixels(second)));
    // The first comes back into use with the one box it missed, and only that.
    ring.Start();
    EXPECT_EQ(ring.drawing, ShmBuffers::Pixels(first));
    EXPECT_TRUE(ring.Holds(ring.drawing));
    EXPECT_EQ(ring.buffers.Copied() - before, a.Area());
    EXPECT_EQ(ring.buffers.Count(), 2);
}

TEST(ShmBuffers, FramesMissedFarApartAreCopiedBoxByBoxNotAsTheirBounds)
{
    Ring ring;
    ASSERT_NE(ring.drawing, nullptr);
    ShmBuffers::Buffer* first = ring.Show();
    ASSERT_NE(first, nullptr);
    // Two frames drawn while the first buffer is held, in opposite corners.
    const kit::PixelBox a{0, 0, 9, 9};
    const kit::PixelBox b{kWidth - 10, kHeight - 10, kWidth - 1, kHeight - 1};
    ring.Paint(a, 0x445566);
    ASSERT_NE(ring.Show(), nullptr);
    ring.Paint(b, 0x778899);
    ShmBuffers::GiveBack(first);
    const int64 before = ring.buffers.Copied();
    ASSERT_NE(ring.Show(), nullptr);
    ring.Start();
    EXPECT_EQ(ring.drawing, ShmBuffers::Pixels(first));
    EXPECT_TRUE(ring.Holds(ring.drawing));
    EXPECT_EQ(ring.buffers.Copied() - before, a.Area() + b.Area());
}

TEST(ShmBuffers, AnOverlayNeverReachesThePicture)
{
    Ring ring;
    ring.Paint({0, 0, kWidth - 1, kHeight - 1}, 0x010203);
    ShmBuffers::Buffer* first = ring.buffers.ToShow(&ring.error);
    ASSERT_NE(first, nullptr);
    const kit::PixelBox readout{10, 10, 49, 19};
    unsigned char* at = ring.buffers.Overlay(first, readout);
    ASSERT_EQ(at, ShmBuffers::Pixels(first) + (10 * kWidth + 10) * 4);
    for (int32 row = 0; row < readout.Height(); row++)
        std::memset(at + size_t(row) * kWidth * 4, 0xff, size_t(readout.Width()) * 4);
    // The next buffer copies from the one with the readout over it.
    ring.drawing = ring.buffers.Shown(first, &ring.error);
    ring.Start();
    ASSERT_NE(ring.drawing, nullptr);
    EXPECT_NE(ring.drawing, ShmBuffers::Pixels(first));
    EXPECT_TRUE(ring.Holds(ring.drawing));

    // Drawn over part of the readout's box, then the first is used again:
    // what the readout covered is back, with the new frame over it.
    ring.Paint({0, 0, 20, 12}, 0x0a0b0c);
    ShmBuffers::GiveBack(first);
    ASSERT_NE(ring.Show(), nullptr);
    ring.Start();
    EXPECT_EQ(ring.drawing, ShmBuffers::Pixels(first));
    EXPECT_TRUE(ring.Holds(ring.drawing));
}

TEST(ShmBuffers, ABufferGivenBackBeforeTheNextFrameIsDrawnIntoAgainWithNothingCopied)
{
    // As a compositor that copies what it is sent gives each buffer back
    // before the next frame: one buffer does, the readout over it put back.
    Ring ring;
    ring.Paint({0, 0, kWidth - 1, kHeight - 1}, 0x010203);
    const int64 before = ring.buffers.Copied();
    for (int frame = 0; frame < 4; frame++) {
        ShmBuffers::Buffer* shown = ring.buffers.ToShow(&ring.error);
        ASSERT_NE(shown, nullptr);
        const kit::PixelBox readout{10, 10, 49, 19};
        unsigned char* at = ring.buffers.Overlay(shown, readout);
        ASSERT_NE(at, nullptr);
        for (int32 row = 0; row < readout.Height(); row++)
            std::memset(at + size_t(row) * kWidth * 4, 0xff, size_t(readout.Width()) * 4);
        ring.drawing = ring.buffers.Shown(shown, &ring.error);
        EXPECT_EQ(ring.drawing, ShmBuffers::Pixels(shown));
        ShmBuffers::GiveBack(shown);
        ring.Paint({frame * 20, 30, frame * 20 + 15, 40}, 0x0a0b0c + uint32(frame));
        EXPECT_EQ(ring.drawing, ShmBuffers::Pixels(shown));
        EXPECT_TRUE(ring.Holds(ring.drawing)) << "frame " << frame;
    }
    EXPECT_EQ(ring.buffers.Copied(), before);
    EXPECT_EQ(ring.buffers.Count(), 1);
}

TEST(ShmBuffers, EveryBufferHeldDrawsIntoPlainMemoryUntilOneComesBack)
{
    Ring ring;
    std::vector<ShmBuffers::Buffer*> held;
    for (int i = 0; i < ShmBuffers::kMaxBuffers; i++) {
        ring.Paint({i, i, i + 10, i + 10}, 0x100000u * uint32(i + 1));
        held.push_back(ring.Show());
        ASSERT_NE(held.back(), nullptr) << ring.error;
    }
    // Nothing free: the next frame goes to plain memory, which cannot be shown.
    ASSERT_NE(ring.drawing, nullptr) << ring.error;
    ring.Paint({100, 50, 120, 60}, 0xabcdef);
    EXPECT_EQ(ring.Show(), nullptr);
    EXPECT_EQ(ring.error, "");
    EXPECT_EQ(ring.buffers.Count(), ShmBuffers::kMaxBuffers + 1);

    // One comes back: it shows the picture, and drawing moves back into one.
    ShmBuffers::GiveBack(held[1]);
    ShmBuffers::GiveBack(held[2]);
    ShmBuffers::Buffer* shown = ring.Show();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(ring.Holds(ShmBuffers::Pixels(shown)));
    EXPECT_TRUE(ring.drawing == ShmBuffers::Pixels(held[1]) ||
                ring.drawing == ShmBuffers::Pixels(held[2]));
    EXPECT_TRUE(ring.Holds(ring.drawing));
}

TEST(ShmBuffers, ANewSizeKeepsTheOldSetUntilItsMemoryIsReleased)
{
    Ring ring;
    ring.Paint({0, 0, 3, 3}, 0x112233);
    ring.Show();
    ring.Start();
    unsigned char* old = ring.drawing;
    EXPECT_EQ(ring.buffers.Bytes(), size_t(2) * kWidth * kHeight * 4);
    unsigned char* fresh = ring.buffers.Allocate(kWidth / 2, kHeight, kWidth / 2 * 4);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ring.buffers.Width(), kWidth / 2);
    // Copied from while the old memory is still there.
    std::memcpy(fresh, old, 16);
    ring.buffers.Release(old);
    EXPECT_EQ(ring.buffers.Bytes(), size_t(kWidth / 2) * kHeight * 4);

    // Rows that are not a buffer's are refused, with a reason.
    EXPECT_EQ(ring.buffers.Allocate(10, 10, 48), nullptr);
    EXPECT_NE(ring.buffers.Problem(), "");
}

}  // namespace
