#pragma once

#include <iterator>
#include <utility>

namespace vu {

// Takes the element at `from` out and inserts it at `to`; a target past the end (or negative)
// appends. Nothing happens when `from` is out of range. Any list with a vector's operations.
template<typename List> void moveElement(List& list, int from, int to)
{
    if (from < 0 || from >= std::ssize(list))
        return;
    auto moved = std::move(list[from]);
    list.erase(list.begin() + from);
    if (to < 0 || to >= std::ssize(list))
        list.push_back(std::move(moved));
    else
        list.insert(list.begin() + to, std::move(moved));
}

} // namespace vu
