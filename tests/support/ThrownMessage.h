// Runs a call and gives back the message string it threw.
#pragma once

#include <string>

namespace RondureTest {

// "" when nothing was thrown.
template <typename Call> std::string thrownMessage(Call call) {
    try {
        call();
    } catch (const char *message) {
        return message;
    }
    return "";
}

}  // namespace RondureTest
