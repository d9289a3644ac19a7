#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A local notification to deliver at once.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
};

// Told when the person acts on one of the app's notifications.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // The notification with this identifier was clicked (its default action); on the main loop.
    virtual void didReceiveNotificationResponse(const std::string& identifier) = 0;
};

// The desktop's notification list. The shipped backend speaks to the desktop's notification
// service (org.freedesktop.Notifications on the session bus); where no session bus answers
// or no service owns that name, each notification becomes one line of the log instead.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    // The centre in use: the one installed with setCurrent, else the desktop's.
    static UserNotificationCenter& current();
    // Installs a centre (borrowed; a test's fake); nullptr goes back to the desktop's.
    static void setCurrent(UserNotificationCenter*);

    // Delivers the notification; the outcome is not reported.
    virtual void add(NotificationRequest) = 0;
    // Takes the delivered notifications with these identifiers off the list.
    virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;
    // Drops requests with these identifiers that have not been delivered yet.
    virtual void removePendingNotificationRequests(const std::vector<std::string>& identifiers) = 0;
    // The number on the app's icon; 0 hides it.
    virtual void setBadgeCount(std::int64_t) = 0;
    // How far the app's running work has come, shown on its icon: 0 to 1; nothing hides it.
    virtual void setLauncherProgress(std::optional<double>) { }

    // Borrowed; it must outlive its installation.
    UserNotificationCenterDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserNotificationCenterDelegate* delegate) { m_delegate = delegate; }

protected:
    // Hands a click to the delegate; on the main loop.
    void deliverResponse(const std::string& identifier)
    {
        if (m_delegate)
            m_delegate->didReceiveNotificationResponse(identifier);
    }

private:
    UserNotificationCenterDelegate* m_delegate { nullptr };
};

// The desktop's centre over GDBus. Calls go out on the worker pool, so a slow service never
// holds up the main loop; removals wait for the service's answer to the notification. Each
// notification offers the default action, and the service's report of a click reaches the
// delegate.
class DesktopNotificationCenter final : public UserNotificationCenter {
public:
    // The application name the service shows beside each notification.
    explicit DesktopNotificationCenter(std::string applicationName);
    ~DesktopNotificationCenter() override;

    void add(NotificationRequest) override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override;
    // The launcher's count (the "com.canonical.Unity.LauncherEntry" signal of the desktop entry,
    // which docks and panels show on the app's icon); without a session bus nothing is shown.
    void setBadgeCount(std::int64_t) override;
    // The same signal's "progress" and "progress-visible".
    void setLauncherProgress(std::optional<double>) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A centre for tests: keeps what the app asked, in order.
class UserNotificationRecorder final : public UserNotificationCenter {
public:
    std::vector<NotificationRequest> added;
    std::vector<std::string> removedDelivered;
    std::vector<std::string> removedPending;
    std::vector<std::int64_t> badgeCounts;
    std::vector<std::optional<double>> launcherProgress;

    void add(NotificationRequest request) override { added.push_back(std::move(request)); }
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override
    {
        removedDelivered.insert(removedDelivered.end(), identifiers.begin(), identifiers.end());
    }
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override
    {
        removedPending.insert(removedPending.end(), identifiers.begin(), identifiers.end());
    }
    void setBadgeCount(std::int64_t count) override { badgeCounts.push_back(count); }
    void setLauncherProgress(std::optional<double> progress) override { launcherProgress.push_back(progress); }
    // The last count set; 0 before any.
    std::int64_t badgeCount() const { return badgeCounts.empty() ? 0 : badgeCounts.back(); }
    // A click on a notification, as the desktop reports it.
    void click(const std::string& identifier) { deliverResponse(identifier); }
};

} // namespace platform
