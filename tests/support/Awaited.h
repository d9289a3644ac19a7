#pragma once

#include "support/RunUntil.h"

#include <memory>
#include <optional>
#include <utility>

namespace vu::test {

// An answer a callback delivers later (a page's script, a snapshot, a request), in a slot the
// callback shares. A wait that fails ends the test while the callback is still pending; when it
// comes after all (its tab or request torn down), it finds this slot, not the ended test's locals.
template<typename T>
class Awaited {
public:
    // The callback: it takes what a T is made from.
    auto receiver() const
    {
        return [slot = m_slot](auto&&... value) { slot->emplace(std::forward<decltype(value)>(value)...); };
    }
    // Runs the main loop until the answer has come; false when the deadline passed first.
    bool wait(double seconds = 30) const
    {
        return runUntil([slot = m_slot] { return slot->has_value(); }, seconds);
    }

    bool has_value() const { return m_slot->has_value(); }
    explicit operator bool() const { return has_value(); }
    const std::optional<T>& value() const { return *m_slot; }
    T& operator*() const { return **m_slot; }
    T* operator->() const { return &**m_slot; }
    void reset() { m_slot->reset(); }

private:
    std::shared_ptr<std::optional<T>> m_slot { std::make_shared<std::optional<T>>() };
};

} // namespace vu::test
