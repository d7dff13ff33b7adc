// The message string a call throws, "" when it throws nothing.
#pragma once

#include <cstdlib>
#include <string>

namespace RondureTest {

template <typename Call> std::string thrownText(Call call) {
    try {
        call();
    } catch (const char *message) {
        return message;
    }
    return "";
}

}  // namespace RondureTest
