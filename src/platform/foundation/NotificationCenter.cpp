#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

const void* NotificationObject::pointer() const
{
    auto* pointer = std::get_if<const void*>(&m_identity);
    return pointer ? *pointer : nullptr;
}

namespace {

    struct Observer {
        std::string name;
        NotificationObject object;
        NotificationCenter::Handler handler;
        std::atomic<bool> isRemoved { false };
    };

} // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;

    void remove(const Observer* observer)
    {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [&](auto& entry) { return entry.get() == observer; });
    }
};

namespace {

    class CenterObserverToken final : public ObserverToken {
    public:
        explicit CenterObserverToken(std::function<void()> remove)
            : m_remove(std::move(remove))
        {
        }
        ~CenterObserverToken() override { m_remove(); }

    private:
        std::function<void()> m_remove;
    };

} // namespace

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

std::unique_ptr<ObserverToken> NotificationCenter::addObserver(
    std::string name, NotificationObject object, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = std::move(object);
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    // The token may outlive the center (a static torn down first), hence the weak reference.
    return std::make_unique<CenterObserverToken>(
        [weakState = std::weak_ptr(m_state), weakObserver = std::weak_ptr(observer)] {
            auto observer = weakObserver.lock();
            if (!observer)
                return;
            observer->isRemoved = true;
            if (auto state = weakState.lock())
                state->remove(observer.get());
        });
}

void NotificationCenter::post(std::string_view name, NotificationObject object, Dictionary userInfo)
{
    std::vector<std::shared_ptr<Observer>> recipients;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& observer : m_state->observers) {
            if (observer->name == name && (observer->object.isNone() || observer->object == object))
                recipients.push_back(observer);
        }
    }
    if (recipients.empty())
        return;
    Notification notification { std::string(name), std::move(object), std::move(userInfo) };
    // The snapshot keeps each handler alive even when its token goes away mid-delivery.
    for (auto& observer : recipients) {
        if (!observer->isRemoved)
            observer->handler(notification);
    }
}

} // namespace platform
