// The buffers a Wayland surface shows: a buffer that sat out some frames
// must get what those frames drew before it is shown again, and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wayland/ShmBuffers.h"

namespace {

using host::ShmBuffers;

const int32 kWidth = 256;
const int32 kHeight = 128;

kit::DirtyRegion Region(kit::PixelBox box)
{
    kit::DirtyRegion region;
    region.Include(box);
    return region;
}

// The source frame buffer, each pixel its own value, changed in box.
struct Source {
    std::vector<uint32> pixels = std::vector<uint32>(size_t(kWidth) * kHeight, 0);
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(pixels.data()); }
    void Paint(kit::PixelBox box, uint32 value)
    {
        for (int32 y = box.top; y <= box.bottom; y++)
            for (int32 x = box.left; x <= box.right; x++)
                pixels[size_t(y) * kWidth + size_t(x)] = value;
    }
};

bool Matches(const Source& source, ShmBuffers::Buffer* buffer)
{
    return std::memcmp(source.Data(), ShmBuffers::Pixels(buffer), source.pixels.size() * 4) == 0;
}

TEST(ShmBuffers, ABufferThatSatOutCatchesUpOnWhatItMissed)
{
    ShmBuffers buffers(nullptr);
    buffers.Reset(kWidth, kHeight);
    Source source;
    std::string error;

    // A new buffer gets everything.
    source.Paint({0, 0, 3, 3}, 0x112233);
    ShmBuffers::Buffer* first = buffers.Take(source.Data(), kWidth * 4, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Matches(source, first));
    EXPECT_EQ(buffers.Copied(), kWidth * kHeight);

    // The compositor holds the first: the next frame goes to a second one.
    const kit::PixelBox a{4, 0, 7, 1};
    source.Paint(a, 0x445566);
    buffers.Miss(Region(a));
    ShmBuffers::Buffer* second = buffers.Take(source.Data(), kWidth * 4, &error);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(Matches(source, second));

    // The first comes back and gets both frames' boxes, and only those.
    ShmBuffers::Release(first);
    const kit::PixelBox b{200, 100, 202, 102};
    source.Paint(b, 0x778899);
    buffers.Miss(Region(b));
    const int64 before = buffers.Copied();
    ShmBuffers::Buffer* again = buffers.Take(source.Data(), kWidth * 4, &error);
    ASSERT_EQ(again, first);
    EXPECT_TRUE(Matches(source, again));
    EXPECT_EQ(buffers.Copied() - before, a.Area() + b.Area());
}

TEST(ShmBuffers, EveryBufferHeldGivesNoneWithoutError)
{
    ShmBuffers buffers(nullptr);
    buffers.Reset(kWidth, kHeight);
    Source source;
    std::string error;
    for (int i = 0; i < ShmBuffers::kMaxBuffers; i++)
        ASSERT_NE(buffers.Take(source.Data(), kWidth * 4, &error), nullptr);
    EXPECT_EQ(buffers.Take(source.Data(), kWidth * 4, &error), nullptr);
    EXPECT_EQ(error, "");

    EXPECT_EQ(buffers.Bytes(), size_t(ShmBuffers::kMaxBuffers) * kWidth * kHeight * 4);

    // A new size starts over with fresh buffers, and a smaller one gives
    // back what the larger held.
    buffers.Reset(kWidth / 2, kHeight);
    EXPECT_EQ(buffers.Bytes(), 0u);
    EXPECT_NE(buffers.Take(source.Data(), kWidth * 4, &error), nullptr);
    EXPECT_EQ(buffers.Bytes(), size_t(kWidth / 2) * kHeight * 4);
}

}  // namespace
