// Window details as one line of text, so that a mismatch in a comparison
// shows every field at once.
#pragma once

#include "wm/WindowQuery.h"

#include <string>
#include <vector>

namespace RondureTest {

inline std::string describe(const Rondure::WindowManager::WindowDetails &d) {
    return std::to_string(d.window) + " normal " + std::to_string(d.normal) + " hint " +
           std::to_string(d.hasClassHint) + (d.vanished ? " vanished" : "") + " '" + d.instance + "' '" + d.windowClass + "' '" +
           d.title + "' attributes " + std::to_string(d.hasAttributes) + " " +
           std::to_string(d.x) + "," + std::to_string(d.y) + " " + std::to_string(d.width) + "x" +
           std::to_string(d.height) + " map " + std::to_string(d.mapState) + " desktop " +
           std::to_string(d.desktop) + " skip " + std::to_string(d.skipTaskbar);
}

inline std::string describe(const std::vector<Rondure::WindowManager::WindowDetails> &list) {
    std::string text;
    for (const auto &d : list)
        text += describe(d) + "\n";
    return text;
}

}  // namespace RondureTest
