#pragma once

#include "platform/ui/Responder.h"

#include <memory>

namespace vu {

// Holds an object that a responder implements (a browser pane, a tab) without keeping it alive,
// for handlers that outlive the screen that made them: lock() gives the object while its
// responder lives, else nothing. An object that is no responder is never given.
template<typename Interface>
class WeakResponderRef {
public:
    WeakResponderRef() = default;
    explicit WeakResponderRef(Interface* object)
        : m_object(object)
    {
        if (auto* responder = dynamic_cast<platform::Responder*>(object))
            m_responder = responder->weak_from_this();
    }

    std::shared_ptr<Interface> lock() const
    {
        auto responder = m_responder.lock();
        if (!responder)
            return nullptr;
        return std::shared_ptr<Interface>(std::move(responder), m_object);
    }

private:
    std::weak_ptr<platform::Responder> m_responder;
    Interface* m_object { nullptr };
};

} // namespace vu
