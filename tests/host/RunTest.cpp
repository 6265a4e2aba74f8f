// The run loop's seams, in one process: savers with their own clocks and
// random numbers, a run stepped from outside, a module linked in.
#include <gtest/gtest.h>

#include <ScreenSaver.h>
#include <View.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "host/linux/FixedOutputSet.h"
#include "host/core/Module.h"
#include "host/core/RunLoop.h"
#include "host/core/SaverSet.h"
#include "host/linux/SaverSetRun.h"
#include "host/core/Timing.h"
#include "kit/Backend.h"
#include "kit/Random.h"
#include "kit/RetraceSource.h"
#include "kit/Trace.h"

namespace {

const int64_t kSeed = 1766400000;

class CountingRetrace final : public kit::RetraceSource {
public:
    status_t Wait() override
    {
        count++;
        return B_OK;
    }
    int count = 0;
};

// What an output counted; a test may own it, to read it after the run that
// owned the output has let go of it.
struct Shown {
    CountingRetrace retrace;
    int presents = 0;
};

// A frame buffer that is never shown, asking for a clock ahead, unplugged
// or told to quit when a test says so.
class MemoryOutput final : public host::Output {
public:
    explicit MemoryOutput(Shown* shown = nullptr) : shown(shown != nullptr ? *shown : fOwn) {}
    bool Open(std::string*) override
    {
        fBuffer = kit::MakeFrameBuffer(160, 120, false);
        return fBuffer->Ok();
    }
    kit::FrameBuffer& Buffer() override { return *fBuffer; }
    kit::RetraceSource* Retrace() override { return &shown.retrace; }
    bool Present(const kit::DirtyRegion&, std::string*) override
    {
        shown.presents++;
        return true;
    }
    int64 ClockAhead() const override { return ahead; }
    host::OutputEvents Poll() override
    {
        host::OutputEvents events;
        events.left = unplugged;
        events.quit = quit;
        return events;
    }
    bool Close(std::string*) override { return true; }

    std::string Pixels()
    {
        return std::string(reinterpret_cast<const char*>(fBuffer->Data()),
                           size_t(fBuffer->Stride()) * size_t(fBuffer->Height()));
    }

