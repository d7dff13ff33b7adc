// The message string a call throws, "" when it throws nothing.
#pragma once

#include <cstdlib>
#include <string>

namespace RondureTest {

// Messages come as constant text, or as a heap copy (char*) that the catcher frees.
template <typename Call> std::string thrownText(Call call) {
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
