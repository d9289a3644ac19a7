#pragma once

#include "platform/services/LiveActivityCenter.h"

#include <utility>

namespace platform {

// A live-activity backend for tests: keeps what was asked, answers as it is told, and hands
// authorization completions back to the test, which decides when and how they are answered.
class LiveActivityRecorder final : public LiveActivityCenter {
public:
    struct AuthorizationRequest {
        std::uint32_t options { 0 };
        AuthorizationCompletion completion;
    };

    // Installs itself as the shared backend; destroying it puts the headless one back.
    LiveActivityRecorder();
    ~LiveActivityRecorder() override;
    LiveActivityRecorder(const LiveActivityRecorder&) = delete;
    LiveActivityRecorder& operator=(const LiveActivityRecorder&) = delete;

    void requestNotificationAuthorization(std::uint32_t options, AuthorizationCompletion) override;
    bool areActivitiesEnabled() const override { return m_activitiesEnabled; }
    Expected<std::string> requestActivity(const std::string& name, const ContentState&) override;
    void updateActivity(const std::string& identifier, const ContentState&) override;
    void endActivity(const std::string& identifier) override;
    std::vector<std::string> activityIdentifiers() const override;

    // What the test sets.
    void setActivitiesEnabled(bool enabled) { m_activitiesEnabled = enabled; }
    // A request fails with this error while it is set.
    void setRequestError(std::optional<Error> error) { m_requestError = std::move(error); }
    // The user or the system removes an activity.
    void dismissActivity(const std::string& identifier);

    // What was asked, in order.
    std::vector<AuthorizationRequest>& authorizationRequests() { return m_authorizationRequests; }
    const std::vector<std::pair<std::string, ContentState>>& requestedActivities() const { return m_requested; }
    const std::vector<std::pair<std::string, ContentState>>& updates() const { return m_updates; }
    const std::vector<std::string>& endedActivities() const { return m_ended; }

private:
    bool m_activitiesEnabled { true };
    std::optional<Error> m_requestError;
    int m_nextIdentifier { 1 };
    std::vector<AuthorizationRequest> m_authorizationRequests;
    std::vector<std::pair<std::string, ContentState>> m_requested;
    std::vector<std::pair<std::string, ContentState>> m_updates;
    std::vector<std::string> m_ended;
    std::vector<std::string> m_running;
};

} // namespace platform
