#pragma once

#include <cstddef>
#include <vector>

namespace vu {

// Position edits of the settings-backed lists, which change a copy of a setting's list and
// write it back. Each answers whether the list changed.

// A source outside the list changes nothing; a target outside the list appends.
template <typename Entry> bool moveEntry(std::vector<Entry>& entries, int from, int to)
{
    if (from < 0 || static_cast<std::size_t>(from) >= entries.size())
        return false;
    auto entry = std::move(entries[static_cast<std::size_t>(from)]);
    entries.erase(entries.begin() + from);
    if (to >= 0 && static_cast<std::size_t>(to) < entries.size())
        entries.insert(entries.begin() + to, std::move(entry));
    else
        entries.push_back(std::move(entry));
    return true;
}

template <typename Entry> bool isPosition(const std::vector<Entry>& entries, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

} // namespace vu
