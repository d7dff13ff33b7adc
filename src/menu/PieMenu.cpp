// Drawing the ring's icons and indicators, and driving its animations.
#include "menu/PieMenu.h"

#include <algorithm>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "imaging/ArgbSurface.h"
#include "imaging/Surface.h"
#include "menu/MenuStore.h"
#include "menu/RecentOrder.h"
#include "wm/WindowModel.h"

namespace Rondure {

PieMenu::PieMenu(Display *display_, const Settings &settings_, MenuStore &store_,
                 WindowModel &windows_, Surface &surface)
    : Menu(display_, settings_, store_, windows_), PieLayout(surface.getWidth(), surface.getHeight()),
      blender(surface), hintSize(settings_.hintSize) {
    // A ring on the screen never waits for the SVG renderer: what it has
    // yet to draw shows as the missing icon until it is drawn.
    waitsForPictures = false;
    if (settings_.hints) {
        hints = std::make_unique<HintBadges>(display_, settings_);
        // The font is opened now, at the start, not at the first opening.
        hints->badge(0, settings_.hintSize);
    }
}

PieMenu::~PieMenu() = default;

bool PieMenu::make(const std::string &name) {
    // Before the rebuild, which may delete the items the filter holds.
    filter.end();
    open(settings->startRadius);
    const bool found = Menu::make(name);
    refill();
    return found;
}

void PieMenu::refill() {
    if (filter.active())
        ring = filter.shown();
    else if (items)
        ring.assign(items->begin(), items->end());
    else
        ring.clear();
    places.resize(ring.size());
    digits.resize(ring.size());
    lastX = lastY = -1;
}

void PieMenu::follow() {
    if (filter.active())
        return;
    if (items)
        ring.assign(items->begin(), items->end());
    else
        ring.clear();
    if (places.size() < ring.size())
        places.resize(ring.size());
    if (digits.size() < ring.size())
        digits.resize(ring.size());
}

void PieMenu::countDigits(int first) {
    const int count = static_cast<int>(ring.size());
    int number = 0;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        digits[size_t(i)] = ring[size_t(i)]->filler ? -1 : number++;
    }
}

void PieMenu::draw(int x, int y) {
    selectedItem = nullptr;
    follow();
    const int count = static_cast<int>(ring.size());
    if (count == 0)
        return;
    const Focus focus = layout(x, y, settings->zoom, places.data(), count);
    const bool choosable = !focus.inDeadZone || filter.active() ||
                           settings->centreAction == Settings::CentreAction::NearestIcon;
    const int firstFromTop = hints || filter.active() ? topIndex(count) : 0;
    // Typing leaves the pointer where it is: in the middle, the item that
    // digit 1 stands for is the one to act on.
    const int chosen = focus.inDeadZone && filter.active() ? firstFromTop : focus.index;
    const ActiveIndicator &indicator = settings->activeIndicator;
    if (hints)
        countDigits(firstFromTop);

    for (int i = 0; i < count; ++i) {
        MenuItem *item = ring[size_t(i)];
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
            if (i == chosen && choosable) {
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
            const int number = hints ? digits[size_t(i)] : -1;
            if (number >= 0 && number < 10)
                if (const ArgbSurface *badge = hints->badge((number + 1) % 10, hintSize))
                    blender.blend(*badge, left, top, alpha);
        }
    }
    advance();
}

void PieMenu::spin(int direction) {
    startSpin(static_cast<int>(ring.size()), direction);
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
    follow();
    const int count = static_cast<int>(ring.size());
    if (count == 0)
        return nullptr;
    while (radius < maxRadius || spinning())
        advance();
    const Focus focus = layout(x, y, settings->zoom, places.data(), count);
    if (focus.inDeadZone && filter.active())
        return ring[size_t(topIndex(count))];
    if (focus.inDeadZone && settings->centreAction != Settings::CentreAction::NearestIcon)
        return nullptr;
    return ring[size_t(focus.index)];
}

MenuItem *PieMenu::numberedItem(int digit) const {
    const int count = static_cast<int>(ring.size());
    if (digit < 0 || digit > 9 || count == 0)
        return nullptr;
    int number = digit == 0 ? 9 : digit - 1;
    const int first = topIndex(count);
    for (int k = 0; k < count; ++k) {
        MenuItem *item = ring[size_t((first + k) % count)];
        if (!item->filler && number-- == 0)
            return item;
    }
    return nullptr;
}

void PieMenu::startFilter() {
    ItemFilter::Titles titles;
    // As the build asked: the model answers from what it keeps.
    const WindowManager::QueryFields fields = windowFields(*settings, store->iconMap);
    for (const WindowManager::WindowDetails &window : windows->clients(fields))
        titles[window.window] = window.title;
    filter.start(ring, titles);
    refill();
}

void PieMenu::typeIntoFilter(const std::string &text) {
    filter.type(text);
    refill();
}

bool PieMenu::eraseFromFilter() {
    const bool erased = filter.erase();
    refill();
    return erased;
}

void PieMenu::endFilter() {
    filter.end();
    refill();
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
