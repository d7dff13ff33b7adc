// Runs a call and gives back the message string it threw, freeing it.
#pragma once

#include <cstdlib>
#include <string>

namespace RondureTest {

// "" when nothing was thrown. Messages from throwError are malloc'ed char*,
// constant ones are const char*.
template <typename Call> std::string thrownMessage(Call call) {
    try {
        call();
    } catch (char *message) {
        std::string text = message;
        free(message);
        return text;
    } catch (const char *message) {
        return message;
    }
    return "";
}

}  // namespace RondureTest
