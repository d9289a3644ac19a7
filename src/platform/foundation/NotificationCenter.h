#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// Who a notification is about: nothing, an object (compared by address) or a string
// identifier (compared by text). Observers may filter on it.
class NotificationObject {
public:
    NotificationObject() = default;
    template <typename T>
    NotificationObject(const T* object)
        : m_identity(static_cast<const void*>(object))
    {
    }
    NotificationObject(std::string identifier)
        : m_identity(std::move(identifier))
    {
    }
    NotificationObject(std::string_view identifier)
        : m_identity(std::string(identifier))
    {
    }
    NotificationObject(const char* identifier)
        : m_identity(std::string(identifier))
    {
    }

    bool isNone() const { return std::holds_alternative<std::monostate>(m_identity); }
    // The object's address, or nullptr when this is not an object.
    const void* pointer() const;
    // The identifier, or nullptr when this is not a string identifier.
    const std::string* identifier() const { return std::get_if<std::string>(&m_identity); }

    bool operator==(const NotificationObject&) const = default;

private:
    std::variant<std::monostate, const void*, std::string> m_identity;
};

struct Notification {
    std::string name;
    NotificationObject object;
    Dictionary userInfo;
};

// Removes its observer when destroyed.
class ObserverToken {
public:
    virtual ~ObserverToken() = default;
};

// Delivers notifications by name, synchronously on the posting thread, to the observers in
// the order they were added. Observers may be added and removed from any thread, also from
// inside a handler: one removed during a post is not called after its removal, one added
// during a post hears from the next post on.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes the notifications of this name; with an object, only those about that object.
    // The observer stays until the token is destroyed.
    [[nodiscard]] std::unique_ptr<ObserverToken> addObserver(std::string name, NotificationObject object, Handler);
    [[nodiscard]] std::unique_ptr<ObserverToken> addObserver(std::string name, Handler handler)
    {
        return addObserver(std::move(name), {}, std::move(handler));
    }

    void post(std::string_view name, NotificationObject object = {}, Dictionary userInfo = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
