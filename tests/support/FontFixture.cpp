// Fixture font directories with a fontconfig configuration of their own.
#include "FontFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace RondureTest {

namespace Fonts {
// Builds a private fontconfig setup from font files at fixed system paths. The constructor makes a
// font and a cache directory, checks and links the files, then writes the configuration that names
// them. Nothing in the process changes until use puts that configuration into the environment.
const char *const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const notoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char *const wqyMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char *const notoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
}  // namespace Fonts

namespace {

// fontconfig's own rule, on by default, that scales bitmap fonts (colour
// emoji among them) to the size asked for.
const char *const bitmapScaling = "/usr/share/fontconfig/conf.avail/10-scale-bitmap-fonts.conf";

}  // namespace

FontFixture::FontFixture(const std::vector<std::string> &files) {
    std::string fonts = dir.file("fonts"), cache = dir.file("cache");
    if (mkdir(fonts.c_str(), 0755) != 0 || mkdir(cache.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make the fixture font directories in " + dir.path());
    // The scaling rule is checked along with the fonts so that its absence is reported too, but it
    // is included by path and never linked as a font.
    std::vector<std::string> needed = files;
    needed.push_back(bitmapScaling);
    for (const std::string &file : needed) {
        struct stat info;
        if (stat(file.c_str(), &info) != 0)
            throw std::runtime_error("fixture file missing (run scripts/install-deps): " + file);
        if (file == bitmapScaling)
            continue;
        // The link keeps only the last part of the path, such as "DejaVuSans.ttf". Two files with
        // the same name in different directories would collide, and the second symlink throws.
        std::string link = fonts + "/" + file.substr(file.rfind('/') + 1);
        if (symlink(file.c_str(), link.c_str()) != 0)
            throw std::runtime_error("cannot link " + file + " into " + fonts);
    }
    config = dir.write("fonts.conf",
                       "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig>\n"
                       "  <dir>" + fonts + "</dir>\n"
                       "  <cachedir>" + cache + "</cachedir>\n"
                       "  <include>" + bitmapScaling + "</include>\n"
                       "</fontconfig>\n");
}

// Overwrites any earlier value, so the last fixture used wins, and processes started afterwards
// inherit it.
void FontFixture::use() const { setenv("FONTCONFIG_FILE", config.c_str(), 1); }

}  // namespace RondureTest
