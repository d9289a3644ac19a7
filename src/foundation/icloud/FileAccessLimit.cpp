#include "foundation/icloud/FileAccessLimit.h"

#include <utility>

namespace vu {

FileAccessLimit::Access::Access(Access&& other) noexcept
    : m_inProgress(std::exchange(other.m_inProgress, nullptr))
{
}

FileAccessLimit::Access::~Access()
{
    if (m_inProgress)
        m_inProgress->fetch_sub(1);
}

std::optional<FileAccessLimit::Access> FileAccessLimit::beginAccess()
{
    // Counting first and taking it back keeps two threads from both taking the last place.
    if (m_inProgress.fetch_add(1) >= m_maximum) {
        m_inProgress.fetch_sub(1);
        return std::nullopt;
    }
    return Access(m_inProgress);
}

} // namespace vu
