// The image of one menu item with its scaled copies; owned by the IconMap.
#pragma once

#include "imaging/ArgbSurfaceSizeMap.h"

#include <memory>
#include <string>

namespace Rondure {

// An icon is an identity (items whose icons are the same object join) and
// a picture with its size cache, which several icons may share: every name
// that falls back to the missing image has an icon of its own, drawn from
// one picture scaled once per size.
class Icon : public ArgbSurfaceSizeMap {
public:
    // What the picture is; windows and -p tell them apart. A pending icon
    // shows the missing image while the renderer draws its SVG file.
    enum class Kind { file, window, missing, filler, pending };

    // An icon with a picture of its own.
    explicit Icon(const ArgbSurface &surface)
        : Icon(std::make_shared<ArgbSurfaceSizeMap>(surface)) {}
    // An icon drawing a picture that other icons may draw too.
    explicit Icon(std::shared_ptr<ArgbSurfaceSizeMap> shared)
        : ArgbSurfaceSizeMap(ArgbSurface(0, 0)), picture(std::move(shared)) {}
    ~Icon() override {}

    ArgbSurface *getSurface(int width, int height) override { return picture->getSurface(width, height); }
    void setSurface(const ArgbSurface &surface) override { picture->setSurface(surface); }
    void clearCache() override { picture->clearCache(); }
    const ArgbSurface &getUnscaled() const { return picture->getUnscaled(); }
    const std::shared_ptr<ArgbSurfaceSizeMap> &sharedPicture() const { return picture; }

    Kind kind = Kind::file;
    // Where the picture came from, as rondure -p prints it: the file, "theme
    // NAME: FILE", "desktop entry ID: FILE", "window icon 0xID", "missing".
    std::string origin;
    // The IconMap's count of openings when a window last looked it up.
    unsigned long windowOpening = 0;

private:
    std::shared_ptr<ArgbSurfaceSizeMap> picture;
};

}  // namespace Rondure
