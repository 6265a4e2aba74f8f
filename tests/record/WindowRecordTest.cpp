// Recording a window on a private Xvfb: the clip keeps the display's pace,
// and a run that fails leaves no clip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/display/XSupport.h"
#include "tests/record/ClipReader.h"

namespace {

namespace fs = std::filesystem;

std::string Folder()
{
    std::string pattern = (fs::temp_directory_path() / "quorvels-record-x-XXXXXX").string();
    return mkdtemp(pattern.data());
}

TEST(WindowRecord, KeepsTheDisplaysPace)
{
    const std::string dir = Folder();
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    xtest::Child host;
    const int64_t frames = 180;  // three seconds at the display's 60 Hz
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--frames", std::to_string(frames), "--record",
                            dir + "/window.mp4"},
                           xtest::On(x), &error))
        << error;
    ASSERT_TRUE(host.Wait(120));
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();

    cliptest::Clip clip;
    ASSERT_TRUE(cliptest::ReadClip(dir + "/window.mp4", &clip, &error)) << error;
    EXPECT_EQ(clip.width, 800);
    EXPECT_EQ(clip.height, 600);
    EXPECT_NEAR(clip.rate, 60, 1);
    // At most a frame a second dropped, and then said.
    EXPECT_GE(clip.frames, frames - 3) << host.Stderr();
    EXPECT_LE(clip.frames, frames);
    if (clip.frames < frames) {
        EXPECT_NE(host.Stderr().find("dropped " + std::to_string(frames - clip.frames) + " of"),
                  std::string::npos)
            << host.Stderr();
    }
    fs::remove_all(dir);
}

TEST(WindowRecord, NoClipWhenTheDisplayGoesAway)
{
    const std::string dir = Folder();
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    xtest::Child host;
    ASSERT_TRUE(host.Start({xtest::HostPath(), "--record", dir + "/lost.webm"}, xtest::On(x), &error))
        << error;
    Window window = 0;
    ASSERT_TRUE(xtest::WaitFor([&] {
        window = xtest::FindWindow(x.Get(), "Quorvels");
        return xtest::Viewable(x.Get(), window);
    }));
    ASSERT_TRUE(xtest::WaitForBlooms(x.Get(), window));
    x.Stop();
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 1) << host.Stderr();
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

}  // namespace
