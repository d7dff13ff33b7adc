// The icon names of a theme and where each lies, in a compact hash table.
#pragma once

#include "icons/ThemeIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Rondure {

// Compact: Papirus lists some 80000 files under 18000 names, which as a map
// of strings would cost megabytes. Names sit in one pool, an open-addressing
// table finds them, and the hits of a name are contiguous.
class NameIndex {
public:
    void add(std::string_view name, ThemeHit hit) { pending.push_back({intern(name), hit}); }
    // Groups the hits added so far by name; no add() after this.
    void finish();
    // The hits of `name`; null with count 0 when absent.
    const ThemeHit *find(std::string_view name, size_t &count) const;

    template <typename Visit> void forEach(Visit visit) const {
        for (size_t id = 0; id + 1 < firstHit.size(); ++id)
            for (uint32_t h = firstHit[id]; h < firstHit[id + 1]; ++h)
                visit(nameOf(id), hits[h]);
    }

    bool empty() const { return hits.empty() && pending.empty(); }

private:
    std::string_view nameOf(size_t id) const {
        size_t end = id + 1 < offsets.size() ? offsets[id + 1] : pool.size();
        return std::string_view(pool.data() + offsets[id], end - offsets[id] - 1);
    }
    uint32_t intern(std::string_view name);
    void grow();

    std::string pool;                // every name followed by a NUL
    std::vector<uint32_t> offsets;   // where each name starts in the pool
    std::vector<uint32_t> slots;     // name id + 1, 0 for a free slot
    std::vector<uint32_t> firstHit;  // hits of name i: [firstHit[i], firstHit[i + 1])
    std::vector<ThemeHit> hits;
    std::vector<std::pair<uint32_t, ThemeHit>> pending;
};

}  // namespace Rondure
