#pragma once
// The median the benchmark programs print (of an odd number of runs, the
// middle one; of an even number, the upper middle one).
#include <algorithm>
#include <vector>

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
