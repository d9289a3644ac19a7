#pragma once

#include <atomic>
#include <optional>

namespace vu {

// A ceiling on the coordinated file accesses in progress at once. Worker threads share one
// limit; each access holds its place until it ends, so an access that is refused touches
// nothing.
class FileAccessLimit {
public:
    // One access in progress; its place is given back when it goes.
    class Access {
    public:
        Access(Access&&) noexcept;
        Access& operator=(Access&&) = delete;
        ~Access();

    private:
        friend class FileAccessLimit;
        explicit Access(std::atomic<int>& inProgress)
            : m_inProgress(&inProgress)
        {
        }

        std::atomic<int>* m_inProgress;
    };

    explicit FileAccessLimit(int maximum)
        : m_maximum(maximum)
    {
    }
    FileAccessLimit(const FileAccessLimit&) = delete;
    FileAccessLimit& operator=(const FileAccessLimit&) = delete;

    // An access, or nothing while `maximum` accesses are in progress. The limit must outlive
    // the access.
    std::optional<Access> beginAccess();
    int accessesInProgress() const { return m_inProgress.load(); }
    int maximum() const { return m_maximum; }

private:
    int m_maximum;
    std::atomic<int> m_inProgress { 0 };
};

} // namespace vu
