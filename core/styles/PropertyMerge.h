#pragma once
// The merge that computes a property set: the feature's own rows over the rows it inherits, one
// row per key. Both sides are ordered by the same key in code (the server's collation orders
// names differently from a plain comparison of their lower-case forms, which would let both rows
// of one name in), then walked together: the smaller key is taken first, on equal keys the own
// row wins and the inherited one is skipped.

#include <algorithm>
#include <utility>
#include <vector>

namespace wq {

// Rows as (key, row id); the ids of the winning rows in key order.
template <class Key>
std::vector<long> MergeOwnOverInherited(std::vector<std::pair<Key, long>> own,
                                        std::vector<std::pair<Key, long>> inherited) {
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(own.begin(), own.end(), byKey);
    std::stable_sort(inherited.begin(), inherited.end(), byKey);
    std::vector<long> ids;
    ids.reserve(own.size() + inherited.size());
    auto o = own.begin();
    auto i = inherited.begin();
    while (o != own.end() || i != inherited.end()) {
        if (i == inherited.end() || (o != own.end() && o->first < i->first)) {
            ids.push_back((o++)->second);
        } else if (o != own.end() && o->first == i->first) {
            ids.push_back((o++)->second);
            ++i;
        } else {
            ids.push_back((i++)->second);
        }
    }
    return ids;
}

} // namespace wq
