// Failures are thrown as plain message strings; this builds one from text.
#pragma once

#include <string>

namespace Rondure {

// Throws `text` as a `const char*` kept in static storage: main prints it and
// the process ends, so nobody has to know whether a message must be freed.
[[noreturn]] inline void throwMessage(const std::string &text) {
    static std::string message;
    message = text;
    throw message.c_str();
}

}  // namespace Rondure
