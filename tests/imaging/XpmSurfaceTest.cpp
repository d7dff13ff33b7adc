// XPM decoding: colour forms and names without a display, layouts, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "Pixels.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "imaging/XpmSurface.h"

using namespace Rondure;
using ImagingTest::pixel;
using RondureTest::TempDir;
using RondureTest::thrownMessage;

namespace {

// An XPM3 file with one character a pixel; `colours` are whole colour lines
// such as ". c red".
std::string xpm(int width, int height, const std::vector<std::string> &colours,
                const std::vector<std::string> &rows) {
    std::string text = "/* XPM */\nstatic char *image[] = {\n\"" + std::to_string(width) + " " +
                       std::to_string(height) + " " + std::to_string(colours.size()) + " 1\",\n";
    for (const std::string &colour : colours)
        text += "\"" + colour + "\",\n";
    for (size_t i = 0; i < rows.size(); ++i)
        text += "\"" + rows[i] + "\"" + (i + 1 < rows.size() ? ",\n" : "\n");
    return text + "};\n";
}

uint32_t onePixel(const std::string &colourLine, const std::string &database = "") {
    const std::string text = xpm(1, 1, {colourLine}, {"."});
    XpmSurface image(text.data(), text.size(), database);
    EXPECT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getHeight(), 1);
    return pixel(image, 0, 0);
}

}  // namespace

// Names come from the machine's X colour database (x11-common), read
// without a server; the numeric forms keep the server's rules: "#" digits
// are high bits, "rgb:" values are scaled.
TEST(XpmSurface, ColoursComeOutAsTheServerWouldShowThem) {
    struct Case {
        const char *line;
        uint32_t argb;
    } cases[] = {
        {". c red", 0xFFFF0000},
        {". c gray50", 0xFF7F7F7F},
        {". c Light Gray", 0xFFD3D3D3},
        {". c LIGHTGREY", 0xFFD3D3D3},
        {". c None", 0x00000000},
        {". c none", 0x00000000},
        {". c #ff8000", 0xFFFF8000},
        {". c #3a7", 0xFF30A070},
        {". c #123456789", 0xFF124578},
        {". c #FFFF6E5D0101", 0xFFFF6E01},
        {". c rgb:f/8/0", 0xFFFF8800},
        {". c rgb:ffff/0/80", 0xFFFF0080},
        // The colour key counts first; the others stand in when it is
        // missing or names nothing known.
        {". m black c blue", 0xFF0000FF},
        {". m white", 0xFFFFFFFF},
        {". c no-such-colour g gray50", 0xFF7F7F7F},
        {". c #12 m black", 0xFF000000},
        {". g4 red c rondure-unknown", 0xFFFF0000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(onePixel(c.line), c.argb) << c.line;
}

TEST(XpmSurface, NamesComeFromTheGivenDatabase) {
    TempDir dir;
    const std::string database = dir.write("rgb.txt", "! a comment line\n"
                                                      "  1   2   3\t\trondure blue\n"
                                                      "300 0 0\t\ttoo bright\n"
                                                      "4 5 6 rondure blue\n"
                                                      "red\n");
    EXPECT_EQ(onePixel(". c RondureBlue", database), 0xFF010203u) << "the first line of a name counts";
    EXPECT_EQ(thrownMessage([&] { onePixel(". c too bright", database); }),
              "unknown colour \"too bright\" in \"XPM data\"");
    // Without a database only names fail; literal colours do not need one.
    const std::string missing = dir.file("absent.txt");
    EXPECT_EQ(onePixel(". c #010203", missing), 0xFF010203u);
    EXPECT_EQ(thrownMessage([&] { onePixel(". c red", missing); }), "unknown colour \"red\" in \"XPM data\"");
}

TEST(XpmSurface, PixelsKeepTheirPlaceInBothLayouts) {
    TempDir dir;
    const std::string three = xpm(3, 2, {"r c #ff0000", "g c #00ff00", "  c None", "u c no-such-colour"},
                                  {"rg ", " gr"});
    const std::string path = dir.write("three.xpm", three);
    XpmSurface image(path);
    ASSERT_EQ(image.getWidth(), 3);
    ASSERT_EQ(image.getHeight(), 2);
    EXPECT_EQ(image.getBytesPerLine(), 12);
    // The unused entry with an unknown colour does not matter.
    EXPECT_EQ(pixel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(image, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(image, 2, 0), 0x00000000u);
    EXPECT_EQ(pixel(image, 0, 1), 0x00000000u);
    EXPECT_EQ(pixel(image, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(image, 2, 1), 0xFFFF0000u);

    // Two characters a pixel, in the plain-lines format. The name does not
    // make the decoder start a decompressor: the file is read as it is.
    const std::string plain = dir.write("plain.xpm.gz", "! XPM2\n2 1 2 2\naa c #0000ff\nbb c white\naabb\n");
    XpmSurface second(plain);
    ASSERT_EQ(second.getWidth(), 2);
    EXPECT_EQ(pixel(second, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(second, 1, 0), 0xFFFFFFFFu);
}

TEST(XpmSurface, BadFilesAreRefusedWithTheirName) {
    TempDir dir;
    const std::string good = xpm(2, 2, {". c red", "# c blue"}, {".#", "#."});
    const std::string truncated = good.substr(0, good.find("\"#.\""));
    const std::string tooLarge = xpm(5000, 1, {". c red"}, {std::string(5000, '.')});
    const std::string wide = xpm(2, 1, {". c red"}, {".."});
    std::string absurd = xpm(1, 1, {". c red"}, {"."});
    absurd.replace(absurd.find("\"1 1 1 1\""), 9, "\"99999999999 1 1 1\"");
    struct Case {
        const char *name;
        std::string content;  // "" for no file at all
        std::string message;
    } cases[] = {
        {"absent.xpm", "", "cannot open XPM file \"%\""},
        {"garbage.xpm", "this is no image", "invalid XPM data in \"%\""},
        {"truncated.xpm", truncated, "invalid XPM data in \"%\""},
        {"unknown-pixel.xpm", xpm(2, 1, {". c red"}, {".x"}), "invalid XPM data in \"%\""},
        {"short-row.xpm", xpm(3, 1, {". c red"}, {".."}), "invalid XPM data in \"%\""},
        {"too-large.xpm", tooLarge, "XPM image \"%\" is too large"},
        {"absurd.xpm", absurd, "XPM image \"%\" is too large"},
        {"colour.xpm", xpm(1, 1, {". c rondure-unknown"}, {"."}), "unknown colour \"rondure-unknown\" in \"%\""},
        {"empty.xpm", xpm(0, 0, {". c red"}, {}), "XPM image \"%\" is empty"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.name);
        if (!c.content.empty())
            RondureTest::writeFile(path, c.content);
        std::string expected = c.message;
        expected.replace(expected.find('%'), 1, path);
        EXPECT_EQ(thrownMessage([&] { XpmSurface image(path); }), expected) << c.name;
    }
    EXPECT_EQ(thrownMessage([&] { XpmSurface image(dir.path()); }), "cannot open XPM file \"" + dir.path() + "\"");

    // Refused by its length before anything is read: a sparse file costs no disk.
    const std::string huge = dir.file("huge.xpm");
    RondureTest::writeFile(huge, wide);
    ASSERT_EQ(truncate(huge.c_str(), XpmSurface::maximumFileSize + 1), 0);
    EXPECT_EQ(thrownMessage([&] { XpmSurface image(huge); }), "XPM file \"" + huge + "\" is too large");
}
