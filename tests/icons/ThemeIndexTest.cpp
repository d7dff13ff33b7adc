// index.theme read into directories and parents, and a size's choice among
// them, from strings alone: no file is written.
#include <gtest/gtest.h>

#include "icons/ThemeIndex.h"

#include <sstream>
#include <string>

using namespace Rondure;

namespace {

// "path size scale min max threshold type" per directory, then the parents.
std::string described(const ThemeIndex &index) {
    // Indexed by int(d.type), so the names must stand in the order of DirectoryType's values, and
    // a new type needs an entry here.
    static const char *const types[] = {"Fixed", "Scalable", "Threshold"};
    std::ostringstream out;
    for (const ThemeDirectory &d : index.directories)
        out << d.path << " " << d.size << " " << d.scale << " " << d.minSize << " " << d.maxSize << " "
            << d.threshold << " " << types[int(d.type)] << "\n";
    // With no parents the text ends at "inherits", without a space or newline, as the expected
    // strings below rely on.
    out << "inherits";
    for (const std::string &parent : index.parents)
        out << " " << parent;
    return out.str();
}

}  // namespace

// The expected text shows the defaults: "[48x48/apps]" gives just Size and Type and reads "48 1 48
// 48 2 Fixed", so scale is 1, both limits equal Size and the threshold is 2. "[24x24@2/apps]" has
// no Type and becomes Threshold.
TEST(ThemeIndex, ParsesDirectoriesInOrderWithTheirDefaults) {
    const struct {
        const char *name, *text, *expected;
    } cases[] = {
        {"scaled directories follow, keys outside the theme group count for nothing",
         "[Icon Theme]\nDirectories=48x48/apps, scalable/apps\nScaledDirectories=24x24@2/apps\n"
         "Inherits= Adwaita , hicolor\n[48x48/apps]\nSize=48\nType=Fixed\n"
         "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\nDirectories=x\n"
         "[24x24@2/apps]\nSize=24\nScale=2\nThreshold=0\n",
         "48x48/apps 48 1 48 48 2 Fixed\nscalable/apps 48 1 8 512 2 Scalable\n"
         "24x24@2/apps 24 2 24 24 0 Threshold\ninherits Adwaita hicolor"},
        {"without a group or a usable Size a directory is left out",
         "[Icon Theme]\nDirectories=none,zero,word,huge,ok\n[zero]\nSize=0\n[word]\nSize=x\n"
         "[huge]\nSize=65536\n[ok]\nSize=65535\n",
         "ok 65535 1 65535 65535 2 Threshold\ninherits"},
        {"bad values take their defaults",
         "[Icon Theme]\nDirectories=d\n[d]\nSize=32\nScale=65\nMinSize=-1\nMaxSize=\nThreshold=x\nType=Odd\n",
         "d 32 1 32 32 2 Threshold\ninherits"},
        {"paths that leave the theme, and a second listing, are left out",
         "[Icon Theme]\nDirectories=../up,/abs,a//b,.,a/./b,d,d\nInherits=../x,ok,\n"
         "[../up]\nSize=1\n[/abs]\nSize=1\n[a//b]\nSize=1\n[.]\nSize=1\n[a/./b]\nSize=1\n[d]\nSize=2\n",
         "d 2 1 2 2 2 Threshold\ninherits ok"},
        {"a group whose header does not close lends its keys to nobody",
         "[Icon Theme]\nDirectories=d\n[d\nSize=48\n", "inherits"},
        {"no theme group", "[d]\nSize=48\n", "inherits"},
    };
    // Comparing the whole text checks order and omissions as well as values: an extra, missing or
    // moved directory changes the string.
    for (const auto &c : cases)
        EXPECT_EQ(described(ThemeIndex::parse(c.text)), c.expected) << c.name;
}

TEST(ThemeIndex, SizesMatchAndDistanceByTheDirectoryType) {
    ThemeDirectory fixed{"f", 48, 1, 48, 48, 2, DirectoryType::fixed};
    // Outside 8 to 512 the distance runs to the nearer limit, 8 - 4 = 4 and 600 - 512 = 88, and
    // the picture size stays at that limit.
    ThemeDirectory scalable{"s", 48, 1, 8, 512, 2, DirectoryType::scalable};
    // The match range is Size plus or minus Threshold, 29 to 35, not the limits 24 and 40. Size 28
    // is one step outside it, yet its distance is 4, not 1.
    ThemeDirectory threshold{"t", 32, 1, 24, 40, 3, DirectoryType::threshold};
    ThemeDirectory doubled{"d", 24, 2, 24, 24, 2, DirectoryType::fixed};
    const struct {
        const ThemeDirectory *directory;
        int wanted;
        bool matches;
        long distance, picture;
    } cases[] = {
        {&fixed, 48, true, 0, 48},      {&fixed, 40, false, 8, 48},      {&fixed, 64, false, 16, 48},
        {&scalable, 8, true, 0, 8},     {&scalable, 4, false, 4, 8},     {&scalable, 600, false, 88, 512},
        {&threshold, 29, true, 0, 32},  {&threshold, 35, true, 0, 32},   {&threshold, 28, false, 4, 32},
        {&threshold, 36, false, 4, 32},
        // A scaled directory is measured in device pixels and never matches.
        {&doubled, 48, false, 0, 48},   {&doubled, 24, false, 24, 48},
    };
    for (const auto &c : cases) {
        // Three checks share a row, so the trace tells which directory and size failed.
        SCOPED_TRACE(c.directory->path + " at " + std::to_string(c.wanted));
        EXPECT_EQ(c.directory->matches(c.wanted), c.matches);
        EXPECT_EQ(c.directory->distance(c.wanted), c.distance);
        EXPECT_EQ(c.directory->pictureSize(c.wanted), c.picture);
    }
}

