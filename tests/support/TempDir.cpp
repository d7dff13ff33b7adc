// Temporary files for tests.
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace RondureTest {

// Creates uniquely named directories under TMPDIR, or /tmp when that is unset or empty, and reads,
// writes and removes files for tests.
std::string makeTempDir(const std::string &prefix) {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern becomes the path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

void removeTree(const std::string &path) {
    std::error_code ignored;
    // The overload with an error code reports failures without throwing, which suits the call from
    // ~TempDir().
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields "".
    s << in.rdbuf();
    return s.str();
}

}  // namespace RondureTest
