// Whether a path names something that can be read as a text file, and why not.
#pragma once

#include <string>

namespace Rondure {

// Why `path` cannot be read as a file: "missing", "a directory", "no
// permission", "not a regular file", or the strerror text of another
// failure; "" when it can. A pipe that a writer already holds open (a
// shell's process substitution, /dev/fd/N) reads; a named pipe, which
// would wait for a writer, and devices do not.
std::string whyUnreadable(const std::string &path);

// Whether `path` is such an open pipe, whose text can be read only once.
bool isOpenPipe(const std::string &path);

}  // namespace Rondure
