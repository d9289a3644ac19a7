#pragma once

#include <new>
#include <utility>

namespace platform {

// An object made once and never destroyed: what serves the whole process and is reached by threads
// nobody joins (GDBus's filters, GStreamer's bus handler) until the process has ended, so that
// nothing goes while one of them may still reach it. Its storage is static, so what it holds stays
// reachable to a leak check. A class whose constructor is private makes it a friend.
template<typename T>
class NeverDestroyed {
public:
    template<typename... Arguments>
    explicit NeverDestroyed(Arguments&&... arguments)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Arguments>(arguments)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace platform
