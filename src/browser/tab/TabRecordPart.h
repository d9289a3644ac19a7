#pragma once

#include "models/tabs/store/SessionTab.h"

#include <cstdint>
#include <utility>

namespace vu {

// One of the values a tab without web view makes its session record from (its address, its
// title): an optional that takes a new record revision at every change, so that no change of
// it can leave a stale record stored. Read like the optional it holds.
template <typename T>
class TabRecordPart {
public:
    TabRecordPart() = default;
    TabRecordPart(const TabRecordPart&) = delete;
    TabRecordPart& operator=(const TabRecordPart&) = delete;

    template <typename U>
    TabRecordPart& operator=(U&& value)
    {
        m_value = std::forward<U>(value);
        touch();
        return *this;
    }
    template <typename... Arguments>
    void emplace(Arguments&&... arguments)
    {
        m_value.emplace(std::forward<Arguments>(arguments)...);
        touch();
    }
    void reset()
    {
        m_value.reset();
        touch();
    }

    const T& get() const { return m_value; }
    explicit operator bool() const { return m_value.has_value(); }
    const auto& operator*() const { return *m_value; }
    const auto* operator->() const { return &*m_value; }
    // The revision of its last change; 0 before any.
    std::uint64_t revision() const { return m_revision; }

private:
    void touch() { m_revision = SessionTab::newRecordRevision(); }

    T m_value;
    std::uint64_t m_revision { 0 };
};

} // namespace vu
