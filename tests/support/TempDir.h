// Temporary directories and files for tests.
#pragma once

#include <string>

namespace RondureTest {

std::string makeTempDir(const std::string &prefix = "rondure-test");
void removeTree(const std::string &path);
void writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);

// A directory that is removed with everything in it when the object dies.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "rondure-test") : dir(makeTempDir(prefix)) {}
    ~TempDir() { removeTree(dir); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    // Writes `content` to a file in the directory and returns its path.
    std::string write(const std::string &name, const std::string &content) const {
        writeFile(file(name), content);
        return file(name);
    }

private:
    std::string dir;
};

}  // namespace RondureTest