TEST(ThemeIndex, TheBestHitMatchesThenIsNearestThenLargerThenFirst) {
    ThemeIndex index = ThemeIndex::parse(
        "[Icon Theme]\nDirectories=16,32,48,scalable\n[16]\nSize=16\nType=Fixed\n[32]\nSize=32\nType=Fixed\n"
        "[48]\nSize=48\nType=Fixed\n[scalable]\nSize=48\nMinSize=40\nMaxSize=64\nType=Scalable\n");
    // The hits are a copy that ends with this call, so the result is turned into text here instead
    // of being returned as a pointer.
    auto best = [&](std::vector<ThemeHit> hits, int size) {
        const ThemeHit *hit = bestHit(index, hits.data(), hits.size(), size);
        return hit ? index.directories[hit->directory].path + "/" + std::to_string(hit->base) + "." +
                         iconExtensions[hit->extension]
                   : std::string("none");
    };
    // The fields are directory, base and extension, each an index; directory counts in the order
    // parsed above, so 3 is "scalable".
    const ThemeHit d16{0, 0, 0}, d32{1, 0, 0}, d48{2, 0, 0}, scalable{3, 0, 1};
    EXPECT_EQ(best({d16, d32, d48}, 32), "32/0.png");
    EXPECT_EQ(best({d48, scalable}, 56), "scalable/0.svg") << "a match beats a near directory";
    EXPECT_EQ(best({d48, d16}, 30), "16/0.png") << "14 from 16, 18 from 48";
    // Both are 8 away. List order alone would choose 16, so picture size has to be compared before
    // it.
    EXPECT_EQ(best({d16, d32}, 24), "32/0.png") << "as near either way: the larger picture";
    EXPECT_EQ(best({d48, scalable}, 48), "48/0.png") << "two matches: the first directory";
    // All three share a directory, so size cannot decide. The png in base 1 loses to base 0, where
    // svg (1) precedes xpm (2).
    EXPECT_EQ(best({ThemeHit{2, 1, 0}, ThemeHit{2, 0, 2}, ThemeHit{2, 0, 1}}, 48), "48/0.svg")
        << "then the first base directory, then png, svg, xpm";
    EXPECT_EQ(best({}, 48), "none");

    const ThemeHit loose[] = {{0, 2, 0}, {0, 1, 2}, {0, 1, 1}};
    // Compared by address: the result points into the caller's array. Base 1 beats base 2 despite
    // the latter's png, then svg beats xpm.
    EXPECT_EQ(bestLooseHit(loose, 3), &loose[2]);
    EXPECT_EQ(bestLooseHit(loose, 0), nullptr);
}

TEST(ThemeIndex, ALookupAtAScaleTakesItsScaledDirectoriesAndRanksByPixels) {
    ThemeIndex index = ThemeIndex::parse(
        "[Icon Theme]\nDirectories=48,96\nScaledDirectories=48@2\n[48]\nSize=48\nType=Fixed\n"
        "[96]\nSize=96\nType=Fixed\n[48@2]\nSize=48\nScale=2\nType=Fixed\n");
    auto best = [&](std::vector<ThemeHit> hits, int size, int scale) {
        const ThemeHit *hit = bestHit(index, hits.data(), hits.size(), size, scale);
        return hit ? index.directories[hit->directory].path : std::string("none");
    };
    // Scaled directories are numbered after the plain ones, so "48@2" is 2 although its Size
    // equals that of the first.
    const ThemeHit d48{0, 0, 0}, d96{1, 0, 0}, d48at2{2, 0, 0};
    // "96" also gives the 96 pixels wanted and is listed earlier, so a match in both size and
    // scale has to outrank equal pixels.
    EXPECT_EQ(best({d48, d96, d48at2}, 48, 2), "48@2") << "the exact match at that scale";
    EXPECT_EQ(best({d48, d96}, 48, 2), "96") << "96 pixels are wanted, not 48";
    EXPECT_EQ(best({d48, d48at2}, 48, 1), "48");
    // The distances are 142 - 96 = 46 and 142 - 48 = 94.
    EXPECT_EQ(best({d48, d48at2}, 71, 2), "48@2") << "142 pixels: 96 is nearer than 48";
    // Both are 46 away with 96-pixel pictures, and neither matches 71, so the order of the index
    // decides, not the scale.
    EXPECT_EQ(best({d48, d96, d48at2}, 71, 2), "96") << "as near: the first directory";
}
