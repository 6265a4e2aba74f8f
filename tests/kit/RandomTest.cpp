#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "kit/Context.h"
#include "kit/Random.h"

namespace {

using RandFn = int (*)();
using SrandFn = void (*)(unsigned int);

// A function of an already loaded library, found in that library itself
// rather than wherever the program's link order would find it first.
template <typename Fn>
Fn Lookup(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<Fn>(symbol);
}

// The same sequence as the Linux C library's rand(), a million draws from
// each seed: the edges of the seed's range and clock values a run seeds from.
TEST(Random, DrawsWhatTheCLibraryDraws)
{
    SrandFn libcSrand = Lookup<SrandFn>("libc.so.6", "srand");
    RandFn libcRand = Lookup<RandFn>("libc.so.6", "rand");
    ASSERT_NE(libcSrand, nullptr);
    ASSERT_NE(libcRand, nullptr);
    const uint32_t seeds[] = {0, 1, 2, 42, 2147483647u, 2147483648u, 4294967295u,
                              1766400000u, 1766361600u, 1700000000u, 946684800u};
    for (uint32_t seed : seeds) {
        libcSrand(seed);
        kit::Random mine(seed);
        for (int i = 0; i < 1000000; i++) {
            const int want = libcRand();
            const int32_t got = mine.Next();
            if (got != want) {
                FAIL() << "seed " << seed << ", draw " << i << ": " << got << " instead of "
                       << want;
            }
        }
    }
}

TEST(Random, UnseededDrawsAsSeedOneAndReseedingStartsOver)
{
    kit::Random fresh, one(1), again(7);
    again.Next();
    again.Seed(1);
    for (int i = 0; i < 100; i++) {
        const int32_t want = one.Next();
        EXPECT_EQ(fresh.Next(), want);
        EXPECT_EQ(again.Next(), want);
    }
}

// The platform library's rand() and time() answer from the context of the
// saver being called: two savers seeded in turn keep their own sequences.
TEST(SaverContext, EachSaverKeepsItsOwnGeneratorAndClock)
{
    SrandFn kitSrand = Lookup<SrandFn>("libroot.so", "srand");
    RandFn kitRand = Lookup<RandFn>("libroot.so", "rand");
    ASSERT_NE(kitSrand, nullptr);
    ASSERT_NE(kitRand, nullptr);

    kit::SaverContext first, second;
    first.clock = kit::ClockSetting::Fixed(1766400000);
    second.clock = kit::ClockSetting::Fixed(1766400000);
    second.clock.offset = 1;
    {
        kit::ContextScope scope(first);
        kitSrand(5);
        EXPECT_EQ(kit::ClockNow(), 1766400000);
        EXPECT_TRUE(kit::ClockIsSet());
    }
    {
        kit::ContextScope scope(second);
        kitSrand(9);
        EXPECT_EQ(kit::ClockNow(), 1766400001);
    }
    kit::Random five(5), nine(9);
    for (int i = 0; i < 50; i++) {
        {
            kit::ContextScope scope(first);
            EXPECT_EQ(kitRand(), five.Next()) << "draw " << i;
        }
        kit::ContextScope scope(second);
        EXPECT_EQ(kitRand(), nine.Next()) << "draw " << i;
        {
            // A scope inside another gives the outer one back.
            kit::ContextScope inner(first);
        }
        EXPECT_EQ(&kit::CurrentContext(), &second);
    }
    // Outside every saver: the process's own context and the real clock.
    EXPECT_NE(&kit::CurrentContext(), &first);
    EXPECT_NE(&kit::CurrentContext(), &second);
    EXPECT_FALSE(kit::ClockIsSet());
}

}  // namespace
