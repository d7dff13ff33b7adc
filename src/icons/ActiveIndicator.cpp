// The indicator image and its alignment words.
#include "icons/ActiveIndicator.h"

#include "imaging/ArgbSurfaceSizeMap.h"
#include "imaging/PngSurface.h"

namespace Rondure {

// Owns the indicator image through a raw pointer, which loading replaces and a reset drops, and
// translates configuration words into the alignments that the offset functions read.
ActiveIndicator::~ActiveIndicator() {
    delete image;
}

void ActiveIndicator::load(const std::string &file) {
    delete image;
    // Cleared before decoding: if that throws, the pointer would otherwise still name the freed
    // image and be deleted again later.
    image = nullptr;
    PngSurface surface(file);
    image = new ArgbSurfaceSizeMap(surface);
}

bool ActiveIndicator::setXAlignment(const std::string &word) {
    if (word == "left")
        xAlignment = Left;
    else if (word == "center")
        xAlignment = Center;
    else if (word == "right")
        xAlignment = Right;
    else
        return false;
    return true;
}

bool ActiveIndicator::setYAlignment(const std::string &word) {
    if (word == "top")
        yAlignment = Top;
    else if (word == "center")
        yAlignment = Center;
    else if (word == "bottom")
        yAlignment = Bottom;
    else
        return false;
    return true;
}

void ActiveIndicator::reset() {
    delete image;
    image = nullptr;
    xAlignment = Right;
    yAlignment = Bottom;
}

}  // namespace Rondure
