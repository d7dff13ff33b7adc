// Drawing the ring's icons and indicators, and driving its animations.
#include "menu/PieMenu.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "imaging/ArgbSurface.h"
#include "imaging/Surface.h"
#include "menu/RecentOrder.h"

namespace Rondure {

PieMenu::PieMenu(Display *display_, const Settings &settings_, MenuStore &store_,
                 WindowModel &windows_, Surface &surface)
    : Menu(display_, settings_, store_, windows_), PieLayout(surface.getWidth(), surface.getHeight()), blender(surface) {}

PieMenu::~PieMenu() = default;

bool PieMenu::make(const std::string &name) {
    open(settings->startRadius);
    const bool found = Menu::make(name);
    places.resize(items ? items->size() : 0);
    return found;
}

void PieMenu::draw(int x, int y) {
    selectedItem = nullptr;
    const int count = items ? static_cast<int>(items->size()) : 0;
    if (count == 0)
        return;
    // Only a list changed behind make's back can outgrow the records.
    if (places.size() < static_cast<size_t>(count))
        places.resize(count);
    const Focus focus = layout(x, y, settings->zoom, places.data(), count);
    const bool choosable =
        !focus.inDeadZone || settings->centreAction == Settings::CentreAction::NearestIcon;
    const ActiveIndicator &indicator = settings->activeIndicator;

    int i = 0;
    for (MenuItem *item : *items) {
        const Place &at = places[i];
        // Sizes never exceed the ring, save when the arithmetic overflowed;
        // an icon larger than the window would only be clipped away.
        const int s = std::max(0, std::min(drawnSize(at.size), size));
        ArgbSurface *image = item->icon ? item->icon->getSurface(s, s) : nullptr;
        if (image) {
            const int w = image->getWidth();
            const int h = image->getHeight();
            const int left = at.x - (w >> 1);
            const int top = at.y - (h >> 1);
            int alpha = settings->unfocusedAlpha;
            if (i == focus.index && choosable) {
                selectedItem = item;
                alpha = settings->focusedAlpha;
            }
            blender.blend(*image, left, top, alpha);
            if (!item->windows.empty()) {
                const int t = s / 3;
                ArgbSurfaceSizeMap *source = indicator.image ? indicator.image : item->icon;
                if (ArgbSurface *mark = source->getSurface(t, t))
                    blender.blend(*mark, left + indicator.xOffset(w, t), top + indicator.yOffset(h, t), alpha);
            }
        }
        ++i;
    }
    advance();
}

void PieMenu::spin(int direction) {
    startSpin(items ? static_cast<int>(items->size()) : 0, direction);
}

void PieMenu::turnToSelected() {
    // Most recent first: the window one came from, as a first Alt-Tab picks.
    if (items && windowOrder == WindowOrder::Recent) {
        int position = 0;
        if (MenuItem *previous = itemOfPreviousWindow(*items, recent, &position)) {
            selectedItem = previous;
            turnToPosition(position, static_cast<int>(items->size()), false);
            return;
        }
    }
    if (!selectedItem || !items || items->empty())
        return;
    int position = 0;
    for (MenuItem *item : *items) {
        if (item == selectedItem) {
            turnToPosition(position, static_cast<int>(items->size()), items->oneItemPerWindow);
            return;
        }
        ++position;
    }
}

MenuItem *PieMenu::settledSelection(int x, int y) {
    const int count = items ? static_cast<int>(items->size()) : 0;
    if (count == 0)
        return nullptr;
    while (radius < maxRadius || spinning())
        advance();
    if (places.size() < static_cast<size_t>(count))
        places.resize(count);
    const Focus focus = layout(x, y, settings->zoom, places.data(), count);
    if (focus.inDeadZone && settings->centreAction != Settings::CentreAction::NearestIcon)
        return nullptr;
    auto item = items->begin();
    std::advance(item, focus.index);
    return *item;
}

MenuItem *PieMenu::itemToward(int dx, int dy) {
    const double length = std::hypot(double(dx), double(dy));
    if (length == 0)
        return settledSelection(centerX, centerY);
    // On the ring itself, which lies outside the dead zone.
    const double reach = std::max(maxRadius, 2) / length;
    return settledSelection(centerX + int(std::lround(dx * reach)),
                            centerY + int(std::lround(dy * reach)));
}

}  // namespace Rondure
