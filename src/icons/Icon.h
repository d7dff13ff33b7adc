// The image of one menu item with its scaled copies; owned by the IconMap.
#pragma once

#include "imaging/ArgbSurfaceSizeMap.h"

namespace Rondure {

class Icon : public ArgbSurfaceSizeMap {
public:
    explicit Icon(const ArgbSurface &surface) : ArgbSurfaceSizeMap(surface) {}
    virtual ~Icon() {}
};

}  // namespace Rondure
