// Icon files in the icon directories.
#include "icons/IconLocator.h"

#include <sys/stat.h>

namespace Rondure {

bool IconLocator::usableAsFileName(const std::string &name) {
    // The system calls would end a name at a zero byte, and find another file.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

bool IconLocator::find(const std::string &name,
                       const std::function<bool(const std::string &)> &take) const {
    if (!usableAsFileName(name))
        return false;
    // Only A-Z: the lookup does not depend on a locale.
    std::string fileName = name;
    for (char &c : fileName)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    fileName += ".png";
    for (const std::string &directory : paths) {
        std::string candidate = directory + fileName;
        struct stat info;
        // Any kind of entry counts; a directory then fails to decode.
        if (stat(candidate.c_str(), &info) == 0 && take(candidate))
            return true;
    }
    return false;
}

}  // namespace Rondure
