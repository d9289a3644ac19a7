#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

// A set of index paths, or a map keyed by them, after a row of a section was inserted
// (delta 1) or removed (delta -1) at `at`: the rows of that section at or after it move by
// delta.
template <typename Container> Container shiftIndexPaths(const Container& container, IndexPath at, int delta)
{
    Container shifted;
    for (auto entry : container) {
        IndexPath key;
        if constexpr (requires { entry.first; })
            key = entry.first;
        else
            key = entry;
        if (key.section == at.section && key.row >= at.row)
            key.row += delta;
        if constexpr (requires { entry.first; })
            shifted.emplace(key, entry.second);
        else
            shifted.insert(key);
    }
    return shifted;
}

} // namespace platform
