// saverhost --headless --config as a user runs it: the picture, the trace,
// and what happens on a machine without fonts.
#include <gtest/gtest.h>

#include <cairo.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the saverhost program through the shell and judges it by what it leaves behind: exit
// status, standard error, a PNG and a trace of drawing calls. Each test gets a fresh temporary
// directory that takes all these files and is removed afterwards. The main test uses the trace to
// learn which rows each text line may cover, then checks the picture's pixels against those rows.
// Paths pass through single-quoting before they enter a command line.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// A file that cannot be opened reads as an empty string, just like an empty file; Exists tells the
// two apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

class HostPanel : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "credits-XXXXXX";
        // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer with its
        // own terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        fDir = name.data();
    }
    void TearDown() override { std::system(("rm -rf " + Quote(fDir)).c_str()); }

    std::string Path(const char* name) const { return fDir + "/" + name; }

    // Runs the host with the given arguments (and environment prefix); the
    // exit status, with standard error in error.
    int Host(const std::string& arguments, std::string* error, const std::string& env = "")
    {
        // An assignment in front of the command holds for that command alone and overrides the
        // value the host would inherit from the test process.
        std::string command = env + " " + Quote(QUORVELS_BUILD_DIR "/bin/saverhost") + " " +
                              arguments + " 2>" + Quote(Path("stderr"));
        int status = std::system(command.c_str());
        *error = ReadFile(Path("stderr"));
        // Without a normal exit there is no status to return; -1 cannot equal any status a test
        // expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string fDir;
};

struct Band {
    int top;
    int bottom;
};

// The [baseline - ascent, baseline + descent] rows of each drawn line, from
// the trace's pen moves and font metrics.
std::vector<Band> LineBands(const std::string& trace)
{
    std::vector<Band> bands;
    // Kept from one trace line to the next: a pen move uses the metrics of the latest SetFont
    // before it.
    float ascent = 0, descent = 0;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        float size, x, y;
        if (std::sscanf(line.c_str(),
                        "{\"op\":\"SetFont\",\"size\":%f,\"ascent\":%f,\"descent\":%f", &size,
                        &ascent, &descent) == 3)
            continue;
        // Each pen move counts as one text line. With the baseline at 100, ascent 11.1 and descent
        // 2.8, the band runs from int(88.9) = 88 to int(103.8) = 103, so partly covered rows fall
        // inside.
        if (std::sscanf(line.c_str(), "{\"op\":\"MovePenTo\",\"point\":[%f,%f]", &x, &y) == 2)
            bands.push_back(Band{int(y - ascent), int(y + descent + 1)});
    }
    return bands;
}

TEST_F(HostPanel, ShowsThreeCentredDarkLinesOnThePanelColour)
{
    std::string error;
    ASSERT_EQ(Host("--headless --config --png " + Quote(Path("panel.png")) + " --trace " +
                       Quote(Path("panel.jsonl")),
                   &error),
              0)
        << error;
    EXPECT_EQ(error, "");

    std::string trace = ReadFile(Path("panel.jsonl"));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // trace begins with these two lines.
    EXPECT_EQ(trace.rfind("{\"op\":\"StartConfig\",\"bounds\":[0,0,399,299]}\n"
                          "{\"op\":\"ViewDraw\",\"name\":\"Credits\",\"update\":[0,0,399,299]}\n",
                          0),
              0u)
        << trace;
    std::vector<Band> bands = LineBands(trace);
    ASSERT_EQ(bands.size(), 3u) << trace;

    cairo_surface_t* png = cairo_image_surface_create_from_png(Path("panel.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(png), 400);
    ASSERT_EQ(cairo_image_surface_get_height(png), 300);
    const unsigned char* data = cairo_image_surface_get_data(png);
    int stride = cairo_image_surface_get_stride(png);
    auto grey = [&](int x, int y) {
        uint32_t word;
        std::memcpy(&word, data + y * stride + 4 * x, 4);
        return int((word >> 8) & 0xff);  // text and panel are grey: one channel tells
    };

    // 216 is 0xd8, the panel's grey; two opposite corners show that the background reaches the
    // edges.
    EXPECT_EQ(grey(0, 0), 216);
    EXPECT_EQ(grey(399, 299), 216);
    // left starts past the last column and right before the first, so the first dark pixel found
    // replaces both.
    std::vector<int> dark(bands.size(), 0), left(bands.size(), 400), right(bands.size(), -1);
    int between = 0, outside = 0;
    for (int y = 0; y < 300; y++) {
        int band = -1;
        for (size_t i = 0; i < bands.size(); i++) {
            // Where two bands share a row, the later line gets it.
            if (y >= bands[i].top && y <= bands[i].bottom)
                band = int(i);
        }
        for (int x = 0; x < 400; x++) {
            int g = grey(x, y);
            if (band < 0) {
                outside += g != 216;
                continue;
            }
            // Below 80 counts as ink and 101 to 199 as a glyph edge. Shades between or beyond
            // these ranges are left uncounted, so borderline pixels decide nothing.
            if (g < 80) {
                dark[band]++;
                left[band] = std::min(left[band], x);
                right[band] = std::max(right[band], x);
            } else if (g > 100 && g < 200) {
                between++;
            }
        }
    }
    EXPECT_EQ(outside, 0) << "ink outside the three lines";
    // Antialiased: glyph edges in shades between ink and panel.
    EXPECT_GT(between, 100);
    for (size_t i = 0; i < bands.size(); i++) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_GT(dark[i], 100);
        // The columns run from 0 to 399, so the centre is 199.5. Ink from 150 to 250 has its
        // middle at 200 and passes; the slack of 3 is there because ink need not fill a text's
        // measured width evenly.
        EXPECT_NEAR((left[i] + right[i]) / 2.0, 199.5, 3);
    }
    // Top to bottom: title, version, author.
    EXPECT_LT(bands[0].bottom, bands[1].bottom);
    EXPECT_LT(bands[1].bottom, bands[2].bottom);
    cairo_surface_destroy(png);
}

TEST_F(HostPanel, TinyPanelDrawsWhatFits)
{
    std::string error;
    // No line of text fits in one pixel, yet the run has to succeed and write a readable picture.
    EXPECT_EQ(Host("--headless --config --size 1x1 --png " + Quote(Path("tiny.png")), &error), 0)
        << error;
    cairo_surface_t* png = cairo_image_surface_create_from_png(Path("tiny.png").c_str());
    EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1);
    cairo_surface_destroy(png);
}

TEST_F(HostPanel, WithoutFontsItSaysSoAndWritesNothing)
{
    std::string error;
    int status = Host("--headless --config --png " + Quote(Path("panel.png")) + " --trace " +
                          Quote(Path("panel.jsonl")),
                      &error, "FONTCONFIG_FILE=" + Quote(QUORVELS_TEST_NO_FONTS));
    EXPECT_EQ(status, 2);
    // One newline means the whole complaint is a single finished line.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find("saverhost: "), std::string::npos) << error;
    EXPECT_NE(error.find("font"), std::string::npos) << error;
    EXPECT_NE(error.find("sans-serif"), std::string::npos) << error;
    // The directory is new for this test, so a file found here could only come from this run.
    EXPECT_FALSE(Exists(Path("panel.png")));
    EXPECT_FALSE(Exists(Path("panel.jsonl")));
}

}  // namespace
