// The open-addressing table of a theme's icon names.
#include "icons/NameIndex.h"

#include <algorithm>
#include <functional>

namespace Rondure {

// Maps icon names to their hits: intern gives each distinct name a dense id and keeps its text in
// one pool, and finish groups the pending hits by id so that find returns one contiguous run.
// finish must come after the last name and before find, which reads the firstHit built here.
// Counts per id are summed into start positions: pending ids 0, 1, 0 make firstHit 0, 2, 3 and put
// the hits at 0, 2, 1.
void NameIndex::finish() {
    offsets.push_back(uint32_t(pool.size()));
    firstHit.assign(offsets.size(), 0);
    for (const auto &item : pending)
        ++firstHit[item.first + 1];
    for (size_t i = 1; i < firstHit.size(); ++i)
        firstHit[i] += firstHit[i - 1];
    hits.resize(pending.size());
    std::vector<uint32_t> next(firstHit.begin(), firstHit.end() - 1);
    for (const auto &item : pending)
        hits[next[item.first]++] = item.second;
    pending.clear();
    pending.shrink_to_fit();
    pool.shrink_to_fit();
    offsets.shrink_to_fit();
}

const ThemeHit *NameIndex::find(std::string_view name, size_t &count) const {
    count = 0;
    if (slots.empty())
        return nullptr;
    size_t mask = slots.size() - 1;
    for (size_t slot = std::hash<std::string_view>()(name) & mask;; slot = (slot + 1) & mask) {
        uint32_t id = slots[slot];
        if (id == 0)
            return nullptr;
        if (nameOf(id - 1) == name) {
            count = firstHit[id] - firstHit[id - 1];
            return hits.data() + firstHit[id - 1];
        }
    }
}

uint32_t NameIndex::intern(std::string_view name) {
    // At most half the slots are used, so probing always reaches an empty one: 64 slots take 32
    // names, and the next call doubles them.
    if ((offsets.size() + 1) * 2 > slots.size())
        grow();
    size_t mask = slots.size() - 1;
    size_t slot = std::hash<std::string_view>()(name) & mask;
    for (;; slot = (slot + 1) & mask) {
        uint32_t id = slots[slot];
        if (id == 0)
            break;
        if (nameOf(id - 1) == name)
            return id - 1;
    }
    uint32_t id = uint32_t(offsets.size());
    offsets.push_back(uint32_t(pool.size()));
    pool.append(name.data(), name.size());
    pool.push_back('\0');
    // Stored as id + 1 because 0 marks an empty slot.
    slots[slot] = id + 1;
    return id;
}

void NameIndex::grow() {
    std::vector<uint32_t> old;
    old.swap(slots);
    // Starting at 64 and doubling keeps the size a power of two, which the mask relies on.
    slots.assign(std::max<size_t>(64, old.size() * 2), 0);
    size_t mask = slots.size() - 1;
    for (uint32_t id : old) {
        if (id == 0)
            continue;
        size_t slot = std::hash<std::string_view>()(nameOf(id - 1)) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = id;
    }
}

}  // namespace Rondure
