// The median of a benchmark's timings, steadier than their mean on a shared machine.
#pragma once

#include <algorithm>
#include <vector>

namespace Bench {

// 0 for no timings; the mean of the middle two for an even count.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace Bench
