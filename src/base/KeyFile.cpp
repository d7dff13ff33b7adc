// The one reader of "[Group]" / "key=value" files.
#include "base/KeyFile.h"

#include "base/Strings.h"

namespace Rondure {

bool KeyFile::next() {
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(position, end - position);
        // After a last line without a newline this is one past the end, which stops the loop.
        position = end + 1;
        if (raw.size() > lineLimit)
            continue;
        std::string_view line = trimBlanks(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // A lone "[" fails here, as its last character is not "]", so the substr below always
            // has two brackets to drop. "[]" passes and names an empty group.
            inGroup = line.back() == ']';
            if (!inGroup)
                continue;
            header = true;
            currentGroup = line.substr(1, line.size() - 2);
            currentKey = currentValue = std::string_view();
            return true;
        }
        // The first "=" splits the line: "a=b=c" has key "a" and value "b=c".
        size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        header = false;
        currentKey = trimBlanks(line.substr(0, equals));
        currentValue = trimBlanks(line.substr(equals + 1));
        return true;
    }
    return false;
}

}  // namespace Rondure
