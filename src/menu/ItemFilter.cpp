// Matching items against typed text, and narrowing their windows to those that match.
#include "menu/ItemFilter.h"

#include "menu/MenuItem.h"
#include "text/CaseFold.h"
#include "text/Text.h"

namespace Rondure {

// Any earlier run is ended first, so its narrowed window lists are restored before they are copied
// here as the full ones.
void ItemFilter::start(const std::vector<MenuItem *> &items, const Titles &titles) {
    end();
    running = true;
    entries.reserve(items.size());
    for (MenuItem *item : items) {
        // Only a sticky item keeps its own title; an empty one makes narrow() go by window titles
        // alone.
        Entry entry{item, item->sticky ? foldCase(item->title) : std::string(), item->windows, {}};
        entry.windowTitles.reserve(item->windows.size());
        for (const WindowInfo &info : item->windows) {
            auto title = titles.find(info.window);
            // An unknown window still gets an entry, keeping windowTitles index for index with
            // windows.
            entry.windowTitles.push_back(title == titles.end() ? std::string()
                                                               : foldCase(title->second));
        }
        entries.push_back(std::move(entry));
    }
    narrow();
}

void ItemFilter::end() {
    for (Entry &entry : entries)
        entry.item->windows = entry.windows;
    entries.clear();
    matching.clear();
    typed.clear();
    running = false;
}

void ItemFilter::type(const std::string &text) {
    typed += text;
    narrow();
}

bool ItemFilter::erase() {
    if (typed.empty())
        return false;
    Text::dropLastCharacter(typed);
    narrow();
    return true;
}

// Each pass starts from the saved lists, not the last result, so erase() can widen: with windows
// "Mail" and "Notes", "n" leaves only "Notes", and erasing it brings both back.
void ItemFilter::narrow() {
    const std::string needle = foldCase(typed);
    matching.clear();
    for (Entry &entry : entries) {
        MenuItem *item = entry.item;
        item->windows = entry.windows;
        if (needle.empty() || (!entry.title.empty() && entry.title.find(needle) != std::string::npos)) {
            matching.push_back(item);
            continue;
        }
        item->windows.clear();
        for (size_t i = 0; i < entry.windows.size(); ++i)
            if (entry.windowTitles[i].find(needle) != std::string::npos)
                item->windows.push_back(entry.windows[i]);
        // An item without a match is left out of the result but keeps its full window list, not an
        // empty one.
        if (!item->windows.empty())
            matching.push_back(item);
        else
            item->windows = entry.windows;
    }
}

}  // namespace Rondure