    Shown fOwn;
    Shown& shown;
    int64 ahead = 0;
    bool unplugged = false;
    bool quit = false;

private:
    std::unique_ptr<kit::FrameBuffer> fBuffer;
};

// Seeds from the clock once, then draws one number a frame: a saver whose
// picture would change if another saver's calls reached its generator.
// What it saw is kept outside it: the run owns and ends the saver.
struct Drawn {
    int64_t started = 0;
    std::vector<int> draws;
};

class DrawsEachFrame final : public BScreenSaver {
public:
    explicit DrawsEachFrame(Drawn& drawn) : BScreenSaver(nullptr, 0), fDrawn(drawn)
    {
        SetTickSize(0);
    }
    status_t StartSaver(BView*, bool) override
    {
        fDrawn.started = int64_t(time(nullptr));
        srand(unsigned(fDrawn.started));
        return B_OK;
    }
    void Draw(BView*, int32) override { fDrawn.draws.push_back(rand()); }

private:
    Drawn& fDrawn;
};

class Failing final : public BScreenSaver {
public:
    Failing() : BScreenSaver(nullptr, 0) {}
    status_t InitCheck() override { return B_ERROR; }
};

TEST(SaverRun, SaversInOneProcessKeepTheirOwnClockAndRandomNumbers)
{
    // The set owns the outputs and lets go of them when the run ends.
    Shown first, second;
    auto firstOutput = std::make_unique<MemoryOutput>(&first);
    auto secondOutput = std::make_unique<MemoryOutput>(&second);
    std::vector<host::OutputSet::Member> members;
    members.push_back({std::move(firstOutput), "first"});
    members.push_back({std::move(secondOutput), "second"});
    host::FixedOutputSet set(std::move(members));
    std::string error;
    ASSERT_TRUE(set.Open(&error)) << error;
    Drawn a, b;
    int made = 0;
    host::SaverMaker make = [&](std::string*) {
        return std::unique_ptr<BScreenSaver>(new DrawsEachFrame(made++ == 0 ? a : b));
    };
    host::RunSettings settings;
    settings.frames = 20;
    settings.clock = kit::ClockSetting::Fixed(kSeed);
    ASSERT_EQ(host::RunSaverSet(set, make, settings, "", &error), 0) << error;

    // The k-th reads the clock k seconds ahead and draws its own sequence,
    // though the two drew in turn.
    EXPECT_EQ(a.started, kSeed);
    EXPECT_EQ(b.started, kSeed + 1);
    kit::Random fromA{uint32_t(kSeed)}, fromB{uint32_t(kSeed + 1)};
    ASSERT_EQ(a.draws.size(), 20u);
    ASSERT_EQ(b.draws.size(), 20u);
    for (size_t i = 0; i < 20; i++) {
        EXPECT_EQ(a.draws[i], fromA.Next()) << "frame " << i;
        EXPECT_EQ(b.draws[i], fromB.Next()) << "frame " << i;
    }
    // Each waited on its own output's retrace.
    EXPECT_EQ(first.retrace.count + second.retrace.count, 0);  // that saver never waits
    EXPECT_EQ(first.presents, 20);
    EXPECT_EQ(second.presents, 20);
}

// The set owns the clocks: a seat asking for one already taken gets the next
// one free. A seat whose output left is dropped, its clock free again, while
// the others step on; a quit ends the round where it is said.
TEST(SaverSet, GivesEachSeatAClockOfItsOwnAndStepsOnWithoutOneThatLeft)
{
    MemoryOutput first, second, third, later;
    first.ahead = 1;
    second.ahead = 1;
    later.ahead = 1;
    std::string error;
    for (MemoryOutput* output : {&first, &second, &third, &later})
        ASSERT_TRUE(output->Open(&error));
    host::RunSettings settings;
    settings.clock = kit::ClockSetting::Fixed(kSeed);
    host::SaverSet savers(settings);
    Drawn a, b, c, d;
    ASSERT_TRUE(savers.Start(first, std::make_unique<DrawsEachFrame>(a), nullptr, &error));
    ASSERT_TRUE(savers.Start(second, std::make_unique<DrawsEachFrame>(b), nullptr, &error));
    ASSERT_TRUE(savers.Start(third, std::make_unique<DrawsEachFrame>(c), nullptr, &error));
    EXPECT_EQ(a.started, kSeed + 1);
    EXPECT_EQ(b.started, kSeed + 2);
    EXPECT_EQ(c.started, kSeed);

    host::SaverSet::Round round = savers.Step(&error);
    EXPECT_FALSE(round.ended);
    EXPECT_TRUE(round.left.empty());
    second.unplugged = true;
    round = savers.Step(&error);
    EXPECT_FALSE(round.ended);
    EXPECT_EQ(round.left, std::vector<host::Output*>{&second});
    EXPECT_EQ(a.draws.size(), 2u);
    EXPECT_EQ(b.draws.size(), 1u);
    EXPECT_EQ(c.draws.size(), 2u);

    ASSERT_TRUE(savers.Start(later, std::make_unique<DrawsEachFrame>(d), nullptr, &error));
    EXPECT_EQ(d.started, kSeed + 2);
    round = savers.Step(&error);
    EXPECT_FALSE(round.ended);
    EXPECT_TRUE(round.left.empty());
    EXPECT_EQ(b.draws.size(), 1u);
    EXPECT_EQ(d.draws.size(), 1u);

    third.quit = true;
    round = savers.Step(&error);
    EXPECT_TRUE(round.ended);
    EXPECT_EQ(round.status, 0);
    EXPECT_EQ(a.draws.size(), 4u);
    EXPECT_EQ(c.draws.size(), 3u);
    EXPECT_EQ(d.draws.size(), 1u) << "a seat after the one that quit was stepped";
}

// Stepped by the host one frame at a time, at its own pace: the picture is
// the run loop's, WaitForRetrace is traced and returns at once.
TEST(SaverRun, AHostPacedRunDrawsWhatTheLoopDrawsWithoutWaiting)
{
    std::string error;
    std::unique_ptr<host::Module> module =
        host::LinkedModule("Quorvels", &instantiate_screen_saver);

    MemoryOutput looped;
    ASSERT_TRUE(looped.Open(&error));
    {
        BMessage message;
        std::unique_ptr<BScreenSaver> saver(module->Instantiate(&message, &error));
        ASSERT_NE(saver, nullptr) << error;
        host::RunSettings settings;
        settings.frames = 30;
        settings.clock = kit::ClockSetting::Fixed(kSeed);
        ASSERT_EQ(host::RunSaver(saver.get(), looped, settings, &error), 0) << error;
    }
    EXPECT_EQ(looped.shown.retrace.count, 30);

    MemoryOutput paced;
    ASSERT_TRUE(paced.Open(&error));
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    {
        kit::Trace trace(stream);
        BMessage message;
        std::unique_ptr<BScreenSaver> saver(module->Instantiate(&message, &error));
        ASSERT_NE(saver, nullptr) << error;
        host::RunSettings settings;
        settings.clock = kit::ClockSetting::Fixed(kSeed);
        settings.trace = &trace;
        settings.hostPaced = true;
        host::SaverRun run(saver.get(), paced, settings, paced.ClockAhead());
        ASSERT_TRUE(run.Start(&error)) << error;
        for (int frame = 0; frame < 30; frame++)
            ASSERT_TRUE(run.Step(&error)) << error;
        EXPECT_FALSE(run.Finished());
        run.Stop();
    }
    std::fclose(stream);
    std::string lines(text, size);
    std::free(text);

    EXPECT_EQ(paced.shown.retrace.count, 0);
    EXPECT_EQ(paced.shown.presents, 30);
    size_t waits = 0;
    for (size_t at = lines.find("WaitForRetrace"); at != std::string::npos;
         at = lines.find("WaitForRetrace", at + 1))
        waits++;
    EXPECT_EQ(waits, 30u);
    EXPECT_NE(lines.find("\"clock\":1766400000"), std::string::npos);
    EXPECT_TRUE(paced.Pixels() == looped.Pixels()) << "the two runs drew different pictures";
}

BScreenSaver* MakesNothing(BMessage*, image_id)
{
    return nullptr;
}

BScreenSaver* MakesFailing(BMessage*, image_id)
{
    return new Failing;
}

TEST(LinkedModule, GivesItsFactorysSaverOrSaysWhy)
{
    struct Case {
        host::Module::Factory factory;
        const char* error;  // nullptr: a saver
    } cases[] = {
        {&instantiate_screen_saver, nullptr},
        {&MakesNothing, "instantiate_screen_saver in Built-in made no saver"},
        {&MakesFailing, "the saver of Built-in failed to initialise"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<host::Module> module = host::LinkedModule("Built-in", c.factory);
        EXPECT_EQ(module->Name(), "Built-in");
        BMessage message;
        std::string error;
        std::unique_ptr<BScreenSaver> saver(module->Instantiate(&message, &error));
        if (c.error == nullptr) {
            EXPECT_NE(saver, nullptr) << error;
        } else {
            EXPECT_EQ(saver, nullptr);
            EXPECT_EQ(error, c.error);
        }
    }
}

// Both kinds of schedule keep an absolute pace through a slow frame and
// differ only in where they start and how they come back from a stall.
TEST(Schedule, KeepsItsPaceAndComesBackFromAStall)
{
    struct Step {
        long long now;
        long long due;
    };
    struct Case {
        host::Schedule::Start start;
        std::vector<Step> steps;
    } cases[] = {
        // The tick wait: at once, then a period on; after a stall, at once again.
        {host::Schedule::Start::AtOnce, {{100, 100}, {101, 110}, {115, 120}, {200, 200}, {205, 210}}},
        // The retrace timer: a period on; after a stall, the next moment in phase.
        {host::Schedule::Start::OnePeriodOn,
         {{100, 110}, {111, 120}, {125, 130}, {200, 210}, {203, 220}}},
    };
    for (const Case& c : cases) {
        host::Schedule schedule(10, c.start);
        for (const Step& step : c.steps)
            EXPECT_EQ(schedule.Advance(step.now), step.due) << "at " << step.now;
    }
}

}  // namespace
