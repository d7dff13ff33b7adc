// A fontconfig configuration of font files a test chooses, so that text tests never depend on the machine's fonts.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"

namespace RondureTest {

// Font files of Debian packages that scripts/install-deps installs.
namespace Fonts {
extern const char *const dejaVuSans;      // fonts-dejavu-core: "DejaVu Sans"
extern const char *const notoSansCjk;     // fonts-noto-cjk: "Noto Sans CJK JP" and its sisters
extern const char *const wqyMicroHei;     // fonts-wqy-microhei: "WenQuanYi Micro Hei" (and Mono)
extern const char *const notoColorEmoji;  // fonts-noto-color-emoji: "Noto Color Emoji"
}  // namespace Fonts

// Links `files` into a directory of its own and writes a fonts.conf that
// names only that directory, a cache directory of its own and fontconfig's
// bitmap scaling rule. Throws when a file is missing, naming the file.
class FontFixture {
public:
    explicit FontFixture(const std::vector<std::string> &files);
    // For FONTCONFIG_FILE, of this process (see use) or of a child.
    const std::string &configFile() const { return config; }
    // Sets FONTCONFIG_FILE of this process; fontconfig reads it when it is
    // first used, or again after FcFini.
    void use() const;

private:
    TempDir dir{"rondure-fonts"};
    std::string config;
};

}  // namespace RondureTest
