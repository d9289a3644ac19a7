#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <map>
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
        // The order of adding, which is the order of delivery.
        std::uint64_t sequence { 0 };
        std::atomic<bool> isRemoved { false };
    };

} // namespace

struct NotificationCenter::State {
    // By name, then in the order of adding: a post visits only the observers of its name, and a
    // removal finds its observer at once. A window of thousands of tabs holds thousands of
    // observers, and closing one tab removes several of them.
    using Observers = std::map<std::uint64_t, std::shared_ptr<Observer>>;

    std::mutex mutex;
    std::map<std::string, Observers, std::less<>> observersByName;
    std::uint64_t nextSequence { 0 };

    void add(std::shared_ptr<Observer> observer)
    {
        std::lock_guard lock(mutex);
        observer->sequence = nextSequence++;
        auto& observers = observersByName[observer->name];
        observers.emplace_hint(observers.end(), observer->sequence, std::move(observer));
    }

    void remove(const Observer* observer)
    {
        std::lock_guard lock(mutex);
        auto named = observersByName.find(observer->name);
        if (named == observersByName.end())
            return;
        named->second.erase(observer->sequence);
        if (named->second.empty())
            observersByName.erase(named);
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
    m_state->add(observer);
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
        auto named = m_state->observersByName.find(name);
        if (named == m_state->observersByName.end())
            return;
        for (auto& [sequence, observer] : named->second) {
            if (observer->object.isNone() || observer->object == object)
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
