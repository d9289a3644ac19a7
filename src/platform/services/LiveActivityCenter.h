#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The system's live activities (a running summary on the lock screen) and the notification
// permission they need. Linux has neither: the shipped backend shows nothing and reports
// activities as switched off; tests install a recorder.
class LiveActivityCenter {
public:
    // The notification center's authorization options, as bits.
    enum class AuthorizationOption : std::uint32_t {
        badge = 1,
        sound = 2,
        alert = 4,
    };
    // The answer to an authorization request: granted or not, and what failed, if anything.
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<Error>)>;

    // What an activity shows; the widgets read it under these names.
    struct ContentState {
        std::string name;
        std::int64_t count { 0 };
        std::int64_t totalSize { 0 };
        std::int64_t currentSize { 0 };
        bool operator==(const ContentState&) const = default;
    };

    virtual ~LiveActivityCenter() = default;

    // The backend in use: the one installed with setShared, else the headless one.
    static LiveActivityCenter& shared();
    // Installs a backend (borrowed; a test's recorder); nullptr goes back to the headless one.
    static void setShared(LiveActivityCenter*);

    static constexpr std::uint32_t options(std::initializer_list<AuthorizationOption> list)
    {
        std::uint32_t bits = 0;
        for (auto option : list)
            bits |= static_cast<std::uint32_t>(option);
        return bits;
    }

    // Asks the user for permission to notify; the completion may run on any thread.
    virtual void requestNotificationAuthorization(std::uint32_t options, AuthorizationCompletion) = 0;

    // Whether the user lets the app show live activities.
    virtual bool areActivitiesEnabled() const = 0;
    // Starts an activity titled `name`; its identifier, or why it could not start.
    virtual Expected<std::string> requestActivity(const std::string& name, const ContentState&) = 0;
    virtual void updateActivity(const std::string& identifier, const ContentState&) = 0;
    // Ends the activity and removes it from the screen at once.
    virtual void endActivity(const std::string& identifier) = 0;
    // The identifiers of the app's current activities, oldest first.
    virtual std::vector<std::string> activityIdentifiers() const = 0;
};

class UserDefaults;

// The desktop's counterpart: the activity shows as the progress of the app's launcher entry (on
// the app's icon in docks and panels that show it, beside the count of running downloads); its
// content's received bytes over expected bytes, nothing known yet counting as none. The content
// also goes into the app group's defaults, where the widget host's banner of the activity reads it.
class DesktopLiveActivityCenter final : public LiveActivityCenter {
public:
    // The content of the running activity in the app group's defaults: a dictionary with the
    // content state's keys ("name", "count", "totalSize", "currentSize"); none while none runs.
    static constexpr const char* kContentStateKey = "liveActivityContentState";

    // The app group's suite (borrowed), or none to write nothing there. The content an earlier
    // run left there (one that was killed) goes: no activity runs yet.
    explicit DesktopLiveActivityCenter(UserDefaults* appGroup = nullptr);

    // The desktop asks for no permission: granted at once.
    void requestNotificationAuthorization(std::uint32_t, AuthorizationCompletion) override;
    bool areActivitiesEnabled() const override { return true; }
    Expected<std::string> requestActivity(const std::string& name, const ContentState&) override;
    void updateActivity(const std::string& identifier, const ContentState&) override;
    // The progress goes from the icon when the last activity ends.
    void endActivity(const std::string& identifier) override;
    std::vector<std::string> activityIdentifiers() const override { return m_activities; }

    // The share of the content's bytes that has come, 0 to 1.
    static double progress(const ContentState&);

private:
    void show(const ContentState&);

    UserDefaults* m_appGroup { nullptr };
    int m_nextIdentifier { 1 };
    std::vector<std::string> m_activities;
};

// The backend of a system without live activities: nothing is shown, permission is never
// granted and activities are off.
class HeadlessLiveActivityCenter final : public LiveActivityCenter {
public:
    void requestNotificationAuthorization(std::uint32_t, AuthorizationCompletion) override;
    bool areActivitiesEnabled() const override { return false; }
    Expected<std::string> requestActivity(const std::string&, const ContentState&) override;
    void updateActivity(const std::string&, const ContentState&) override { }
    void endActivity(const std::string&) override { }
    std::vector<std::string> activityIdentifiers() const override { return {}; }
};

} // namespace platform
