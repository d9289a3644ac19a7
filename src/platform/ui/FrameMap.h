#pragma once

#include "platform/ui/Geometry.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The frames of rows or items kept one by one, for any arrangement (a grid, a flow).
class FrameMap {
public:
    const std::map<IndexPath, Rect>& frames() const { return m_frames; }
    void setFrames(std::map<IndexPath, Rect> frames)
    {
        m_frames = std::move(frames);
        m_ordered.clear();
        m_ordered.reserve(m_frames.size());
        m_descends = true;
        for (auto& [indexPath, frame] : m_frames) {
            if (!m_ordered.empty() && (frame.minY() < m_ordered.back().second.minY() || frame.maxY() < m_ordered.back().second.maxY()))
                m_descends = false;
            m_ordered.emplace_back(indexPath, frame);
        }
    }
    std::optional<Rect> find(IndexPath indexPath) const
    {
        auto found = m_frames.find(indexPath);
        return found == m_frames.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<IndexPath> indexPathAt(Point point) const
    {
        for (auto& [indexPath, frame] : m_frames) {
            if (frame.contains(point))
                return indexPath;
        }
        return std::nullopt;
    }
    // Calls visit(indexPath, frame) for every frame that may reach into [top, bottom]: where the
    // frames go down in index path order (a list, a grid) only those are looked at, so a long
    // list costs no more than a short one; otherwise every frame.
    template <typename Visit> void forEachReaching(double top, double bottom, const Visit& visit) const
    {
        auto first = m_ordered.begin();
        auto last = m_ordered.end();
        if (m_descends) {
            first = std::ranges::partition_point(m_ordered, [&](auto& entry) { return entry.second.maxY() < top; });
            last = std::ranges::partition_point(first, m_ordered.end(), [&](auto& entry) { return entry.second.minY() <= bottom; });
        }
        for (auto it = first; it != last; ++it)
            visit(it->first, it->second);
    }

private:
    std::map<IndexPath, Rect> m_frames;
    // The frames in index path order, and whether they go down the content in that order.
    std::vector<std::pair<IndexPath, Rect>> m_ordered;
    bool m_descends { true };
};

} // namespace platform
