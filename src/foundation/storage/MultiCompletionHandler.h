#pragma once

#include <functional>

namespace vu {

// Counts outstanding asynchronous operations and runs one completion when the last has
// reported. Each operation reports exactly once; with no operation at all the caller
// runs its final step itself, since the completion would never run.
class MultiCompletionHandler {
public:
    MultiCompletionHandler(int count, std::function<void()> completionHandler)
        : m_count(count)
        , m_completionHandler(std::move(completionHandler))
    {
    }

    int count() const { return m_count; }

    // One operation has reported. Reports beyond the count run nothing.
    void operationCompleted()
    {
        --m_count;
        if (m_count == 0 && m_completionHandler)
            m_completionHandler();
    }

private:
    int m_count;
    std::function<void()> m_completionHandler;
};

} // namespace vu
